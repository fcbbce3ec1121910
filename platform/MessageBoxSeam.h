// platform/MessageBoxSeam.h
#pragma once
#include "platform/OrxMessageBox.h"
#include <functional>

// For tests: handlers that answer OrxMessageBox and OrxMessageBoxW in place of the user.  Only the
// test build (ORX_TEST_SEAMS) defines these; the program always shows the system's box.
typedef std::function<int(HWND owner, const char* text, const char* caption, UINT flags)> MessageBoxHandler;
typedef std::function<int(HWND owner, const wchar_t* text, const wchar_t* caption, UINT flags)> MessageBoxHandlerW;

// Install before the boxes can appear (the handler is read without a lock); an empty handler
// restores the system's box.  Each returns the handler it replaced.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
MessageBoxHandlerW SetMessageBoxHandlerW(MessageBoxHandlerW handler);

// Installs a narrow handler for the life of the object.
class ScopedMessageBoxHandler {
public:
    explicit ScopedMessageBoxHandler(MessageBoxHandler handler) : m_previous(SetMessageBoxHandler(handler)) {}
    ~ScopedMessageBoxHandler() { SetMessageBoxHandler(m_previous); }
    ScopedMessageBoxHandler(const ScopedMessageBoxHandler&) = delete;
    ScopedMessageBoxHandler& operator=(const ScopedMessageBoxHandler&) = delete;

private:
    MessageBoxHandler m_previous;
};
