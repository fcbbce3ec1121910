// integration/BrowserRegistryText.h
#pragma once
#include <windows.h>
#include "platform/mfc/CString.h"

// Registry values read by the browser integration come from other programs too (add-ons, an
// uninstaller, the user): a text is taken only when it is REG_SZ, fits maxBytes with its
// terminator and holds no zero before its end; anything else gives the fallback.
CString ReadBoundedRegText(HKEY key, const char* name, DWORD maxBytes, const char* fallback);
// A REG_DWORD of exactly four bytes; anything else gives the fallback.
DWORD ReadRegDword(HKEY key, const char* name, DWORD fallback);
LONG WriteRegText(HKEY key, const char* name, const char* text);
LONG WriteRegDword(HKEY key, const char* name, DWORD value);
