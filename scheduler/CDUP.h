// scheduler/CDUP.h
#pragma once
#include "platform/mfc/CString.h"
#include <windows.h>

// The remote-access structures as Windows versions before 2000 define them: the same calls then
// work on every version.
struct RasEntryName400 {
    DWORD dwSize;
    char szEntryName[257];
};
struct RasConn400 {
    DWORD dwSize;
    HANDLE hrasconn;
    char szEntryName[257];
    char szDeviceType[17];
    char szDeviceName[129];
};
struct RasDialParams400 {
    DWORD dwSize;
    char szEntryName[257];
    char szPhoneNumber[129];
    char szCallbackNumber[129];
    char szUserName[257];
    char szPassword[257];
    char szDomain[16];
};
struct RasConnStatus400 {
    DWORD dwSize;
    int rasconnstate;
    DWORD dwError;
    char szDeviceType[17];
    char szDeviceName[129];
};
static_assert(sizeof(RasEntryName400) == 264, "RASENTRYNAME of Windows before 2000");
static_assert(sizeof(RasConn400) == 412, "RASCONN of Windows before 2000");
static_assert(sizeof(RasDialParams400) == 1052, "RASDIALPARAMS of Windows before 2000");

// A connection's state (RASCONNSTATE) with the done bit.
enum { kRasConnected = 0x2000, kRasDisconnected = 0x2001, kRasDoneBit = 0x2000 };

// The entry points of RASAPI32, looked up at run time; null while missing.
struct RasFunctions {
    DWORD(WINAPI* EnumEntries)(LPCSTR, LPCSTR, RasEntryName400*, LPDWORD, LPDWORD);
    DWORD(WINAPI* EnumConnections)(RasConn400*, LPDWORD, LPDWORD);
    DWORD(WINAPI* GetEntryDialParams)(LPCSTR, RasDialParams400*, LPBOOL);
    DWORD(WINAPI* SetEntryDialParams)(LPCSTR, RasDialParams400*, BOOL);
    DWORD(WINAPI* HangUp)(HANDLE);
    DWORD(WINAPI* GetConnectStatus)(HANDLE, RasConnStatus400*);
    // The notifier of type 0: (message, state, error).
    DWORD(WINAPI* Dial)(LPVOID, LPCSTR, RasDialParams400*, DWORD, LPVOID, HANDLE*);
    DWORD(WINAPI* GetErrorString)(UINT, LPSTR, DWORD);
};

// Dial-up networking: whether the computer is connected, dialing the phone-book entry (with its
// credentials prompt and the redial countdown) when it is not, and hanging up.  One object, a
// member of the application; it works only when RASAPI32 offers all its calls, and without it
// every download counts as connected and nothing is dialed.
class CDUP {
public:
    enum { kDialFailed = 30055, kDialCancelled = 30057, ID_STOP_ALL = 5020 };

    CDUP();
    virtual ~CDUP();
    CDUP(const CDUP&) = delete;
    CDUP& operator=(const CDUP&) = delete;

    // Looks up the remote-access calls in the system folder; false when one of the six the
    // manager needs is missing.
    bool LoadRas();
    // 1 when the computer counts as connected, else 0.  onlyWhenDialUp: dial-up not in use counts
    // as connected.
    virtual int iCntd(int onlyWhenDialUp);
    // Dials the entry: 0 connected, 30055 the call failed, 30057 cancelled; 0 without RAS.
    virtual int DDU();
    // Hangs up every active connection, stopping at the first failure.
    void HangUp();
    bool IsConnectionActive(HANDLE connection);

    void SaveDialUpEntry();
    void SaveRedialSettings();
    void LoadDialUpEntry();
    void LoadRedialSettings();

    BYTE haveConnectedState;
    BYTE haveOfflineTest;
    HMODULE offlineLibrary;
    // Gets ID_STOP_ALL when a dial is cancelled; set by the main window.
    HWND mainWindow;
    BYTE rasLoaded;
    HMODULE rasLibrary;
    BYTE useDialUpPresent;
    long redialTime;  // seconds
    long attempts;    // 0: no limit
    int useDialUp;
    volatile LONG lastDialResult;
    // Set while one download dials; the others wait for its result.  Taken in one step.
    volatile LONG dialing;
    CString password;
    HANDLE connection;
    CString entry;
    RasFunctions ras;

protected:
    // The system's view: a LAN connection or the online state, then the dial-up connections.
    virtual bool SystemSaysConnected();
    virtual bool AnyDialUpConnected();

private:
    void ChooseEntry();
    int Dial();

    FARPROC m_connectedState;
    FARPROC m_isOffline;
};

// The application's dial-up manager, or null (no dial-up: connections never dial).
CDUP* GetDialUpManager();
void SetDialUpManager(CDUP* dup);
