// urlmodel/SiteValueTable.cpp
#include "urlmodel/SiteValueTable.h"
#include "urlmodel/PublicSuffix.h"
#include "platform/mfc/CException.h"
#include <cstring>

SiteValueTable::SiteValueTable()
{
    m_entries.SetSize(0, 5);
}

CString SiteValueTable::SiteOf(const char* host)
{
    if (!host)
        return CString();
    // Neither an address's neighbours nor the other names under a public suffix share its owner.
    if (IsAddressLiteral(host))
        return CString(host);
    const char* dot = std::strchr(host, '.');
    if (dot && std::strchr(dot + 1, '.') && !IsPublicSuffix(dot + 1))
        return CString(dot + 1);
    return CString(host);
}

bool SiteValueTable::HostOfUrl(const char* address, CString& host)
{
    if (!address || !*address)
        return false;
    const char* start = std::strstr(address, "://");
    if (!start)
        return false;
    start += 3;
    // The host ends where the path, query or fragment begins; a login before it is no part of it.
    const size_t length = std::strcspn(start, "/?#\\");
    CString authority(start, static_cast<int>(length));
    host = authority.Mid(authority.ReverseFind('@') + 1);
    return true;
}

void SiteValueTable::Learn(const char* host1, const char* host2, const char* oldValue, const char* newValue)
{
    if (!oldValue || !*oldValue || !newValue || !*newValue || std::strcmp(oldValue, newValue) == 0)
        return;
    try {
        CString site = SiteOf(host1);
        if (site != SiteOf(host2))
            return;
        CSingleLock lock(&m_lock, TRUE);
        for (INT_PTR i = 0; i < m_entries.GetSize(); ++i) {
            SiteValueEntry& entry = m_entries[i];
            if (entry.site.CompareNoCase(site) == 0 && entry.oldValue.CompareNoCase(oldValue) == 0) {
                if (entry.newValue.CompareNoCase(newValue) != 0)
                    entry.newValue = newValue;
                return;
            }
        }
        SiteValueEntry entry;
        entry.site = site;
        entry.oldValue = oldValue;
        entry.newValue = newValue;
        m_entries.Add(entry);
    } catch (CException* e) {
        e->Delete();
    }
}

void SiteValueTable::LearnFromUrls(const char* address1, const char* address2, const char* oldValue,
                                   const char* newValue)
{
    if (!oldValue || !*oldValue || !newValue || !*newValue)
        return;
    try {
        CString host1, host2;
        if (!HostOfUrl(address1, host1) || !HostOfUrl(address2, host2))
            return;
        Learn(host1, host2, oldValue, newValue);
    } catch (CException* e) {
        e->Delete();
    }
}

bool SiteValueTable::Find(const char* host, const char* oldValue, CString& newValue) const
{
    if (!oldValue || !*oldValue)
        return false;
    try {
        CString site = SiteOf(host);
        CSingleLock lock(&m_lock, TRUE);
        for (INT_PTR i = 0; i < m_entries.GetSize(); ++i) {
            const SiteValueEntry& entry = m_entries[i];
            if (entry.site.CompareNoCase(site) == 0 && entry.oldValue.CompareNoCase(oldValue) == 0) {
                newValue = entry.newValue;
                return true;
            }
        }
    } catch (CException* e) {
        e->Delete();
    }
    return false;
}

bool SiteValueTable::FindForUrl(const char* address, const char* oldValue, CString& newValue) const
{
    try {
        CString host;
        if (!HostOfUrl(address, host))
            return false;
        return Find(host, oldValue, newValue);
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

int SiteValueTable::GetCount() const
{
    CSingleLock lock(&m_lock, TRUE);
    return static_cast<int>(m_entries.GetSize());
}

SiteValueTable& GetDownloadCookieTable()
{
    static SiteValueTable table;
    return table;
}

SiteValueTable& GetOwnerPageCookieTable()
{
    static SiteValueTable table;
    return table;
}

SiteValueTable& GetInitialRequestCookieTable()
{
    static SiteValueTable table;
    return table;
}
