// grabber_helper/GrHlpWindow.h
#pragma once
#include "grabber/engine/GrHlpChannel.h"

// What the hidden window's thread hands over to the main thread, which alone touches the browser,
// its protocol objects and the host.
class GrHlpMainThreadWork {
public:
    virtual ~GrHlpMainThreadWork() {}
    virtual void OnQuit() = 0;
    virtual void OnRestart() = 0;
    virtual void OnFileReady(DWORD protocolHandle, DWORD sinkHandle, const GrHlpFileRecord& file) = 0;
};

// The main thread's receiving end: a message-only window of the calling thread, whose messages
// every loop of that thread (modal ones too) dispatches.  False when it cannot be made.
bool StartGrHlpRelay(GrHlpMainThreadWork* work);
void StopGrHlpRelay();

// Starts the hidden window's thread once; the window's handle, 0 when it could not be made.
HWND StartGrHlpWindow();
// Has the window destroyed on its own thread, waits for the thread and unregisters the class.
void StopGrHlpWindow();

LRESULT CALLBACK GrHlpWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
