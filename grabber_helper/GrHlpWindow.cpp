// grabber_helper/GrHlpWindow.cpp
#include "grabber_helper/GrHlpWindow.h"
#include "grabber_helper/GrHlpChannelEnd.h"
#include "platform/ErrorReport.h"
#include "platform/mfc/CCriticalSection.h"
#include <deque>

namespace {

const UINT kRelayWork = WM_APP + 1;
const DWORD kWindowStartMs = 10000;
const DWORD kWindowEndMs = 5000;
const char kRelayClass[] = "OrxGrabberHlp relay";

struct RelayItem {
    enum Kind { kQuit, kRestart, kFileReady } kind;
    DWORD protocolHandle;
    DWORD sinkHandle;
    GrHlpFileRecord file;
};

CCriticalSection g_relayLock;
std::deque<RelayItem> g_relayItems;
HWND g_relay = NULL;
GrHlpMainThreadWork* g_work = nullptr;
HANDLE g_windowThread = NULL;
HANDLE g_windowReady = NULL;

bool HandOver(RelayItem item)
{
    {
        CSingleLock lock(&g_relayLock, TRUE);
        g_relayItems.push_back(std::move(item));
    }
    return g_relay && ::PostMessageA(g_relay, kRelayWork, 0, 0);
}

LRESULT CALLBACK RelayProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != kRelayWork)
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    for (;;) {
        RelayItem item;
        {
            CSingleLock lock(&g_relayLock, TRUE);
            if (g_relayItems.empty())
                break;
            item = std::move(g_relayItems.front());
            g_relayItems.pop_front();
        }
        if (!g_work)
            continue;
        try {
            if (item.kind == RelayItem::kQuit)
                g_work->OnQuit();
            else if (item.kind == RelayItem::kRestart)
                g_work->OnRestart();
            else
                g_work->OnFileReady(item.protocolHandle, item.sinkHandle, item.file);
        } catch (...) {
            ReportError("Unknown error during GrHlpRelay\n");
        }
    }
    return 0;
}

// Records come only from the engine's window 2, in the process that owned it at the start.
bool FromEngine(WPARAM sender)
{
    const GrHlpChannelGlobals& channel = GrHlpChannel();
    HWND window = reinterpret_cast<HWND>(sender);
    DWORD process = 0;
    if (!window || window != channel.engineWindow || !::GetWindowThreadProcessId(window, &process))
        return false;
    return process == channel.engineProcess;
}

void StoreFetchAnswer(const COPYDATASTRUCT* copy)
{
    long index = -1;
    GrHlpFileRecord answer;
    if (GrHlpReadFetchAnswer(copy->lpData, copy->cbData, index, answer))
        GrHlpAnswers().Store(index, answer);
}

void OnFileReady(const COPYDATASTRUCT* copy)
{
    RelayItem item{RelayItem::kFileReady, 0, 0, GrHlpFileRecord()};
    if (GrHlpReadFileReady(copy->lpData, copy->cbData, item.protocolHandle, item.sinkHandle, item.file))
        HandOver(std::move(item));
}

LRESULT OnMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    case WM_COPYDATA: {
        const COPYDATASTRUCT* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (!copy || !copy->lpData || !FromEngine(wParam))
            return 1;
        if (copy->dwData == kGrHlpFetchAnswer)
            StoreFetchAnswer(copy);
        else if (copy->dwData == kGrHlpFileReady)
            OnFileReady(copy);
        return 1;
    }
    case WM_COMMAND:
        if (wParam == ID_GRHLP_QUIT) {
            // Without a main thread to end it, the helper ends here.
            if (!HandOver(RelayItem{RelayItem::kQuit, 0, 0, GrHlpFileRecord()}))
                ::ExitProcess(0);
            return 1;
        }
        if (wParam == ID_GRHLP_RESTART) {
            HandOver(RelayItem{RelayItem::kRestart, 0, 0, GrHlpFileRecord()});
            return 1;
        }
        break;
    }
    return ::DefWindowProcA(hWnd, message, wParam, lParam);
}

DWORD WINAPI GrHlpWindowThread(LPVOID)
{
    WNDCLASSA windowClass = {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = GrHlpWndProc;
    windowClass.hInstance = ::GetModuleHandleA(NULL);
    windowClass.hIcon = ::LoadIconA(NULL, IDI_APPLICATION);
    windowClass.hCursor = ::LoadCursorA(NULL, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = kGrHlpHelperClass;
    if (!::RegisterClassA(&windowClass) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        ::SetEvent(g_windowReady);
        return 0;
    }
    HWND window = ::CreateWindowExA(0, kGrHlpHelperClass, kGrHlpHelperTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, NULL, NULL,
                                    windowClass.hInstance, NULL);
    SetGrHlpHiddenWindow(window);
    ::SetEvent(g_windowReady);
    if (!window)
        return 0;
    MSG msg;
    while (::GetMessageA(&msg, NULL, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    SetGrHlpHiddenWindow(NULL);
    return 0;
}

} // namespace

LRESULT CALLBACK GrHlpWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    try {
        return OnMessage(hWnd, message, wParam, lParam);
    } catch (...) {
        ReportError("Unknown error during GrHlpWndProc\n");
    }
    return 1;
}

bool StartGrHlpRelay(GrHlpMainThreadWork* work)
{
    g_work = work;
    if (g_relay)
        return true;
    WNDCLASSA relayClass = {};
    relayClass.lpfnWndProc = RelayProc;
    relayClass.hInstance = ::GetModuleHandleA(NULL);
    relayClass.lpszClassName = kRelayClass;
    if (!::RegisterClassA(&relayClass) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    g_relay = ::CreateWindowExA(0, kRelayClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, relayClass.hInstance, NULL);
    return g_relay != NULL;
}

void StopGrHlpRelay()
{
    if (g_relay)
        ::DestroyWindow(g_relay);
    g_relay = NULL;
    g_work = nullptr;
    ::UnregisterClassA(kRelayClass, ::GetModuleHandleA(NULL));
    CSingleLock lock(&g_relayLock, TRUE);
    g_relayItems.clear();
}

HWND StartGrHlpWindow()
{
    if (g_windowThread)
        return GrHlpHiddenWindow();
    g_windowReady = ::CreateEventA(NULL, TRUE, FALSE, NULL);
    if (!g_windowReady)
        return NULL;
    g_windowThread = ::CreateThread(NULL, 0, GrHlpWindowThread, NULL, 0, NULL);
    if (!g_windowThread)
        return NULL;
    HANDLE waits[] = {g_windowReady, g_windowThread};
    ::WaitForMultipleObjects(2, waits, FALSE, kWindowStartMs);
    return GrHlpHiddenWindow();
}

void StopGrHlpWindow()
{
    if (!g_windowThread)
        return;
    HWND window = GrHlpHiddenWindow();
    if (window)
        ::PostMessageA(window, WM_CLOSE, 0, 0);
    ::WaitForSingleObject(g_windowThread, kWindowEndMs);
    ::CloseHandle(g_windowThread);
    g_windowThread = NULL;
    ::CloseHandle(g_windowReady);
    g_windowReady = NULL;
    ::UnregisterClassA(kGrHlpHelperClass, ::GetModuleHandleA(NULL));
}
