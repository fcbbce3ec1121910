// engine/CSessionsArray.h
#pragma once
#include <windows.h>
#include "foundation/WideString.h"
#include "platform/mfc/CArray.h"

class SessionManager;

struct SessionsArrayEntry {
    SessionManager* download;   // owned by the array's owner, not freed by the array
    INT32 tag;                  // kept for the main window
    __int64 value;              // kept for the main window
};

// Answers of CheckLocalFileName.
enum LocalNameCheck { kLocalNameCancel = 2, kLocalNameGoOn = 6 };

// The downloads of a list (the user's, or a grabber's or links dialog's own).  User-interface
// thread only; indices shift when entries are removed.
class CSessionsArray {
public:
    CSessionsArray() {}
    ~CSessionsArray() {}
    CSessionsArray(const CSessionsArray&) = delete;
    CSessionsArray& operator=(const CSessionsArray&) = delete;

    int AddUrl(const char* address, const char* referer, const char* cookie, const char* postData,
               const char* description, const char* userAgent, int parseOption, const wchar_t* localSource,
               const char* sourceExtension, const char* serverFileName, const char* ownerPage);
    int AddFromParts(const char* rtmpAddress, const char* referer, const char* userAgent, const char* fileName,
                     const char* path, const char* ownerPage, const char* rtmpParams);
    int Add(SessionManager* download);
    int GetIndexIfUrlInArray(const char* address, const char* referer, int parseOption);
    // The same from index `from` on (every listed download of the address, one after another).
    int GetIndexIfUrlInArray(const char* address, const char* referer, int parseOption, int from);
    int GetIndexIfRtmpUrlInArray(const char* address) { (void)address; return -1; }
    int FindOtherByLocalFileName(const wchar_t* name, int skip);
    int CheckLocalFileName(SessionManager* download, WideString& name, int setName);
    int MakeUniqueLocalFileName(WideString& name, CSessionsArray* other, int skip, const wchar_t* stopName);

    int GetSize() const { return (int)m_entries.GetSize(); }
    SessionsArrayEntry& GetAt(int index) { return m_entries[index]; }
    SessionManager* GetDownload(int index) { return m_entries[index].download; }
    void InsertAt(int index, SessionManager* download)
    {
        SessionsArrayEntry entry = {download, 0, 0};
        m_entries.InsertAt(index, entry);
    }
    // Removes the entry only; the caller deletes the download (or hands it to PendingDeleteList).
    void RemoveAt(int index) { m_entries.RemoveAt(index); }

private:
    bool IsNameFree(const wchar_t* name, CSessionsArray* other, int skip);

    CArray<SessionsArrayEntry> m_entries;
};

// Download objects whose worker thread still runs, deleted by the main window's timer once idle.
// User-interface thread only.
class PendingDeleteList {
public:
    struct Node {
        SessionManager* download;
        Node* next;
    };

    PendingDeleteList() : m_head(NULL) {}
    // Deletes what is idle; busy objects stay (their threads still use them).
    ~PendingDeleteList();
    PendingDeleteList(const PendingDeleteList&) = delete;
    PendingDeleteList& operator=(const PendingDeleteList&) = delete;

    Node* Add(SessionManager* download);
    void DeleteFinished();
    int GetCount() const;

private:
    Node* m_head;
};

// The program's one list.
PendingDeleteList& GetPendingDeleteList();
