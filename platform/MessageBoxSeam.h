// platform/MessageBoxSeam.h
#pragma once
#include <windows.h>
#include <functional>

// Every message box of the program goes through OrxMessageBox, so that tests can answer the
// boxes and check their texts, flags and owner.  Without a handler the system shows the box.
typedef std::function<int(HWND owner, const char* text, const char* caption, UINT flags)> MessageBoxHandler;
typedef std::function<int(HWND owner, const wchar_t* text, const wchar_t* caption, UINT flags)> MessageBoxHandlerW;

int OrxMessageBox(HWND owner, const char* text, const char* caption, UINT flags);
// With only a narrow handler installed, the wide texts reach it converted to the ANSI code page.
int OrxMessageBoxW(HWND owner, const wchar_t* text, const wchar_t* caption, UINT flags);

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
