// tests/support/MainWindowTest.h
#pragma once
#include <windows.h>
#include "engine/DownloadUi.h"
#include <string>

namespace orxtest {

// Answers every question of a download's run at once and shows no window.
class QuietDownloadUi : public DownloadUi {
public:
    int Ask(HWND, const wchar_t*, const wchar_t*, UINT) override
    {
        ++asks;
        return IDOK;
    }
    bool PromptLogin(const char*, const char*, const char*, HWND, CString&, CString&) override { return false; }
    int ShowCompletion(__int64, int, const wchar_t*, const wchar_t*, HWND) override { return kCompletionNone; }
    void ShowUpdateNotice() override {}
    ProgressWindow* CreateProgressWindow(SessionManager&) override { return nullptr; }
    bool Launch(const wchar_t*, const wchar_t*, const wchar_t*) override { return false; }
    int asks = 0;
};

// The text of one cell of a list view.
std::string ListCellText(HWND list, int row, int column);

} // namespace orxtest
