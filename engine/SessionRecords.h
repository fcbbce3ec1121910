// engine/SessionRecords.h
#pragma once
#include <windows.h>
#include "engine/DownloadMessages.h"

// Records a session (TransferInfo and StatusChange: DownloadMessages.h) passes by pointer with its WM_COMMAND reports; read during the SendMessage.
struct SessionInfo {
    __int64 fileSize;
    __int64 downloaded;
    int speed;
};

struct QuotaReport {
    int downloadId;
    int grabberProject;
    __int64 bytes;
    int reply;  // the owner answers -1 while the volume limit holds the download
};

struct FileSizeInfo {
    int downloadId;
    __int64 fileSize;
};

enum {
    ID_PRG_SESSION_INFO = 5001,
    ID_PRG_FILE_SIZE = 5003,
    ID_PRG_REDRAW_MISSING = 5007,
    ID_PRG_RESUME_CAPABILITY = 5009,
    ID_ASSEMBLE_PROGRESS = 5011,
    ID_FILE_SIZE_INFO = 5011,
    ID_DESCRIPTION_CHANGED = 5022,
    ID_QUOTA_REPORT = 5057,
    ID_ZIP_PREVIEW_READY = 5067,
    ID_DURATION_KNOWN = 5229,
};
