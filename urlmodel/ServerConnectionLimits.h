// urlmodel/ServerConnectionLimits.h
#pragma once
#include "platform/mfc/CArray.h"
#include "platform/mfc/CCriticalSection.h"
#include "platform/mfc/CString.h"

struct ConnectionLimitEntry {
    CString pattern;  // host, may hold "*"
    int scheme;       // UrlScheme code
    int maximum;
};

// The number of connections a download may open to its server: a program-wide default and
// per-server overrides under "MCN".  The options page changes them while sessions look up, so
// every access holds the lock.
class ServerConnectionLimits {
public:
    ServerConnectionLimits();
    ServerConnectionLimits(const ServerConnectionLimits&) = delete;
    ServerConnectionLimits& operator=(const ServerConnectionLimits&) = delete;

    int Lookup(unsigned int scheme, const char* text) const;
    // Appends without looking for an equal entry: the caller removes the old one first.  False,
    // with nothing added, for a pattern that cannot name a registry key (a "\" or too long), so
    // that it does not vanish at the next start; false, entry kept, when the write failed.
    bool Set(unsigned int scheme, const char* pattern, int maximum);
    // keyName is the scheme prefix followed by the pattern, as the key under MCN is named.
    void Delete(const char* keyName);
    void SetDefault(int maximum);

    int GetDefault() const;
    void CopyEntries(CArray<ConnectionLimitEntry>& entries) const;

    // Scheme code of a key name's prefix: "http://" 1, "https://" 2, "mms://" 3, "rtmp://" 4,
    // anything else 0.  The pattern is the text after the first "//"; false when the name has no
    // "/" or its first "/" is one of its last two characters.
    static bool SplitKeyName(const char* keyName, int& scheme, CString& pattern);

private:
    void Load();

    CArray<ConnectionLimitEntry> m_entries;
    int m_default;
    mutable CCriticalSection m_lock;
};

// The process-wide instance, built on first use.
ServerConnectionLimits& GetServerConnectionLimits();
