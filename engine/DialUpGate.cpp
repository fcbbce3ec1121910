// engine/DialUpGate.cpp
#include "engine/DialUpGate.h"
#include "platform/SystemLibrary.h"
#include <ras.h>
#include <wininet.h>

namespace {

enum { kResultNoDialUpManager = 30056, kResultNoInternet = 30057, kDialWaitMs = 200 };

CDUP* g_dialUp = NULL;

typedef DWORD(WINAPI* EnumConnectionsFn)(LPRASCONNA, LPDWORD, LPDWORD);
typedef DWORD(WINAPI* ConnectStatusFn)(HRASCONN, LPRASCONNSTATUSA);
typedef BOOL(WINAPI* IsOfflineFn)(DWORD);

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
    : rasLoaded(0), useDialUp(0), dialing(0), lastDialResult(0), m_enumConnections(NULL), m_connectStatus(NULL)
{
}

bool CDUP::LoadRas()
{
    HMODULE ras = LoadSystemLibrary("rasapi32.dll");
    m_enumConnections = ras ? GetProcAddress(ras, "RasEnumConnectionsA") : NULL;
    m_connectStatus = ras ? GetProcAddress(ras, "RasGetConnectStatusA") : NULL;
    rasLoaded = m_enumConnections && m_connectStatus ? 1 : 0;
    return rasLoaded != 0;
}

bool CDUP::SystemSaysConnected()
{
    DWORD flags = 0;
    if (InternetGetConnectedState(&flags, 0) && (flags & INTERNET_CONNECTION_LAN))
        return true;
    static HMODULE url = LoadSystemLibrary("url.dll");
    IsOfflineFn isOffline = url ? (IsOfflineFn)GetProcAddress(url, "InetIsOffline") : NULL;
    return isOffline && !isOffline(0);
}

bool CDUP::AnyDialUpConnected()
{
    if (!m_enumConnections || !m_connectStatus)
        return false;
    RASCONNA connections[16];
    connections[0].dwSize = sizeof(RASCONNA);
    DWORD bytes = sizeof(connections), count = 0;
    if (((EnumConnectionsFn)m_enumConnections)(connections, &bytes, &count) != 0)
        return false;
    for (DWORD i = 0; i < count && i < 16; ++i) {
        RASCONNSTATUSA status;
        status.dwSize = sizeof(status);
        if (((ConnectStatusFn)m_connectStatus)(connections[i].hrasconn, &status) == 0 &&
            status.rasconnstate == RASCS_Connected)
            return true;
    }
    return false;
}

int CDUP::iCntd(int onlyWhenDialUp)
{
    try {
        if (!rasLoaded || (!useDialUp && onlyWhenDialUp))
            return 1;
        return SystemSaysConnected() || AnyDialUpConnected() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int CDUP::DDU()
{
    return iCntd(1) ? 0 : kResultNoInternet;
}

int DialUpGate::EnsureConnected(CDUP* dup)
{
    if (!dup)
        return kResultNoDialUpManager;
    if (InterlockedCompareExchange(&dup->dialing, 1, 0) != 0) {
        // Another download dials: its result is this one's too.
        while (dup->dialing)
            Sleep(kDialWaitMs);
        return dup->lastDialResult;
    }
    int result = dup->iCntd(1) ? 0 : dup->DDU();
    InterlockedExchange(&dup->lastDialResult, result);
    InterlockedExchange(&dup->dialing, 0);
    return result;
}
