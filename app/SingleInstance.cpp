// app/SingleInstance.cpp
#include "app/SingleInstance.h"
#include "app/DownloaderCmdLine.h"
#include "foundation/DesktopHelpers.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/SettingsKey.h"
#include "foundation/WideString.h"
#include <cstring>
#include <vector>

const char kInstanceMutexName[] = "Quellis_Orvex_MTX";
const char kInstanceReadyEventName[] = "Quellis_Orvex_Ready";
const char kInstanceExitingEventName[] = "Quellis_Orvex_Exiting";
const char kHandOverMutexName[] = "Quellis_Orvex_HandOver";

namespace {

// A running instance answers the hand-over commands before any long work, but a message that
// needs the whole list can hold its thread until a long list is loaded (tens of seconds on a busy
// machine): one that has not answered within this time is hung, and the command counts as not
// delivered.
const UINT kHandOverWaitMs = 120000;
// How long a second start waits for an exiting first instance to be gone.
const DWORD kExitWaitMs = 60000;

class ScopedHandle {
public:
    explicit ScopedHandle(HANDLE handle) : m_handle(handle) {}
    ~ScopedHandle() { if (m_handle) CloseHandle(m_handle); }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};

HANDLE OpenOrCreateEvent(const char* name)
{
    return CreateEventA(NULL, TRUE, FALSE, name);
}

bool IsSignalled(HANDLE event)
{
    return event && WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

bool ImagePathOf(HANDLE process, std::vector<wchar_t>& path)
{
    typedef BOOL(WINAPI * QueryImageName)(HANDLE, DWORD, LPWSTR, PDWORD);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    QueryImageName query = kernel ? reinterpret_cast<QueryImageName>(GetProcAddress(kernel, "QueryFullProcessImageNameW"))
                                  : nullptr;
    if (!query)
        return false;
    path.assign(32768, L'\0');
    DWORD size = static_cast<DWORD>(path.size());
    if (!query(process, 0, path.data(), &size))
        return false;
    path.resize(size);
    return true;
}

bool UserSidOf(HANDLE process, std::vector<BYTE>& sid)
{
    HANDLE token = NULL;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token))
        return false;
    ScopedHandle tokenHolder(token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, NULL, 0, &size);
    if (!size)
        return false;
    std::vector<BYTE> buffer(size);
    if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        return false;
    PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    if (!IsValidSid(user))
        return false;
    DWORD length = GetLengthSid(user);
    sid.assign(static_cast<BYTE*>(user), static_cast<BYTE*>(user) + length);
    return true;
}

bool SameUserAndSession(HANDLE process, DWORD processId)
{
    DWORD ourSession = 0, theirSession = 0;
    if (!ProcessIdToSessionId(GetCurrentProcessId(), &ourSession) || !ProcessIdToSessionId(processId, &theirSession) ||
        ourSession != theirSession)
        return false;
    std::vector<BYTE> ourSid, theirSid;
    return UserSidOf(GetCurrentProcess(), ourSid) && UserSidOf(process, theirSid) && ourSid == theirSid;
}

HANDLE OpenToQuery(DWORD processId)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    return process ? process : OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, processId);
}

// The command sent and answered with its own id; false when it was refused or not answered.
bool HandOver(HWND window, WPARAM command, LPARAM flags)
{
    DWORD_PTR answer = 0;
    return SendMessageTimeoutA(window, WM_COMMAND, command, flags, SMTO_NORMAL, kHandOverWaitMs, &answer) != 0 &&
           answer == command;
}

// Waits for the mutex of an instance that has begun to exit; true when this process holds it.
bool TakeOverFromExiting(HANDLE instanceMutex)
{
    DWORD rc = WaitForSingleObject(instanceMutex, kExitWaitMs);
    return rc == WAIT_OBJECT_0 || rc == WAIT_ABANDONED;
}

} // namespace

HWND FindRunningMainWindow()
{
    HWND window = FindWindowA(NULL, kMainWindowTitle);
    if (window)
        return window;
    EnumWindows(&FindMainWindowProc, reinterpret_cast<LPARAM>(&window));
    return window;
}

bool IsSameProgramOfSameUser(DWORD processId)
{
    HANDLE process = OpenToQuery(processId);
    if (!process)
        return false;
    ScopedHandle holder(process);
    std::vector<wchar_t> ourPath, theirPath;
    if (!ImagePathOf(GetCurrentProcess(), ourPath) || !ImagePathOf(process, theirPath))
        return false;
    ourPath.push_back(L'\0');
    theirPath.push_back(L'\0');
    return lstrcmpiW(ourPath.data(), theirPath.data()) == 0 && SameUserAndSession(process, processId);
}

bool IsSameUserAndSession(DWORD processId)
{
    HANDLE process = OpenToQuery(processId);
    if (!process)
        return false;
    ScopedHandle holder(process);
    return SameUserAndSession(process, processId);
}

bool WriteHandOverValues(const DownloaderCmdLine& cmdLine)
{
    HKEY key = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kOrxSettingsKeyPath, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL) !=
        ERROR_SUCCESS)
        return false;
    const CString& url = cmdLine.url;
    bool written = RegSetValueExA(key, "LastUrlCmdLine", 0, REG_SZ, reinterpret_cast<const BYTE*>((LPCSTR)url),
                                  url.GetLength() + 1) == ERROR_SUCCESS;
    if (written) {
        const struct {
            const wchar_t* name;
            const WideString& value;
        } optional[] = {{L"LastDirCmdLine", cmdLine.folderW}, {L"LastFileCmdLine", cmdLine.localNameW}};
        for (const auto& v : optional) {
            if (v.value.GetLength() > 1)
                RegSetValueExW(key, v.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.value.GetText()),
                               static_cast<DWORD>((v.value.GetLength() + 1) * sizeof(wchar_t)));
            else
                RegDeleteValueW(key, v.name);
        }
    }
    RegCloseKey(key);
    return written;
}

namespace {

// The command line to the ready instance's window; whether it was taken.
bool HandCommandLineOver(HWND window, const DownloaderCmdLine& cmdLine)
{
    if (cmdLine.urlGiven && cmdLine.url.GetLength() > 6) {
        // One second start at a time from writing the values until they have been read.
        ScopedHandle handOver(CreateMutexA(NULL, FALSE, kHandOverMutexName));
        DWORD rc = handOver.Get() ? WaitForSingleObject(handOver.Get(), kHandOverWaitMs) : WAIT_FAILED;
        if (rc != WAIT_OBJECT_0 && rc != WAIT_ABANDONED)
            return false;
        bool taken = false;
        if (WriteHandOverValues(cmdLine)) {
            LPARAM flags = (cmdLine.quiet ? 1 : 0) + (cmdLine.hangUpWhenDone ? 2 : 0) + (cmdLine.addOnly ? 4 : 0);
            taken = HandOver(window, ID_URL_FROM_SECOND_INSTANCE, flags);
        }
        ReleaseMutex(handOver.Get());
        return taken;
    }
    if (cmdLine.startQueue)
        return HandOver(window, ID_START_MAIN_QUEUE_FROM_SECOND, 0);
    bool taken = HandOver(window, ID_RESTORE_MAIN_WINDOW, 0);
    if (taken)
        SetForegroundWindow(window);
    return taken;
}

} // namespace

SecondStartOutcome RunSecondStart(const DownloaderCmdLine& cmdLine, HANDLE instanceMutex, DWORD readyWaitMs)
{
    ScopedHandle ready(OpenOrCreateEvent(kInstanceReadyEventName));
    ScopedHandle exiting(OpenOrCreateEvent(kInstanceExitingEventName));
    if (!instanceMutex || !ready.Get() || !exiting.Get())
        return kNotDelivered;
    // The first instance holds its mutex for its whole life: once this process gets it, the other
    // is gone (or was never more than a crashed start), and this one is the only instance.
    HANDLE marks[2] = {instanceMutex, ready.Get()};
    DWORD rc = WaitForMultipleObjects(2, marks, FALSE, readyWaitMs);
    if (rc == WAIT_OBJECT_0 || rc == WAIT_ABANDONED_0)
        return kGoOnAsFirstStart;
    if (rc != WAIT_OBJECT_0 + 1) {
        // Not ready in time (a start still before its window, or one that hangs): it is left alone,
        // and this start neither runs beside it nor reports a hand-over that did not happen.
        GlobalErrorLog().Write("ERROR_ALREADY_EXISTS during CM in CDownloaderApp constructor\r\n", 1);
        return kNotDelivered;
    }
    HWND window = FindRunningMainWindow();
    DWORD processId = 0;
    if (window)
        GetWindowThreadProcessId(window, &processId);
    // Only a window of this user's session may take what this start was given.
    if (window && processId && IsSameUserAndSession(processId) && !IsSignalled(exiting.Get()) &&
        HandCommandLineOver(window, cmdLine))
        return kHandedOver;
    // An instance that has begun to exit refuses: the start waits for it to be gone.
    if (IsSignalled(exiting.Get()) && TakeOverFromExiting(instanceMutex))
        return kGoOnAsFirstStart;
    GlobalErrorLog().Write("ERROR_ALREADY_EXISTS, step 1 in CDwnlApp\r\n", 1);
    return kNotDelivered;
}

static HANDLE ReadyEvent()
{
    static HANDLE event = OpenOrCreateEvent(kInstanceReadyEventName);
    return event;
}

static HANDLE ExitingEvent()
{
    static HANDLE event = OpenOrCreateEvent(kInstanceExitingEventName);
    return event;
}

void ResetInstanceMarks()
{
    if (ReadyEvent())
        ResetEvent(ReadyEvent());
    if (ExitingEvent())
        ResetEvent(ExitingEvent());
}

void SignalInstanceReady(bool ready)
{
    HANDLE event = ReadyEvent();
    if (!event)
        return;
    if (ready)
        SetEvent(event);
    else
        ResetEvent(event);
}

bool IsInstanceExiting()
{
    return IsSignalled(ExitingEvent());
}

void SignalInstanceExiting()
{
    SignalInstanceReady(false);
    HANDLE event = ExitingEvent();
    if (event)
        SetEvent(event);
}
