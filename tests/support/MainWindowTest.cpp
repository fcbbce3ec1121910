// tests/support/MainWindowTest.cpp
#include "tests/support/MainWindowTest.h"
#include "app/CDownloaderDlg.h"
#include "app/SingleInstance.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include "resources/OrxApp/CDownloaderDlgRes.h"
#include <gtest/gtest.h>
#include <commctrl.h>
#include <ctime>

namespace orxtest {

std::string ListCellText(HWND list, int row, int column)
{
    char buffer[512] = "";
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = sizeof(buffer);
    SendMessageA(list, LVM_GETITEMTEXTA, row, (LPARAM)&item);
    return buffer;
}

void QuietMainWindowStart()
{
    HKEY key = NULL;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\OrvexData", 0, NULL, 0, KEY_ALL_ACCESS,
                                             NULL, &key, NULL));
    const DWORD noTips = 1, now = static_cast<DWORD>(time(NULL));
    RegSetValueExA(key, "TipStartUp", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&noTips), sizeof(noTips));
    RegSetValueExA(key, "LastCheckQU", 0, REG_NONE, reinterpret_cast<const BYTE*>(&now), sizeof(now));
    RegCloseKey(key);
}

void ShowMainWindowForInput(CDownloaderDlg& dlg)
{
    dlg.startHidden = 0;
    dlg.startedForDownload = 0;
    ShowWindow(dlg.m_hWnd, SW_SHOWNORMAL);
    SetWindowPos(dlg.m_hWnd, HWND_TOP, 20, 20, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    SetForegroundWindow(dlg.m_hWnd);
    UpdateWindow(dlg.m_hWnd);
}

void OpenMainWindowForTest(CDownloaderDlg& dlg, CSessionsArray& array, const std::string& downloadsFolder,
                           IntakeDialogs* dialogs, DownloadUi* ui)
{
    CloseGlobalOrxRegKeyForTests();
    // An exit an earlier test's window began (a when-done action, the Exit command) is not this one's.
    ResetInstanceMarks();
    // The window's settings backup stays with this test: a fresh key of a later one would be
    // "recovered" from it.
    SetSettingsCacheFolderForTests((downloadsFolder + "settings-cache").c_str());
    ASSERT_TRUE(OpenGlobalOrxRegKey());
    ResetFixedTextsToEnglish();
    WriteSettingString("LocalPath", downloadsFolder.c_str());
    WriteSettingString("Extensions", "ZIP EXE MP3");
    SetIntakeDialogs(dialogs);
    SetDownloadUi(ui);
    dlg.downloads = &array;
    // Never mapped: without a window manager under Xvfb, unmapping a shown window waits.
    dlg.startHidden = 1;
    ASSERT_TRUE(dlg.Create(IDD_MAIN_DIALOG, NULL));
}

DownloadsFolderSetting::DownloadsFolderSetting(const std::string& downloadsFolder)
{
    CloseGlobalOrxRegKeyForTests();
    SetSettingsCacheFolderForTests((downloadsFolder + "settings-cache").c_str());
    if (OpenGlobalOrxRegKey())
        WriteSettingString("LocalPath", downloadsFolder.c_str());
}

void CloseMainWindowForTest(CDownloaderDlg& dlg, CSessionsArray& array)
{
    for (int i = 0; i < array.GetSize(); ++i)
        array.GetDownload(i)->StopDownload();
    // The downloads' threads send to the window: their messages are delivered while waiting.
    for (DWORD start = GetTickCount(); GetTickCount() - start < 10000;) {
        bool busy = false;
        for (int i = 0; i < array.GetSize(); ++i)
            busy = busy || array.GetDownload(i)->IsBusy();
        if (!busy)
            break;
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        MsgWaitForMultipleObjects(0, NULL, FALSE, 20, QS_ALLINPUT);
    }
    if (dlg.m_hWnd)
        DestroyWindow(dlg.m_hWnd);
    for (int i = 0; i < array.GetSize(); ++i)
        delete array.GetDownload(i);
    SetIntakeDialogs(nullptr);
    SetDownloadUi(nullptr);
    CloseGlobalOrxRegKeyForTests();
}

} // namespace orxtest
