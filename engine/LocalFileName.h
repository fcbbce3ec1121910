// engine/LocalFileName.h
#pragma once
#include <windows.h>
#include "foundation/WideString.h"
#include "platform/mfc/CString.h"

class URL;

// The one sanitiser every local file name passes last, whatever its source (address, server
// name, page title): reserved and control characters, trailing dots and blanks, device names and
// "." or "..".  The name never holds a folder separator afterwards.  True when it changed.
bool SanitizeLocalFileName(WideString& name);

// The character table of local names: ':' '?' '<' '>' '"' '%' '\' to '-', '*' when asked,
// '|' when asked, and with underscores also '/' ''' ',' ';' to '_'.
void ReplaceNameChars(WideString& name, bool replaceStar, bool replaceBar, bool underscores);

// A name from 8-bit text or the wide name itself: %xx escapes and UTF-8 decoded, then the table.
void MakeLocalFileName(const URL& url, const char* name8, UINT codePage, WideString& name, bool replaceStar,
                       bool tryUtf8, bool forceUtf8);

// %xx unescaping in place, only for texts holding '%'; out then takes the text.
void UrlUnescapeToString(char* text, CString& out);
void UrlUnescapeWide(wchar_t* text, WideString& out);

// UTF-8 to UTF-16 (RFC 3629).  count: bytes in, bytes used out; capacity: units in, used out.
// 0 done (or output full), -1 invalid sequence, -2 truncated sequence.
int DecodeUtf8(const BYTE* bytes, int& count, wchar_t* out, int& capacity);
// At most 2000 units; out is set only for valid text.  True when it was.
bool Utf8ToWide(const char* text, WideString& out);

// The extension of a name, with its dot; empty when none.
WideString ExtensionOfName(const wchar_t* name);

// Folder + name within the path limit of 259 characters; a name too long keeps its last
// characters (so its extension) and passes the sanitiser again.  0, or kResultPathTooLong when the
// folder leaves no room for a name.
int FitNameInFolder(const WideString& folder, const WideString& name, WideString& path);
