// tests/scheduler/RasStandIn.cpp
// Stands in for the remote-access library (built as rasapi32.dll and put in the test prefix's
// system folder, loaded through a native override): the calls the dial-up manager makes, scripted
// by the values of HKEY_CURRENT_USER\RasStandIn of the process that loads it:
//   Entries    the phone-book entries, separated by '|'
//   Connected  an entry that has a connected connection before anything is dialed
//   UserName, Password  what the entry's stored dial parameters hold
//   Dials      what each call does, one token per call, separated by ',': "ok" (the usual states,
//              then connected), "fail:N" (a few states, then error N), "drop" (disconnected without
//              an error), "silent" (no notice at all), "start:N" (the call does not start: N)
// and the calls are written, one line each, to the value Log.
#include <windows.h>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Entry400 {
    DWORD dwSize;
    char szEntryName[257];
};
struct Conn400 {
    DWORD dwSize;
    HANDLE hrasconn;
    char szEntryName[257];
    char szDeviceType[17];
    char szDeviceName[129];
};
struct Params400 {
    DWORD dwSize;
    char szEntryName[257];
    char szPhoneNumber[129];
    char szCallbackNumber[129];
    char szUserName[257];
    char szPassword[257];
    char szDomain[16];
};
struct Status400 {
    DWORD dwSize;
    int rasconnstate;
    DWORD dwError;
    char szDeviceType[17];
    char szDeviceName[129];
};
typedef VOID(WINAPI* Notifier)(UINT, int, DWORD);

const char kKey[] = "RasStandIn";
const UINT kDialEvent = 0xCCCD;
HANDLE const kPresetConnection = reinterpret_cast<HANDLE>(0x77);

struct Call {
    HANDLE handle;
    std::string entry;
    bool connected;
    bool hungUp;
};

CRITICAL_SECTION g_lock;
std::vector<Call> g_calls;
INT_PTR g_nextHandle = 0x100;

std::string ReadText(const char* name)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::string();
    char text[2048] = "";
    DWORD size = sizeof(text) - 1, type = 0;
    std::string value;
    if (RegQueryValueExA(key, name, NULL, &type, reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS &&
        type == REG_SZ)
        value.assign(text, strnlen(text, size));
    RegCloseKey(key);
    return value;
}

void WriteText(const char* name, const std::string& value)
{
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
}

void Log(const std::string& line)
{
    EnterCriticalSection(&g_lock);
    WriteText("Log", ReadText("Log") + line + "\n");
    LeaveCriticalSection(&g_lock);
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size() && !text.empty()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The next token of Dials, taken off the list; "ok" when there is none.
std::string NextDial()
{
    EnterCriticalSection(&g_lock);
    std::string dials = ReadText("Dials");
    size_t comma = dials.find(',');
    std::string token = dials.substr(0, comma);
    WriteText("Dials", comma == std::string::npos ? std::string() : dials.substr(comma + 1));
    LeaveCriticalSection(&g_lock);
    return token.empty() ? "ok" : token;
}

Call* FindCall(HANDLE handle)
{
    for (Call& c : g_calls)
        if (c.handle == handle)
            return &c;
    return nullptr;
}

struct DialJob {
    Notifier notifier;
    HANDLE handle;
    std::string outcome;
};

DWORD WINAPI Notify(LPVOID parameter)
{
    DialJob* job = static_cast<DialJob*>(parameter);
    const std::string& outcome = job->outcome;
    const int steps[] = {0, 1, 2};
    for (int state : steps)
        job->notifier(kDialEvent, state, 0);
    if (outcome == "ok") {
        for (int state : {3, 4, 5, 14})
            job->notifier(kDialEvent, state, 0);
        EnterCriticalSection(&g_lock);
        if (Call* c = FindCall(job->handle))
            c->connected = !c->hungUp;
        LeaveCriticalSection(&g_lock);
        job->notifier(kDialEvent, 0x2000, 0);
    } else if (outcome.compare(0, 5, "fail:") == 0) {
        job->notifier(kDialEvent, 2, static_cast<DWORD>(atol(outcome.c_str() + 5)));
    } else if (outcome == "drop") {
        job->notifier(kDialEvent, 0x2001, 0);
    }
    delete job;
    return 0;
}

} // namespace

extern "C" {

// Tells a test that the library it loaded is this one.
__declspec(dllexport) DWORD WINAPI RasStandInVersion()
{
    return 1;
}

__declspec(dllexport) DWORD WINAPI RasEnumEntriesA(LPCSTR, LPCSTR, Entry400* entries, LPDWORD bytes, LPDWORD count)
{
    std::vector<std::string> names = Split(ReadText("Entries"), '|');
    const DWORD need = static_cast<DWORD>(names.size() * sizeof(Entry400));
    if (!entries || !bytes || !count || entries->dwSize != sizeof(Entry400))
        return 632;  // ERROR_INVALID_SIZE
    if (*bytes < need) {
        *bytes = need;
        *count = 0;
        return 603;  // ERROR_BUFFER_TOO_SMALL
    }
    for (size_t i = 0; i < names.size(); ++i) {
        entries[i].dwSize = sizeof(Entry400);
        lstrcpynA(entries[i].szEntryName, names[i].c_str(), sizeof(entries[i].szEntryName));
    }
    *count = static_cast<DWORD>(names.size());
    return 0;
}

__declspec(dllexport) DWORD WINAPI RasEnumConnectionsA(Conn400* connections, LPDWORD bytes, LPDWORD count)
{
    if (!connections || !bytes || !count || connections->dwSize != sizeof(Conn400))
        return 632;
    std::vector<std::pair<HANDLE, std::string>> live;
    const std::string preset = ReadText("Connected");
    if (!preset.empty())
        live.push_back({kPresetConnection, preset});
    EnterCriticalSection(&g_lock);
    for (const Call& c : g_calls)
        if (c.connected && !c.hungUp)
            live.push_back({c.handle, c.entry});
    LeaveCriticalSection(&g_lock);
    const DWORD need = static_cast<DWORD>(live.size() * sizeof(Conn400));
    if (*bytes < need) {
        *bytes = need;
        return 603;
    }
    for (size_t i = 0; i < live.size(); ++i) {
        connections[i].dwSize = sizeof(Conn400);
        connections[i].hrasconn = live[i].first;
        lstrcpynA(connections[i].szEntryName, live[i].second.c_str(), sizeof(connections[i].szEntryName));
    }
    *count = static_cast<DWORD>(live.size());
    return 0;
}

__declspec(dllexport) DWORD WINAPI RasGetEntryDialParamsA(LPCSTR, Params400* params, LPBOOL password)
{
    if (!params || params->dwSize != sizeof(Params400) || !password)
        return 632;
    const std::string user = ReadText("UserName"), stored = ReadText("Password");
    lstrcpynA(params->szUserName, user.c_str(), sizeof(params->szUserName));
    lstrcpynA(params->szPassword, stored.c_str(), sizeof(params->szPassword));
    *password = !stored.empty();
    return 0;
}

__declspec(dllexport) DWORD WINAPI RasSetEntryDialParamsA(LPCSTR, Params400* params, BOOL removePassword)
{
    if (!params || params->dwSize != sizeof(Params400))
        return 632;
    Log(std::string("set entry=") + params->szEntryName + " user=" + params->szUserName +
        " password=" + params->szPassword + " remove=" + (removePassword ? "1" : "0"));
    WriteText("UserName", params->szUserName);
    WriteText("Password", removePassword ? "" : params->szPassword);
    return 0;
}

__declspec(dllexport) DWORD WINAPI RasHangUpA(HANDLE handle)
{
    EnterCriticalSection(&g_lock);
    std::string entry;
    if (handle == kPresetConnection) {
        entry = ReadText("Connected");
        WriteText("Connected", "");
    } else if (Call* c = FindCall(handle)) {
        c->hungUp = true;
        c->connected = false;
        entry = c->entry;
    }
    LeaveCriticalSection(&g_lock);
    Log("hangup " + entry);
    return 0;
}

__declspec(dllexport) DWORD WINAPI RasGetConnectStatusA(HANDLE handle, Status400* status)
{
    if (!status || status->dwSize != sizeof(Status400))
        return 632;
    bool connected = false;
    EnterCriticalSection(&g_lock);
    if (handle == kPresetConnection) {
        connected = !ReadText("Connected").empty();
    } else if (Call* c = FindCall(handle)) {
        connected = c->connected && !c->hungUp;
    } else {
        LeaveCriticalSection(&g_lock);
        return 6;  // ERROR_INVALID_HANDLE
    }
    LeaveCriticalSection(&g_lock);
    status->rasconnstate = connected ? 0x2000 : 0x2001;
    status->dwError = 0;
    return 0;
}

__declspec(dllexport) DWORD WINAPI RasDialA(LPVOID, LPCSTR, Params400* params, DWORD notifierType, LPVOID notifier,
                                            HANDLE* handle)
{
    if (!params || params->dwSize != sizeof(Params400) || !handle || notifierType != 0 || !notifier)
        return 87;
    const std::string outcome = NextDial();
    Log(std::string("dial entry=") + params->szEntryName + " user=" + params->szUserName +
        " password=" + params->szPassword + " outcome=" + outcome);
    if (outcome.compare(0, 6, "start:") == 0)
        return static_cast<DWORD>(atol(outcome.c_str() + 6));
    EnterCriticalSection(&g_lock);
    Call call = {reinterpret_cast<HANDLE>(g_nextHandle++), params->szEntryName, false, false};
    g_calls.push_back(call);
    LeaveCriticalSection(&g_lock);
    *handle = call.handle;
    if (outcome != "silent") {
        HANDLE thread = CreateThread(NULL, 0, Notify, new DialJob{reinterpret_cast<Notifier>(notifier), call.handle,
                                                                  outcome},
                                     0, NULL);
        if (thread)
            CloseHandle(thread);
    }
    return 0;
}

__declspec(dllexport) DWORD WINAPI RasGetErrorStringA(UINT error, LPSTR buffer, DWORD size)
{
    const char* text = error == 678 ? "The remote computer did not answer."
                       : error == 623 ? "The phone-book entry was not found."
                                      : nullptr;
    if (!text || !buffer || !size)
        return 87;
    lstrcpynA(buffer, text, static_cast<int>(size));
    return 0;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        InitializeCriticalSection(&g_lock);
    return TRUE;
}

} // extern "C"
