// grabber/ui/GrDialogLook.h
#pragma once
#include <windows.h>

class CDialog;
class DialogFont;

// The grabber's small dialogs: with a language file in use, "Tahoma" for language 0x29 and the
// texts of the dialog's id.
void LocalizeGrabberDialog(CDialog* dialog, UINT dialogId, DialogFont& font);

// A warning box with the grabber's caption ("Orx Grabber") or the program's ("Orvex").
void GrabberWarning(HWND owner, const char* text, const char* caption);

// The text of a dialog's control, at most capacity - 1 characters.
void GetControlText(HWND dialog, int id, char* text, int capacity);
