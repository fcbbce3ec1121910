// engine/CookieTable.h
#pragma once
#include "platform/mfc/CString.h"
#include <vector>

// Cookies that replies a connection does not keep (redirects, authorisation replies) set for the
// connection's next request: rows of (cookie text "name=value", domain, path, Secure flag).
// A null text is taken as an empty one.  A failed operation (out of memory) changes nothing.
class CookieTable {
public:
    struct Row {
        CString cookieText;
        CString domain;
        CString path;
        bool secure;
    };

    CookieTable();

    void Add(LPCSTR cookieText, LPCSTR domain, LPCSTR path, bool secure = false);
    void Clear();
    // The base cookie with the rows for host and path merged in (a row replaces a base pair of
    // its name).  False, and out unchanged, when no row applies.  Rows marked Secure apply only
    // when the request goes over TLS.
    bool ComposeFor(LPCSTR baseCookie, LPCSTR host, LPCSTR path, CString& out,
                    bool secureChannel = false) const;

    int Count() const { return static_cast<int>(m_rows.size()); }
    int Capacity() const { return static_cast<int>(m_rows.capacity()); }
    const Row& At(int index) const { return m_rows[index]; }

    // RFC 6265 domain-match, ASCII case ignored: the host is the domain (one leading dot
    // dropped) or ends with "." and the domain; an address or a public suffix only as itself.
    static bool DomainMatches(LPCSTR host, LPCSTR domain);
    // Whether a reply from requestHost may set a cookie with this Domain attribute: none (the
    // cookie is the host's own), or one the host domain-matches that is no public suffix unless
    // it is the host itself.
    static bool IsDomainAllowed(LPCSTR requestHost, LPCSTR domainAttribute);

private:
    static bool PathMatches(LPCSTR requestPath, const CString& rowPath);

    std::vector<Row> m_rows;
};
