// app/SingleInstance.h
#pragma once
#include <windows.h>

class DownloaderCmdLine;

extern const char kInstanceMutexName[];  // "Quellis_Orvex_MTX"
// Manual-reset events of the session: the first instance sets "ready" once its main window has
// finished its initialisation and "exiting" when its exit has begun.
extern const char kInstanceReadyEventName[];
extern const char kInstanceExitingEventName[];
// Held by a second start from writing its hand-over values until the running instance has
// answered, so that second starts at the same time never mix their values.
extern const char kHandOverMutexName[];

// The WM_COMMAND ids by which a second start hands over to the running instance.  The running
// instance answers each with its own id once it has taken the command (before any long work);
// any other answer, or none, means it was not taken.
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
// True when the process runs in this session under this user.
bool IsSameUserAndSession(DWORD processId);

// What a second start does; the constructor of the application acts on it.
enum SecondStartOutcome {
    kHandedOver,        // the running instance took the command: end with exit code 0
    kNotDelivered,      // no running instance took it: end with exit code 1
    kGoOnAsFirstStart,  // the instance mutex is this process's now: carry on as the only one
};

// The instance mutex was created by another process.  Waits (at most readyWaitMs) until the
// first instance is ready, or gone: then this process holds instanceMutex and goes on as the
// first.  A ready instance gets the command line by WM_COMMAND 5054, 5016 or 10004.  No instance
// is ever ended from here.
SecondStartOutcome RunSecondStart(const DownloaderCmdLine& cmdLine, HANDLE instanceMutex, DWORD readyWaitMs);

// Writes LastUrlCmdLine and, when given, LastDirCmdLine and LastFileCmdLine (the ones not given
// are deleted so that an earlier hand-over's values are never applied to this address); false
// when the address could not be written.
bool WriteHandOverValues(const DownloaderCmdLine& cmdLine);

// Marks of the first instance.  A new first instance clears both.
void ResetInstanceMarks();
void SignalInstanceReady(bool ready);
void SignalInstanceExiting();
bool IsInstanceExiting();
