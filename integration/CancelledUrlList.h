// integration/CancelledUrlList.h
#pragma once
#include <windows.h>
#include "foundation/WideString.h"
#include "platform/mfc/CMap.h"
#include "platform/mfc/CString.h"

// The value of one cancelled address, 8 bytes as the file holds it.
struct CancelledUrlValue {
    WORD count;
    WORD kept;   // kept as found, 0 for new entries
    DWORD time;  // seconds of the capture clock at the last cancel
};

// The addresses whose automatically started download the user cancelled, kept in
// "cnlurllist.dat" of the data folder.  User-interface thread only.
class CancelledUrlList {
public:
    // Loads the file of the folder (the per-user data folder when null) and drops every entry
    // older than 30 days.
    explicit CancelledUrlList(const char* dataFolder = nullptr);
    virtual ~CancelledUrlList() {}
    CancelledUrlList(const CancelledUrlList&) = delete;
    CancelledUrlList& operator=(const CancelledUrlList&) = delete;

    // Records a cancel; true when it is the second one of the address within 15 days.
    bool CheckAndCount(const char* url);
    // Another cancel of the site within 2 days: true with a mask that covers both addresses, and
    // siteFlag 1 with siteMask ("*." and the domain) when the mask covers a whole domain.
    bool FindRecentSiteMask(const char* host, const char* url, CString& mask, CString& siteMask, int& siteFlag);
    // Writes the whole map; a failure is ignored.
    void Save();

    CMap<CString, const CString&, CancelledUrlValue, const CancelledUrlValue&> map;
    WideString path;

private:
    bool BuildMask(const char* host, const CString& domain, bool noWww, const char* url, const CString& other,
                   CString& mask, CString& siteMask, int& siteFlag);
};

// The data folder's file of that name; the program folder's for the shipped list.
WideString CaptureListPath(const char* folder, const char* name);
