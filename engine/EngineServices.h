// engine/EngineServices.h
#pragma once
#include <windows.h>

// What the engine needs of the program around it, through narrow interfaces the program installs
// at start (CDownloaderApp::InitInstance; the test programs in their main).  Until one is
// installed the engine does without: records get no key, and new downloads start at once.

// The process's keyed records for the main window: a record the engine hands to the owner window
// travels as a key into the program's table, never as a pointer; the receiver peeks at a sent
// record during the call, or takes (and frees) a posted one.  The kinds are the table's own.
enum EngineRecordKind {
    kRecordStatusChange = 7,   // StatusChange, sent
    kRecordFileSize = 8,       // FileSizeInfo, sent
    kRecordTransferInfo = 9,   // TransferInfo, sent
    kRecordQuotaReport = 11,   // QuotaReport, sent; the receiver writes its reply
    kRecordPlaylistPath = 12,  // std::string, posted: the path of a downloaded playlist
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

// The "Download File Info" dialog's start-immediately setting (read by the sessions): non-zero,
// a new download starts at once while its dialog is shown.
class StartImmediatelySource {
public:
    virtual ~StartImmediatelySource() {}
    virtual bool StartImmediately() = 0;
};
void SetStartImmediatelySource(StartImmediatelySource* source);
bool StartsImmediately();
