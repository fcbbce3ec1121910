// foundation/ElevatedFileOps.cpp
#include "foundation/ElevatedFileOps.h"
#include "foundation/TestHooks.h"
#include "elevated_agent/IOrxEFSAgent.h"
#include "foundation/ElevatedPathCheck.h"
#include "foundation/FixedText.h"
#include "foundation/ProcessIntegrity.h"
#include "foundation/ShellFolders.h"
#include "foundation/ShellPathName.h"
#include "foundation/WideString.h"
#include "foundation/WindowsVersion.h"
#include "platform/CContinueCancelDlg.h"
#include "foundation/ElevationSeam.h"
#include "platform/TextHelpers.h"
#include "platform/mfc/CCriticalSection.h"
#include <shlobj.h>
#include <cwchar>
#include <vector>

IGlobalInterfaceTable* g_globalInterfaceTable = NULL;
DWORD g_uiThreadId = 0;
HWND g_elevationHostWindow = NULL;
int g_elevationReason = 1;

namespace {

const LangTextId kTextSaveNeedsAdmin = 20754;
const LangTextId kTextOperationNeedsAdmin = 20755;

// Two facts kept apart.  "Usable": the table is believed to hand out a live agent; set by the
// user-interface thread when it registers one, cleared by any thread that finds the agent gone.
// "Cookie held": the table has an entry of ours that must be revoked; only the user-interface thread
// registers and revokes, so a worker that loses the agent never leaves an entry behind.
volatile LONG g_agentUsable = 0;
bool g_cookieHeld = false;
DWORD g_agentCookie = 0;
IOrxEFSAgent* g_agentKept = NULL;  // the reference held since creation
bool g_creatingAgent = false;

// A worker waiting for the user-interface thread; the node lives on the worker's stack.
struct AgentRequest {
    HANDLE event;
    AgentRequest* next;
};

struct SharedState {
    CCriticalSection lock;      // the request list, the table pointer as seen by requests, the facts below
    AgentRequest* requests = NULL;
    bool elevationTested = false;
    bool processElevated = false;
    bool foldersKnown = false;
    WideString programFiles;    // with a final backslash, or empty when unknown
    WideString windowsFolder;
};

SharedState& State()
{
    static SharedState state;
    return state;
}

thread_local HANDLE t_stopEvent = NULL;

enum FileOp { kMoveOp, kDeleteOp, kExistsOp, kCreateOp };

// ---- protected folders

void ReadSystemProtectedFolders(WideString& programFiles, WideString& windowsFolder)
{
    CString text;
    if (!GetShellFolderPath(CSIDL_PROGRAM_FILES, text) || text.IsEmpty()) {
        text.Empty();
        HKEY key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0, KEY_READ, &key) ==
            ERROR_SUCCESS) {
            char value[MAX_PATH + 1] = {0};
            DWORD size = MAX_PATH;
            DWORD type = 0;
            if (RegQueryValueExA(key, "ProgramFilesDir", NULL, &type, reinterpret_cast<BYTE*>(value), &size) ==
                    ERROR_SUCCESS &&
                (type == REG_SZ || type == REG_EXPAND_SZ))
                text = value;
            RegCloseKey(key);
        }
    }
    if (text.Find('~') >= 0)
        text = GetShellPathName(text);
    programFiles.AssignMultiByte(text, CP_ACP);

    if (!GetShellFolderPath(CSIDL_WINDOWS, text) || text.IsEmpty())
        text = GetWindowsFolder();
    windowsFolder.AssignMultiByte(text, CP_ACP);
}

void EnsureProtectedFolders()
{
    SharedState& s = State();
    CSingleLock lock(&s.lock, TRUE);
    if (s.foldersKnown)
        return;
    s.programFiles.Empty();
    s.windowsFolder.Empty();
#ifdef ORX_TEST_SEAMS
    const ElevationSystem& system = GetElevationSystem();
    if (system.protectedFolders)
        system.protectedFolders(s.programFiles, s.windowsFolder);
    else
#endif
        ReadSystemProtectedFolders(s.programFiles, s.windowsFolder);
    AddFinalBackslashW(s.programFiles);
    AddFinalBackslashW(s.windowsFolder);
    s.foldersKnown = true;
}

// An unknown (empty) folder protects nothing: it would otherwise be a prefix of every path.
bool StartsWithFolder(const wchar_t* path, const WideString& folder)
{
    return !folder.IsEmpty() && StartsWithNoCase(path, folder.GetText());
}

bool SameNoCase(const wchar_t* path, const WideString& folder)
{
    return !folder.IsEmpty() && EqualsNoCase(path, folder.GetText());
}

bool IsProtectedFolderItself(const wchar_t* path)
{
    EnsureProtectedFolders();
    SharedState& s = State();
    return SameNoCase(path, s.programFiles) || SameNoCase(path, s.windowsFolder);
}

bool ProcessElevatedOnce()
{
    SharedState& s = State();
    {
        CSingleLock lock(&s.lock, TRUE);
        if (s.elevationTested)
            return s.processElevated;
    }
#ifdef ORX_TEST_SEAMS
    const ElevationSystem& system = GetElevationSystem();
    bool elevated = system.processElevated ? system.processElevated() : IsProcessElevated();
#else
    bool elevated = IsProcessElevated();
#endif
    CSingleLock lock(&s.lock, TRUE);
    s.processElevated = elevated;
    s.elevationTested = true;
    return elevated;
}

// ---- plain calls

int PlainCall(FileOp op, const wchar_t* path, const wchar_t* destination)
{
    switch (op) {
    case kMoveOp:
        return MoveFileW(path, destination) ? 1 : 0;
    case kDeleteOp:
        return DeleteFileW(path) ? 1 : 0;
    case kExistsOp:
        return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES ? 1 : 0;
    case kCreateOp:
        return CreateDirectoryW(path, NULL) ? 1 : 0;
    }
    return 0;
}

bool ToAnsiPath(const wchar_t* path, std::vector<char>& out)
{
    int n = WideCharToMultiByte(CP_ACP, 0, path, -1, NULL, 0, NULL, NULL);
    if (n <= 0)
        return false;
    out.assign(static_cast<size_t>(n), '\0');
    if (WideCharToMultiByte(CP_ACP, 0, path, -1, out.data(), n, NULL, NULL) <= 0)
        return false;
    for (char c : out)
        if (c == '?')  // a character without an ANSI form
            return false;
    return true;
}

// Windows 9x has the wide calls only as stubs: repeat a failed call with the ANSI form of the paths.
int AnsiFallback(FileOp op, const wchar_t* path, const wchar_t* destination)
{
    DWORD error = GetLastError();
    std::vector<char> a, b;
    if (!ToAnsiPath(path, a) || (op == kMoveOp && !ToAnsiPath(destination, b))) {
        SetLastError(error);
        return 0;
    }
    switch (op) {
    case kMoveOp:
        return MoveFileA(a.data(), b.data()) ? 1 : 0;
    case kDeleteOp:
        return DeleteFileA(a.data()) ? 1 : 0;
    case kExistsOp:
        return GetFileAttributesA(a.data()) != INVALID_FILE_ATTRIBUTES ? 1 : 0;
    case kCreateOp:
        return CreateDirectoryA(a.data(), NULL) ? 1 : 0;
    }
    return 0;
}

// ---- the agent

int AgentCall(FileOp op, const wchar_t* path, const wchar_t* destination)
{
    HRESULT init = CoInitialize(NULL);
    IOrxEFSAgent* agent = NULL;
    HRESULT hr = GetElevatedAgent(&agent);
    if (SUCCEEDED(hr) && agent) {
        BSTR a = SysAllocString(path);
        BSTR b = op == kMoveOp ? SysAllocString(destination) : NULL;
        if (!a || (op == kMoveOp && !b)) {
            hr = E_OUTOFMEMORY;
        } else {
            switch (op) {
            case kMoveOp:
                hr = agent->Move_File(a, b, 0);
                break;
            case kDeleteOp:
                hr = agent->Delete_File(a);
                break;
            case kExistsOp:
                hr = agent->CheckWhetherFileExists(a);
                break;
            case kCreateOp:
                hr = agent->Create_Folder(a);
                break;
            }
        }
        agent->Release();
        SysFreeString(a);
        SysFreeString(b);
    }
    if (SUCCEEDED(init))
        CoUninitialize();
    if (hr == 0) {
        SetLastError(0);
        return 1;
    }
    SetLastError(static_cast<DWORD>(hr) & 0xFFFF);
    return 0;
}

int RunFileOp(FileOp op, const wchar_t* path, const wchar_t* destination, int allowElevation)
{
    if (!path || (op == kMoveOp && !destination)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!g_isVistaOrLater) {
        if (PlainCall(op, path, destination))
            return 1;
        if (g_wideFileFunctions)
            return 0;
        return AnsiFallback(op, path, destination);
    }
    if (!g_globalInterfaceTable || ProcessElevatedOnce())
        return PlainCall(op, path, destination);
    const wchar_t* tested = op == kMoveOp ? destination : path;
    bool isProtected = IsProtectedPath(tested);
    if (!isProtected) {
        if (PlainCall(op, path, destination))
            return 1;
        if (GetLastError() != ERROR_ACCESS_DENIED)
            return 0;
    } else if (op == kExistsOp && IsProtectedFolderItself(tested)) {
        SetLastError(0);
        return 1;
    }
    if (!allowElevation) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    // Administrator rights only for paths that say plainly where they lead; any other path gets
    // the user's own rights and nothing more.
    if (!IsAcceptableElevatedPath(path) || (op == kMoveOp && !IsAcceptableElevatedPath(destination))) {
        if (isProtected)
            return PlainCall(op, path, destination);
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    return AgentCall(op, path, destination);
}

// ---- requests from worker threads

void Link(AgentRequest* request)
{
    SharedState& s = State();
    request->next = s.requests;
    s.requests = request;
}

void Unlink(AgentRequest* request)
{
    SharedState& s = State();
    for (AgentRequest** p = &s.requests; *p; p = &(*p)->next)
        if (*p == request) {
            *p = request->next;
            return;
        }
}

void WakeAllRequests()
{
    SharedState& s = State();
    CSingleLock lock(&s.lock, TRUE);
    for (AgentRequest* r = s.requests; r; r = r->next)
        SetEvent(r->event);
    s.requests = NULL;
}

// Asks the user-interface thread to create the agent and waits until it has tried, the download
// was stopped, or the request could not be delivered.
void RequestAgentFromUiThread()
{
    AgentRequest request = {CreateEventA(NULL, FALSE, FALSE, NULL), NULL};
    if (!request.event)
        return;
    SharedState& s = State();
    HWND host = g_elevationHostWindow;
    bool queued = false;
    {
        CSingleLock lock(&s.lock, TRUE);
        if (g_globalInterfaceTable && host) {
            Link(&request);
            queued = true;
        }
    }
    if (queued && !PostMessageA(host, WM_COMMAND, MAKEWPARAM(ID_CREATE_ELEVATED_AGENT, 0), 0)) {
        CSingleLock lock(&s.lock, TRUE);
        Unlink(&request);
        queued = false;
    }
    if (queued) {
        HANDLE handles[2] = {request.event, t_stopEvent};
        WaitForMultipleObjects(t_stopEvent ? 2 : 1, handles, FALSE, INFINITE);
        CSingleLock lock(&s.lock, TRUE);
        Unlink(&request);
    }
    CloseHandle(request.event);
}

bool AgentFromTable(IOrxEFSAgent** agent)
{
    IGlobalInterfaceTable* table = g_globalInterfaceTable;
    if (!table || !g_agentUsable)
        return false;
    void* p = NULL;
    if (SUCCEEDED(table->GetInterfaceFromGlobal(g_agentCookie, kIidOrxEFSAgent, &p)) && p) {
        *agent = static_cast<IOrxEFSAgent*>(p);
        return true;
    }
    return false;
}

// User-interface thread: revokes our table entry and drops the agent kept since its creation.
void ForgetAgentEntry(IGlobalInterfaceTable* table)
{
    InterlockedExchange(&g_agentUsable, 0);  // before the entry goes: workers stop asking for it
    if (table && g_cookieHeld)
        table->RevokeInterfaceFromGlobal(g_agentCookie);
    if (g_agentKept)
        g_agentKept->Release();
    g_agentKept = NULL;
    g_agentCookie = 0;
    g_cookieHeld = false;
}

// True when the registered agent still answers through the table.
bool AgentStillThere()
{
    IOrxEFSAgent* agent = NULL;
    if (!AgentFromTable(&agent))
        return false;
    agent->Release();
    return true;
}

} // namespace

int MoveFileElevated(const wchar_t* source, const wchar_t* destination, int allowElevation)
{
    return RunFileOp(kMoveOp, source, destination, allowElevation);
}

int DeleteFileElevated(const wchar_t* path, int allowElevation)
{
    return RunFileOp(kDeleteOp, path, NULL, allowElevation);
}

int FileExistsElevated(const wchar_t* path, int allowElevation)
{
    return RunFileOp(kExistsOp, path, NULL, allowElevation);
}

int CreateDirectoryElevated(const wchar_t* path, int allowElevation)
{
    return RunFileOp(kCreateOp, path, NULL, allowElevation);
}

void CreateElevatedAgent()
{
    if (g_creatingAgent)  // a request handled inside the consent dialog's own message loop
        return;
    // A request posted before the agent was registered finds it there now: no second question.
    if (AgentStillThere()) {
        WakeAllRequests();
        return;
    }
    g_creatingAgent = true;
    ForgetAgentEntry(g_globalInterfaceTable);  // the entry of an agent that went away
    const char* text = GetFixedText(g_elevationReason == 2 ? kTextOperationNeedsAdmin : kTextSaveNeedsAdmin);
    CContinueCancelDlg dialog(text, GetDesktopWindow());
    if (dialog.DoModal() == IDOK) {
        void* created = NULL;
        HRESULT hr = CreateElevatedInstance(GetForegroundWindow(), kClsidOrxEFSAgent, kIidOrxEFSAgent, &created);
        IOrxEFSAgent* agent = static_cast<IOrxEFSAgent*>(created);
        IGlobalInterfaceTable* table = g_globalInterfaceTable;
        DWORD cookie = 0;
        if (SUCCEEDED(hr) && agent && table && !g_cookieHeld &&
            SUCCEEDED(table->RegisterInterfaceInGlobal(agent, kIidOrxEFSAgent, &cookie))) {
            g_agentKept = agent;
            g_agentCookie = cookie;
            g_cookieHeld = true;
            InterlockedExchange(&g_agentUsable, 1);
        } else if (agent) {
            agent->Release();
        }
    }
    g_creatingAgent = false;
    // Every worker waiting now gets this attempt's outcome.
    WakeAllRequests();
}

HRESULT GetElevatedAgent(IOrxEFSAgent** agent)
{
    if (!agent)
        return E_POINTER;
    *agent = NULL;
    if (!g_globalInterfaceTable)
        return E_ACCESSDENIED;
    if (g_agentUsable) {
        if (AgentFromTable(agent))
            return S_OK;
        // The agent process may have ended.  Its table entry stays for the user-interface thread
        // to revoke.
        InterlockedExchange(&g_agentUsable, 0);
    }
    if (GetCurrentThreadId() == g_uiThreadId)
        CreateElevatedAgent();
    else
        RequestAgentFromUiThread();
    if (!g_agentUsable)
        return E_ACCESSDENIED;
    return AgentFromTable(agent) ? S_OK : E_ACCESSDENIED;
}

void OnCreateElevatedAgentRequest()
{
    if (g_creatingAgent)  // the running creation wakes every waiter when it ends
        return;
    bool waiting;
    {
        SharedState& s = State();
        CSingleLock lock(&s.lock, TRUE);
        waiting = s.requests != NULL;
    }
    // Several workers may have posted; the first message serves them all.
    if (waiting)
        CreateElevatedAgent();
}

void ReleaseElevatedAgent()
{
    IGlobalInterfaceTable* table;
    {
        SharedState& s = State();
        CSingleLock lock(&s.lock, TRUE);
        table = g_globalInterfaceTable;
        g_globalInterfaceTable = NULL;
    }
    WakeAllRequests();
    if (table && g_cookieHeld) {
        void* p = NULL;
        if (SUCCEEDED(table->GetInterfaceFromGlobal(g_agentCookie, kIidOrxEFSAgent, &p)) && p)
            static_cast<IUnknown*>(p)->Release();
    }
    ForgetAgentEntry(table);
    if (table)
        table->Release();
}

HANDLE SetElevationStopEvent(HANDLE stopEvent)
{
    HANDLE before = t_stopEvent;
    t_stopEvent = stopEvent;
    return before;
}

bool IsProcessElevated()
{
    DWORD level = 0;
    return ReadProcessIntegrityLevel(&level) && IsHighIntegrityLevel(level);
}

bool IsProtectedPath(const wchar_t* path)
{
    if (!path)
        return false;
    EnsureProtectedFolders();
    SharedState& s = State();
    return StartsWithFolder(path, s.programFiles) || StartsWithFolder(path, s.windowsFolder);
}

HRESULT CreateElevatedInstance(HWND owner, REFCLSID clsid, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = NULL;
    wchar_t clsidText[40];
    if (!StringFromGUID2(clsid, clsidText, 40))
        return E_INVALIDARG;
    wchar_t name[80] = L"Elevation:Administrator!new:";
    wcscat(name, clsidText);
    BIND_OPTS3 options;
    ZeroMemory(&options, sizeof(options));
    options.cbStruct = sizeof(options);
    options.dwClassContext = CLSCTX_LOCAL_SERVER;
    options.hwnd = owner;
#ifdef ORX_TEST_SEAMS
    const ElevationSystem& system = GetElevationSystem();
    if (system.bindObject)
        return system.bindObject(name, &options, iid, object);
#endif
    return CoGetObject(name, &options, iid, object);
}

#ifdef ORX_TEST_SEAMS
void ResetElevationFacts()
{
    SharedState& s = State();
    CSingleLock lock(&s.lock, TRUE);
    s.elevationTested = false;
    s.processElevated = false;
    s.foldersKnown = false;
    s.programFiles.Empty();
    s.windowsFolder.Empty();
}
#endif
