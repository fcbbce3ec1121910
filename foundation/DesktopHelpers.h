// foundation/DesktopHelpers.h
#pragma once
#include <windows.h>

// Callback message of the tray icon.
const UINT WM_TRAY_NOTIFY = 0x8064;
// Sent to the main window when a local program has stored a new address and signalled "IsActive".
const UINT WM_NEW_URL = 10001;

extern const char kIsActiveEventName[];  // "IsActive"
extern const char kMainWindowTitle[];    // "Orvex 6.05"

// Shell_NotifyIconA with the 88-byte record; an icon given here is destroyed afterwards.
BOOL TrayIconNotify(HWND owner, DWORD action, UINT iconId, HICON icon, const char* tip);
// Shows the menu at the screen point; the chosen command goes to the owner window.  The owner
// comes to the front first, or, while a modal dialog holds it disabled, that dialog.
void TrackTrayPopupMenu(HWND owner, int x, int y, HMENU menu);
// A tracking balloon tooltip pointing at the point, or at the owner's lower-right corner when the
// point is null; null when the window cannot be made.  The caller destroys it.
HWND ShowBalloonTip(HWND owner, const char* title, const char* text, BOOL topmost, const POINT* position);
// Opens an http or https address in the browser that handles HTML files; any other address is
// refused (false).
BOOL OpenUrlInBrowser(HWND owner, const char* address);
// Opens a "mailto:" address with the shell's mail program, encoded as OpenUrlInBrowser encodes;
// any other address is refused (false).
BOOL OpenMailAddress(HWND owner, const char* address);

// What the "IsActive" watcher shares with the application object.  The application creates the
// manual-reset event, publishes its main window once that exists, and starts
// IsActiveWatcherProc with the address of this record.
struct IsActiveWatcherState {
    HANDLE isActiveEvent = NULL;         // "IsActive"
    HANDLE mainWindowPublished = NULL;   // manual-reset, set by PublishMainWindow
    HANDLE stopEvent = NULL;             // null in the program: the watcher runs until the process ends
    volatile HWND mainWindow = NULL;     // read by the watcher
    volatile HWND mainWindowCopy = NULL; // written by the watcher before each send

    // Creates mainWindowPublished; false when that fails.
    bool Init();
    // A null window makes the watcher hold signals again until the next one is published.
    void PublishMainWindow(HWND window);
    void Close();
};

// Thread procedure (argument: IsActiveWatcherState*).  Each signal of the event is answered by
// sending WM_NEW_URL to the main window; a signal that comes before the main window exists waits
// for it, with the event left set.
DWORD WINAPI IsActiveWatcherProc(LPVOID state);

// EnumWindows callback; lParam is the address of an HWND that receives the main window of a
// running copy of the program.
BOOL CALLBACK FindMainWindowProc(HWND window, LPARAM resultAddress);
