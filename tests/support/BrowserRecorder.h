// tests/support/BrowserRecorder.h
#pragma once
// Stands in for the browser while it lives: the addresses the program hands to it are recorded,
// as the browser's command line would get them.
#include "foundation/TestHooks.h"
#include <windows.h>
#include <string>
#include <vector>

namespace orxtest {

class BrowserRecorder {
public:
    BrowserRecorder()
    {
        SetBrowserShellFunctionsForTests(
            [](const char*, char* executable) {
                lstrcpyA(executable, "C:\\Browsers\\web.exe");
                return reinterpret_cast<HINSTANCE>(42);
            },
            [this](HWND, const char*, const char*, const char* parameters) {
                opened.push_back(parameters ? parameters : "");
                return reinterpret_cast<HINSTANCE>(42);
            });
    }
    ~BrowserRecorder() { SetBrowserShellFunctionsForTests(nullptr, nullptr); }
    BrowserRecorder(const BrowserRecorder&) = delete;
    BrowserRecorder& operator=(const BrowserRecorder&) = delete;

    std::vector<std::string> opened;
};

} // namespace orxtest
