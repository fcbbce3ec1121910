// engine/DownloadMessages.h
#pragma once
#include <windows.h>

// WM_COMMAND ids the controller sends or posts (wParam = id, high word 0).
enum DownloadCommandId {
    ID_PRG_CLOSE = 5002,                // progress window: close
    ID_GR_ITEM_DOWNLOAD_DONE = 5002,    // grabber item window: lParam item index
    ID_PRG_INFO_TEXT = 5006,            // progress window: lParam ANSI status text
    ID_STATUS_CHANGED = 5010,           // owner: lParam StatusChange*
    ID_TRANSFER_INFO = 5012,            // owner: lParam TransferInfo*
    ID_ADD_SAME_FILE_FROM_START = 5051, // owner: lParam download id
    ID_IMPORT_PLAYLIST = 5053,          // owner, posted: lParam key of the path (kPayloadPlaylistPath)
    ID_PLAY_EVENT_SOUND = 5063,
    ID_UPDATE_LAST_TRY = 5069,          // owner, posted: lParam download id
    ID_START_DOWNLOAD = 5169,           // owner, posted: lParam download id
    ID_PRG_SHOW_COMPLETED = 5196,       // progress window: out of the tray, brought up once before the completion dialog
    ID_ADDRESS_WAIT_FAILED = 5219,      // owner, posted: lParam download id
};

// Window messages that are not WM_COMMAND.
enum DownloadWindowMessage {
    WM_GR_FETCH_DONE = 5137,            // grabber window, posted: lParam the key of the SessionManager
    WM_GR_ITEM_WANTS_BODY = 5127,       // grabber window: wParam item index; non-zero: fetch no body
    WM_NEW_URL = 10001,                 // owner: read LastUrl
};

// Records passed by pointer with SendMessage: valid only during the call.
struct StatusChange {
    INT32 downloadId;
    INT32 status;
};

struct TransferInfo {
    INT32 downloadId;
    __int64 downloaded;
    INT32 speed;
};
