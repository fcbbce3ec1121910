// app/TrayController.cpp
#include "app/TrayController.h"
#include "dialogs/CDownlProgressDlg.h"
#include "foundation/DesktopHelpers.h"
#include "foundation/FixedText.h"
#include "foundation/WindowsVersion.h"
#include "platform/mfc/CException.h"
#include <cstring>
#include <vector>

TrayController* TrayControllerPtr = nullptr;

namespace {

const char kClassName[] = "Orx Tray Controller class";
const char kWindowTitle[] = "Orx tray controller window";
const char kControllerProperty[] = "ptrTrayController";
const UINT kIconResource = 288;
// What a new thread reports when it could not make its window.
const LONG_PTR kStartFailed = 1;
// A timer belongs to its window's thread: the user-interface thread asks that thread to arm or
// drop the removal timer.
const UINT kArmRemovalMessage = WM_APP + 1;
const UINT kDropRemovalMessage = WM_APP + 2;

UINT TaskbarCreatedMessage()
{
    static const UINT message = RegisterWindowMessageA("TaskbarCreated");
    return message;
}

bool g_classRegistered = false;

// The window's title as the progress window gives it (at most 255 characters), by the message
// whose buffer the system looks after: a window of another process is never handed an address.
void QueryTitle(HWND window, wchar_t (&title)[256])
{
    title[0] = L'\0';
    if (GetWindowTextW(window, title, 256) <= 0)
        title[0] = L'\0';
    title[255] = L'\0';
}

// Wide on NT, in the system code page elsewhere.
void SetItemText(HMENU menu, UINT command, const wchar_t* text, bool append)
{
    if (g_isNtFamily) {
        if (append)
            AppendMenuW(menu, MF_STRING, command, text);
        else
            ModifyMenuW(menu, command, MF_BYCOMMAND | MF_STRING, command, text);
        return;
    }
    char narrow[512] = "";
    WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, sizeof(narrow) - 1, NULL, NULL);
    if (append)
        AppendMenuA(menu, MF_STRING, command, narrow);
    else
        ModifyMenuA(menu, command, MF_BYCOMMAND | MF_STRING, command, narrow);
}

} // namespace

TrayController::TrayController()
    : windows(10), lastKey(0), hiddenWindow(NULL), icon(NULL), removalPending(false), threadHandle(NULL),
      startReport(0)
{
    windows.InitHashTable(17);
    icon = static_cast<HICON>(LoadImageA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(kIconResource), IMAGE_ICON,
                                         GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
}

TrayController::~TrayController()
{
    try {
        {
            CSingleLock held(&lock, TRUE);
            windows.RemoveAll();
        }
        if (GetHiddenWindow())
            RemoveIcon();
        if (threadHandle) {
            // The window's end ends the thread: it touches nothing of this object any more.
            WaitForSingleObject(threadHandle, 5000);
            CloseHandle(threadHandle);
        }
        menu.DestroyMenu();
        if (icon)
            DestroyIcon(icon);
    } catch (...) {
    }
}

HWND TrayController::GetHiddenWindow()
{
    CSingleLock held(&lock, TRUE);
    return hiddenWindow;
}

void TrayController::AddWindow(HWND window)
{
    try {
        if (lastKey > kLastKey)
            return;
        DWORD key;
        HWND hidden;
        bool wasPending;
        {
            CSingleLock held(&lock, TRUE);
            key = ++lastKey;
            windows[key] = window;
            hidden = hiddenWindow;
            wasPending = removalPending;
        }
        if (!hidden) {
            StartThread();
            if (!GetHiddenWindow())
                return;
            AddIcon();
            CreateTheMenu();
        } else if (wasPending) {
            // A window hidden within the five seconds keeps the icon: the menu starts again.
            CSingleLock held(&lock, TRUE);
            PostMessageA(hiddenWindow, kDropRemovalMessage, 0, 0);
            removalPending = false;
            AppendMenuA(menu.GetSafeHmenu(), MF_STRING, kRestoreAllCommand, GetFixedText(20688));
            AppendMenuA(menu.GetSafeHmenu(), MF_SEPARATOR, 0, NULL);
            DeleteMenu(menu.GetSafeHmenu(), kNoWindowsCommand, MF_BYCOMMAND);
        }
        AppendWindowItem(key, window);
    } catch (...) {
    }
}

void TrayController::AppendWindowItem(DWORD key, HWND window)
{
    wchar_t title[256];
    QueryTitle(window, title);
    CSingleLock held(&lock, TRUE);
    if (hiddenWindow && menu.GetSafeHmenu())
        SetItemText(menu.GetSafeHmenu(), key + kRestoreAllCommand, title, true);
}

void TrayController::StartThread()
{
    if (threadHandle) {
        // The thread of an earlier icon ends once its window is gone.
        WaitForSingleObject(threadHandle, 5000);
        CloseHandle(threadHandle);
        threadHandle = NULL;
    }
    InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&startReport), NULL);
    threadHandle = CreateThread(NULL, 0, &TrayController::ThreadProc, this, 0, NULL);
    if (!threadHandle)
        return;
    // The thread reports within its first steps and sends nothing to this one meanwhile.
    while (!startReport && WaitForSingleObject(threadHandle, 5) == WAIT_TIMEOUT) {
    }
    LONG_PTR report = reinterpret_cast<LONG_PTR>(
        InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&startReport), NULL));
    CSingleLock held(&lock, TRUE);
    hiddenWindow = report && report != kStartFailed ? reinterpret_cast<HWND>(report) : NULL;
}

DWORD WINAPI TrayController::ThreadProc(LPVOID parameter)
{
    TrayController* self = static_cast<TrayController*>(parameter);
    HWND window = NULL;
    try {
        HINSTANCE module = GetModuleHandleA(NULL);
        if (!g_classRegistered) {
            WNDCLASSA wc = {};
            wc.style = CS_HREDRAW | CS_VREDRAW;
            wc.lpfnWndProc = &TrayController::WndProc;
            wc.hInstance = module;
            wc.hIcon = LoadIconA(NULL, IDI_APPLICATION);
            wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
            wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
            wc.lpszClassName = kClassName;
            if (RegisterClassA(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS)
                g_classRegistered = true;
        }
        if (g_classRegistered)
            window = CreateWindowExA(0, kClassName, kWindowTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                     CW_USEDEFAULT, CW_USEDEFAULT, NULL, NULL, module, NULL);
        if (window)
            SetPropA(window, kControllerProperty, self);
    } catch (...) {
        window = NULL;
    }
    InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&self->startReport),
                               reinterpret_cast<PVOID>(window ? reinterpret_cast<LONG_PTR>(window) : kStartFailed));
    if (!window)
        return 0;
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}

LRESULT CALLBACK TrayController::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    try {
        TrayController* self = static_cast<TrayController*>(GetPropA(window, kControllerProperty));
        if (message == WM_CREATE) {
            TaskbarCreatedMessage();
            return DefWindowProcA(window, message, wParam, lParam);
        }
        if (!self)
            return DefWindowProcA(window, message, wParam, lParam);
        return self->OnMessage(window, message, wParam, lParam);
    } catch (...) {
        return 1;
    }
}

LRESULT TrayController::OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == TaskbarCreatedMessage() && message) {
        AddIcon();
        return 0;
    }
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) <= kNoWindowsCommand)
            break;
        if (LOWORD(wParam) == kRestoreAllCommand)
            RestoreAll();
        else
            RestoreWindow(LOWORD(wParam) - kRestoreAllCommand);
        return 1;
    case WM_TIMER:
        if (wParam != kRemovalTimer)
            break;
        OnRemoveTimer();
        return 1;
    case kArmRemovalMessage:
        SetTimer(window, kRemovalTimer, kRemovalDelayMs, NULL);
        return 1;
    case kDropRemovalMessage:
        KillTimer(window, kRemovalTimer);
        return 1;
    case WM_TRAY_NOTIFY:
        if (lParam == WM_RBUTTONUP || (lParam == WM_LBUTTONDOWN && wParam == kIconId)) {
            ShowMenu();
            return 1;
        }
        break;
    case WM_DESTROY:
        RemovePropA(window, kControllerProperty);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void TrayController::AddIcon()
{
    HWND hidden = GetHiddenWindow();
    if (!hidden)
        return;
    char tip[64];
    lstrcpynA(tip, GetFixedText(20695), sizeof(tip));
    TrayIconNotify(hidden, NIM_ADD, kIconId, icon ? CopyIcon(icon) : NULL, tip);
}

void TrayController::CreateTheMenu()
{
    CSingleLock held(&lock, TRUE);
    menu.DestroyMenu();
    if (!menu.CreatePopupMenu())
        return;
    menu.AppendMenu(MF_STRING, kRestoreAllCommand, GetFixedText(20688));
    menu.AppendMenu(MF_SEPARATOR, 0, NULL);
}

void TrayController::RestoreAll()
{
    std::vector<DWORD> keys;
    {
        CSingleLock held(&lock, TRUE);
        POSITION at = windows.GetStartPosition();
        while (at) {
            DWORD key;
            HWND w;
            windows.GetNextAssoc(at, key, w);
            keys.push_back(key);
        }
    }
    for (DWORD key : keys)
        RestoreWindow(key);
}

void TrayController::RestoreWindow(DWORD key)
{
    HWND window = NULL;
    {
        CSingleLock held(&lock, TRUE);
        if (!windows.Lookup(key, window))
            return;
    }
    // Posted: neither thread waits for the other.
    PostMessageA(window, WM_COMMAND, ID_PRG_RESTORE, 0);
    RemoveItem(key);
}

bool TrayController::FindKey(HWND window, DWORD& key)
{
    CSingleLock held(&lock, TRUE);
    POSITION at = windows.GetStartPosition();
    bool found = false;
    DWORD best = 0;
    // The first key added for the window: keys grow, so the smallest.
    while (at) {
        DWORD k;
        HWND w;
        windows.GetNextAssoc(at, k, w);
        if (w == window && (!found || k < best)) {
            best = k;
            found = true;
        }
    }
    key = best;
    return found;
}

void TrayController::RemoveWindow(HWND window)
{
    try {
        DWORD key;
        if (FindKey(window, key))
            RemoveItem(key);
    } catch (...) {
    }
}

bool TrayController::HasWindow(HWND window)
{
    try {
        DWORD key;
        return FindKey(window, key);
    } catch (...) {
        return false;
    }
}

void TrayController::RemoveItem(DWORD key)
{
    CSingleLock held(&lock, TRUE);
    windows.RemoveKey(key);
    HMENU m = menu.GetSafeHmenu();
    if (m)
        DeleteMenu(m, key + kRestoreAllCommand, MF_BYCOMMAND);
    if (!windows.IsEmpty())
        return;
    // The icon stays five seconds after the last window left, for a window hidden again soon.
    lastKey = 0;
    if (hiddenWindow)
        PostMessageA(hiddenWindow, kArmRemovalMessage, 0, 0);
    removalPending = true;
    if (m) {
        DeleteMenu(m, kRestoreAllCommand, MF_BYCOMMAND);
        DeleteMenu(m, 0, MF_BYPOSITION);  // the separator, now first
        AppendMenuA(m, MF_STRING, kNoWindowsCommand, GetFixedText(20697));
    }
}

void TrayController::OnRemoveTimer()
{
    CSingleLock held(&lock, TRUE);
    if (hiddenWindow)
        KillTimer(hiddenWindow, kRemovalTimer);
    if (!removalPending)
        return;
    removalPending = false;
    RemoveIcon();
}

void TrayController::RemoveIcon()
{
    HWND old;
    {
        CSingleLock held(&lock, TRUE);
        old = hiddenWindow;
        hiddenWindow = NULL;
        if (menu.GetSafeHmenu())
            DeleteMenu(menu.GetSafeHmenu(), kNoWindowsCommand, MF_BYCOMMAND);
        menu.DestroyMenu();
    }
    if (!old)
        return;
    TrayIconNotify(old, NIM_DELETE, kIconId, NULL, NULL);
    // Its procedure ends the thread; DestroyWindow belongs to that thread.
    if (GetWindowThreadProcessId(old, NULL) == GetCurrentThreadId())
        DestroyWindow(old);
    else
        PostMessageA(old, WM_CLOSE, 0, 0);
}

void TrayController::ShowMenu()
{
    HWND hidden = GetHiddenWindow();
    HMENU m;
    {
        CSingleLock held(&lock, TRUE);
        m = menu.GetSafeHmenu();
    }
    if (!hidden || !m)
        return;
    POINT at;
    GetCursorPos(&at);
    SetForegroundWindow(hidden);
    TrackPopupMenu(m, TPM_RIGHTBUTTON, at.x, at.y, 0, hidden, NULL);
    PostMessageA(hidden, WM_NULL, 0, 0);
}

void TrayController::UpdateWindowTitle(HWND window)
{
    try {
        DWORD key;
        if (!FindKey(window, key))
            return;
        wchar_t title[256];
        QueryTitle(window, title);
        CSingleLock held(&lock, TRUE);
        if (menu.GetSafeHmenu())
            SetItemText(menu.GetSafeHmenu(), key + kRestoreAllCommand, title, false);
    } catch (...) {
    }
}

int TrayController::CopyMenu(UINT* commands, wchar_t (*texts)[256], int count)
{
    CSingleLock held(&lock, TRUE);
    HMENU m = menu.GetSafeHmenu();
    if (!m)
        return 0;
    int items = GetMenuItemCount(m);
    for (int i = 0; i < items && i < count; ++i) {
        commands[i] = GetMenuItemID(m, i);
        texts[i][0] = L'\0';
        GetMenuStringW(m, i, texts[i], 256, MF_BYPOSITION);
    }
    return items;
}
