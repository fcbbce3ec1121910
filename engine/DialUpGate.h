// engine/DialUpGate.h
#pragma once
#include <windows.h>

// The dial-up manager as the connections see it: whether the computer is connected, and dialing
// the default entry when it is not.  The application owns one; without remote access (RAS) there
// is nothing to dial and the computer counts as connected.
class CDUP {
public:
    CDUP();
    virtual ~CDUP() {}
    CDUP(const CDUP&) = delete;
    CDUP& operator=(const CDUP&) = delete;

    // Looks up the remote-access functions in the system folder; false when they are missing.
    bool LoadRas();
    // 1 when the computer counts as connected, else 0.  onlyWhenDialUp: dial-up not in use counts
    // as connected.
    virtual int iCntd(int onlyWhenDialUp);
    // Dials the default entry: 0, or a result code.  This build has no dialing window: without a
    // connection the answer is 30057 (no Internet connection).
    virtual int DDU();

    BYTE rasLoaded;
    int useDialUp;  // isUseWinDialUp

    // Set while one download dials; the others wait for its result.
    volatile LONG dialing;
    volatile LONG lastDialResult;

protected:
    // The system's view: a LAN connection or the online state, then the dial-up connections.
    virtual bool SystemSaysConnected();
    virtual bool AnyDialUpConnected();

private:
    FARPROC m_enumConnections;
    FARPROC m_connectStatus;
};

// Made on the stack around one EnsureConnected call.
class DialUpGate {
public:
    DialUpGate() {}
    ~DialUpGate() {}
    // 0 when connected; 30056 without a dial-up manager; while another download dials, that dial's
    // result; else the result of dialing the default entry.
    int EnsureConnected(CDUP* dup);
};

// The application's dial-up manager, or null (no dial-up: connections never dial).
CDUP* GetDialUpManager();
void SetDialUpManager(CDUP* dup);
