// platform/TextHelpers.h
#pragma once
#include <cstddef>

// The program's one set of small text rules.  Case is folded for the letters A-Z only, whatever
// the locale or code page: schemes, host names, device names and the system's folder names compare
// that way, and a byte of a multi-byte character never matches a letter.  Null texts count as empty.

char FoldAscii(char c);        // 'A'-'Z' to 'a'-'z', everything else as it is
wchar_t FoldAscii(wchar_t c);

// Zero when equal, else the sign of the first difference of the folded characters (unsigned).
int CompareNoCase(const char* a, const char* b);
int CompareNoCase(const wchar_t* a, const wchar_t* b);
bool EqualsNoCase(const char* a, const char* b);
bool EqualsNoCase(const wchar_t* a, const wchar_t* b);
// The first length characters of both, where a text that ends earlier differs.
bool EqualsNoCase(const char* a, const char* b, size_t length);
bool EqualsNoCase(const wchar_t* a, const wchar_t* b, size_t length);
bool StartsWithNoCase(const char* text, const char* prefix);
bool StartsWithNoCase(const wchar_t* text, const wchar_t* prefix);

// True when a backslash must be added to make the text a folder: it is not empty and does not end
// with one.  An empty text stays empty: "no folder" must never become the current drive's root.
bool NeedsFinalBackslash(const char* text);
bool NeedsFinalBackslash(const wchar_t* text);

// "X:\..." or "\\server\share...": a path that no current drive or directory completes.
bool IsFullPath(const char* path);
bool IsFullPath(const wchar_t* path);

// CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1-9 and LPT1-9 (also with the superscript digits 1, 2
// and 3 that Windows takes there, Latin-1 in narrow text), with or without an extension and with
// blanks before it: names that open a device in any folder.
bool IsDeviceName(const char* name, size_t length);
bool IsDeviceName(const wchar_t* name, size_t length);
