// dialogs/CUrlHistory.h
#pragma once
#include "platform/mfc/CList.h"
#include "platform/mfc/CString.h"

// The addresses typed before, most recent first, at most 100: read from the data folder's file when
// the object is made and written back, whole, when it is destroyed.  The file is text in the
// system code page, one entry and a line feed per address.  An entry never keeps a login: the
// "user:password@" of an address is taken out before it is kept.
class CUrlHistory {
public:
    enum { kMaxEntries = 100 };
    CUrlHistory();
    virtual ~CUrlHistory();
    CUrlHistory(const CUrlHistory&) = delete;
    CUrlHistory& operator=(const CUrlHistory&) = delete;

    // Moves the address to the head (an equal entry, case aside, is removed first).
    void OnAddUrl(const char* address);

    CList<CString> entries;
    CString path;

protected:
    // For CUrlHistory2: the file name in the data folder, and no registry migration.
    CUrlHistory(const char* fileName, const char* failureText);
    void ReadFile();
    // Appends an entry read from a store; false once the list is full.
    bool Append(const CString& entry);

private:
    bool MigrateRegistry();
    const char* m_failureText;
};

// The same store for the batch download dialog, in "UrlHistory2.txt".
class CUrlHistory2 : public CUrlHistory {
public:
    CUrlHistory2();
};
