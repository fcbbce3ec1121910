// app/SingleInstance.cpp
#include "app/SingleInstance.h"
#include "app/DownloaderCmdLine.h"
#include "foundation/DesktopHelpers.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/SettingsKey.h"
#include <cstring>
#include <vector>

const char kInstanceMutexName[] = "Quellis_Orvex_MTX";
const char kInstanceReadyEventName[] = "Quellis_Orvex_Ready";
const char kInstanceExitingEventName[] = "Quellis_Orvex_Exiting";

namespace {

// A running instance answers 10004 at once; one that does not within this time is hung.
const UINT kRestoreAnswerMs = 10000;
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

// Ends the instance of the window when it is this program of this user and session.
void TerminateStaleInstance(HWND window)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (!processId || processId == GetCurrentProcessId() || !IsSameProgramOfSameUser(processId))
        return;
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, processId);
    if (!process) {
        char text[96];
        wsprintfA(text, "OpenProcess() failed, CDAisPF, errCode = %ld\n", GetLastError());
        GlobalErrorLog().Write(text, 1);
        return;
    }
    ScopedHandle holder(process);
    if (!TerminateProcess(process, 0)) {
        char text[96];
        wsprintfA(text, "TerminateProcess() failed, CDAisPF, errCode = %ld\n", GetLastError());
        GlobalErrorLog().Write(text, 1);
        return;
    }
    WaitForSingleObject(process, kExitWaitMs);
}

void WaitForExitOf(HWND window)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    HANDLE process = processId ? OpenProcess(SYNCHRONIZE, FALSE, processId) : NULL;
    if (!process)
        return;
    ScopedHandle holder(process);
    WaitForSingleObject(process, kExitWaitMs);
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
    DWORD ourSession = 0, theirSession = 0;
    if (!ProcessIdToSessionId(GetCurrentProcessId(), &ourSession) || !ProcessIdToSessionId(processId, &theirSession) ||
        ourSession != theirSession)
        return false;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process)
        process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, processId);
    if (!process)
        return false;
    ScopedHandle holder(process);
    std::vector<wchar_t> ourPath, theirPath;
    if (!ImagePathOf(GetCurrentProcess(), ourPath) || !ImagePathOf(process, theirPath))
        return false;
    ourPath.push_back(L'\0');
    theirPath.push_back(L'\0');
    if (lstrcmpiW(ourPath.data(), theirPath.data()) != 0)
        return false;
    std::vector<BYTE> ourSid, theirSid;
    return UserSidOf(GetCurrentProcess(), ourSid) && UserSidOf(process, theirSid) && ourSid == theirSid;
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
            const char* name;
            const CString& value;
        } optional[] = {{"LastDirCmdLine", cmdLine.folder}, {"LastFileCmdLine", cmdLine.localName}};
        for (const auto& v : optional) {
            if (v.value.GetLength() > 1)
                RegSetValueExA(key, v.name, 0, REG_SZ, reinterpret_cast<const BYTE*>((LPCSTR)v.value),
                               v.value.GetLength() + 1);
            else
                RegDeleteValueA(key, v.name);
        }
    }
    RegCloseKey(key);
    return written;
}

SecondStartOutcome RunSecondStart(const DownloaderCmdLine& cmdLine, DWORD readyWaitMs)
{
    ScopedHandle ready(OpenOrCreateEvent(kInstanceReadyEventName));
    ScopedHandle exiting(OpenOrCreateEvent(kInstanceExitingEventName));
    if (ready.Get() && exiting.Get()) {
        HANDLE marks[2] = {ready.Get(), exiting.Get()};
        WaitForMultipleObjects(2, marks, FALSE, readyWaitMs);
    }
    HWND window = FindRunningMainWindow();
    if (!window) {
        // Nothing identifies the holder of the mutex: it is left alone.
        GlobalErrorLog().Write("ERROR_ALREADY_EXISTS during CM in CDownloaderApp constructor\r\n", 1);
        return kGoOnAsFirstStart;
    }
    if (IsSignalled(exiting.Get())) {
        WaitForExitOf(window);
        return kGoOnAsFirstStart;
    }
    if (cmdLine.urlGiven && cmdLine.url.GetLength() > 6) {
        if (WriteHandOverValues(cmdLine)) {
            LPARAM flags = (cmdLine.quiet ? 1 : 0) + (cmdLine.hangUpWhenDone ? 2 : 0) + (cmdLine.addOnly ? 4 : 0);
            SendMessageA(window, WM_COMMAND, ID_URL_FROM_SECOND_INSTANCE, flags);
        }
        return kEndSecondStart;
    }
    if (cmdLine.startQueue) {
        SendMessageA(window, WM_COMMAND, ID_START_MAIN_QUEUE_FROM_SECOND, 0);
        return kEndSecondStart;
    }
    DWORD_PTR answer = 0;
    bool answered = SendMessageTimeoutA(window, WM_COMMAND, ID_RESTORE_MAIN_WINDOW, 0, SMTO_ABORTIFHUNG,
                                        kRestoreAnswerMs, &answer) != 0;
    SetForegroundWindow(window);
    if (IsWindowVisible(window))
        return kEndSecondStart;
    if (IsSignalled(exiting.Get())) {
        WaitForExitOf(window);
        return kGoOnAsFirstStart;
    }
    // A window that answers belongs to a live instance (hidden for a reason of its own).
    if (answered)
        return kEndSecondStart;
    GlobalErrorLog().Write("ERROR_ALREADY_EXISTS, step 1 in CDwnlApp\r\n", 1);
    TerminateStaleInstance(window);
    return kGoOnAsFirstStart;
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

void SignalInstanceExiting()
{
    SignalInstanceReady(false);
    HANDLE event = ExitingEvent();
    if (event)
        SetEvent(event);
}
