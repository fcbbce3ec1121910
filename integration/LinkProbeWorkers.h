// integration/LinkProbeWorkers.h
#pragma once
#include <windows.h>
#include <memory>
#include <vector>
#include "platform/mfc/CString.h"

class SessionManager;

// The probe states of a link of the links dialog.
enum LinkProbeState {
    kProbeWebPage = 0,
    kProbeWaiting = 1,
    kProbeRunning = 2,
    kProbeFailedOnce = 3,
    kProbeKnown = 4,
    kProbeRetrying = 5,
    kProbeFailed = 6,
};

// The commands the workers post to the links dialog, lParam the link's index (0 for 5111).
enum LinkProbeCommand {
    ID_LINK_PROBE_DONE = 5110,
    ID_LINK_ICONS_DONE = 5111,
    ID_LINK_PROBE_FAILED = 5172,
};

// What a probe learned of the file behind a link: the reply and where the address led.
struct LinkProbeResult {
    int code = 0;
    CString contentType;
    __int64 size = 0;
    CString dispositionName;
    BYTE dispositionNameUtf8 = 0;
    CString host, path, fileName;
    DWORD port = 0;
    DWORD scheme = 0;
    CString referer, cookie;
};

// One link as a worker probes it: a copy of what its request needs, made on the user-interface
// thread; the link's own download object is never touched by a worker.
struct LinkProbeItem {
    CString address;  // without its login
    CString user, password;  // the link's own login, for the probe's request only
    CString referer, cookie, userAgent;
    DWORD codePage = 0;
    bool unique = true;
    bool notProbed = false;  // an rtmp link with stream parameters
    int state = kProbeWaiting;
    bool hasResult = false;
    LinkProbeResult result;
};

// The table the links dialog and its workers share.  The dialog fills it before the workers
// start; afterwards every access holds the lock.  A worker holds the table for its whole life,
// so the dialog may go while probes still end.
class LinkProbeBoard {
public:
    LinkProbeBoard();
    ~LinkProbeBoard();
    LinkProbeBoard(const LinkProbeBoard&) = delete;
    LinkProbeBoard& operator=(const LinkProbeBoard&) = delete;

    // Workers: the next link to probe (state 1, then state 3), marked running; -1 when none.
    int TakeNext();
    void PutResult(int index, const LinkProbeResult& result);
    // The dialog: the result a worker left, once.
    bool TakeResult(int index, LinkProbeResult& result);
    // A copy of one link, taken under the lock.
    LinkProbeItem Item(int index);
    int State(int index);
    void SetState(int index, int state);
    bool Unique(int index);
    // The dialog is gone: no more posts, and every probe still running is stopped.
    void Close();
    HWND Dialog();
    // A worker's own download while it runs (so Close can stop it), and after.
    bool Enter(SessionManager* probe);
    void Leave(SessionManager* probe);

    std::vector<LinkProbeItem> items;
    HWND dialog;
    bool oneAtATime;  // a file-hosting link is in the list: one worker, a pause between links
    void* context;    // the main window's, for the downloads

private:
    CRITICAL_SECTION m_lock;
    std::vector<SessionManager*> m_running;
    bool m_closed;
};

// Starts the workers (one with a file-hosting link, else eight, at normal priority); their thread
// handles, for the dialog to wait on when it goes.
std::vector<HANDLE> StartLinkProbeWorkers(const std::shared_ptr<LinkProbeBoard>& board);
