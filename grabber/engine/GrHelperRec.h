// grabber/engine/GrHelperRec.h
#pragma once
#include "platform/mfc/CString.h"
#include <windows.h>

// One running helper program as the engine's window 2 knows it, keyed by its request id.
struct GrHelperRec {
    GrHelperRec() = default;
    ~GrHelperRec()
    {
        if (process)
            CloseHandle(process);
    }
    GrHelperRec(const GrHelperRec&) = delete;
    GrHelperRec& operator=(const GrHelperRec&) = delete;

    HWND helperWindow = NULL;  // from the hello
    long requestId = 0;        // the page's item index, or the login id
    HWND engineWindow = NULL;  // window 1
    CString pageAddress;
    CString pageFile;
    BYTE login = 0;
    __int64 startTime = 0;     // ms of the bridge's clock, refreshed by every exchange
    BYTE running = 0;
    BYTE reported = 0;         // ID_GR_HELPER_DONE posted
    BYTE deleteFile = 0;       // the page file is a copy made for the helper
    // Records and hellos are taken only from windows of this process.
    DWORD processId = 0;
    HANDLE process = NULL;
};
