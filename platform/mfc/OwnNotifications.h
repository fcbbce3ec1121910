// platform/mfc/OwnNotifications.h
#pragma once
#include <windows.h>

// WM_NOTIFY carries the address of its record, which the system never marshals: only a child
// control of the same thread sends it, with the record on its own stack.  A posted WM_NOTIFY, or
// one sent from another thread or process, names an address of the sender's choosing, so it is
// never read.  The window procedures of the class library drop the sent ones (IsForeign); a
// message hook of each thread with such windows takes the posted ones out of every message loop
// of the thread, the dialog manager's modal loops and the controls' own handling included.
namespace OwnNotifications {
// Installs the hook of this thread once; the system removes it when the thread ends.
void WatchThisThread();
// True for a WM_NOTIFY that must not be read: it was sent from another thread or process.
bool IsForeign(UINT message);
} // namespace OwnNotifications
