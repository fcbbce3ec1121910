// dialogs/AddressText.h
#pragma once
#include <windows.h>
#include <string>
#include "foundation/WideString.h"
#include "platform/mfc/CString.h"

// The narrow form of a wide address: the system code page when the text survives the round trip
// unchanged, else its UTF-8 form with every unsafe byte written as %XX.  The buffer is written only
// when the result with its terminator fits; otherwise it is left as it was.
void WideUrlToAnsi(const wchar_t* address, char* buffer, int size);

// The clipboard's text cut at its first CR and at its first LF, in the output in any case (empty
// when the clipboard holds no text); true when that line is an address (IsAddressText).
bool GetUrlFromClipboard(CString& text);
bool GetUrlFromClipboardW(WideString& text);

// The first line of a text: cut at the first CR and at the first LF.
std::wstring FirstLineOf(const wchar_t* text);
// Longer than 6 characters and beginning (case-insensitively) with http://, https://, ftp://,
// mms:// or rtmp://.
bool IsAddressText(const wchar_t* text);

// The scheme code a site login is stored for (UrlScheme): ftp 0, http 1, https 2, mms 3, rtmp 4;
// any other name counts as http.
DWORD LoginSchemeCode(const char* schemeName);
