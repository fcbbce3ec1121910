// foundation/SizeText.h
#pragma once
#include "platform/mfc/CString.h"

// Display texts of byte counts, transfer rates (bytes per second, the same units) and remaining
// times, in the user's decimal convention and the program's language: "1,42  MB", "3 min 7 sec".

// The user's decimal separator (at most two characters), "," when it cannot be read.
CString UserDecimalSeparator();

void FormatSizeText(__int64 value, CString& out);
// For callers that own a buffer (list-control display requests): the text cut to fit, always
// terminated; nothing is written when the buffer has no room at all.
void FormatSizeText(__int64 value, char* buffer, int bufferSize);
// The same with a given separator.
void FormatSizeTextWith(__int64 value, LPCSTR separator, CString& out);

void FormatTimeLeftText(__int64 seconds, CString& out);
void FormatTimeLeftText(__int64 seconds, char* buffer, int bufferSize);
