// options/ButtonPreview.h
#pragma once
#include <windows.h>

// The download panel as the browser add-ons draw it, from the outside button library
// ("orxbrbtn.dll" of the program's folder, export "CreateOrxButton"): loaded once and kept; a
// failed load is tried again at the next page.  Shows a preview in the place of the control (which
// is hidden in any case); a missing library leaves the preview out.
void ShowButtonPreview(HWND page, int placeId, const wchar_t* firstText, const wchar_t* secondText);
