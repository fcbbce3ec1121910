// options/TahomaFace.h
#pragma once
#include <windows.h>

// Gives every child of the dialog but one (the header, or null for none) a copy of the dialog's
// font with the face "Tahoma", whatever the language.  The font made, which the caller deletes
// after the dialog is gone; null when none could be made.
HFONT ApplyTahomaFace(HWND dialog, HWND except);
