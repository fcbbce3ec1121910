// dialogs/AddressText.h
#pragma once
#include <windows.h>
#include <string>
#include "foundation/WideString.h"
#include "platform/mfc/CString.h"
#include "urlmodel/UrlReencode.h"  // WideUrlToAnsi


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
