// scheduler/CDUP.cpp
#include "scheduler/CDUP.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/SettingsKey.h"
#include "platform/SystemLibrary.h"
#include "platform/mfc/CException.h"
#include "scheduler/CDUPrgr.h"
#include "scheduler/CDialUpOptionsDlg.h"
#include <cstring>
#include <vector>

namespace {

enum { kBufferTooSmall = 603, kMaxConnections = 50, kMaxEntries = 4096, kLanConnection = 2 };

CDUP* g_dialUp = NULL;

typedef BOOL(WINAPI* ConnectedStateFn)(LPDWORD, DWORD);
typedef BOOL(WINAPI* IsOfflineFn)(DWORD);

void Log(const char* text)
{
    GlobalErrorLog().Write(text, 1);
}

// The values live in the per-user program key, which this object may read before the program has
// opened its shared handle.
bool ReadDword(const char* name, DWORD* value)
{
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kOrxSettingsKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, size = sizeof(*value);
    const bool ok = RegQueryValueExA(key, name, NULL, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
                    type == REG_DWORD && size == sizeof(*value);
    RegCloseKey(key);
    return ok;
}

void WriteDword(const char* name, DWORD value)
{
    HKEY key = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kOrxSettingsKeyPath, 0, NULL, 0, KEY_WRITE, NULL, &key, NULL) !=
        ERROR_SUCCESS)
        return;
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
}

template<class F>
void Find(HMODULE library, const char* name, F& function)
{
    function = reinterpret_cast<F>(library ? GetProcAddress(library, name) : NULL);
}

// A text copied into a RAS field, cut to fit and always ended.
void CopyField(char* field, size_t size, const char* text)
{
    lstrcpynA(field, text ? text : "", static_cast<int>(size));
}

} // namespace

CDUP* GetDialUpManager()
{
    return g_dialUp;
}

void SetDialUpManager(CDUP* dup)
{
    g_dialUp = dup;
}

CDUP::CDUP()
    : haveConnectedState(0), haveOfflineTest(0), offlineLibrary(NULL), mainWindow(NULL), rasLoaded(0),
      rasLibrary(NULL), useDialUpPresent(0), redialTime(30), attempts(0), useDialUp(0), lastDialResult(0),
      dialing(0), connection(NULL), ras(), m_connectedState(NULL), m_isOffline(NULL)
{
    try {
        LoadRedialSettings();
        if (!LoadRas())
            return;
        HMODULE wininet = GetModuleHandleA("wininet.dll");
        m_connectedState = wininet ? GetProcAddress(wininet, "InternetGetConnectedState") : NULL;
        haveConnectedState = m_connectedState ? 1 : 0;
        if (!haveConnectedState) {
            offlineLibrary = LoadSystemLibrary("url.dll");
            m_isOffline = offlineLibrary ? GetProcAddress(offlineLibrary, "InetIsOffline") : NULL;
            haveOfflineTest = m_isOffline ? 1 : 0;
        }
        std::vector<RasEntryName400> entries(1);
        entries[0].dwSize = sizeof(RasEntryName400);
        DWORD bytes = sizeof(RasEntryName400), count = 0;
        DWORD rc = ras.EnumEntries(NULL, NULL, entries.data(), &bytes, &count);
        if (rc == kBufferTooSmall && bytes / sizeof(RasEntryName400) < kMaxEntries) {
            entries.resize(bytes / sizeof(RasEntryName400) + 1);
            entries[0].dwSize = sizeof(RasEntryName400);
            bytes = static_cast<DWORD>(entries.size() * sizeof(RasEntryName400));
            count = 0;
            rc = ras.EnumEntries(NULL, NULL, entries.data(), &bytes, &count);
        }
        if (rc != 0)
            return;
        if (count > entries.size())
            count = static_cast<DWORD>(entries.size());
        if (!useDialUpPresent && count > 0) {
            useDialUp = 1;
            useDialUpPresent = 1;
        }
        ChooseEntry();
        if (entry.IsEmpty() && count > 0) {
            entries[0].szEntryName[sizeof(entries[0].szEntryName) - 1] = '\0';
            entry = entries[0].szEntryName;
        }
        if (!entry.IsEmpty()) {
            RasDialParams400 params = {};
            params.dwSize = sizeof(params);
            CopyField(params.szEntryName, sizeof(params.szEntryName), entry);
            BOOL hasPassword = FALSE;
            if (ras.GetEntryDialParams(NULL, &params, &hasPassword) == 0 && hasPassword) {
                params.szPassword[sizeof(params.szPassword) - 1] = '\0';
                password = params.szPassword;
            }
            SecureZeroMemory(params.szPassword, sizeof(params.szPassword));
        }
    } catch (CException* e) {
        e->Delete();
        Log("CDUP constructor failed\r\n");
    } catch (...) {
        Log("CDUP constructor failed\r\n");
    }
}

CDUP::~CDUP()
{
    if (rasLibrary)
        FreeLibrary(rasLibrary);
    if (offlineLibrary)
        FreeLibrary(offlineLibrary);
}

bool CDUP::LoadRas()
{
    if (!rasLibrary)
        rasLibrary = LoadSystemLibrary("rasapi32.dll");
    Find(rasLibrary, "RasEnumEntriesA", ras.EnumEntries);
    Find(rasLibrary, "RasEnumConnectionsA", ras.EnumConnections);
    Find(rasLibrary, "RasGetEntryDialParamsA", ras.GetEntryDialParams);
    Find(rasLibrary, "RasSetEntryDialParamsA", ras.SetEntryDialParams);
    Find(rasLibrary, "RasHangUpA", ras.HangUp);
    Find(rasLibrary, "RasGetConnectStatusA", ras.GetConnectStatus);
    Find(rasLibrary, "RasDialA", ras.Dial);
    Find(rasLibrary, "RasGetErrorStringA", ras.GetErrorString);
    rasLoaded = ras.EnumEntries && ras.EnumConnections && ras.GetEntryDialParams && ras.SetEntryDialParams &&
                        ras.HangUp && ras.GetConnectStatus
                    ? 1
                    : 0;
    return rasLoaded != 0;
}

// A connected connection gives the entry; else the stored one.
void CDUP::ChooseEntry()
{
    RasConn400 connections[kMaxConnections] = {};
    connections[0].dwSize = sizeof(RasConn400);
    DWORD bytes = sizeof(connections), count = 0;
    if (ras.EnumConnections(connections, &bytes, &count) == 0) {
        for (DWORD i = 0; i < count && i < kMaxConnections; ++i) {
            if (!IsConnectionActive(connections[i].hrasconn))
                continue;
            connection = connections[i].hrasconn;
            connections[i].szEntryName[sizeof(connections[i].szEntryName) - 1] = '\0';
            entry = connections[i].szEntryName;
            return;
        }
    }
    LoadDialUpEntry();
}

bool CDUP::IsConnectionActive(HANDLE handle)
{
    if (!rasLoaded || !handle)
        return false;
    RasConnStatus400 status = {};
    status.dwSize = sizeof(status);
    return ras.GetConnectStatus(handle, &status) == 0 && status.rasconnstate == kRasConnected;
}

bool CDUP::SystemSaysConnected()
{
    if (haveConnectedState) {
        DWORD flags = 0;
        return reinterpret_cast<ConnectedStateFn>(m_connectedState)(&flags, 0) && (flags & kLanConnection);
    }
    return haveOfflineTest && !reinterpret_cast<IsOfflineFn>(m_isOffline)(0);
}

bool CDUP::AnyDialUpConnected()
{
    if (IsConnectionActive(connection))
        return true;
    RasConn400 connections[kMaxConnections] = {};
    connections[0].dwSize = sizeof(RasConn400);
    DWORD bytes = sizeof(connections), count = 0;
    if (ras.EnumConnections(connections, &bytes, &count) != 0)
        return false;
    for (DWORD i = 0; i < count && i < kMaxConnections; ++i)
        if (IsConnectionActive(connections[i].hrasconn))
            return true;
    return false;
}

int CDUP::iCntd(int onlyWhenDialUp)
{
    try {
        if (!rasLoaded || (!useDialUp && onlyWhenDialUp))
            return 1;
        return SystemSaysConnected() || AnyDialUpConnected() ? 1 : 0;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    Log("Unknown error during CDUP::iCntd()\r\n");
    return 0;
}

int CDUP::DDU()
{
    if (!rasLoaded)
        return 0;
    // Called alone as well as through the gate, which has taken the mark already.
    const bool took = InterlockedCompareExchange(&dialing, 1, 0) == 0;
    int result = 0;
    try {
        result = Dial();
    } catch (CException* e) {
        e->Delete();
        Log("Unknown error during CDUP::DDU()\r\n");
        result = 0;
    } catch (...) {
        Log("Unknown error during CDUP::DDU()\r\n");
        result = 0;
    }
    InterlockedExchange(&lastDialResult, result);
    if (took)
        InterlockedExchange(&dialing, 0);
    return result;
}

int CDUP::Dial()
{
    connection = NULL;
    RasDialParams400 params = {};
    params.dwSize = sizeof(params);
    CopyField(params.szEntryName, sizeof(params.szEntryName), entry);
    BOOL hasPassword = FALSE;
    if (ras.GetEntryDialParams(NULL, &params, &hasPassword) != 0) {
        hasPassword = FALSE;
        CopyField(params.szEntryName, sizeof(params.szEntryName), entry);
    }
    if (!hasPassword) {
        if (!password.IsEmpty()) {
            CopyField(params.szPassword, sizeof(params.szPassword), password);
        } else {
            CDialUpOptionsDlg options(entry, params.szUserName);
            if (options.DoModal() != IDOK) {
                SecureZeroMemory(params.szPassword, sizeof(params.szPassword));
                // Posted: the main window may stop this very download.
                if (mainWindow && IsWindow(mainWindow))
                    PostMessageA(mainWindow, WM_COMMAND, ID_STOP_ALL, 0);
                return kDialCancelled;
            }
            CopyField(params.szUserName, sizeof(params.szUserName), options.userName);
            CopyField(params.szPassword, sizeof(params.szPassword), options.password);
            ras.SetEntryDialParams(NULL, &params, options.savePassword ? FALSE : TRUE);
            password = options.password;
            options.password.Empty();
        }
    }
    CDUPrgr progress(*this, params);
    progress.DoModal();
    SecureZeroMemory(params.szPassword, sizeof(params.szPassword));
    const int result = progress.result;
    if (result == 0)
        SaveDialUpEntry();
    else if (result == kDialCancelled && mainWindow && IsWindow(mainWindow))
        PostMessageA(mainWindow, WM_COMMAND, ID_STOP_ALL, 0);
    return result;
}

void CDUP::HangUp()
{
    if (!rasLoaded)
        return;
    RasConn400 connections[kMaxConnections] = {};
    connections[0].dwSize = sizeof(RasConn400);
    DWORD bytes = sizeof(connections), count = 0;
    if (ras.EnumConnections(connections, &bytes, &count) != 0)
        return;
    for (DWORD i = 0; i < count && i < kMaxConnections; ++i) {
        if (ras.HangUp(connections[i].hrasconn) != 0)
            return;
        if (connections[i].hrasconn == connection)
            connection = NULL;
    }
}

void CDUP::SaveDialUpEntry()
{
    HKEY key = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kOrxSettingsKeyPath, 0, NULL, 0, KEY_WRITE, NULL, &key, NULL) !=
        ERROR_SUCCESS)
        return;
    RegSetValueExA(key, "DialUpEntry", 0, REG_SZ, reinterpret_cast<const BYTE*>(entry.GetString()),
                   static_cast<DWORD>(entry.GetLength() + 1));
    RegCloseKey(key);
}

void CDUP::LoadDialUpEntry()
{
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kOrxSettingsKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    char name[257] = "";
    DWORD type = 0, size = sizeof(name) - 1;
    if (RegQueryValueExA(key, "DialUpEntry", NULL, &type, reinterpret_cast<BYTE*>(name), &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
        name[size < sizeof(name) ? size : sizeof(name) - 1] = '\0';
        if (name[0])
            entry = name;
    }
    RegCloseKey(key);
}

void CDUP::SaveRedialSettings()
{
    if (useDialUp || useDialUpPresent)
        WriteDword("isUseWinDialUp", static_cast<DWORD>(useDialUp));
    WriteDword("mAttempts", static_cast<DWORD>(attempts));
    WriteDword("mRedialTime", static_cast<DWORD>(redialTime));
}

void CDUP::LoadRedialSettings()
{
    DWORD value = 0;
    useDialUpPresent = ReadDword("isUseWinDialUp", &value) ? 1 : 0;
    useDialUp = useDialUpPresent ? static_cast<int>(value) : 0;
    // A count or a time that no user sets takes its default.
    attempts = ReadDword("mAttempts", &value) && static_cast<long>(value) >= 0 ? static_cast<long>(value) : 0;
    redialTime = ReadDword("mRedialTime", &value) && static_cast<long>(value) >= 0 ? static_cast<long>(value) : 30;
}
