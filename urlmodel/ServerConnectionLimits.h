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
// every access holds the lock.  Registry key names ignore letter case, so patterns that differ
// only in case are one entry, as they are one key.  A maximum is always 1 to 16.
class ServerConnectionLimits {
public:
    ServerConnectionLimits();
    ServerConnectionLimits(const ServerConnectionLimits&) = delete;
    ServerConnectionLimits& operator=(const ServerConnectionLimits&) = delete;

    int Lookup(unsigned int scheme, const char* text) const;
    // Appends, or replaces the entry that has the same key.  False, with nothing changed, for a
    // maximum out of range or a pattern that cannot name a registry key (a "\" or too long), so
    // that it does not vanish at the next start; false, entry kept, when the write failed.
    bool Set(unsigned int scheme, const char* pattern, int maximum);
    // keyName is the scheme prefix followed by the pattern, as the key under MCN is named.
    void Delete(const char* keyName);
    // False, with nothing changed, for a maximum out of range.
    bool SetDefault(int maximum);

    int GetDefault() const;
    void CopyEntries(CArray<ConnectionLimitEntry>& entries) const;

    // Scheme code of a key name's prefix: "http://" 1, "https://" 2, "mms://" 3, "rtmp://" 4,
    // anything else 0.  The pattern is the text after the first "//"; false when the name has no
    // "/" or its first "/" is one of its last two characters.
    static bool SplitKeyName(const char* keyName, int& scheme, CString& pattern);

    static const int kMaxConnections = 16;
    static bool IsValidMaximum(int maximum) { return maximum >= 1 && maximum <= kMaxConnections; }

private:
    void Load();
    INT_PTR FindLocked(int scheme, const char* pattern) const;

    CArray<ConnectionLimitEntry> m_entries;
    int m_default;
    mutable CCriticalSection m_lock;
};

// The process-wide instance, built on first use.
ServerConnectionLimits& GetServerConnectionLimits();
