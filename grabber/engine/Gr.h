// grabber/engine/Gr.h
#pragma once
#include "foundation/WideString.h"
#include "grabber/engine/GrHelperRec.h"
#include "grabber/engine/GrPrDB.h"
#include "grabber/engine/GrabberLinkTable.h"
#include "grabber/engine/GrabberSettings.h"
#include "grabber/engine/TemplateStore.h"
#include "platform/mfc/CCriticalSection.h"
#include "platform/mfc/CString.h"
#include <windows.h>
#include <cstdio>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class CategoryFolders;
class EngineClock;
class SessionManager;
class GrItem;
class GrCacheDB;

// One folder of the site tree; the table's order is the folder index.
struct GrSiteFolder {
    long fileCount;
    long parent;  // kStartSiteRoot or kOtherSiteRoot at the top
    CString path;  // host and folders without the scheme, '/' between them
    BYTE otherSite;
    BYTE shown;
    BYTE inTree;
    BYTE expanded;
    BYTE hasSubfolders;
};

// One link of a page as a link reader or a helper found it.
struct GrFoundLink {
    std::string address;  // absolute or relative
    std::string text;     // UTF-8 from a helper, empty from the built-in readers
    std::string third;    // always empty
};

// The links of one page (for a helper's links the page's item index is the helper's request id).
// Travels to window 1 on the heap, by a key of the process's table (kRecordGrLinkBatch).
struct GrLinkBatch {
    long page;
    std::vector<GrFoundLink> links;
};

// The site grabber's engine: a project's identity, settings and item store, the filters that decide
// what is explored and downloaded, the local names of its files, and its project file.
class Gr {
public:
    enum { kStartSiteRoot = -2, kOtherSiteRoot = -3 };
    enum { kFolderTableGrowth = 1000 };
    enum {
        ID_GR_FOLDER_ADDED = 5119,
        ID_GR_PROJECT_LOADED = 5123,
        ID_GR_SETTINGS_TO_PAGES = 5124,
        GRM_PROJECT_SAVED = 5144,
        ID_GR_FOLDER_HAS_CHILDREN = 5170,
        ID_GR_SAVE_TREE = 5177,
        ID_GR_LOAD_FAILED = 5178,
    };
    enum { kLoadRefused = 20624, kFolderNotCreated = 30022 };
    enum { ID_GR_DISK_FULL = 5179 };
    enum { kMinFreeBytes = 10485760 };
    // The longest line a project file may announce: a line of our own is never near it.
    enum { kMaxLineBound = 1 << 20 };

    // Messages of hidden window 1 ("command": WM_COMMAND with the id in wParam; else the message
    // itself).
    enum GrAsyncMsg {
        ID_GR_ITEM_DOWNLOAD_DONE = 5002,
        ID_STATUS_CHANGED = 5010,
        WM_GR_ITEM_PROGRESS = 5012,
        ID_GR_ITEM_PROGRESS = 5012,
        ID_BYTES_RECEIVED = 5057,
        PAGE_COMPLETE = 5115,
        WM_GR_EXPLORE_QUEUE = 5116,
        ID_GR_HELPER_DONE = 5120,
        WM_GR_NOP = 5122,
        WM_GR_REPLY_HEADER = 5127,
        WM_GR_DOWNLOAD_QUEUE = 5132,
        WM_GR_PARSE_PAGE = 5134,
        ID_GR_LOGIN_OK = 5135,
        ID_GR_LOGIN_CANCEL = 5136,
        WM_GR_RESOURCE_DONE = 5137,
        ID_GR_DELAYED_COMMAND = 5147,
        ID_GR_HELPER_QUERY = 5149,
        WM_GR_MARK_LOGIN_HELPER = 5152,
        WM_GR_CREATE_LOGIN_HELPER = 5153,
        WM_GR_CLOSE_ALL_HELPERS = 5154,
        WM_GR_START_MANUAL_LOGIN = 5155,
        WM_GR_NEXT_HELPER = 5157,
        WM_GR_IS_LOGOUT_URL = 5173,
    };
    // Notifications of the engine (WM_COMMAND ids).
    enum GrNotify {
        ID_GR_ITEM_CHANGED = 5117,
        ID_GR_ITEM_REMOVED = 5118,
        ID_GR_SHOW_STAT = 5121,
        ID_GR_ITEM_MATCHED = 5128,
        ID_GR_EXPLORE_IDLE = 5139,
        ID_GR_DOWNLOAD_IDLE = 5140,
        ID_GR_ITEM_PROCESSED = 5141,
        ID_GR_ITEM_DESCRIPTION = 5142,
        ID_GR_ITEM_MOVED = 5143,
        ID_GR_ITEM_STATE = 5158,
        ID_GR_SHOW_FP = 5159,
        ID_GR_SHOW_FE = 5168,
        ID_GR_STEP_DONE = 5180,
    };
    enum GrMainCmd { GRM_FIND_DOWNLOAD = 5160, GRM_WAIT_OPEN = 5174, GRM_WAIT_CLOSE = 5175, GRM_WAIT_KIND = 5176 };
    // How long teardown waits for each window's thread to leave its loop.
    enum { kThreadEndBoundMs = 30000 };

    Gr();
    virtual ~Gr();
    Gr(const Gr&) = delete;
    Gr& operator=(const Gr&) = delete;

    // Filters.
    void SetBS();
    int IsOtherSite(const char* host);
    int IsOtherHost(const char* host);
    bool IsAboveStart(const char* address);
    bool IsKnownFileType(const char* fileName, bool useFilter, bool isStart);
    int ChLFs(const GrItem& item);
    int ChLFs(long index);
    int ChFFs(const GrItem& item);
    int ChFFs(long index);
    int IsNShow(const wchar_t* fileName, bool isStart);
    int CheckSize(const GrItem& item);
    int CheckSize(long index);
    static int IsNCmpWM(const char* subject, const char* mask);
    static int IsNCmpWM(const wchar_t* subject, const wchar_t* mask);
    // Judges a stored item again after a change of the settings, and counts it in fd and ff.
    void SetIVOCS(long index);

    // Local names and folders.
    // 0, or 30022 when a folder cannot be made.
    int CrTmpF();
    long FindFolder(const char* address, BYTE otherSite);
    long AddFolder(const char* path, BYTE otherSite);
    void SaveFda(const char* basePath);
    int LoadFda(const char* basePath);
    // The save path of an item's file under wsaveto: its site folders (with usesubf) and the name, each
    // component through the one sanitiser; false when no name fits below wsaveto.
    bool MakeSubfolderPath(const GrItem& item, WideString& path, const WideString& fileName,
                           const WideString& extension);
    // Where a file of that name goes by saveMode (2: wsaveto, with usesubf its site folders; 1: the
    // category's folder); mode 0 keeps the path given.  False when no name fits the folder.
    bool PlaceSaveName(const GrItem& item, const WideString& fileName, const WideString& extension,
                       WideString& path);
    // The save name of the item's download (testOnly: computed, nothing stored): the index of another
    // item already using the name, or 0.
    long SSNFItm(GrItem& item, SessionManager* download, long itemIndex, WideString& path, const WideString& oldPath,
                 bool testOnly);
    // After the save settings changed: the name of an item not yet downloaded, placed anew.
    void UpdateSaveName(long index);
    long MakeUniqueName(long downloadId, long itemIndex, WideString& path, bool testOnly);
    int RenLF(long itemIndex, GrItem& item);
    void ConvHtmlLnk();
    // Traces of an item's download: its log file, part folder and registry key (not for items the
    // main window's list holds).
    void CUTr(long itemIndex);
    void CUTr(long itemIndex, const GrItem& item);
    void DelTmpFs();
    void DelCachFs();
    // 1 when the drive of the temporary folder lacks 10 MB: the pass then starts nothing.
    int CheckDiskSpace();
    // Whether a path from a record, a project file or the registry may be deleted: only what lies
    // below the program's temporary folder, which holds every file the grabber makes for itself.
    static bool IsOwnTemporaryPath(const char* path);

    // Engine object: the two hidden windows, each on a thread of its own.
    // Starts both threads once and waits until each has its window or has failed: window 1 or null.
    HWND GetWW();
    // Sets closing, has each thread destroy its own window and leave its loop, and waits for both.
    void Teardown();
    BOOL PostQueueProc();
    bool IsIdle();
    static LRESULT CALLBACK AsyncWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK HelperWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The engine a window of ours belongs to, or null.
    static Gr* EngineOf(HWND window);
    // The process's count of engines holding the browser settings (the first saves, the last restores).
    static long BrowserSettingsHolders();

    // Crawl: a found link becomes an item (its index), -1 (closing, no download object) or -2 (the
    // logout address, or one that cannot be parsed).  address is cut at its first '#'.
    long AddLnk(long parent, char* address, const char* base, const char* third, const char* text, long level,
                long levelOutside);
    // The children of the page get the new level where it is lower (outside: the level outside the
    // site), and theirs the next one, without recursion.
    void LowerLevel(long page, long newLevel, bool outside);

    // The crawl's queues (window 1): the explore pass fetches pages for their links, the download
    // pass the checked files; both start item downloads and take their ends.
    void StartDownloadChecked();
    void StopDownloadChecked();
    // Stop: both queues end and every running fetch of the engine is stopped.
    void StopCrawl();
    void SSELProc();
    void DChProc();
    // 0 started, -1 no download object, 1 failure.
    int ExplLnk(int explore, long index, GrItem& item);
    void DnlLnk(long index, GrItem& item);
    SessionManager* GetItemDownload(long index, GrItem& item, bool registerIt);
    SessionManager* FindDownload(long downloadId);
    // The reply header's test: 0 the body is fetched, else the download ends without it.
    int DnDIfNM(long index);
    void OnCompl(long index, bool fetchedNow, const char* cachedFile);
    // Resets the engine for a new or a loaded project.
    void Clear();

    // Rerun mode: every item explored again, a downloaded one fetched only when the server says it
    // changed.
    void ResetItemsForRerun();
    // The resets and modes of the project's schedule for a run it started.
    void ApplySchedule();

    // Page completion and found links (window 1).
    void SPHtml(long page);
    void OnNPCompl(GrLinkBatch* batch);
    void PushHelperPage(long index);
    long PopHelperPage();
    void ClearHelperQueue();
    // 1 when the address (cut at its first '#') is the logout address the crawl must not follow.
    int IsLogoutUrl(char* address);

    // Helper bridge (window 2): the helper programs that render explored pages and the login page.
    class HlpSink;
    enum { kMaxPageHelpers = 2, kHelperSilenceMs = 20000, kHelperCheckMs = 3000 };
    // Bound of a synchronous resource fetch while its helper waits in SendMessage, and of each send
    // to a helper: a hung helper or server never holds window 2 for good.
    enum { kResourceWaitBoundMs = 120000, kHelperSendBoundMs = 5000 };
    void SP2Html();
    void ReleaseSP(long requestId);
    void DelAllPs();
    // Called by the wizard's timer: scans every kHelperCheckMs of the bridge's clock.
    void CheckHelpers();
    bool GetLoginPage();
    std::unique_ptr<GrHelperRec> CrBaseP();
    bool ShowMLDlg(std::unique_ptr<GrHelperRec> record);
    void CloseLoginHelper();
    void CreateEHTML();
    void OnFCHMCompl(LPARAM key);
    LRESULT OnHelperWindowMessage(UINT message, WPARAM wParam, LPARAM lParam);
    std::vector<std::pair<long, std::unique_ptr<GrHelperRec>>> helpers;
    GrHelperRec* loginHelper = NULL;  // also in helpers
    CCriticalSection helperLock;      // helpers, helperQueue and the check time; never held across a send
    CString emptyPage;
    CString loginPageFile;
    CString loginPageType;
    CString loginFinalUrl;
    // Seams: the bridge's clock (null: the engine clock), the helper program (empty: "OrxGrHlp.exe"
    // beside the running program) and the bounds of the resource wait and of a send to a helper.
    EngineClock* helperClock = NULL;
    std::wstring helperProgram;
    DWORD resourceWaitBoundMs = kResourceWaitBoundMs;
    DWORD helperSendBoundMs = kHelperSendBoundMs;
    __int64 lastHelperCheck = 0;
    bool helpersChecked = false;
    long resourceCounter = 0;

    // Project file, settings block and templates.
    void Save(const char* path);
    void Load(const char* path);
    void SaveSTF(FILE* file);
    void ReadSFF(FILE* file, int bufferLength, char* buffer);
    void SaveCTmpl(const char* name);
    void LoadCTmpl(int index);
    void SetPID();
    void StoreMaxPID();
    int CrPrFPath();
    void DelSpRK(long id);
    // The result of the last Load: 0, or the text id of its refusal.
    int GetLoadResult() const { return m_loadResult; }
    // The project's folder for temporary files is accepted only below this one (GrabberData).
    static CString GrabberDataFolder();
    // The program's temporary folder (the setting TempPath, else the program's folder), with its
    // backslash.
    static CString TemporaryFolder();

    GrPrDB itemStore;
    TemplateStore templates;
    CategoryFolders* categories;
    GrabberSettings settings;
    // Every resource the project fetched, by address and cookie: a page reached again by another
    // address is read from its copy.
    GrabberLinkTable linkTable;
    std::vector<GrSiteFolder> folderTable;
    BYTE otherRootShown;
    BYTE mainRootShown;
    HWND wizardWnd;
    HWND siteWnd;
    HWND mainWnd;
    CString tmpFolder;
    CString startingPage;
    CString mainDomain;
    CString startHost;
    CString basePath;
    BYTE useAuthorization;
    CString login;
    CString password;
    BYTE useManualLogin;
    CString manualLoginUrl;
    BYTE denyLogout;
    CString logoutUrl;
    BYTE logoutUrlHasWildcard;
    BYTE isSPC;
    BYTE scheduledRun;
    long projectId;
    CString name;
    CString templateName;
    CString projectPath;
    bool inCatalog;
    long sp;
    long ff;
    long fd;
    long fp;
    long fe;
    long helpersStarted;
    long downloadsStarted;
    long downloadsEnded;

    // Run state.
    CCriticalSection queueLock;  // held by each explore and download pass
    CCriticalSection storeLock;  // held around every use of the item store off the user-interface thread
    volatile LONG closing;       // every handler returns at once
    BYTE discardProject;
    BYTE passSuspended;
    BYTE pumping;
    BYTE runFinished;
    BYTE exploreWasActive;
    BYTE downloadWasActive;
    BYTE checkForChanges;
    BYTE scheduleRedownload;
    BYTE scheduleCheckChanges;
    BYTE projectSaved;
    BYTE packOnClose;
    BYTE paused;
    long exploreQueueActive;
    long downloadQueueActive;
    long firstExploreCandidate;
    long firstRetryCandidate;
    long diskCheckCounter;
    long parseSlotFree;
    std::list<long> helperQueue;
    std::vector<std::pair<long, SessionManager*>> runningDownloads;
    HANDLE asyncThread;
    HANDLE helperThread;
    HWND asyncWnd;
    HWND helperWnd;
    DWORD savedW2KLpk;

private:
    static DWORD WINAPI AsyncMsgHandler(void* start);
    HANDLE StartWindowThread(int which, HWND& window);
    LRESULT OnAsyncCommand(WORD id, LPARAM lParam);
    LRESULT OnAsyncMessage(UINT message, WPARAM wParam, LPARAM lParam);
    long OnKnownLink(long index, const GrItem& link, long parent);
    // Under the store's lock: the batch's links added as the page's children; before is the page's
    // earlier number of children when it gained some, else -1.  False for a page not in the store.
    bool AddBatchLinks(GrLinkBatch& batch, long& before, long& level);
    long AddNewLink(SessionManager& download, GrItem& item, long urlCount, long urlPosition);
    void HoldBrowserSettings();
    void ReleaseBrowserSettings();
    bool m_holdsBrowserSettings;
    // Load gives back the id the constructor took when it was the last one handed out.
    static void HandBackProjectId(long id);
    std::string SettingsText();
    std::string HeadText();
    std::string TemplateText(const char* templateName);
    void ApplySettingsLine(const char* line);
    void EndSettings();
    int OpenLoadedStore();
    void RefuseLoad(int textId, int captionId, const char* argument);
    int FailFolder(const char* folder, DWORD error);
    void AnnounceRoot(long root);
    void PostToSite(WPARAM command, LPARAM value);
    long AddOneFolder(const std::string& path, long parent, BYTE otherSite);
    // With dwnlAO: the fetched copy (its temporary file, else its cached copy) moved to its save path.
    bool TakeDownloadedCopy(long index, GrItem& item);
    int FileFilterMatch(const wchar_t* fileName, bool isStart, bool include);
    // What the end of one item download showed (the completion's steps share it).
    struct CompletionFacts {
        int result = 0;
        bool fetchedNow = false;
        bool conditional = false;
        bool notModified = false;
        bool rerunHit = false;
        bool counted = false;
        bool explore = false;
        bool countsExplored = false;
        bool startPageFailed = false;
        CString errorText;
    };
    bool WantsConditionalRequest(const GrItem& item) const;
    // The file-type filter on its save name, the file filter and the size limits all pass.
    bool IsFileToTake(long index, const GrItem& item);
    // A queue pass may start: its queue active, the passes not suspended, room on the disk; the
    // pass lock and then the store's taken.
    bool BeginPass(long active, CSingleLock& pass, CSingleLock& store);
    void ClearRunningDownloads();
    void ApplyProjectLogin(SessionManager& download, const GrItem& item);
    void PrepareItemDownload(SessionManager& download, long index, GrItem& item, bool stamp);
    bool TakeKeptCopy(long index, GrItem& item);
    bool IsMirrorOf(long index, const GrItem& item, long other);
    void ExploreKeptCopy(long index, GrItem& item);
    long NextExploreCandidate(GrItem& item, long& started);
    long NextRetryCandidate(GrItem& item);
    // A candidate whose address the link table holds: its copy taken as the fetch.
    bool ExploreFromTable(long index, GrItem& item, const CString& file, const CString& contentType);
    SessionManager* TakeRunningDownload(long index);
    void DisposeDownload(SessionManager* download, bool mainList);
    void SendCompletionBytes();
    void TakeOverOutcome(GrItem& item, SessionManager& download, CompletionFacts& facts);
    bool OnFetchSuccess(long index, GrItem& item, SessionManager& download, const CompletionFacts& facts,
                        const char* cachedFile);
    bool NameTheFile(long index, GrItem& item, SessionManager& download, const CompletionFacts& facts);
    void KeepFetchedFile(long index, GrItem& item, SessionManager& download, const CompletionFacts& facts, bool file,
                         const char* cachedFile);
    bool MoveToSaveName(long index, GrItem& item, SessionManager& download, const CompletionFacts& facts);
    void KeepCachedCopy(long index, GrItem& item, SessionManager& download, bool fetchedNow, const char* cachedFile);
    void OnFetchEnd(long index, GrItem& item, SessionManager& download, CompletionFacts& facts);
    void ShowStartPageFailure(const GrItem& item, const CString& errorText);

    int m_loadResult;
    bool m_diskFullTold;  // the full disk's box is shown once until space is free again
    std::unordered_map<std::string, long> m_folderKeys;  // lower-case path to index
};

#ifdef ORX_TEST_SEAMS
// The id last handed out since the program started, as a test needs it.
void SetLastProjectIdForTests(long id);
#endif

// Deletes every numbered part file (digits and 'f' before the first '.') of a folder ending in '\'.
void DeleteNumberedTempFiles(const char* folder);
// A found link's text as an item keeps it: at most 255 bytes, cut before a UTF-8 character that would
// not fit whole, CR and LF as blanks.
void CutLinkText(std::string& text);
// When the line begins with the key: the rest cut at its first CR and LF, stored when not empty.
bool GetLineValue(const char* line, const char* key, CString& out);
