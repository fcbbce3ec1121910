// app/ListCellTexts.h
#pragma once
#include "platform/mfc/CString.h"

// The size, percent and time texts of the download list's cells.  They stand in for the
// program's size and time texts until those are part of the program: plain byte and second
// counts for now.
void ListSizeText(__int64 bytes, CString& out);
void ListTimeLeftText(__int64 seconds, CString& out);
// The user's decimal separator (LOCALE_SDECIMAL, up to 3 characters), "," when unreadable.
CString ListDecimalSeparator();
