// integration/UrlExceptionList.h
#pragma once
#include <windows.h>
#include "foundation/WideString.h"
#include "platform/mfc/CMap.h"
#include "platform/mfc/CString.h"

// The address masks whose downloads are never taken over automatically ("urlexclist.dat"), merged
// with the shipped list "defexclist.txt" of the program folder; the shipped masks the user removed
// stay removed ("defextmap.dat": 1 in force, 0 removed).  User-interface thread only.
class UrlExceptionList {
public:
    // Loads both files of the data folder, merges the shipped list of the program folder and
    // saves both (null folders: the per-user data folder and the program's folder).
    explicit UrlExceptionList(const char* dataFolder = nullptr, const char* programFolder = nullptr);
    virtual ~UrlExceptionList() {}
    UrlExceptionList(const UrlExceptionList&) = delete;
    UrlExceptionList& operator=(const UrlExceptionList&) = delete;

    void Add(const char* mask);
    void Remove(const char* mask);
    // 1 when the address (as given or in its canonical form) is a mask of the list, matches a
    // mask with a '*', or belongs to the site whose cancel dialog is open.
    int IsExcepted(const char* url);
    // The masks in the list's order.
    POSITION GetStartPosition() const { return masks.GetStartPosition(); }
    CString GetNextMask(POSITION& at) const;

    CMap<CString, const CString&, DWORD, DWORD> masks;     // value always 0
    CMap<CString, const CString&, DWORD, DWORD> defaults;  // the shipped masks
    WideString path;
    WideString defaultsPath;

private:
    void MergeShippedList(const WideString& shipped);
    void SaveMasks();
    void SaveDefaults();
};

// The main window's list while it exists; null before and after.
UrlExceptionList* GetUrlExceptionList();
void SetUrlExceptionList(UrlExceptionList* list);

// The shipped list: at most this many masks are read.
const int kMaxShippedMasks = 10000;
