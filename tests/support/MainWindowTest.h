// tests/support/MainWindowTest.h
#pragma once
#include <windows.h>
#include "app/IntakeRecords.h"
#include "engine/DownloadUi.h"
#include <string>

class CDownloaderDlg;
class CSessionsArray;
class IntakeDialogs;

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

// Asks nothing and shows no dialog of the address intake.
class NoIntakeDialogs : public IntakeDialogs {
public:
    int AskDuplicate(HWND, const char*) override { return kDuplicateNumbered; }
    bool AskAddress(HWND, const char*, CString&, bool&, CString&, CString&) override { return false; }
    HWND ShowDownloadInfo(const DownloadInfoRequest&) override { return NULL; }
    bool ShowTakeOverFailed(HWND, const char*) override { return false; }
    HWND ShowStopWaiting(HWND, const wchar_t*) override { return NULL; }
    bool ShowLinksList(const LinksListRequest&, LinksListAnswer&) override { return false; }
};

// The text of one cell of a list view.
std::string ListCellText(HWND list, int row, int column);

// The program's settings with the downloads folder and the monitored extensions, the dialogs and
// the download interface installed, and the main window (IDD_MAIN_DIALOG of the test's own
// resources) created hidden over the array.  Use with ASSERT_NO_FATAL_FAILURE.
void OpenMainWindowForTest(CDownloaderDlg& dlg, CSessionsArray& array, const std::string& downloadsFolder,
                           IntakeDialogs* dialogs, DownloadUi* ui);
// Settings that keep the tip of the day and the update check from opening over what a test's real
// input clicks; before OpenMainWindowForTest.
void QuietMainWindowStart();
// Shows the window at the top left, in front, for real input.
void ShowMainWindowForInput(CDownloaderDlg& dlg);
// Stops every download, delivers their threads' messages until none is busy, destroys the window,
// deletes the downloads and removes what the open installed.
void CloseMainWindowForTest(CDownloaderDlg& dlg, CSessionsArray& array);

// The window's categories are made when the window object is constructed, from the download
// folder setting: a fixture member placed before the window gives them the test's folder (without
// it they come from whatever an earlier test left in the settings backup, or are not made at all).
class DownloadsFolderSetting {
public:
    explicit DownloadsFolderSetting(const std::string& downloadsFolder);
};

} // namespace orxtest
