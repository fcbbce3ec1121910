// grabber/engine/GrEngineWindows.cpp
// The engine's two hidden windows, each served by a thread of its own, and the browser settings the
// engines of the process hold while they live.
#include "engine/EngineServices.h"
#include "engine/SessionManager.h"
#include "engine/SessionRecords.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/SettingsKey.h"
#include "grabber/engine/Gr.h"
#include "grabber/engine/GrMessages.h"
#include <cstdio>
#include <cstring>

namespace {

const char kEngineProperty[] = "ptrSpider";
const char* const kClassNames[2] = {"Orx Grabber class", "Orx GrabberHlp class2"};
const char* const kTitles[2] = {"Orx Grabber Hidden Window", "Orx Grabber Hidden Window2"};
const char kIeMain[] = "Software\\Microsoft\\Internet Explorer\\Main";
const char kIeInternational[] = "Software\\Microsoft\\Internet Explorer\\International";
// The user's own W2KLpk while an engine holds the setting: a crash leaves it for the next start.
const char kSavedW2KLpk[] = "savedW2KLpk";

struct WindowStart {
    Gr* engine;
    int which;  // 0 window 1, 1 window 2
    HWND* window;
    HANDLE ready;  // set once the window exists or the thread has given up
};

void LogError(const char* format, DWORD error)
{
    char line[160];
    std::snprintf(line, sizeof(line), format, static_cast<long>(error));
    GlobalErrorLog().Write(line, 1);
}

CRITICAL_SECTION* BrowserLock()
{
    static CRITICAL_SECTION lock;
    static LONG state = 0;  // 0 none, 1 being made, 2 made
    if (InterlockedCompareExchange(&state, 1, 0) == 0) {
        InitializeCriticalSection(&lock);
        InterlockedExchange(&state, 2);
    }
    while (state != 2)
        SwitchToThread();
    return &lock;
}

long g_browserHolders = 0;
bool g_browserChanged = false;
DWORD g_savedW2KLpk = 1;

bool ReadDword(HKEY key, const char* name, DWORD& value)
{
    DWORD type = 0, size = sizeof(value);
    return RegQueryValueExA(key, name, NULL, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
           type == REG_DWORD && size == sizeof(DWORD);
}

void WriteDword(HKEY key, const char* name, DWORD value)
{
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

// The first engine of the process: the helper's browser control raises no script-debugger prompts and
// W2KLpk is 0 while engines live; the user's value is kept under GrabberSts until the last one ends.
void ChangeBrowserSettings()
{
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kIeMain, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
        RegSetValueExA(key, "Disable Script Debugger", 0, REG_SZ, reinterpret_cast<const BYTE*>("yes"), 4);
        RegCloseKey(key);
    }
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kIeInternational, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    HKEY sts = NULL;
    RegCreateKeyExA(HKEY_CURRENT_USER, kGrabberStsKey, 0, NULL, 0, KEY_READ | KEY_WRITE, NULL, &sts, NULL);
    DWORD saved = 1;
    // A value left by a run that ended without restoring it is the user's; the 0 in place is ours.
    if (!sts || !ReadDword(sts, kSavedW2KLpk, saved)) {
        if (!ReadDword(key, "W2KLpk", saved))
            saved = 1;
        if (sts)
            WriteDword(sts, kSavedW2KLpk, saved);
    }
    if (sts)
        RegCloseKey(sts);
    g_savedW2KLpk = saved;
    WriteDword(key, "W2KLpk", 0);
    RegCloseKey(key);
    g_browserChanged = true;
}

void RestoreBrowserSettings()
{
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kIeInternational, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
        WriteDword(key, "W2KLpk", g_savedW2KLpk);
        RegCloseKey(key);
    }
    HKEY sts = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kGrabberStsKey, 0, KEY_WRITE, &sts) == ERROR_SUCCESS) {
        RegDeleteValueA(sts, kSavedW2KLpk);
        RegCloseKey(sts);
    }
    g_browserChanged = false;
}

// Waits for a thread to end while answering what other threads send to this one (a handler of the
// window may be sending to the wizard on this thread).
void WaitForThreadEnd(HANDLE thread)
{
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD spent = GetTickCount() - start;
        if (spent >= Gr::kThreadEndBoundMs) {
            GlobalErrorLog().Write("Gr teardown: a window thread did not end\n", 1);
            return;
        }
        const DWORD waited = MsgWaitForMultipleObjects(1, &thread, FALSE, Gr::kThreadEndBoundMs - spent, QS_SENDMESSAGE);
        if (waited != WAIT_OBJECT_0 + 1)
            return;
        MSG msg;
        PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

// True when the message closes or destroys one of our windows (handled then).  Only the engine's own
// teardown closes its window; the window's end ends its thread's loop.
bool EndOfWindow(HWND window, UINT message, const Gr* engine)
{
    if (message == WM_CLOSE) {
        if (engine && engine->closing)
            DestroyWindow(window);
        return true;
    }
    if (message == WM_DESTROY) {
        RemovePropA(window, kEngineProperty);
        PostQuitMessage(0);
        return true;
    }
    return false;
}

} // namespace

void Gr::HoldBrowserSettings()
{
    EnterCriticalSection(BrowserLock());
    if (g_browserHolders++ == 0)
        ChangeBrowserSettings();
    savedW2KLpk = g_savedW2KLpk;
    m_holdsBrowserSettings = true;
    LeaveCriticalSection(BrowserLock());
}

void Gr::ReleaseBrowserSettings()
{
    if (!m_holdsBrowserSettings)
        return;
    m_holdsBrowserSettings = false;
    EnterCriticalSection(BrowserLock());
    if (--g_browserHolders == 0 && g_browserChanged)
        RestoreBrowserSettings();
    LeaveCriticalSection(BrowserLock());
}

long Gr::BrowserSettingsHolders()
{
    EnterCriticalSection(BrowserLock());
    const long holders = g_browserHolders;
    LeaveCriticalSection(BrowserLock());
    return holders;
}

HWND Gr::GetWW()
{
    if (!asyncThread)
        asyncThread = StartWindowThread(0, asyncWnd);
    if (!helperThread)
        helperThread = StartWindowThread(1, helperWnd);
    return asyncWnd;
}

HANDLE Gr::StartWindowThread(int which, HWND& window)
{
    WindowStart start = {this, which, &window, CreateEventA(NULL, TRUE, FALSE, NULL)};
    if (!start.ready) {
        LogError(which ? "Gr GetWW:CrTh2 failed, err %ld\n" : "Gr GetWW:CrTh failed, err %ld\n", GetLastError());
        return NULL;
    }
    DWORD threadId = 0;
    HANDLE thread = CreateThread(NULL, 0, &Gr::AsyncMsgHandler, &start, 0, &threadId);
    if (!thread) {
        LogError(which ? "Gr GetWW:CrTh2 failed, err %ld\n" : "Gr GetWW:CrTh failed, err %ld\n", GetLastError());
    } else {
        // The thread sets the event on success and on failure; its end releases us too.
        HANDLE waits[2] = {start.ready, thread};
        WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    }
    CloseHandle(start.ready);
    return thread;
}

DWORD WINAPI Gr::AsyncMsgHandler(void* param)
{
    WindowStart* start = static_cast<WindowStart*>(param);
    Gr* engine = start->engine;
    const int which = start->which;
    HWND* slot = start->window;
    static LONG registered[2] = {0, 0};
    if (InterlockedCompareExchange(&registered[which], 1, 0) == 0) {
        WNDCLASSA wc = {};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = which ? &Gr::HelperWndProc : &Gr::AsyncWndProc;
        wc.hInstance = GetModuleHandleA(NULL);
        wc.hIcon = LoadIconA(NULL, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
        wc.hCursor = LoadCursorA(NULL, reinterpret_cast<LPCSTR>(IDC_ARROW));
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = kClassNames[which];
        if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
            LogError("Gr AsyncMsgHandler:RegCl failed, err %ld\n", GetLastError());
            InterlockedExchange(&registered[which], 0);
            SetEvent(start->ready);
            return 1;
        }
    }
    HWND window = CreateWindowExA(0, kClassNames[which], kTitles[which], WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, NULL, NULL, GetModuleHandleA(NULL), NULL);
    if (!window) {
        LogError("Gr AsyncMsgHandler:CrWnd failed, err %ld\n", GetLastError());
        SetEvent(start->ready);
        return 1;
    }
    SetPropA(window, kEngineProperty, engine);
    *slot = window;
    SetEvent(start->ready);  // start lives on GetWW's stack: not touched after this
    CoInitialize(NULL);
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    CoUninitialize();
    return 0;
}

void Gr::Teardown()
{
    InterlockedExchange(&closing, 1);
    HANDLE* threads[2] = {&asyncThread, &helperThread};
    HWND* windows[2] = {&asyncWnd, &helperWnd};
    for (int i = 0; i < 2; ++i) {
        // Each thread destroys its own window and leaves its loop; posted work ahead of the close
        // finds closing set and does nothing.
        if (*windows[i])
            PostMessageA(*windows[i], WM_CLOSE, 0, 0);
    }
    for (int i = 0; i < 2; ++i) {
        if (*threads[i]) {
            WaitForThreadEnd(*threads[i]);
            CloseHandle(*threads[i]);
            *threads[i] = NULL;
        }
        *windows[i] = NULL;
    }
}

Gr* Gr::EngineOf(HWND window)
{
    return static_cast<Gr*>(GetPropA(window, kEngineProperty));
}

BOOL Gr::PostQueueProc()
{
    // lParam stays 0: the window's handler finds its engine by the window, never by a posted pointer.
    if (exploreQueueActive)
        return PostMessageA(asyncWnd, WM_GR_EXPLORE_QUEUE, 0, 0);
    if (downloadQueueActive)
        return PostMessageA(asyncWnd, WM_GR_DOWNLOAD_QUEUE, 0, 0);
    return FALSE;
}

bool Gr::IsIdle()
{
    if (downloadsStarted != downloadsEnded || helpersStarted != sp)
        return false;
    for (const std::pair<long, SessionManager*>& entry : runningDownloads) {
        const int status = entry.second ? entry.second->status : 0;
        if (status == 1 || status == 4 || status == 5)
            return false;
    }
    return true;
}

int Gr::IsLogoutUrl(char* address)
{
    if (!denyLogout || !address)
        return 0;
    if (char* hash = std::strchr(address, '#'))
        *hash = 0;
    if (logoutUrlHasWildcard)
        return IsNCmpWM(address, logoutUrl) ? 1 : 0;
    return lstrcmpiA(address, logoutUrl) == 0 ? 1 : 0;
}

LRESULT CALLBACK Gr::AsyncWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    try {
        Gr* engine = EngineOf(window);
        if (EndOfWindow(window, message, engine))
            return 0;
        if (!engine || engine->closing) {
            // A batch is freed whatever happens to it.
            if (message == WM_COMMAND && LOWORD(wParam) == PAGE_COMPLETE && GetKeyedRecords())
                delete static_cast<GrLinkBatch*>(GetKeyedRecords()->Take(kRecordGrLinkBatch, lParam));
            return message == WM_COMMAND ? 0 : DefWindowProcA(window, message, wParam, lParam);
        }
        if (message == WM_COMMAND)
            return engine->OnAsyncCommand(LOWORD(wParam), lParam);
        return engine->OnAsyncMessage(message, wParam, lParam);
    } catch (...) {
        char line[160];
        std::snprintf(line, sizeof(line), "Unk err in AsyncWndProc, uMsg=%ld, wParam=%ld, lParam=%ld\n",
                      static_cast<long>(message), static_cast<long>(wParam), static_cast<long>(lParam));
        GlobalErrorLog().Write(line, 1);
        return 1;
    }
}

LRESULT Gr::OnAsyncCommand(WORD id, LPARAM lParam)
{
    switch (id) {
    case ID_GR_ITEM_DOWNLOAD_DONE:
        OnCompl(static_cast<long>(lParam), true, NULL);
        return 0;
    case ID_STATUS_CHANGED:
        if (lParam >= 0) {
            CSingleLock store(&storeLock, TRUE);
            for (const std::pair<long, SessionManager*>& entry : runningDownloads)
                if (entry.first == lParam && entry.second)
                    entry.second->SetStatus(5);
        }
        return 0;
    case ID_BYTES_RECEIVED: {
        if (paused || !GetKeyedRecords())
            return 0;
        // The sender keeps its record for the call; it travels on under a key of its own.
        QuotaReport* report = static_cast<QuotaReport*>(GetKeyedRecords()->Take(kRecordQuotaReport, lParam));
        if (!report)
            return 0;
        report->grabberProject = static_cast<int>(projectId);
        report->reply = -5;
        ScopedRecordKey onward(kRecordQuotaReport, report);
        return onward.Key() ? SendMessageA(mainWnd, WM_COMMAND, ID_BYTES_RECEIVED, onward.Key()) : 0;
    }
    case PAGE_COMPLETE:
        if (GetKeyedRecords())
            OnNPCompl(static_cast<GrLinkBatch*>(GetKeyedRecords()->Take(kRecordGrLinkBatch, lParam)));
        return 0;
    case ID_GR_HELPER_DONE:
        PostMessageA(wizardWnd, WM_COMMAND, ID_GR_HELPER_DONE, lParam);
        return 0;
    case ID_GR_LOGIN_OK:
    case ID_GR_LOGIN_CANCEL:
    case ID_GR_DELAYED_COMMAND:
        PostMessageA(helperWnd, WM_COMMAND, id, lParam);
        return 0;
    case ID_GR_HELPER_QUERY:
        return SendMessageA(wizardWnd, WM_COMMAND, ID_GR_HELPER_QUERY, lParam);
    default:
        return DefWindowProcA(asyncWnd, WM_COMMAND, id, lParam);
    }
}

LRESULT Gr::OnAsyncMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_GR_ITEM_PROGRESS:
        return SendMessageA(wizardWnd, WM_COMMAND, ID_GR_ITEM_PROGRESS, lParam);
    case WM_GR_NOP:
        PostMessageA(helperWnd, WM_GR_NOP, 0, 0);
        return 0;
    case WM_GR_EXPLORE_QUEUE:
        SSELProc();
        return 0;
    case WM_GR_DOWNLOAD_QUEUE:
        DChProc();
        return 0;
    case WM_GR_REPLY_HEADER:
        return DnDIfNM(static_cast<long>(wParam));
    case WM_GR_PARSE_PAGE:
        SPHtml(static_cast<long>(lParam));
        return 0;
    case WM_GR_RESOURCE_DONE:
    case WM_GR_MARK_LOGIN_HELPER:
    case WM_GR_CREATE_LOGIN_HELPER:
    case WM_GR_CLOSE_ALL_HELPERS:
    case WM_GR_START_MANUAL_LOGIN:
        PostMessageA(helperWnd, message, wParam, lParam);
        return 0;
    case WM_GR_IS_LOGOUT_URL: {
        // The address comes by its key for the length of the call (the sender keeps the text).
        char* address = GetKeyedRecords() ? static_cast<char*>(GetKeyedRecords()->Take(kRecordGrAddress, wParam)) : NULL;
        return address ? IsLogoutUrl(address) : 0;
    }
    default:
        return DefWindowProcA(asyncWnd, message, wParam, lParam);
    }
}

LRESULT CALLBACK Gr::HelperWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    try {
        // The helper channel's own rows are the helper bridge's; here the window lives and ends.
        Gr* engine = EngineOf(window);
        if (message == WM_CLOSE && engine && engine->closing)
            engine->DelAllPs();
        if (EndOfWindow(window, message, engine))
            return 0;
        if (message == WM_GR_NOP)
            return 0;
        if (engine)
            return engine->OnHelperWindowMessage(message, wParam, lParam);
        return DefWindowProcA(window, message, wParam, lParam);
    } catch (...) {
        char line[160];
        std::snprintf(line, sizeof(line), "Unk err in HelperWndProc, uMsg=%ld, wParam=%ld, lParam=%ld\n",
                      static_cast<long>(message), static_cast<long>(wParam), static_cast<long>(lParam));
        GlobalErrorLog().Write(line, 1);
        return 0;
    }
}
