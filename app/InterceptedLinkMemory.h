// app/InterceptedLinkMemory.h
#pragma once
#include <windows.h>
#include "platform/mfc/CString.h"

// The last two links a browser handed over, so that the same catch made twice within moments
// (the browser's request and the program's own) is taken over once.  User-interface thread only.
class InterceptedLinkMemory {
public:
    void Store(const char* address, const char* referrer, __int64 size);
    void UpdateSize(const char* address, const char* referrer, __int64 size);
    // The previous link was this one with this size, handed over less than 5 seconds ago.
    bool IsRepeatedCatch(const char* address, const char* referrer, __int64 size) const;

    struct Link {
        CString address;
        CString referrer;
        __int64 size = 0;
        DWORD time = 0;  // GetTickCount at the hand-over
        bool set = false;
    };
    Link last;
    Link previous;
};

InterceptedLinkMemory& GetInterceptedLinkMemory();
