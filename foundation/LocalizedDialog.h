// foundation/LocalizedDialog.h
#pragma once
#include <windows.h>

class CWnd;

// The rule of every dialog: with a language file in use, language 41 first switches the dialog and
// its controls to "Tahoma", then the texts are translated by the dialog's id.  The Tahoma font
// made, which the caller deletes after the dialog is gone (null when none was made).
HFONT LocalizeDialogWithFont(HWND dialog, CWnd* window, UINT dialogId);
