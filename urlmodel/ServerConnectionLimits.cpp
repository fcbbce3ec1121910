// urlmodel/ServerConnectionLimits.cpp
#include "urlmodel/ServerConnectionLimits.h"
#include "foundation/SettingsKey.h"
#include "urlmodel/HostPatternList.h"
#include "urlmodel/UrlScheme.h"
#include "platform/mfc/CException.h"
#include <windows.h>
#include <cstring>

namespace {

const char kMcnKey[] = "Software\\OrvexData\\MCN";
const int kDefaultMaximum = 8;
const int kMaxKeyNameLength = 255;  // the registry's limit for one key name

} // namespace

ServerConnectionLimits::ServerConnectionLimits() : m_default(kDefaultMaximum)
{
    try {
        Load();
    } catch (CException* e) {
        e->Delete();
    }
}

bool ServerConnectionLimits::SplitKeyName(const char* keyName, int& scheme, CString& pattern)
{
    if (!keyName)
        return false;
    const char* slash = std::strchr(keyName, '/');
    const int length = static_cast<int>(std::strlen(keyName));
    if (!slash || slash - keyName >= length - 2)
        return false;
    if (_strnicmp(keyName, "http://", 7) == 0)
        scheme = kUrlSchemeHttp;
    else if (_strnicmp(keyName, "rtmp://", 7) == 0)
        scheme = kUrlSchemeRtmp;
    else if (_strnicmp(keyName, "https://", 8) == 0)
        scheme = kUrlSchemeHttps;
    else if (_strnicmp(keyName, "mms://", 6) == 0)
        scheme = kUrlSchemeMms;
    else
        scheme = kUrlSchemeFtp;
    const char* doubleSlash = std::strstr(keyName, "//");
    pattern = doubleSlash ? doubleSlash + 2 : slash + 1;
    return true;
}

void ServerConnectionLimits::Load()
{
    if (OpenGlobalOrxRegKey()) {
        const int stored = static_cast<int>(ReadSettingDword("MaxConnectionsNumber", kDefaultMaximum));
        if (IsValidMaximum(stored))
            m_default = stored;
    }
    HKEY mcn = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kMcnKey, 0, NULL, REG_OPTION_NON_VOLATILE, KEY_READ, NULL, &mcn, NULL) !=
        ERROR_SUCCESS)
        return;
    m_entries.SetSize(0, 5);
    char name[260];
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = sizeof(name);
        if (RegEnumKeyExA(mcn, index, name, &nameLength, NULL, NULL, NULL, NULL) != ERROR_SUCCESS)
            break;
        ConnectionLimitEntry entry;
        if (!SplitKeyName(name, entry.scheme, entry.pattern))
            continue;
        HKEY sub = NULL;
        if (RegOpenKeyExA(mcn, name, 0, KEY_READ, &sub) != ERROR_SUCCESS)
            continue;
        DWORD value = 0;
        DWORD size = sizeof(value);
        DWORD type = 0;
        LONG rc = RegQueryValueExA(sub, "number", NULL, &type, reinterpret_cast<BYTE*>(&value), &size);
        RegCloseKey(sub);
        if (rc != ERROR_SUCCESS || size != sizeof(value) || !IsValidMaximum(static_cast<int>(value)))
            continue;
        entry.maximum = static_cast<int>(value);
        // "ftp://" and any unknown prefix name the same entry: the first key found stands.
        if (FindLocked(entry.scheme, entry.pattern) < 0)
            m_entries.Add(entry);
    }
    RegCloseKey(mcn);
}

INT_PTR ServerConnectionLimits::FindLocked(int scheme, const char* pattern) const
{
    for (INT_PTR i = 0; i < m_entries.GetSize(); ++i) {
        if (m_entries[i].scheme == scheme && m_entries[i].pattern.CompareNoCase(pattern) == 0)
            return i;
    }
    return -1;
}

int ServerConnectionLimits::Lookup(unsigned int scheme, const char* text) const
{
    try {
        CString host(text);
        CSingleLock lock(&m_lock, TRUE);
        if (host.GetLength() < 2)
            return m_default;
        while (host.GetLength() > 0 && host[host.GetLength() - 1] == '/')
            host = host.Left(host.GetLength() - 1);
        if (host.GetLength() < 2)
            return m_default;
        for (INT_PTR i = 0; i < m_entries.GetSize(); ++i) {
            const ConnectionLimitEntry& entry = m_entries[i];
            if (static_cast<unsigned int>(entry.scheme) != scheme)
                continue;
            if (entry.pattern == host)
                return entry.maximum;
            if (entry.pattern.Find('*') >= 0 && HostPatternList::WildcardMatch(host, entry.pattern))
                return entry.maximum;
        }
        return m_default;
    } catch (CException* e) {
        e->Delete();
        CSingleLock lock(&m_lock, TRUE);
        return m_default;
    }
}

bool ServerConnectionLimits::Set(unsigned int scheme, const char* pattern, int maximum)
{
    try {
        ConnectionLimitEntry entry;
        entry.pattern = pattern;
        entry.scheme = static_cast<int>(scheme);
        entry.maximum = maximum;
        CString name = CString(UrlSchemePrefix(scheme)) + entry.pattern;
        if (!IsValidMaximum(maximum) || entry.pattern.IsEmpty() || entry.pattern.Find('\\') >= 0 ||
            name.GetLength() > kMaxKeyNameLength)
            return false;
        {
            CSingleLock lock(&m_lock, TRUE);
            const INT_PTR same = FindLocked(entry.scheme, entry.pattern);
            if (same >= 0)
                m_entries[same] = entry;
            else
                m_entries.Add(entry);
        }
        // Opened relative to MCN: some systems limit the length of a whole path from the root.
        HKEY mcn = NULL;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, kMcnKey, 0, NULL, REG_OPTION_NON_VOLATILE, KEY_CREATE_SUB_KEY, NULL,
                            &mcn, NULL) != ERROR_SUCCESS)
            return false;
        HKEY key = NULL;
        LONG created = RegCreateKeyExA(mcn, name, 0, NULL, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, NULL, &key, NULL);
        RegCloseKey(mcn);
        if (created != ERROR_SUCCESS)
            return false;
        DWORD value = static_cast<DWORD>(maximum);
        LONG rc = RegSetValueExA(key, "number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
        RegCloseKey(key);
        return rc == ERROR_SUCCESS;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

void ServerConnectionLimits::Delete(const char* keyName)
{
    try {
        int scheme = 0;
        CString pattern;
        if (!SplitKeyName(keyName, scheme, pattern))
            return;
        {
            CSingleLock lock(&m_lock, TRUE);
            const INT_PTR same = FindLocked(scheme, pattern);
            if (same >= 0)
                m_entries.RemoveAt(same);
        }
        HKEY mcn = NULL;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kMcnKey, 0, KEY_ALL_ACCESS, &mcn) != ERROR_SUCCESS)
            return;
        RegDeleteKeyA(mcn, keyName);
        RegCloseKey(mcn);
    } catch (CException* e) {
        e->Delete();
    }
}

bool ServerConnectionLimits::SetDefault(int maximum)
{
    if (!IsValidMaximum(maximum))
        return false;
    {
        CSingleLock lock(&m_lock, TRUE);
        m_default = maximum;
    }
    if (OpenGlobalOrxRegKey())
        WriteSettingDword("MaxConnectionsNumber", static_cast<DWORD>(maximum));
    return true;
}

int ServerConnectionLimits::GetDefault() const
{
    CSingleLock lock(&m_lock, TRUE);
    return m_default;
}

void ServerConnectionLimits::CopyEntries(CArray<ConnectionLimitEntry>& entries) const
{
    CSingleLock lock(&m_lock, TRUE);
    entries.RemoveAll();
    for (INT_PTR i = 0; i < m_entries.GetSize(); ++i)
        entries.Add(m_entries[i]);
}

ServerConnectionLimits& GetServerConnectionLimits()
{
    static ServerConnectionLimits limits;
    return limits;
}
