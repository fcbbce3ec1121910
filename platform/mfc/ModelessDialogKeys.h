// platform/mfc/ModelessDialogKeys.h
#pragma once
#include <windows.h>

// Tab, Return, Escape and the mnemonics of a modeless dialog come from IsDialogMessage. The
// loops that run on the program's threads are the dialog manager's modal loops, which pass only
// their own dialog's messages to it, so a message hook of the thread does it for the modeless
// dialogs listed here.
namespace ModelessDialogKeys {
void Add(HWND dialog);
void Remove(HWND dialog);
// A modeless dialog of this thread (one that Add listed).
bool Contains(HWND dialog);
} // namespace ModelessDialogKeys
