// tests/support/QuietDownloadUi.h
#pragma once
#include "engine/DownloadUi.h"

namespace orxtest {

// The engine's boxes answered OK, no login given, no window made: a download runs unseen.
class QuietDownloadUi : public DownloadUi {
public:
    int Ask(HWND, const wchar_t*, const wchar_t*, UINT) override { return IDOK; }
    bool PromptLogin(const char*, const char*, const char*, HWND, CString&, CString&) override { return false; }
    int ShowCompletion(__int64, int, const wchar_t*, const wchar_t*, HWND) override { return kCompletionNone; }
    void ShowUpdateNotice() override {}
    ProgressWindow* CreateProgressWindow(SessionManager&) override { return nullptr; }
    bool Launch(const wchar_t*, const wchar_t*, const wchar_t*) override { return false; }
};

} // namespace orxtest
