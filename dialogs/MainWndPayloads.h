// dialogs/MainWndPayloads.h
#pragma once
#include <windows.h>
#include "engine/EngineServices.h"

// Kinds of the records that travel to the main window and to a download's own windows inside the
// process.  The table lives with the lowest folder that posts to it (the dialogs; the link
// receiver above them posts too).
enum PayloadKind {
    kPayloadNewAddress = 1,     // NewAddressRecord
    kPayloadLinksArray,         // CSessionsArray
    kPayloadTransmittedLink,    // TransmittedLink
    kPayloadProbeText,          // CString
    kPayloadTakeOverText,       // CString
    kPayloadDroppedLink,        // DroppedLinkRecord
    kPayloadStatusChange = kRecordStatusChange,  // StatusChange, sent by a download's thread
    kPayloadFileSize = kRecordFileSize,          // FileSizeInfo, sent
    kPayloadTransferInfo = kRecordTransferInfo,  // TransferInfo, sent
    kPayloadFindDownload = 10,                   // FindDownloadRecord, sent
    kPayloadQuotaReport = kRecordQuotaReport,    // QuotaReport, sent; the receiver writes its reply
    kPayloadPlaylistPath = kRecordPlaylistPath,  // std::string, posted: the path of a downloaded playlist
    kPayloadCancelledDownload,  // CancelledAutoDownload, posted by the Download File Info dialog
    kPayloadHandedOverAddress,  // HandedOverAddress, posted by the main window to itself
    kPayloadLanguageArrival,    // LanguageArrival, sent by the language thread; the receiver fills it
    kPayloadFileIcon,           // FileIconRecord, posted by the Download File Info dialog's icon thread
    kPayloadTakeOverReport,     // TakeOverReportRecord, posted by the cancel dialog of the capture
    // The download's own windows: sent by its worker, a posted row taken by the progress window.
    kPayloadSessionInfo = kRecordSessionInfo,
    kPayloadProgressSize = kRecordProgressSize,
    kPayloadInfoText = kRecordInfoText,
    kPayloadAssembled = kRecordAssembled,
    kPayloadConnMessage = kRecordConnMessage,
    kPayloadConnInfo = kRecordConnInfo,
    kPayloadPostedConnInfo = kRecordPostedConnInfo,
    kPayloadFileNameText = kRecordFileNameText,
};
// A kind the program adds for itself must not take one of the download windows' kinds.
static_assert(kPayloadTakeOverReport < kPayloadSessionInfo, "the program's own kinds stay below 32");

// The process's table of records handed to the main window.  A message carries a key, never a
// pointer: a key that is unknown, already taken or of another kind names nothing, so a message
// from another process (or a stale one) cannot make the window read or free memory.
// Any thread may put; the receiver takes the record (and then owns it).
class PayloadTable {
public:
    // A key (never 0) for the record; 0 when the table is full.
    static LPARAM Put(PayloadKind kind, void* record);
    // The record under the key when it is of that kind, removed from the table; else null.
    static void* Take(PayloadKind kind, LPARAM key);
    // The record without taking it (sent records, whose sender keeps them).
    static void* Peek(PayloadKind kind, LPARAM key);
    static int GetCount();
};

// A record on the sender's stack, known to the table for the length of a SendMessage.
// The table as the engine's keyed records (engine/EngineServices.h); the program installs it.
KeyedRecords* PayloadTableRecords();

class ScopedPayload {
public:
    ScopedPayload(PayloadKind kind, void* record) : m_kind(kind), m_key(PayloadTable::Put(kind, record)) {}
    ~ScopedPayload() { PayloadTable::Take(m_kind, m_key); }
    ScopedPayload(const ScopedPayload&) = delete;
    ScopedPayload& operator=(const ScopedPayload&) = delete;
    LPARAM Key() const { return m_key; }

private:
    PayloadKind m_kind;
    LPARAM m_key;
};
