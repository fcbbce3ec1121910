// platform/mfc/OwnNotifications.h
#pragma once
#include <windows.h>

// WM_NOTIFY carries the address of its record, which the system never marshals: a control of the
// same thread sends it, with the record on its own stack.  A posted WM_NOTIFY never comes from one,
// so a message hook of each thread with such windows takes the posted ones out of every message
// loop of the thread (the dialog manager's modal loops and the controls' own handling included).
// A sent one that arrives from another thread is not always foreign: a control answering another
// thread's request (a list asked for a row's text by a reader of the window, a screen reader
// among them) notifies its parent while it handles it.  Such a record is read only when it lies in
// this process's readable memory and names a window of this thread as its sender.
namespace OwnNotifications {
// Installs the hook of this thread once; the system removes it when the thread ends.
void WatchThisThread();
// True for a WM_NOTIFY that must not be read: sent from another thread or process with a record
// that is not one of this thread's controls.
bool IsForeign(UINT message, LPARAM lParam);
} // namespace OwnNotifications
