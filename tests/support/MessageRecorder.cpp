// tests/support/MessageRecorder.cpp
#include "tests/support/MessageRecorder.h"

namespace orxtest {

namespace {
const char kClassName[] = "OrxTestMessageRecorder";

void RegisterOnce()
{
    WNDCLASSA wc = {};
    if (GetClassInfoA(GetModuleHandleA(NULL), kClassName, &wc))
        return;
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = kClassName;
    RegisterClassA(&wc);
}
} // namespace

MessageRecorder::MessageRecorder()
{
    RegisterOnce();
    m_hwnd = CreateWindowExA(0, kClassName, "recorder", WS_OVERLAPPED, 0, 0, 10, 10, NULL, NULL,
                             GetModuleHandleA(NULL), NULL);
    if (m_hwnd) {
        SetWindowLongPtrA(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        SetWindowLongPtrA(m_hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MessageRecorder::WndProc));
    }
}

MessageRecorder::~MessageRecorder()
{
    if (m_hwnd) {
        SetWindowLongPtrA(m_hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcA));
        DestroyWindow(m_hwnd);
    }
}

LRESULT CALLBACK MessageRecorder::WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    MessageRecorder* self = reinterpret_cast<MessageRecorder*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (self && (msg == WM_COMMAND || (msg >= WM_USER && msg < 0xC000))) {
        self->m_messages.push_back({msg, wp, lp});
        if (self->OnMessage)
            return self->OnMessage(msg, wp, lp);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

std::vector<WPARAM> MessageRecorder::CommandIds() const
{
    std::vector<WPARAM> ids;
    for (const RecordedMessage& m : m_messages)
        if (m.message == WM_COMMAND)
            ids.push_back(LOWORD(m.wParam));
    return ids;
}

void MessageRecorder::PumpPending()
{
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

bool MessageRecorder::PumpUntil(const std::function<bool()>& pred, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        PumpPending();
        if (pred())
            return true;
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs)
            return false;
        // Conditions set by other threads bring no message: look again at least every 20 ms.
        DWORD left = timeoutMs - elapsed;
        MsgWaitForMultipleObjects(0, NULL, FALSE, left < 20 ? left : 20, QS_ALLINPUT);
    }
}

} // namespace orxtest
