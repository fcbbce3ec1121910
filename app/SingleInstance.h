// app/SingleInstance.h
#pragma once
#include <windows.h>

class DownloaderCmdLine;

extern const char kInstanceMutexName[];  // "Quellis_Orvex_MTX"
// Manual-reset events of the session: the first instance sets "ready" once its main window has
// finished its initialisation and "exiting" when its exit has begun.
extern const char kInstanceReadyEventName[];
extern const char kInstanceExitingEventName[];

// The WM_COMMAND ids by which a second start hands over to the running instance.
enum SecondInstanceCommand {
    ID_START_MAIN_QUEUE_FROM_SECOND = 5016,
    ID_URL_FROM_SECOND_INSTANCE = 5054,
    ID_RESTORE_MAIN_WINDOW = 10004,
};

// The running main window: by its exact title, else the first top-level window whose title
// (up to 258 characters) is exactly the program's, case included.
HWND FindRunningMainWindow();

// True when the process runs the same program file as this one, in the same session and under
// the same user; a process that cannot be asked is not the same.
bool IsSameProgramOfSameUser(DWORD processId);

// What a second start does; the constructor of the application acts on it.
enum SecondStartOutcome {
    kEndSecondStart,     // handed over (or nothing to hand over to safely): end this process
    kGoOnAsFirstStart,   // the first instance is gone or was stale: carry on as the only one
};

// Waits (at most readyWaitMs) until the first instance is ready or exiting, then hands over the
// command line by WM_COMMAND 5054, 5016 or 10004.  A first instance is ended only when its
// window stops answering and its process is this program of this user and session.
SecondStartOutcome RunSecondStart(const DownloaderCmdLine& cmdLine, DWORD readyWaitMs);

// Writes LastUrlCmdLine and, when given, LastDirCmdLine and LastFileCmdLine (the ones not given
// are deleted so that an earlier hand-over's values are never applied to this address); false
// when the address could not be written.
bool WriteHandOverValues(const DownloaderCmdLine& cmdLine);

// Marks of the first instance.  A new first instance clears both.
void ResetInstanceMarks();
void SignalInstanceReady(bool ready);
void SignalInstanceExiting();
