// engine/CSessionsArray.h
#pragma once
#include <windows.h>
#include <string>
#include <unordered_map>
#include "foundation/WideString.h"
#include "platform/mfc/CArray.h"
#include "urlmodel/UrlTarget.h"

class SessionManager;
class URL;

struct SessionsArrayEntry {
    SessionManager* download;   // owned by the array's owner, not freed by the array
    INT32 tag;                  // kept for the main window
    __int64 value;              // kept for the main window
};

// What the same-download rule reads of a listed download: its address parts as its record keeps
// them (after a redirect of the whole download, the target's), the address it was first given
// (`Url0`) and its file.
class RegValueSnapshot;

struct ListedDownloadFacts {
    DWORD scheme = 0;
    std::string server;
    DWORD port = 0;
    std::string path;  // a missing path reads as ""
    std::string fileName;
    std::string firstAddress;
    std::wstring localName;

    static ListedDownloadFacts OfUrl(const URL& url);
    // From the download's registry record, with the defaults the list's loader gives missing
    // values; false when the record names no host.
    bool ReadRecord(HKEY record);
    // The same from the record's values as read already (RegTreeDump).
    bool ReadValues(RegValueSnapshot& values);
};

// "Is this the same download?" for an address given again with its folder (the README's main job
// run a second time after a kill or a stop): the address is the listed download's present one or
// the one it was first given (scheme, host in any case, port, path and file name as the record
// keeps them), the download's file lies in the folder and, when a name is given, is called what
// the sanitiser makes of that name.  It needs no download controller: the main job's watcher
// decides with this same code.
class SameDownloadRule {
public:
    // False when no download can be made of the address.
    bool Set(const char* address, UINT codePage, const wchar_t* folder, const wchar_t* fileName);
    bool Matches(const ListedDownloadFacts& listed) const;
    // The given name as the sanitiser leaves it; empty when none was given.
    const std::wstring& Name() const { return m_name; }
    // Whether the array can make a download of the address (the parsers of AddUrl and
    // AddFromParts take it), for a start that decides before any array is there.
    static bool IsDownloadAddress(const char* address, UINT codePage);

private:
    struct Parts {
        DWORD scheme = 0;
        std::string server;
        DWORD port = 0;
        std::string path;
        std::string fileName;
    };
    static bool Parse(const char* address, UINT codePage, Parts& parts);
    bool SameAddress(DWORD scheme, const std::string& server, DWORD port, const std::string& path,
                     const std::string& fileName) const;

    Parts m_address;
    UINT m_codePage = 0;
    std::wstring m_folder;
    std::wstring m_name;
};

// Downloads stored but not in the array yet (the main window's list still loading): their files'
// names are taken all the same.
class UnlistedDownloads {
public:
    virtual ~UnlistedDownloads() = default;
    // One of them, not complete, saves to this file (names in any case).
    virtual bool HoldsLocalName(const wchar_t* name) = 0;
};

// Answers of CheckLocalFileName.
enum LocalNameCheck { kLocalNameCancel = 2, kLocalNameGoOn = 6 };

// The downloads of a list (the user's, or a grabber's or links dialog's own).  User-interface
// thread only; indices shift when entries are removed.
class CSessionsArray : public UrlTargetList {
public:
    CSessionsArray() {}
    ~CSessionsArray() override {}
    CSessionsArray(const CSessionsArray&) = delete;
    CSessionsArray& operator=(const CSessionsArray&) = delete;

    int AddUrl(const char* address, const char* referer, const char* cookie, const char* postData,
               const char* description, const char* userAgent, int parseOption, const wchar_t* localSource,
               const char* sourceExtension, const char* serverFileName, const char* ownerPage);
    int AddFromParts(const char* rtmpAddress, const char* referer, const char* userAgent, const char* fileName,
                     const char* path, const char* ownerPage, const char* rtmpParams);
    int Add(SessionManager* download);
    int GetIndexIfUrlInArray(const char* address, const char* referer, int parseOption);
    int GetIndexIfRtmpUrlInArray(const char* address) { (void)address; return -1; }
    // The listed download that SameDownloadRule takes for the address in the folder (with the
    // name, when one is given): of several, the one with the lowest id, as the watcher picks.  -1
    // when none is listed or the address cannot be parsed.
    int FindSameDownload(const char* address, UINT codePage, const wchar_t* folder, const wchar_t* fileName);
    int FindOtherByLocalFileName(const wchar_t* name, int skip);
    // Stored downloads not added yet, whose names CheckLocalFileName and MakeUniqueLocalFileName
    // keep free; null when every stored download is in the array.
    void SetUnlisted(UnlistedDownloads* unlisted) { m_unlisted = unlisted; }
    int CheckLocalFileName(SessionManager* download, WideString& name, int setName);
    int MakeUniqueLocalFileName(WideString& name, CSessionsArray* other, int skip, const wchar_t* stopName);

    // The index of a download with this id, -1 when none.  The index found last for the id is tried
    // first: a long list is searched for the same few ids again and again (each row painted, each
    // report of a running download).
    int FindIndexById(long id) const;

    int GetSize() const { return (int)m_entries.GetSize(); }
    SessionsArrayEntry& GetAt(int index) { return m_entries[index]; }
    SessionManager* GetDownload(int index) { return m_entries[index].download; }
    int TargetCount() const override { return GetSize(); }
    UrlTarget* TargetAt(int index) const override;
    void InsertAt(int index, SessionManager* download)
    {
        SessionsArrayEntry entry = {download, 0, 0};
        m_entries.InsertAt(index, entry);
    }
    // Removes the entry only; the caller deletes the download (or hands it to PendingDeleteList).
    void RemoveAt(int index) { m_entries.RemoveAt(index); }

private:
    bool IsNameFree(const wchar_t* name, CSessionsArray* other, int skip);
    bool HeldByUnlisted(const wchar_t* name) const;

    CArray<SessionsArrayEntry> m_entries;
    UnlistedDownloads* m_unlisted = nullptr;
    mutable std::unordered_map<long, int> m_indexHints;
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
