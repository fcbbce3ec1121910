// app/TrayController.h
#pragma once
#include <windows.h>
#include "dialogs/ProgressTray.h"
#include "platform/mfc/CCriticalSection.h"
#include "platform/mfc/CMap.h"
#include "platform/mfc/CMenu.h"

// The notification-area icon of the progress windows hidden to the tray: its menu lists them
// and brings them back.  The icon, its hidden window and their thread exist from the first
// hidden window until five seconds after the last one left.  AddWindow, RemoveWindow, HasWindow
// and UpdateWindowTitle run on the user-interface thread; the menu, the restore commands and
// the removal timer on the controller's own thread.
class TrayController : public ProgressTray {
public:
    enum {
        kIconId = 10002,
        kNoWindowsCommand = 1024,   // "No minimized downloads"
        kRestoreAllCommand = 1025,  // "Restore all download windows"; key k has 1025 + k
        kRemovalTimer = 1,
        kRemovalDelayMs = 5000,
        kLastKey = 30000,
    };

    TrayController();
    ~TrayController() override;
    TrayController(const TrayController&) = delete;
    TrayController& operator=(const TrayController&) = delete;

    void AddWindow(HWND window) override;
    void RemoveWindow(HWND window) override;
    bool HasWindow(HWND window) override;
    void UpdateWindowTitle(HWND window) override;

    // The controller's hidden window; null while its thread does not run.
    HWND GetHiddenWindow();
    // The menu's items, command and text, in order (separators as command 0), for the tests.
    int CopyMenu(UINT* commands, wchar_t (*texts)[256], int count);

private:
    static DWORD WINAPI ThreadProc(LPVOID self);
    static LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void StartThread();
    void AddIcon();
    void CreateTheMenu();
    void RestoreAll();
    void RestoreWindow(DWORD key);
    void RemoveItem(DWORD key);
    void OnRemoveTimer();
    void RemoveIcon();
    void ShowMenu();
    bool FindKey(HWND window, DWORD& key);
    void AppendWindowItem(DWORD key, HWND window);

    CMap<DWORD, DWORD, HWND, HWND> windows;
    DWORD lastKey;
    HWND hiddenWindow;
    CMenu menu;
    CCriticalSection lock;
    HICON icon;
    bool removalPending;
    HANDLE threadHandle;
    // Set by the new thread: its window, or 1 for a failure; read once by StartThread.
    volatile LONG_PTR startReport;
};

// The main window's controller; null while there is none.
extern TrayController* TrayControllerPtr;
