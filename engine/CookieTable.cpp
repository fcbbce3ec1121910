// engine/CookieTable.cpp
#include "engine/CookieTable.h"
#include "engine/CookieList.h"
#include "platform/mfc/CException.h"
#include "urlmodel/PublicSuffix.h"
#include <cstring>

namespace {

const size_t kInitialRows = 2;
const size_t kGrowRows = 2;

CString WithoutLeadingDot(LPCSTR domain)
{
    return CString(domain && domain[0] == '.' ? domain + 1 : domain);
}

} // namespace

CookieTable::CookieTable()
{
    try {
        m_rows.reserve(kInitialRows);
    } catch (...) {
        // The first add grows the table.
    }
}

void CookieTable::Add(LPCSTR cookieText, LPCSTR domain, LPCSTR path, bool secure)
{
    try {
        Row row;
        row.cookieText = cookieText;
        row.domain = domain;
        row.path = path;
        row.secure = secure;
        if (m_rows.size() == m_rows.capacity())
            m_rows.reserve(m_rows.capacity() + kGrowRows);
        m_rows.push_back(std::move(row));
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
}

void CookieTable::Clear()
{
    // clear() keeps the storage for the next reply's cookies.
    m_rows.clear();
}

bool CookieTable::DomainMatches(LPCSTR host, LPCSTR domainText)
{
    if (!host || !*host)
        return false;
    CString domain = WithoutLeadingDot(domainText);
    if (domain.IsEmpty())
        return false;
    if (domain.CompareNoCase(host) == 0)
        return true;
    if (IsPublicSuffix(domain) || IsAddressLiteral(domain) || IsAddressLiteral(host))
        return false;
    int hostLength = static_cast<int>(std::strlen(host));
    int start = hostLength - domain.GetLength();
    return start > 0 && host[start - 1] == '.' && domain.CompareNoCase(host + start) == 0;
}

bool CookieTable::IsDomainAllowed(LPCSTR requestHost, LPCSTR domainAttribute)
{
    if (!requestHost || !*requestHost)
        return false;
    CString domain = WithoutLeadingDot(domainAttribute);
    if (domain.IsEmpty())
        return true;
    if (domain.CompareNoCase(requestHost) == 0)
        return true;
    return DomainMatches(requestHost, domain);
}

bool CookieTable::PathMatches(LPCSTR requestPath, const CString& rowPath)
{
    if (rowPath.IsEmpty())
        return true;
    CString path(requestPath && *requestPath ? requestPath : "/");
    return path.GetLength() >= rowPath.GetLength() &&
           path.Left(rowPath.GetLength()).CompareNoCase(rowPath) == 0;
}

bool CookieTable::ComposeFor(LPCSTR baseCookie, LPCSTR host, LPCSTR path, CString& out,
                             bool secureChannel) const
{
    if (m_rows.empty() || !host || !*host)
        return false;
    try {
        CookieList list;
        list.AddFromText(baseCookie);
        bool matched = false;
        for (const Row& row : m_rows) {
            if (row.secure && !secureChannel)
                continue;
            if (!DomainMatches(host, row.domain) || !PathMatches(path, row.path))
                continue;
            list.MergeFromText(row.cookieText);
            matched = true;
        }
        CString composed;
        if (!matched || !list.Compose(composed))
            return false;
        out = composed;
        return true;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    return false;
}
