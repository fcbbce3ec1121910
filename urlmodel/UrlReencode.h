// urlmodel/UrlReencode.h
#pragma once
#include <string>

// Copy of an address in which every unsafe byte (controls, blank, " % < > \ ^ ` { | } ~ and bytes
// 0x7F and up) and every '%' that starts no valid escape is written as %XX, and needless escapes of
// safe characters (letters, digits and ! $ ' ( ) * , - . _) are decoded.  Delimiters (# : @ [ ]),
// sub-delimiters (& + / ; = ?) and escapes of anything but a safe character are left as they are,
// so the address keeps its meaning.
// The caller frees the result with free(); null when memory runs out (or the text is null).
char* UrlReencode(const char* address);

// True when the address holds an unsafe byte other than the '%' of a valid escape, or a malformed
// %-escape.
bool UrlHasUnsafeChars(const char* address);

// Decodes every %XX escape of the text in place; a '%' without two hex digits stays as it is.
void UnescapeUrlInPlace(char* text);

// The narrow form of a wide address: the system code page when the text survives the round trip
// unchanged, else its UTF-8 form with every unsafe byte written as %XX.  The buffer is written only
// when the result with its terminator fits; otherwise it is left as it was.
void WideUrlToAnsi(const wchar_t* address, char* buffer, int size);

// A wide text in the code page and back, up to its first NUL; empty when it cannot be converted.
std::string WideToCodePage(const wchar_t* text, unsigned int codePage);
std::wstring CodePageToWide(const char* text, unsigned int codePage);
