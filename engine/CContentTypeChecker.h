// engine/CContentTypeChecker.h
#pragma once
#include <windows.h>
#include "engine/CFormatParsing.h"
#include "platform/mfc/CString.h"

// The format checks of a downloading or finished file, and the extension classes that decide which
// downloads get which check.  Results: 0 details found, 1 not recognised or an error, 3 not enough
// data yet, 5 details and tags found (the end of an MP3 need not be read).
class CContentTypeChecker {
public:
    virtual ~CContentTypeChecker() {}

    int Check(const char* extension, const char* fileName, CString& description, BYTE& isUtf8, __int64 totalSize,
              int complete);
    // The ID3 version 1 tag of an MP3; 0 with an empty description for other files.
    int CheckEnd(const char* extension, const char* fileName, CString& description);

    // The first 128 bytes, upper-cased, hold "<HTML", "< HTML", "<BODY", "< BODY", "<HEAD" or "< HEAD".
    static bool IsHtmlFile(const char* fileName);
    static bool IsBinaryExtension(const char* extension);
    static bool IsMediaExtension(const char* extension);
    static bool IsMp3OrZip(const char* extension);
};
