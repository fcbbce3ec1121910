// engine/CContentTypeChecker.h
#pragma once
#include <windows.h>
#include <functional>
#include "platform/mfc/CString.h"

class ChunksListItem;

// The format checks of a downloading file as the session calls them.  Results: 0 details found,
// 1 not recognised or an error, 3 not enough data yet, 5 details and tags found.  Until the
// format readers are built, this stand-in recognises nothing; tests script its answers.
class CContentTypeChecker {
public:
    virtual ~CContentTypeChecker() {}
    int Check(const char* extension, const char* fileName, CString& description, BYTE& isUtf8, __int64 totalSize,
              int complete);
    int CheckEnd(const char* extension, const char* fileName, CString& description);
};

class CFormatParsing {
public:
    // 0 the directory is ready, 1 no usable end record, 6 an error, 7 the directory starts in a part
    // not downloaded yet.
    static int FillZipFormatStruct(void** slot, __int64 totalSize, const char* partFileName,
                                   ChunksListItem* firstItem);
};

// Test seams of the stand-in.
struct ContentCheckScript {
    std::function<int(const char* fileName, CString& description, BYTE& isUtf8)> check;
    std::function<int(const char* fileName, CString& description)> checkEnd;
    std::function<int(const char* partFileName)> zip;
};
void SetContentCheckScriptForTests(const ContentCheckScript* script);
