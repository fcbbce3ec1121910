// options/ControlTooltips.h
#pragma once
#include <windows.h>
#include <commctrl.h>
#include <cstddef>

// Tool tips on the controls of a dialog (all its children, or only the ids given), each asking
// its text (TTN_NEEDTEXTA) when it shows.  The tip window is owned by the dialog and goes with it.
HWND AddControlTooltips(HWND dialog, const int* ids = NULL, size_t count = 0);

// The text of a TTN_NEEDTEXTA: the language file's tip for the control's id, else the string
// resource of that id.  False when neither has one (the tip stays empty).
bool ControlTooltipText(NMHDR* header, char* buffer, int size);
