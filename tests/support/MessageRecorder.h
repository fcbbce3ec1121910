// tests/support/MessageRecorder.h
#pragma once
#include <windows.h>
#include <functional>
#include <vector>

namespace orxtest {

struct RecordedMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// A hidden top-level window that records the messages it is sent or posted, standing in for an owner
// window (the main window, a progress window) in tests.  OnMessage, when set, sees each recorded
// message while it is delivered, so records passed by pointer can be read during the SendMessage.
class MessageRecorder {
public:
    // Records WM_COMMAND and every message from WM_USER up; other messages go to DefWindowProc.
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    HWND Handle() const { return m_hwnd; }
    const std::vector<RecordedMessage>& Messages() const { return m_messages; }
    std::vector<WPARAM> CommandIds() const;
    void Clear() { m_messages.clear(); }

    // Pumps this thread's messages until pred() holds or the time is up; true when it held.
    bool PumpUntil(const std::function<bool()>& pred, DWORD timeoutMs);
    // Delivers whatever is already queued for this thread.
    void PumpPending();

    std::function<LRESULT(UINT, WPARAM, LPARAM)> OnMessage;

private:
    static LRESULT CALLBACK WndProc(HWND, UINT, WPARAM, LPARAM);
    HWND m_hwnd = NULL;
    std::vector<RecordedMessage> m_messages;
};

} // namespace orxtest
