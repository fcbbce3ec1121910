// engine/DownloadUi.cpp
#include "engine/DownloadUi.h"
#include <shellapi.h>

namespace {

// Until the dialogs of the other subsystems are set: system boxes, no login, no completion dialog.
class SystemDownloadUi : public DownloadUi {
public:
    int Ask(HWND parent, const wchar_t* text, const wchar_t* caption, UINT type) override
    {
        return MessageBoxW(parent, text, caption, type);
    }
    bool PromptLogin(const char*, const char*, const char*, HWND, CString&, CString&) override { return false; }
    int ShowCompletion(__int64, int, const wchar_t*, const wchar_t*, HWND) override { return kCompletionNone; }
    void ShowUpdateNotice() override {}
    ProgressWindow* CreateProgressWindow(SessionManager&) override { return NULL; }
    bool Launch(const wchar_t* program, const wchar_t* parameters, const wchar_t* verb) override
    {
        wchar_t system[MAX_PATH] = L"";
        GetSystemDirectoryW(system, MAX_PATH);
        SHELLEXECUTEINFOW info = {};
        info.cbSize = sizeof(info);
        info.fMask = SEE_MASK_NOASYNC;
        info.lpVerb = verb;
        info.lpFile = program ? program : parameters;
        info.lpParameters = program ? parameters : NULL;
        info.lpDirectory = system;
        info.nShow = SW_SHOWNORMAL;
        return ShellExecuteExW(&info) != FALSE;
    }
};

SystemDownloadUi g_systemUi;
DownloadUi* g_ui = &g_systemUi;

} // namespace

DownloadUi& GetDownloadUi()
{
    return *g_ui;
}

void SetDownloadUi(DownloadUi* ui)
{
    g_ui = ui ? ui : &g_systemUi;
}
