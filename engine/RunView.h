// engine/RunView.h
#pragma once
#include <windows.h>
#include <string>
#include <vector>

// Who owns what while a download runs.
//
// - The worker thread of the run owns its session, the session's chunk list and its connections:
//   the driver builds them on the worker, hands the session to the controller with
//   SessionManager::SetRunningSession under the controller's run lock, takes it back (null) under
//   the same lock before it destroys it, and nobody else frees them.
// - The user-interface thread never holds a pointer into them.  It reads a RunView, copied under
//   the run lock (SessionManager::ReadRunView), and it reaches the run only through the
//   controller's commands, which take that lock for the whole call (StopDownload,
//   SetRunSpeedLimiter).  While it holds the lock the worker cannot clear the session.
// - Windows are created, read and destroyed by the user-interface thread alone.  The worker
//   reaches the progress, owner, info and grabber windows only by messages to their handles:
//   sent, with the keys of records that are valid for the call, or posted, with the keys of heap
//   copies the receiver takes and frees (a connection's row), all in the process's keyed records
//   (engine/EngineServices.h): no message carries a pointer.
//   It never calls the progress window's object.
// - The controller outlives its progress window (it deletes the window's object) and its worker
//   thread (a busy controller is deleted only after its thread ended, PendingDeleteList).
// - busy, stopRequested and the flags the two threads test and set are changed in one atomic step
//   or under the run lock (SessionManager::IsBusy takes it, so that a thread that clears busy has
//   left the controller before anyone deletes it).

// A connection's range as the progress window shows it (WM_COMMAND 5103-5105).
struct ConnInfo {
    int number;
    __int64 received;
    __int64 totalReceived;
    __int64 start;
    __int64 position;
    __int64 end;
    // The connection's ConnectionState when the copy was made (-1: not known); the window shows its
    // text for a connection whose messages it missed.
    int state = -1;
};

enum {
    ID_PRG_CONN_MESSAGE = 5102,
    ID_PRG_CONN_INFO = 5103,
    ID_PRG_CONN_BOUNDS = 5104,
    ID_PRG_CONN_DONE = 5105,
};

// lParam of ID_PRG_CONN_MESSAGE.
struct ConnMessage {
    int number;
    const char* text;
};

// A missing byte range of a running download (end inclusive).
struct MissingRange {
    __int64 start;
    __int64 end;
};

// What the user-interface thread may know of a run, copied under the run lock.
struct RunView {
    enum Parts { kRanges = 1, kRows = 2 };

    bool running = false;  // a session runs; everything below is 0 otherwise
    int resumeCapability = 0;
    bool speedLimiterOn = false;
    __int64 fileSize = 0;
    __int64 downloaded = 0;
    int speed = 0;
    int longSpeed = 0;
    double downloadedDuration = 0;
    // The chunk list's: bytes found on disk at resume, the size and duration in the record.
    __int64 resumedBytes = 0;
    __int64 storedFileSize = 0;
    double storedDuration = 0;
    bool rebuilt = false;
    std::string infoText;
    std::vector<MissingRange> missing;  // with kRanges: the ranges of the items with a connection
    std::vector<ConnInfo> rows;         // with kRows: the rows of the connections in use
};
