// engine/EngineServices.h
#pragma once
#include <windows.h>

// What the engine needs of the program around it, through narrow interfaces the program installs
// at start (CDownloaderApp::InitInstance; the test programs in their main).  Until one is
// installed the engine does without: records get no key, and new downloads start at once.

// The process's keyed records for the windows the engine reports to (the owner window, the
// progress window, the Download File Info dialog): a record travels as a key into the program's
// table, never as a pointer; the receiver peeks at a sent record during the call, or takes (and
// frees) a posted one.  The kinds are the table's own; those of the download's own windows start
// at 32, above the kinds the program uses itself.
enum EngineRecordKind {
    kRecordStatusChange = 7,   // StatusChange, sent
    kRecordFileSize = 8,       // FileSizeInfo, sent
    kRecordTransferInfo = 9,   // TransferInfo, sent
    kRecordQuotaReport = 11,   // QuotaReport, sent; the receiver writes its reply
    kRecordPlaylistPath = 12,  // std::string, posted: the path of a downloaded playlist
    kRecordSessionInfo = 32,   // SessionInfo, sent to the progress window (5001)
    kRecordProgressSize = 33,  // __int64 file size, sent to the progress window (5003)
    kRecordInfoText = 34,      // char text, sent to the progress window (5006)
    kRecordAssembled = 35,     // __int64 bytes joined so far, sent to the progress window (5011)
    kRecordConnMessage = 36,   // ConnMessage, sent to the progress window (5102)
    kRecordConnInfo = 37,      // ConnInfo, sent to the progress window (5103-5105)
    kRecordPostedConnInfo = 38,  // ConnInfo on the heap, posted (5103): the window takes and frees it
    kRecordFileNameText = 39,  // wchar_t text, sent to the Download File Info dialog (5052)
    // The grabber's records; the grabber takes each posted one (and then owns it).
    kRecordGrabberFetch = 40,  // SessionManager of a finished helper fetch, posted (WM_GR_FETCH_DONE)
    kRecordGrLinkBatch = 41,   // GrLinkBatch on the heap, posted or sent to the grabber's window 1 (5115)
    kRecordGrAddress = 42,     // char text, sent to the grabber's window 1 (5173): the receiver may cut it
};

class KeyedRecords {
public:
    virtual ~KeyedRecords() {}
    // A key (never 0) for the record; 0 when none can be given.
    virtual LPARAM Put(int kind, void* record) = 0;
    // The record under the key when it is of that kind, removed from the table; else null.
    virtual void* Take(int kind, LPARAM key) = 0;
};
void SetKeyedRecords(KeyedRecords* records);
KeyedRecords* GetKeyedRecords();

// A record on the sender's stack, known by its key for the length of a SendMessage.
class ScopedRecordKey {
public:
    ScopedRecordKey(int kind, void* record);
    ~ScopedRecordKey();
    ScopedRecordKey(const ScopedRecordKey&) = delete;
    ScopedRecordKey& operator=(const ScopedRecordKey&) = delete;
    LPARAM Key() const { return m_key; }

private:
    int m_kind;
    LPARAM m_key;
};

// WM_COMMAND id to the window with the record's key for the length of the call; nothing is sent
// when the record gets no key.
LRESULT SendRecordCommand(HWND window, UINT id, int kind, const void* record);

// The "Download File Info" dialog's start-immediately setting (read by the sessions): non-zero,
// a new download starts at once while its dialog is shown.
class StartImmediatelySource {
public:
    virtual ~StartImmediatelySource() {}
    virtual bool StartImmediately() = 0;
};
void SetStartImmediatelySource(StartImmediatelySource* source);
bool StartsImmediately();
