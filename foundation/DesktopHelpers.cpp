// foundation/DesktopHelpers.cpp
#include "foundation/DesktopHelpers.h"
#include "foundation/TestHooks.h"
#include "foundation/AppGlobals.h"
#include "platform/TextHelpers.h"
#include <commctrl.h>
#include <shellapi.h>
#include <cstdio>
#include <cstring>
#include <string>

const char kIsActiveEventName[] = "IsActive";
const char kMainWindowTitle[] = "Orvex 6.05";

namespace {

// Record sizes of the first shell and common-control versions, which every system accepts.
const DWORD kNotifyIconDataSize = 88;
const UINT kToolInfoSize = 44;

#ifdef ORX_TEST_SEAMS
ShellNotifyIconFunction g_shellNotifyIcon;
FindExecutableFunction g_findExecutable;
ShellExecuteFunction g_shellExecute;
#endif

BOOL CallShellNotifyIcon(DWORD action, NOTIFYICONDATAA* data)
{
#ifdef ORX_TEST_SEAMS
    if (g_shellNotifyIcon)
        return g_shellNotifyIcon(action, data);
#endif
    return Shell_NotifyIconA(action, data);
}

HINSTANCE CallFindExecutable(const char* file, char* executable)
{
#ifdef ORX_TEST_SEAMS
    if (g_findExecutable)
        return g_findExecutable(file, executable);
#endif
    return FindExecutableA(file, NULL, executable);
}

HINSTANCE CallShellExecute(HWND owner, const char* verb, const char* file, const char* parameters)
{
#ifdef ORX_TEST_SEAMS
    if (g_shellExecute)
        return g_shellExecute(owner, verb, file, parameters);
#endif
    return ShellExecuteA(owner, verb, file, parameters, NULL, SW_SHOWNORMAL);
}

// The address as one token: quotes, blanks and control characters percent-encoded, so that it
// can neither end its quoted argument nor add one of its own.
std::string EncodeAddress(const char* address)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(address); *p; ++p) {
        if (*p == '"' || *p <= ' ' || *p == 0x7F) {
            out += '%';
            out += hex[*p >> 4];
            out += hex[*p & 15];
        } else {
            out += static_cast<char>(*p);
        }
    }
    return out;
}

// Backslashes before the closing quote are doubled, or the last one would escape the quote.
std::string QuoteArgument(const std::string& token)
{
    std::string out = "\"" + token;
    size_t trailing = 0;
    while (trailing < token.size() && token[token.size() - 1 - trailing] == '\\')
        ++trailing;
    out.append(trailing, '\\');
    return out + "\"";
}

const char kPlaceholderHtml[] = "<html><head><title></title></head><body></body></html>\r\n";

// A balloon closes itself after this time, or at once when it is clicked: not every system draws
// its close button, and it must never cover a window's controls for good.
const UINT kBalloonTimeoutMs = 10000;
UINT g_balloonTimeoutMs = kBalloonTimeoutMs;
// An id the tooltip control's own timers (1 to 3) do not use.
const UINT_PTR kBalloonTimer = 0x4F52;
const char kBalloonProcProperty[] = "orxBalloonProc";
// Set on a balloon not asked to be topmost: the tooltip control makes itself topmost at each show.
const char kBalloonLowProperty[] = "orxBalloonLow";

// The buttons of the balloon's window that the balloon covers: how many, and the highest top and
// lowest bottom edge among them, in screen coordinates.
struct CoveredButtons {
    RECT balloon;
    int count;
    LONG highest, lowest;
};

BOOL CALLBACK FindCoveredButton(HWND child, LPARAM data)
{
    CoveredButtons* covered = reinterpret_cast<CoveredButtons*>(data);
    char name[16] = "";
    GetClassNameA(child, name, sizeof(name));
    const LONG type = GetWindowLongA(child, GWL_STYLE) & BS_TYPEMASK;
    RECT r, overlap;
    if (lstrcmpiA(name, "Button") == 0 && type != BS_GROUPBOX && IsWindowVisible(child) && GetWindowRect(child, &r) &&
        IntersectRect(&overlap, &r, &covered->balloon)) {
        if (covered->count++ == 0 || r.top < covered->highest)
            covered->highest = r.top;
        if (covered->count == 1 || r.bottom > covered->lowest)
            covered->lowest = r.bottom;
    }
    return TRUE;
}

CoveredButtons Track(HWND tip, WNDPROC original, HWND top, short x, LONG y)
{
    CallWindowProcA(original, tip, TTM_TRACKPOSITION, 0, MAKELPARAM(x, static_cast<short>(y)));
    CoveredButtons covered = {{0, 0, 0, 0}, 0, 0, 0};
    if (GetWindowRect(tip, &covered.balloon))
        EnumChildWindows(top, FindCoveredButton, reinterpret_cast<LPARAM>(&covered));
    return covered;
}

// Points the balloon at the point; when it then lies over buttons of its window, at the same
// column so that it hangs just below them or ends just above them (it hangs below its point, or
// above where the screen has no room below), whichever covers none, or fewest.
LRESULT TrackClearOfButtons(HWND tip, WNDPROC original, LPARAM point)
{
    HWND owner = GetWindow(tip, GW_OWNER);
    HWND top = owner ? GetAncestor(owner, GA_ROOT) : NULL;
    if (!top || !IsWindowVisible(tip))
        return CallWindowProcA(original, tip, TTM_TRACKPOSITION, 0, point);
    const short x = static_cast<short>(LOWORD(point));
    LONG y = static_cast<short>(HIWORD(point));
    CoveredButtons at = Track(tip, original, top, x, y);
    LONG best = y;
    int fewest = at.count;
    const LONG height = at.balloon.bottom - at.balloon.top;
    const LONG tries[] = {at.lowest + 2, at.highest - 2, at.highest - 2 - height};
    for (int i = 0; i < 3 && fewest > 0; ++i) {
        CoveredButtons there = Track(tip, original, top, x, tries[i]);
        if (there.count < fewest) {
            fewest = there.count;
            best = tries[i];
        }
    }
    if (fewest != at.count || best != y)
        Track(tip, original, top, x, best);
    else if (at.count > 0)
        Track(tip, original, top, x, y);
    return 0;
}

LRESULT CALLBACK BalloonProc(HWND tip, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC original = reinterpret_cast<WNDPROC>(GetPropA(tip, kBalloonProcProperty));
    if (!original)
        return DefWindowProcA(tip, message, wParam, lParam);
    switch (message) {
    case WM_TIMER:
        if (wParam != kBalloonTimer)
            break;
        DestroyWindow(tip);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
        DestroyWindow(tip);
        return 0;
    case TTM_TRACKPOSITION:
        return TrackClearOfButtons(tip, original, lParam);
    case WM_WINDOWPOSCHANGING: {
        // Above its owner's windows, as any new window, but not above every other program's.
        WINDOWPOS* pos = reinterpret_cast<WINDOWPOS*>(lParam);
        if (pos && pos->hwndInsertAfter == HWND_TOPMOST && GetPropA(tip, kBalloonLowProperty))
            pos->hwndInsertAfter = HWND_TOP;
        break;
    }
    case WM_NCDESTROY:
        SetWindowLongPtrA(tip, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
        RemovePropA(tip, kBalloonProcProperty);
        RemovePropA(tip, kBalloonLowProperty);
        break;
    }
    return CallWindowProcA(original, tip, message, wParam, lParam);
}

} // namespace

BOOL TrayIconNotify(HWND owner, DWORD action, UINT iconId, HICON icon, const char* tip)
{
    NOTIFYICONDATAA data;
    ZeroMemory(&data, sizeof(data));
    data.cbSize = kNotifyIconDataSize;
    data.hWnd = owner;
    data.uID = iconId;
    data.uFlags = NIF_MESSAGE;
    data.uCallbackMessage = WM_TRAY_NOTIFY;
    if (icon) {
        data.uFlags |= NIF_ICON;
        data.hIcon = icon;
    }
    if (tip) {
        data.uFlags |= NIF_TIP;
        lstrcpynA(data.szTip, tip, 64);
    }
    BOOL result = CallShellNotifyIcon(action, &data);
    if (icon)
        DestroyIcon(icon);
    return result;
}

void TrackTrayPopupMenu(HWND owner, int x, int y, HMENU menu)
{
    // An owner that a modal dialog holds disabled stays behind it: that dialog comes to the front.
    HWND front = owner;
    for (int depth = 0; depth < 8 && front && !IsWindowEnabled(front); ++depth) {
        HWND popup = GetLastActivePopup(front);
        if (!popup || popup == front || !IsWindowVisible(popup))
            break;
        front = popup;
    }
    SetForegroundWindow(front);
    TrackPopupMenu(menu, TPM_RIGHTBUTTON, x, y, 0, owner, NULL);
    // Without this a menu opened from the tray does not close when the user clicks elsewhere.
    PostMessageA(owner, WM_USER, 0, 0);
}

HWND ShowBalloonTip(HWND owner, const char* title, const char* text, BOOL topmost, const POINT* position)
{
    // The tooltip class is registered by the common-controls library on request.
    INITCOMMONCONTROLSEX classes = {sizeof(classes), ICC_BAR_CLASSES};
    InitCommonControlsEx(&classes);
    HWND tip = CreateWindowExA(topmost ? WS_EX_TOPMOST : 0, TOOLTIPS_CLASSA, NULL,
                               WS_POPUP | TTS_NOPREFIX | TTS_BALLOON | TTS_CLOSE, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, owner, NULL, GetModuleHandleA(NULL), NULL);
    if (!tip)
        return NULL;
    if (topmost)
        SetWindowPos(tip, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    WNDPROC original = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(tip, GWLP_WNDPROC));
    if (!topmost)
        SetPropA(tip, kBalloonLowProperty, reinterpret_cast<HANDLE>(1));
    if (original && SetPropA(tip, kBalloonProcProperty, reinterpret_cast<HANDLE>(original)))
        SetWindowLongPtrA(tip, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(BalloonProc));
    SetTimer(tip, kBalloonTimer, g_balloonTimeoutMs, NULL);
    SendMessageA(tip, TTM_SETTITLEA, TTI_INFO, reinterpret_cast<LPARAM>(title));

    TOOLINFOA tool;
    ZeroMemory(&tool, sizeof(tool));
    tool.cbSize = kToolInfoSize;
    tool.uFlags = TTF_TRACK;
    tool.hwnd = owner;
    tool.uId = 0;
    tool.lpszText = const_cast<char*>(text);
    SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));

    POINT at = {0, 0};
    if (position) {
        at = *position;
    } else {
        RECT rect = {0, 0, 0, 0};
        GetWindowRect(owner, &rect);
        at.x = rect.right;
        at.y = rect.bottom;
    }
    SendMessageA(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(at.x, at.y));
    SendMessageA(tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
    // Placed again now that it has its size: clear of the buttons it would cover.
    SendMessageA(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(at.x, at.y));
    return tip;
}

// "temp.htm" in the per-user data folder; before that folder is known (the damaged-settings
// recovery runs that early) a name of this process in the temporary folder, never a relative name.
std::string PlaceholderPath()
{
    if (!g_userDataFolder.IsEmpty())
        return std::string(static_cast<const char*>(g_userDataFolder)) + "temp.htm";
    char folder[MAX_PATH + 1] = "";
    DWORD n = GetTempPathA(MAX_PATH, folder);
    if (n == 0 || n >= MAX_PATH || folder[n - 1] != '\\')
        return std::string();
    char name[40];
    std::snprintf(name, sizeof(name), "orx%lu.htm", GetCurrentProcessId());
    return std::string(folder) + name;
}

BOOL OpenUrlInBrowser(HWND owner, const char* address)
{
    // Only web addresses: any other scheme would run whatever program the shell associates.
    if (!address || !(StartsWithNoCase(address, "http://") || StartsWithNoCase(address, "https://")))
        return FALSE;
    std::string encoded = EncodeAddress(address);
    try {
        std::string placeholder = PlaceholderPath();
        char browser[MAX_PATH + 1] = "";
        HINSTANCE found = NULL;
        if (!placeholder.empty()) {
            if (FILE* f = std::fopen(placeholder.c_str(), "ab")) {
                std::fwrite(kPlaceholderHtml, 1, sizeof(kPlaceholderHtml) - 1, f);
                std::fclose(f);
            }
            found = CallFindExecutable(placeholder.c_str(), browser);
            browser[MAX_PATH] = 0;
        }
        if (reinterpret_cast<INT_PTR>(found) > 32 && browser[0])
            CallShellExecute(owner, "open", browser, QuoteArgument(encoded).c_str());
        else
            CallShellExecute(owner, "open", encoded.c_str(), NULL);
        if (!placeholder.empty())
            DeleteFileA(placeholder.c_str());
    } catch (...) {
        CallShellExecute(NULL, "open", encoded.c_str(), NULL);
    }
    return TRUE;
}

BOOL OpenMailAddress(HWND owner, const char* address)
{
    if (!address || !StartsWithNoCase(address, "mailto:"))
        return FALSE;
    std::string encoded = EncodeAddress(address);
    CallShellExecute(owner, "open", encoded.c_str(), NULL);
    return TRUE;
}

bool IsActiveWatcherState::Init()
{
    if (!mainWindowPublished)
        mainWindowPublished = CreateEventA(NULL, TRUE, FALSE, NULL);
    return mainWindowPublished != NULL;
}

void IsActiveWatcherState::PublishMainWindow(HWND window)
{
    // Set the handle before the event and clear the event before the handle, so the watcher
    // never finds the event set with no window to send to.
    if (window) {
        mainWindow = window;
        SetEvent(mainWindowPublished);
    } else {
        ResetEvent(mainWindowPublished);
        mainWindow = NULL;
    }
}

void IsActiveWatcherState::Close()
{
    if (mainWindowPublished)
        CloseHandle(mainWindowPublished);
    mainWindowPublished = NULL;
}

namespace {

// True when the handle was signalled, false when the stop event came first or the wait failed.
bool WaitOrStop(HANDLE handle, HANDLE stop)
{
    HANDLE handles[2] = {stop, handle};
    if (!stop)
        return WaitForSingleObject(handle, INFINITE) == WAIT_OBJECT_0;
    return WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0 + 1;
}

} // namespace

DWORD WINAPI IsActiveWatcherProc(LPVOID param)
{
    IsActiveWatcherState* state = static_cast<IsActiveWatcherState*>(param);
    if (!state || !state->isActiveEvent || !state->mainWindowPublished)
        return 0;
    for (;;) {
        if (!WaitOrStop(state->isActiveEvent, state->stopEvent))
            return 0;
        // The event stays set until there is a window to tell, so an early signal is not lost.
        if (!WaitOrStop(state->mainWindowPublished, state->stopEvent))
            return 0;
        HWND window = state->mainWindow;
        if (!window)
            continue;
        ResetEvent(state->isActiveEvent);
        state->mainWindowCopy = window;
        SendMessageA(window, WM_NEW_URL, 0, 0);
    }
}

BOOL CALLBACK FindMainWindowProc(HWND window, LPARAM resultAddress)
{
    char title[259] = "";
    if (GetWindowTextA(window, title, sizeof(title)) <= 0)
        return TRUE;
    if (std::strcmp(title, kMainWindowTitle) != 0)
        return TRUE;
    *reinterpret_cast<HWND*>(resultAddress) = window;
    return FALSE;
}

#ifdef ORX_TEST_SEAMS
void SetBalloonTimeoutForTests(UINT milliseconds)
{
    g_balloonTimeoutMs = milliseconds ? milliseconds : kBalloonTimeoutMs;
}

void SetShellNotifyIconFunctionForTests(ShellNotifyIconFunction function)
{
    g_shellNotifyIcon = function;
}

void SetBrowserShellFunctionsForTests(FindExecutableFunction find, ShellExecuteFunction execute)
{
    g_findExecutable = find;
    g_shellExecute = execute;
}
#endif
