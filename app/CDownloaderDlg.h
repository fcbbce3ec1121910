// app/CDownloaderDlg.h
#pragma once
#include <windows.h>
#include "app/COrxListCtrl.h"
#include "foundation/GlobalErrorLog.h"
#include "platform/mfc/CDialog.h"

class CSessionsArray;
class DownloaderCmdLine;
struct IsActiveWatcherState;

// The command ids the main window takes from a second start.
enum MainWindowStartCommand {
    ID_START_MAIN_QUEUE_CMD = 5016,
    ID_URL_FROM_SECOND_INSTANCE_CMD = 5054,
    ID_RESTORE_CMD = 10004,
};

// The main window: a modal dialog whose DoModal is the run of the program.
class CDownloaderDlg : public CDialog {
public:
    explicit CDownloaderDlg(CWnd* pParent = NULL);
    ~CDownloaderDlg() override;

    // Set by the application before DoModal.
    CSessionsArray* downloads;
    DownloaderCmdLine* cmdLine;
    IsActiveWatcherState* watcher;

    BYTE startedForDownload;
    BYTE startHidden;
    BYTE initializing;
    COrxListCtrl list;
    GlobalErrorLog errorLog;

    // Loads every download record under the program key into the array and the list; the
    // number of downloads listed.
    int LoadDownloads();
    // The stored normal rectangle may be used on this desktop.
    static bool IsPlacementUsable(const WINDOWPLACEMENT& placement, DWORD storedSize, const RECT& desktop);
    // A subkey name that is a download id: decimal digits only, value 1 or more.
    static long DownloadIdOfKeyName(const char* name);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void InitList();
    void ApplyStoredPlacement();
    void SavePlacement();
    void LayOut(int width, int height);
    void TakeCommandLine();
    void OnRestore();
    void OnUrlFromSecondInstance(LPARAM flags);
    void OnClose();
    void OnDestroy();

    HICON m_icon;
};
