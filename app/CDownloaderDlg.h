// app/CDownloaderDlg.h
#pragma once
#include <windows.h>
#include "app/COrxFoldersTree.h"
#include "app/COrxListCtrl.h"
#include "app/COrxMainDlgTree.h"
#include "app/FlatButton.h"
#include "app/ToolbarImageSets.h"
#include "app/TrayController.h"
#include "platform/mfc/CToolBar.h"
#include "app/IntakeRecords.h"
#include "foundation/GlobalErrorLog.h"
#include "integration/LinkReceiverHost.h"
#include "platform/mfc/CDialog.h"
#include "scheduler/DownloadLimitSettings.h"
#include "platform/mfc/CArray.h"
#include <ctime>
#include <vector>

class CSessionsArray;
class DownloaderCmdLine;
class QueueCollection;
class QueueMembership;
class CBrowsersIntegrator;
struct IsActiveWatcherState;

// The command ids the main window takes from a second start.
enum MainWindowStartCommand {
    ID_START_MAIN_QUEUE_CMD = 5016,
    ID_URL_FROM_SECOND_INSTANCE_CMD = 5054,
    ID_RESTORE_CMD = 10004,
};

// The main window: a modal dialog whose DoModal is the run of the program.  While its window
// exists it is the link receiver's host.
class CDownloaderDlg : public CDialog, public LinkReceiverHost {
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

    // Loads every download record under the program key into the array and the list at once;
    // the number of downloads listed.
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
    void TakeCommandLine();
    // A second start's command, taken at once (before the list is complete and before any long
    // work); true when taken, false while the instance is exiting.
    bool OnSecondStartCommand(WPARAM id, LPARAM lParam);
    void OnDestroy();

    HICON m_icon;

    // ---- Categories, tree, toolbar and sort orders ----
public:
    enum { kToolbarButtons = 12 };

    COrxFoldersTree categories;
    COrxMainDlgTree tree;
    FlatButton closePaneButton;
    ToolbarImageSets toolbarSets;
    CToolBar toolbar;
    HIMAGELIST toolbarImages[3] = {};  // normal, disabled, hot
    SIZE toolbarImageSize = {0, 0};
    TBBUTTON savedButtons[kToolbarButtons] = {};
    int labelledButtonWidth = 66;
    int labelledButtonHeight = 0;
    int buttonTextHeight = 0;
    HMENU startQueueMenu = NULL;
    HMENU stopQueueMenu = NULL;
    HMENU toolbarMenu = NULL;
    int sortOrder = 0;
    HMENU mainMenu = NULL;

    // Toolbar, tree, menus and sort order, after the downloads are loaded.
    void InitMainWindowParts();
    // Sort order and toolbar settings kept when the window goes.
    void SaveMainWindowParts();
    // The commands of the toolbar, its menus and the sort orders; false for any other id.
    bool OnMainWindowPartsCommand(UINT id);
    // WM_NOTIFY of the toolbar and the list's column clicks; true when handled, with *pResult.
    bool OnNotifyMainWindowParts(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    void OnMenuSelect(HMENU menu);
    // WM_DRAWITEM of the owner-drawn "x" button.
    bool OnDrawItemMainWindowParts(WPARAM wParam, LPARAM lParam);
    // The list's top edge below the toolbar.
    int ListTop() const;

    // Stores the order, marks the header, sorts the rows and checks the order's menu command.
    void SortUrlList(int order);
    void KeepSortOrder(int column);
    bool OnTTNNeedText(NMHDR* header, LRESULT* pResult);
    char m_tipText[256] = "";
    wchar_t m_tipTextW[256] = L"";
    // LVN_COLUMNCLICK of the list and the sort commands of the main menu.
    void OnColumnClick(int column);

    bool AttachToolbarImages(UINT normalId, const wchar_t* normalFile, UINT hotId, const wchar_t* hotFile,
                             BOOL replace);
    void SetTxtOnBtn(BOOL applySizes);
    void SetBtnTxtVs(BOOL show);
    void SetQueueButtonArrows();
    void ToggleQueueButtonArrows();
    // The buttons of commands not available (IsCommandAvailable) are greyed, in the toolbar and in
    // the buttons a reset or the customise dialog brings back.
    void GreyUnavailableButtons();
    // Before the layout is recorded: the window and the list grow wide enough to show every
    // button of the toolbar.
    void FitWindowToToolbar();
    void SelectToolbarImageSet(int k);
    void OnSmallButtons();
    void OnLargeButtons();
    void OnLookForNewToolbars();
    void ShiftControlsBelowToolbar(int d);
    void OnCustomizeToolbar();
    void SaveToolbarState();
    void FindQueueMenus(HMENU menu);
    void FillStartQueueMenu();
    void FillStopQueueMenu();
    void EnableQueueMenuItems(long queueId);
    void DropDownStartQueueMenu();
    void DropDownStopQueueMenu();
    // Where a queue button's menu opens: below the button, or at the cursor without the button.
    POINT QueueMenuPoint(UINT buttonId) const;

private:
    void CreateToolbar();
    void BuildToolbarMenu();
    void ApplyButtonSize(bool large);
    void FillQueueMenu(HMENU menu, UINT firstId, int formatText, bool greyWhenRunning);
    void CheckToolbarSetItem();
    // ---- Commands, address intake, adding downloads and row updates (CDownloaderDlgCommands.cpp,
    // CDownloaderDlgIntake.cpp, CDownloaderDlgAdd.cpp, CDownloaderDlgRows.cpp) ----
public:
    int OnCommandLineUrl(const IncomingLink& link);
    int ShowInitialDownloadDlg(SessionManager* download, int index, const char* address, BOOL quiet,
                               const wchar_t* folder, const wchar_t* fileName, BOOL notForced, DWORD flags);
    int AskDuplicateAction(const char* address);
    void ResumeExisting(int index);
    // The quiet road of the command line: a listed download of the address in the given folder.
    int FindListedInFolder(const IncomingLink& link);
    int GoOnQuietly(int index);
    int ProbeContentType(long downloadId, const char* text, BOOL showMessage, BOOL checkExtension,
                         BOOL removeWhenRefused);
    void AddUrl(const char* text);
    // The links list: a heap array of new downloads that it owns from here on; the chosen ones join
    // the list, the others are deleted.  mode 1 (a batch download) takes the file-name pattern and
    // the texts that replaced its '*', and keeps the names without the local-name check.
    void SGALFIED(CSessionsArray* links, int mode, const std::wstring* batchPattern = nullptr,
                  const CMap<long, long, CString, const CString&>* names = nullptr);
    // Tasks "Add batch download".
    void OnBatchDownload();
    // The file properties of a listed download (the list's Properties command and double click);
    // true when OK applied its changes.
    bool ShowProperties(long downloadId);
    bool GetLastCookie(CString& cookie);
    int OnTransmittedLink(TransmittedLink* link);
    void OnDrawClipboard();
    static bool IsStartDlgShown();
    int FindDownloadIndex(long id);
    int FindRow(long id);
    // Takes the download out of every queue and the array and deletes it, or hands it to the
    // pending-delete list while its thread runs.
    void RemoveNewDownload(SessionManager* download);

    long waitingDownloadId = 0;
    CString waitPageAddress;
    bool IsAwaitedRefreshPage(const CString& url) override;
    BYTE refreshRequested = 0;
    HWND stopWaitingDialog = NULL;
    long exitWhenDoneId = -1;
    BYTE exitWhenDoneFailed = 0;  // the /q download failed: the program ends with status 1
    std::vector<long> handedOverRuns;  // started by later starts' hand-overs: the /q exit waits for them
    long hangUpWhenDoneId = -1;
    BYTE exitWhenDoneMark = 0;
    BYTE hangUpWhenDoneMark = 0;
    HWND nextClipboardViewer = NULL;
    // The download list's drop target; null until the window exists.
    class COleListCtrlDropTarget* listDropTarget = nullptr;
    // The download whose content-type probe runs.
    long probingDownloadId = 0;
    // Checks whether the /q download's thread has ended, then closes the window.
    enum { kExitWhenDoneTimer = 0x4F51 };
    // Adds the next batch of stored downloads to the list.
    enum { kListLoadTimer = 0x4F4C };
    // Asks the Download File Info dialogs once more to close (one shot).
    enum { CLOSE_EXCLUDED_DLGS_TIMER = 23 };

private:
    // The dispatcher's ranges and command ids; false for what the base routing takes.
    bool DispatchMainCommand(WPARAM wParam, LPARAM lParam, BOOL& result);
    bool DispatchDownloadCommand(WPARAM id, LPARAM lParam);
    bool OnIntakeWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    void TakeCommandLineAddress();
    void OnNewUrl();
    void ProcessOnNewUrl(NewAddressRecord* record);
    void ProcessOnNewUrl2(NewAddressRecord* record);
    bool MergeIntoWaiting(const IncomingLink& link, SessionManager* waiting);
    // asked: the user said in the new download's dialog that this is the awaited address (no size
    // check, and the dialog discards its download itself).
    bool TakeAwaitedAddress(SessionManager* waiting, SessionManager* fresh, bool asked = false);
    bool MoveAddressInto(SessionManager* waiting, SessionManager* fresh);
    void AwaitReplySize(long downloadId);
    void FillNewDownload(SessionManager* download, const IncomingLink& link, bool rtmp);
    int AddSilently(SessionManager* download, const IncomingLink& link, const wchar_t* folder, const wchar_t* fileName);
    int AddAutomatically(SessionManager* download, BOOL quiet, const wchar_t* folder, const wchar_t* fileName,
                         DWORD flags);
    bool OpenDownloadInfo(SessionManager* download, const wchar_t* folder, const wchar_t* fileName, bool notForced);
    // The values of a second start read, deleted and posted on; true when they were there.
    bool OnUrlFromSecondInstanceFull(LPARAM flags);
    void OnHandedOverAddress(LPARAM key);
    std::vector<long> BusyDownloadIds() const;
    bool HandedOverRunsBusy();
    void OnStartDownload(long id);
    void OnCannotTakeOver(LPARAM key);
    void OnShowLinks(LPARAM key, int mode);
    void OnAddDroppedLink(LPARAM key);
    void ScrollToRow(long id);
    void OnStatusChanged(LPARAM lParam);
    void OnAssembleProgress(LPARAM lParam);
    void OnTransferInfo(LPARAM lParam);
    void OnMediaDuration(long id);
    void OnDescriptionChanged(long id);
    void OnLastTryChanged(long id);
    void OnRefererChanged(long id);
    void OnDownloadChanged(long id);
    void OnCheckFileType(long id);
    void EnableStopCommands();
    void OnLanguageCommand(int index);
    void RepaintRowIfVisible(long id);
    void CloseExcludedInfoDialogs();
    // ---- The dispatcher's other groups, small commands and the list export
    // (CDownloaderDlgServices.cpp, CDownloaderDlgExport.cpp) ----
public:
    // The volume limit's tracker of the main window; null while there is none.
    class DownloadQuota* volumeTracker = nullptr;
    // The event sounds, read from the settings when first used.
    class EventSounds& GetEventSounds();
    void OnOptions();
    // The full address with its login; false (and a log line) on failure.
    bool GetStrUrl(const class URL& url, CString& text);
    // mode 0: the export list file, 1: a text file of addresses.
    void ExportListToFile(int mode);
    // scope: CExportScopeDlg's choice.
    std::vector<SessionManager*> ExportedDownloads(int scope);
    void OnToggleDropTarget();
    void OnTutorials();
    void OnHomePage();
    void OnContact();
    void OnAbout();
    void OnBatchFromClipboard();
    void MoveSelectedToQueue(long queueId, bool acceptCompleted);
    void AddSameFileFromStart(long id);
    void RemoveSelectedFromQueues();

private:
    bool OnQueueCommand(WPARAM id, LPARAM lParam);
    void ShowQueuedRows(const std::vector<long>& selected);
    void OnQueueDownloadRemoved(long id);
    bool DispatchServiceCommand(WPARAM id, LPARAM lParam);
    bool OnServiceMenuCommand(UINT id);
    void OnListHeaderMenu();
    LRESULT OnFindDownload(LPARAM key);
    void OnWaitDialogCommand(WPARAM id, LPARAM lParam);
    void OnProjectSaved(long projectId);
    void EnableCommandsForActivity();
    void FollowCompletionInView(SessionManager* d);
    bool FollowCategoryOfExtension(int index);
    void OnRecheckLocalName(long id);
    void OnDownloadCompleted(SessionManager* d);
    void ShowMediaProgress(int row, double duration, double position, __int64 bytes, int rate);
    class EventSounds* m_sounds = nullptr;

    // ---- Link capture: the capture lists, the drop-target window and the list import
    // (CDownloaderDlgCapture.cpp, CDownloaderDlgExport.cpp) ----
public:
    // kind 0: a record list file, 1: a text file; an empty path asks for the file.
    void ImportListFromFile(int kind, const wchar_t* path);
    void AddImportedLinks(CSessionsArray& links);
    void InitLinkCapture();
    void EndLinkCapture();
    bool IsCategoryFolder(const wchar_t* folder) override;
    // The drop-target window (made on the first call) shown or hidden; false when it cannot be made.
    bool ShowDropTarget(bool show);
    class LinkCapture* linkCapture = nullptr;

    // ---- Start-up services (CDownloaderDlgStartup.cpp) ----
public:
    int trayIconMode = 1;
    CBrowsersIntegrator* browsersIntegrator = nullptr;
    // The installer's run and the welcome page; true when the run ends here.
    bool TakeInstallerRun();
    // /forcerbt: true when the run ends here.
    bool TakeForcedReboot();
    // The queues, made here unless another owner made them first; queue 1 as the record loader
    // asks it.
    QueueMembership* CreateQueues();
    void InitStartupServices();
    void EndStartupServices();
    void AddTrayIcon();
    static bool IsTaskbarCreatedMessage(UINT message);
    // WM_TRAY_NOTIFY; true when handled.
    bool OnNotifyIcon(WPARAM iconId, LPARAM mouseMessage);

private:
    QueueCollection* ownedQueues = nullptr;
    // The site logins, made here unless another owner made them first.
    class SiteLoginStore* ownedSiteLogins = nullptr;
    QueueMembership* mainQueueView = nullptr;
    class QueueDownloadsView* downloadsView = nullptr;
    bool trayIconAdded = false;

    // ---- The Scheduler dialog and new queues (CDownloaderDlgScheduler.cpp) ----
public:
    // The download limit's settings, loaded with the queues; the Scheduler dialog edits them.
    DownloadLimitSettings limitSettings;
    // Runs the Scheduler dialog on a queue and page (0 "Schedule", 1 "Files in the queue"), then
    // brings the queue views of the list and the tree up to date.
    void OpenScheduler(long queueId, int page);
    // Asks for a name and makes a queue; move: the selected downloads go into it.  Then the
    // Scheduler dialog shows it.
    void CreateQueue(bool move);

private:
    // The Scheduler button and menu commands and the new-queue commands; false for other ids.
    bool OnSchedulerCommand(UINT id);
    void RefillQueueView(long queueId);

    // ---- Filling the list after the window shows, the tree's views and the list's commands
    // (CDownloaderDlgList.cpp) ----
public:
    // Starts adding the stored downloads in batches on this window's thread.
    void StartListLoad();
    // Adds every stored download not listed yet; anything that needs the whole list calls it.
    void FinishListLoad();
    bool IsListLoading() const { return listLoad != nullptr; }
    void OnTreeSelChanged(HTREEITEM node);
    void OnColumns();
    // Downloads listed by the last load.
    int listedAtStart = 0;

private:
    struct ListLoad;
    ListLoad* listLoad = nullptr;
    // False once every record is listed.
    bool LoadListBatch(DWORD budgetMs);
    void EndListLoad(bool complete);
    // A stored download not listed yet that the same-download rule takes for the link (one with a
    // lower id than listedId, when that is given), listed at once; its index, -1 when none.
    int ListSameStored(const IncomingLink& link, long listedId);
    bool OnListWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    bool OnListCommand(WPARAM wParam);
    // ---- The wait for a new address and cancelled hand-overs (CDownloaderDlgAddressWait.cpp) ----
public:
    static CString WaitPageOf(URL& url);

private:
    bool DispatchAddressWaitCommand(WPARAM id, LPARAM lParam);
    void OnAddressWaitFailed(long id, bool byUser);
    void OnShowAddressUpdated(long id);
    // 11072, the list menu's "Refresh download address".
    bool OnReloadLA(UINT id);
    LRESULT OnNewAddressReceived(long id);
    void OnCancelAutoDownload(LPARAM key);

    // ---- The download commands of the list, the toolbar and the menus (CDownloaderDlgDownloads.cpp,
    // CDownloaderDlgRemove.cpp) ----
public:
    void OnDel();
    void OnResume();
    void OnResumeAll();
    void OnStop();
    int OnStopAll();
    void OnPauseAll();
    void OnDlAC();
    void OnRdnld();
    void OnOpenFile();
    void OnOpFW();
    void OnOpF();
    void OnProperties();
    // The resume, stop and remove commands in the toolbar, the list menu and the File menu.
    void EnableDownloadCommands(BOOL resume, BOOL stop, BOOL remove);
    // The commands that fit one status, the open commands and Redownload with them: the one table
    // that the toolbar, the list menu and the File menu follow.
    void EnableCommandsForStatus(int status);
    // Every command that follows the downloads' states, toolbar and menus together: Stop All and
    // Pause All by whether anything downloads, the download commands by the status of the
    // selection mark's download, greyed without one.
    void RefreshCommandStates();
    // The list menu's item commands and Redownload of the main menu greyed.
    void DisableItemCommands();
    // Takes the download of the array's entry off the list and out of its queues, cancels it and
    // deletes it (a busy one goes to the pending-delete list; one whose Download File Info dialog is
    // open is closed by that dialog).
    void RemoveListedDownload(int index);

private:
    bool OnDownloadCommand(UINT id);
    bool OnListNotify(NMHDR* header, LRESULT* pResult);
    void OnListItemChanged(const NMLISTVIEW* change);
    void StartStoppedDownload(SessionManager* d);
    // The local path of the download of the selection mark for the open commands, after their
    // checks (one row selected, the file not moved); false when nothing is to be opened.
    bool PathToOpen(WideString& path, bool folderToo);

    // ---- Menus (CDownloaderDlgMenus.cpp) ----
public:
    HMENU listMenu = NULL;
    HMENU listQueueMenu = NULL;
    HMENU trayMenu = NULL;
    HMENU traySpeedLimiterMenu = NULL;
    HMENU categoryMenu = NULL;
    HMENU projectMenu = NULL;
    HMENU queueMenu = NULL;
    HMENU columnsMenu = NULL;
    // The main menu (resource 129) loaded, translated and given to the window, with its
    // languages, tray icon, speed limiter and drop target items set.
    void LoadMainMenu();
    void BuildPopupMenus();
    void BuildListMenu();
    void BuildTrayMenu();
    void DestroyMenus();
    // Whether the command's work is built (its menu items and toolbar buttons are greyed
    // otherwise).
    static bool IsCommandBuilt(UINT id);
    // Built, and what it shows is there now (a help file, or a way to fetch it; the mail link).
    static bool IsCommandAvailable(UINT id);
    // The help and mail items of the menu follow whether their work is there (a menu about to
    // open, WM_INITMENUPOPUP).
    void UpdateAvailableCommands(HMENU menu);
    void ShowListContextMenu();
    void ShowTreeContextMenu();
    // The list menu's queue submenu and item states for the selection (shown by the caller).
    bool PrepareListContextMenu();
    // The tree node's menu, items set and the context slots taken; null: no menu.
    HMENU PrepareTreeMenu(HTREEITEM node);
    void OnContextMenu(HWND window, POINT at);
    void OnTrayIconStyle(int mode);
    // The language thread's downloaded file joins the list and the languages menu; 1 when it did.
    LRESULT OnLanguageFileArrived(LPARAM key);
    // Whether it is time to look for a language file of the user's language.
    static bool NeedCheckLngFile();

private:
    bool OnMenuCommand(UINT id);
    void GreyUnbuiltCommands(HMENU menu);
    // Where a menu opened from the keyboard appears: the centre of the item, else of the window.
    POINT KeyboardMenuPoint(HWND window, const RECT* item);

    // ---- The category pane, its splitter and the layout (CDownloaderDlgPane.cpp) ----
public:
    struct LayoutDistances {
        bool known = false;
        int listRight = 0, listBottom = 0, treeBottom = 0, frameBottom = 0, treeWidth = 0;
    };
    LayoutDistances layout;
    int paneWidth = 0;
    int listSpare = 0;
    int closeButtonOffset = 20;
    int splitterMin = 0, splitterMax = 0;
    RECT splitterRect = {};
    HDC splitterDC = NULL;
    // The distances OnSize keeps; called once the toolbar has made room.
    void RecordLayout();
    // The window grows until its client area is that high again (the menu bar takes its row from
    // the client area of a window already sized by its template).
    void KeepClientHeight(int height);
    // The tree's width the user left at the last exit, held to the splitter's bounds; and saved.
    void RestoreTreeWidth();
    void SaveTreeWidth();
    void OnSize(UINT type, int width, int height);
    void ShowCategoryPane(int show, bool reselect);
    void OnClosePane();
    void OnToggleCategories();
    bool IsPaneVisible() const;
    // The splitter's strip in client coordinates.
    bool GetSplitterStrip(RECT& strip) const;
    void OnTreeDblClick();
    void OnTreeItemExpanded(const NMTREEVIEWA* change);
    void OnBrowseCategory();
    void OnCategoryProperties();
    void OnAddCategory();
    void OnDeleteCategory();
    void OfferCategoriesOfOldDownloads();

private:
    bool OnPaneMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    bool OnSplitterMouse(UINT message, LPARAM lParam);
    void ApplySplitter();
    void OfferCategoryForOldDownloads(int categoryId, const CString& mask);

    // ---- The queue balloon tip and the tree's label editing (CDownloaderDlgBalloon.cpp) ----
public:
    HWND queueBalloon = NULL;
    void ShowQueueBalloon();
    void PlaceQueueBalloon();
    void CloseQueueBalloon();

private:
    bool OnBalloonMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);

    // ---- Closing, exit, restore, the timers and the end of the session (CDownloaderDlgExit.cpp) ----
public:
    enum MainWindowTimer {
        EXIT_WAIT_TIMER = 1,
        QUEUE_TIMER = 4,
        UPDATE_TIMER = 5,
        UPDATE_IE_DLL_TIMER = 7,
        TIPOFTHEDAY_TIMER = 12,
        QUEUE_CHECK_TIMER = 14,
        LOAD_ICONS_TIMER = 15,
        CHECK_LNG_TIMER = 17,
        DELETESPIDERDLG_TIMER = 20,
        QUEUE_BALLOON_TIMER = 22,
        PENDING_DELETE_TIMER = 24,
    };
    TrayController trayController;
    BYTE sessionEnding = 0;
    int exitWaitElapsed = 0;
    // The run's end: -1 while the window runs, else the result it ended with.
    int endResult = -1;
    WINDOWPLACEMENT savedPlacement = {};
    // Set by the language command: the program starts again once this run has ended.
    bool restartAfterExit = false;

    void OnClose();
    void SavePlacement();
    int OnExit();
    void OnRestore();
    // SetTimer with the timer's armed flag; false when it could not be set.
    bool ArmTimer(UINT id, UINT ms);
    void DisarmTimer(UINT id);
    bool IsTimerArmed(UINT id) const;
    void KillAllTimers();
    // Any download still active (downloading, assembling, or its thread still running).
    bool AnyDownloadActive() const;
    LRESULT OnQueryEndSession();
    void OnEndSession(BOOL ending);
    // The companion files missing from the program folder (CDownloaderDlgChecks.cpp).
    static int CountMissingProgramFiles();
    // 1 when the SpyHunter cleaner is installed and its notice not yet handled (SPChecked).
    static int CheckSpyHunter();
    // The cleaner's uninstall record under HKEY_LOCAL_MACHINE; tests point it at a key of their own,
    // so that no other program's notice finds it (test builds only).
    static const char* cleanerUninstallKey;

private:
    bool OnExitMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    void OnExitWaitTimer();
    // Ends the modal dialogs this window owns (directly or through one another) on its thread,
    // innermost first, as their Cancel would and asking nothing: each runs a loop of its own
    // below which the program's run cannot end.
    void EndOwnModalDialogs();
    void EndRun(int result);
    void SaveState();
    // A WM_TIMER acts only while its timer is armed: anyone may post one.  A one-shot timer
    // whose handler kills it itself is disarmed as its tick passes.
    bool TakeTimerTick(WPARAM id);
    // The armed flag's place of a timer id, -1 for an id the window never arms.
    static int TimerSlot(WPARAM id);
    // The ids 0-31, then the list load and the exit when done.
    BYTE timerArmed[34] = {};
    HANDLE endSessionThread = NULL;

    // ---- Queue runs and the volume limit (CDownloaderDlgTimers.cpp, CDownloaderDlgQueues.cpp,
    // CDownloaderDlgLimits.cpp) ----
public:
    enum { kQueueTimerFirstMs = 10000, kQueueTimerPeriodMs = 30000, kQueueCheckDelayMs = 1000 };
    enum { kLoadIconsDelayMs = 300, kLanguageCheckFirstMs = 10000, kLanguageCheckRetryMs = 120000 };
    // A queue by id: its entries start afresh (unless the volume limit stopped it), it runs, and
    // its first downloads start.  Nothing for an unknown or running queue.
    void StartQueue(long queueId);
    // noActions: the user's stop (and the volume limit's); without it the queue is finished or
    // its schedule stopped it, and its when-done actions run.
    void StopQueue(long queueId, BOOL noActions);
    // Starts the next downloads of a running queue up to its number at a time; a download whose
    // run of this queue failed goes to the end with one attempt more.
    void CheckQueueState2(long queueId);
    // The check of every running queue; a finished one stops with its actions.
    void CheckRunningQueues();
    // The queues that start with the program (the initialisation's last steps).
    void StartQueuesWithProgram();
    // The queue timer's tick; OnQueueTimerTick arms the timer again after it.
    void OnQueueTimer();
    void OnQueueTimerTick();
    // The cleaner program's notice (LOAD_ICONS_TIMER) and the language-file check (CHECK_LNG_TIMER).
    void OnLoadIconsTimer();
    void OnLanguageCheckTimer();
    // ---- The update check and the tip of the day (CDownloaderDlgUpdate.cpp) ----
    enum { ID_TIP_OF_THE_DAY = 106, ID_CHECK_FOR_UPDATES = 32787 };
    enum { kUpdateTimerFirstMs = 60000, kUpdateTimerRetryMs = 120000 };
    enum { kTipTimerFirstMs = 500, kTipTimerRetryMs = 100, kTipTimerRestoreMs = 200 };
    // LastCheckQU is missing or more than six whole days old.
    static bool IsUpdateCheckDue();
    // UPDATE_TIMER when a check is due, TIPOFTHEDAY_TIMER when the tips show at start-up.
    void ArmServiceTimers();
    void OnUpdateTimer();
    void OnTipTimer();
    // The restore of a window that started hidden shows the tip it held back.
    void ArmPendingTip();
    // atStartup: only when the tips show at start-up.
    void ShowTipOfTheDay(bool atStartup);
    void OnUpdate();
    bool OnUpdateServiceCommand(UINT id);
    BYTE tipPending = 0;
    // (bytes + half a megabyte) / one megabyte.
    static __int64 RoundedMegabytes(__int64 bytes);
    // Opens the file a finished queue's schedule names; tests replace it (test builds only).
    static BOOL (*openFileWhenDone)(const char* path);

    BYTE queueStartedSoundPlayed = 0;
    BYTE limitWarningShowing = 0;
    class CLimitsExceededDlg* limitNotice = nullptr;
    // Grabber projects the volume limit paused.
    CArray<long> limitStoppedProjects;

private:
    bool OnPeriodicTimer(WPARAM id);
    // The one-shot timers of the start: the cleaner's notice, and the language-file check when due.
    void ArmStartupTimers();
    bool OnQueueRunCommand(WPARAM id, LPARAM lParam);
    bool OnMainQueueButton(UINT id);
    void StartQueueAtIndex(int index, bool start);
    void RunForQueue(SessionManager* d);
    void RunWhenDoneActions(const class QueueSchedule& schedule, bool othersRunning);
    bool OnLimitCommand(WPARAM id, LPARAM lParam);
    void OnBytesReceived(struct QuotaReport& report);
    void StopForLimit(const struct QuotaReport& report, const struct tm& start, const struct tm& current,
                      long megabytes);
    void OnLimitsChanged();
    void CloseLimitsNotice();
    bool IsResumeDue() const;
    void ResumeAfterLimit();
};
