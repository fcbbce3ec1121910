// urlmodel/SiteValueTable.h
#pragma once
#include "platform/mfc/CArray.h"
#include "platform/mfc/CCriticalSection.h"
#include "platform/mfc/CString.h"

struct SiteValueEntry {
    CString site;
    CString oldValue;
    CString newValue;
};

// Remembers per site which value (a cookie) replaced which, for the run only.  The user-interface
// thread learns while download threads look up, so both hold the lock and Find copies out.
class SiteValueTable {
public:
    SiteValueTable();
    SiteValueTable(const SiteValueTable&) = delete;
    SiteValueTable& operator=(const SiteValueTable&) = delete;

    void Learn(const char* host1, const char* host2, const char* oldValue, const char* newValue);
    void LearnFromUrls(const char* address1, const char* address2, const char* oldValue, const char* newValue);
    bool Find(const char* host, const char* oldValue, CString& newValue) const;
    bool FindForUrl(const char* address, const char* oldValue, CString& newValue) const;

    int GetCount() const;

    // "www.example.com" and "a.example.com" give "example.com"; a host with fewer than two dots,
    // an address, or a name right under a public suffix ("a.co.uk") is its own site.
    static CString SiteOf(const char* host);
    // The text after "://" up to the first "/", "?", "#" or "\", the port kept and a login
    // dropped; false without "://".
    static bool HostOfUrl(const char* address, CString& host);

private:
    CArray<SiteValueEntry> m_entries;
    mutable CCriticalSection m_lock;
};

// The three process-wide tables, built on first use.
SiteValueTable& GetDownloadCookieTable();      // `cookie` of downloads, by `serverName`
SiteValueTable& GetOwnerPageCookieTable();     // `owWPCookies`, by the `owWPage` addresses
SiteValueTable& GetInitialRequestCookieTable(); // `U0_c`, by the `Url0` addresses
