// dialogs/CancelledAutoDownload.h
#pragma once
#include <windows.h>
#include "platform/mfc/CString.h"

// Posted with ID_CANCEL_AUTO_DOWNLOAD: a download the browser handed over that the user cancelled.
// Made with new and handed over as a key of the payload table; the main window takes and frees it.
struct CancelledAutoDownload {
    CString host;
    CString address;
    CString referrer;
    CString cookie;
    CString sourceProgram;
    CString handOverText;
    CString contentType;
    CString userAgent;
    INT32 handOverValues[2];
    __int64 fileSize;
};
