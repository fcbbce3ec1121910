// urlmodel/HostPatternList.h
#pragma once
#include "platform/mfc/CArray.h"
#include "platform/mfc/CCriticalSection.h"
#include "platform/mfc/CString.h"

// A blank-separated list of host patterns kept in one settings value (ExceptionServers,
// ExceptionProxyServers).  Set runs on the user-interface thread while downloads call Match, so
// the text is read and replaced only under the lock.
class HostPatternList {
public:
    explicit HostPatternList(const char* valueName);
    ~HostPatternList();
    HostPatternList(const HostPatternList&) = delete;
    HostPatternList& operator=(const HostPatternList&) = delete;

    bool Match(const char* host) const;
    // Replaces the list, writes the value and stamps ConfigTime so that other copies reload.
    void Set(const char* text);
    CString GetText() const;

    // The wildcard rule for host names.  The whole host must match the pattern.  A leading "*"
    // label ("*.example.com", or "*" alone) stands for one or more whole labels, and so does a
    // final "*" label against a numeric IPv4 address ("192.168.*"); any other "*" stands for
    // characters inside one label.  The literal text before the first "*" is compared without
    // regard to case, the rest exactly.  A pattern without "*" never matches here.
    static bool WildcardMatch(const char* host, const char* pattern);

private:
    void Load();

    CString m_valueName;
    CString m_list;
    mutable CCriticalSection m_lock;
};

// Hosts the program learned itself (downloads handed over by a browser that ended without data),
// kept in "sts_list.dat" in the per-user data folder.  Any thread may ask or add.  The file counts
// as loaded only once it was read or is known to be missing, and it is written only then, so a
// file that could not be read is never replaced by the hosts learned since.
class StsHostList {
public:
    StsHostList();
    StsHostList(const StsHostList&) = delete;
    StsHostList& operator=(const StsHostList&) = delete;

    bool Contains(const char* host);
    void AddUrlHost(const char* address);
    void AddHost(const char* host);

    // "www." hosts stay as they are, "a.b.c" becomes "*.b.c", "b.c" stays; false for a host
    // without a dot and for anything that is not a bare host name (a login, a port, a blank or
    // a control character).
    static bool ListForm(const char* host, CString& form);
    // The host of an address: the text after "://" up to the first "/", "?" or "#", without a
    // login before the last "@" and without a port.
    static CString HostOfAddress(const char* address);

private:
    bool LoadLocked();
    void SaveLocked();
    bool HasItemLocked(const char* item) const;

    bool m_loaded;
    CStringArray m_items;
    CCriticalSection m_lock;
};

// The process-wide instance, built on first use.
StsHostList& GetStsHostList();
