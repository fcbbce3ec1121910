// urlmodel/HostPatternList.cpp
#include "urlmodel/HostPatternList.h"
#include "foundation/SettingsKey.h"
#include "urlmodel/HostingServices.h"
#include "platform/mfc/CException.h"
#include "platform/TextHelpers.h"
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

const int kMaxListPatternLength = 127;  // longer patterns are skipped
const char kStsFileName[] = "sts_list.dat";


// Stamps the time of the change where the other processes of the program look for it.
void StampConfigTime()
{
    HKEY key = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\OrvexData\\ConfigTime", 0, NULL, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE, NULL, &key, NULL) != ERROR_SUCCESS)
        return;
    DWORD now = static_cast<DWORD>(time(NULL));
    RegSetValueExA(key, NULL, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&now), sizeof(now));
    RegCloseKey(key);
}

// Full name of sts_list.dat, or false when the data folder is not set or does not exist.
bool StsFilePath(CString& path)
{
    CString folder = ReadSettingString("AppDataOrxFolder", NULL);
    if (folder.IsEmpty())
        return false;
    DWORD attributes = GetFileAttributesA(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    if (folder[folder.GetLength() - 1] != '\\')
        folder += '\\';
    path = folder + kStsFileName;
    return true;
}

// Digits and dots with at least one dot: a numeric IPv4 address.
bool IsIpv4Literal(const char* host)
{
    bool dot = false;
    for (; *host; ++host) {
        if (*host == '.')
            dot = true;
        else if (*host < '0' || *host > '9')
            return false;
    }
    return dot;
}

} // namespace

HostPatternList::HostPatternList(const char* valueName) : m_valueName(valueName)
{
    try {
        Load();
    } catch (CException* e) {
        e->Delete();
        m_list.Empty();
    }
}

HostPatternList::~HostPatternList() {}

void HostPatternList::Load()
{
    if (!OpenGlobalOrxRegKey())
        return;
    DWORD type = 0;
    DWORD size = 0;
    LONG rc = RegQueryValueExA(g_orxRegKey, m_valueName, NULL, &type, NULL, &size);
    if (rc == ERROR_FILE_NOT_FOUND) {
        if (m_valueName == "ExceptionServers") {
            m_list = kDefaultExceptionServers;
            WriteSettingString(m_valueName, m_list);
        }
        return;
    }
    m_list = ReadSettingString(m_valueName, "");
}

bool HostPatternList::Match(const char* host) const
{
    if (!host)
        return false;
    try {
        CString list;
        {
            CSingleLock lock(&m_lock, TRUE);
            list = m_list;
        }
        const char* p = list;
        while (*p) {
            while (*p == ' ')
                ++p;
            const char* end = std::strchr(p, ' ');
            int length = end ? static_cast<int>(end - p) : static_cast<int>(std::strlen(p));
            if (length == 0)
                break;
            if (length < kMaxListPatternLength) {
                CString pattern(p, length);
                if (pattern.CompareNoCase(host) == 0)
                    return true;
                if (pattern.Find('*') >= 0 && WildcardMatch(host, pattern))
                    return true;
            }
            p += length;
        }
    } catch (CException* e) {
        e->Delete();
    }
    return false;
}

void HostPatternList::Set(const char* text)
{
    try {
        CString copy(text);
        {
            CSingleLock lock(&m_lock, TRUE);
            m_list = copy;
        }
        if (OpenGlobalOrxRegKey())
            WriteSettingString(m_valueName, copy);
        StampConfigTime();
    } catch (CException* e) {
        e->Delete();
    }
}

CString HostPatternList::GetText() const
{
    CSingleLock lock(&m_lock, TRUE);
    return m_list;
}

bool HostPatternList::WildcardMatch(const char* host, const char* pattern)
{
    if (!host || !pattern)
        return false;
    const char* star = std::strchr(pattern, '*');
    if (!star)
        return false;
    const int firstStar = static_cast<int>(star - pattern);
    const int patternLength = static_cast<int>(std::strlen(pattern));
    const int hostLength = static_cast<int>(std::strlen(host));
    // A leading "*" label may span labels; it must take at least one character, so that
    // "*.example.com" does not match "example.com" itself.
    const bool leadingLabels = firstStar == 0 && (pattern[1] == '.' || pattern[1] == 0);
    // An address is ordered the other way round: "192.168.*" stands for every address that
    // begins with those numbers.
    const bool trailingLabels = IsIpv4Literal(host) && patternLength >= 2 && pattern[patternLength - 1] == '*' &&
                                pattern[patternLength - 2] == '.';

    // matched[j]: the pattern so far matches the first j characters of the host.
    std::vector<char> matched(hostLength + 1, 0), next(hostLength + 1, 0);
    matched[0] = 1;
    for (int i = 0; i < patternLength; ++i) {
        const char c = pattern[i];
        if (c == '*' && ((i == 0 && leadingLabels) || (i == patternLength - 1 && trailingLabels))) {
            next[0] = 0;
            for (int j = 1; j <= hostLength; ++j)
                next[j] = matched[j - 1] || next[j - 1];
        } else if (c == '*') {
            next[0] = matched[0];
            for (int j = 1; j <= hostLength; ++j)
                next[j] = matched[j] || (next[j - 1] && host[j - 1] != '.');
        } else {
            const bool foldCase = i < firstStar;
            next[0] = 0;
            for (int j = 1; j <= hostLength; ++j) {
                const char h = host[j - 1];
                const bool same = foldCase ? FoldAscii(h) == FoldAscii(c) : h == c;
                next[j] = matched[j - 1] && same;
            }
        }
        matched.swap(next);
    }
    return matched[hostLength] != 0;
}

StsHostList::StsHostList() : m_loaded(false)
{
    m_items.SetSize(0, 5);
}

bool StsHostList::ListForm(const char* host, CString& form)
{
    if (!host || !*host)
        return false;
    if (_strnicmp(host, "www.", 4) == 0) {
        form = host;
        return true;
    }
    const char* dot = std::strchr(host, '.');
    if (!dot)
        return false;
    if (std::strchr(dot + 1, '.'))
        form = CString("*.") + (dot + 1);
    else
        form = host;
    return true;
}

bool StsHostList::HasItemLocked(const char* item) const
{
    for (INT_PTR i = 0; i < m_items.GetSize(); ++i) {
        if (m_items[i].CompareNoCase(item) == 0)
            return true;
    }
    return false;
}

void StsHostList::LoadLocked()
{
    m_loaded = true;
    for (int i = 0; i < 3; ++i)
        m_items.Add(kStsBuiltInHosts[i]);
    CString path;
    if (!StsFilePath(path))
        return;
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return;
    char line[2048];
    while (std::fgets(line, sizeof(line), file)) {
        char* out = line;
        for (const char* in = line; *in; ++in) {
            if (*in != '\r' && *in != '\n')
                *out++ = *in;
        }
        *out = 0;
        if (line[0] && !HasItemLocked(line))
            m_items.Add(line);
    }
    std::fclose(file);
}

// Runs under the lock, so that two threads adding at once never write the file together.
void StsHostList::SaveLocked()
{
    if (m_items.GetSize() <= 3)
        return;
    CString path;
    if (!StsFilePath(path))
        return;
    FILE* file = std::fopen(path, "wb");
    if (!file)
        return;
    for (INT_PTR i = 3; i < m_items.GetSize(); ++i) {
        std::fputs(m_items[i], file);
        std::fputs("\r\n", file);
    }
    std::fclose(file);
}

bool StsHostList::Contains(const char* host)
{
    try {
        CSingleLock lock(&m_lock, TRUE);
        if (!m_loaded)
            LoadLocked();
        CString form;
        if (!ListForm(host, form))
            return false;
        return HasItemLocked(form);
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

void StsHostList::AddUrlHost(const char* address)
{
    if (!address)
        return;
    const char* start = std::strstr(address, "://");
    if (!start)
        return;
    start += 3;
    const char* end = std::strchr(start, '/');
    try {
        CString host = end ? CString(start, static_cast<int>(end - start)) : CString(start);
        AddHost(host);
    } catch (CException* e) {
        e->Delete();
    }
}

void StsHostList::AddHost(const char* host)
{
    try {
        CSingleLock lock(&m_lock, TRUE);
        if (!m_loaded)
            LoadLocked();
        CString form;
        if (!ListForm(host, form))
            return;
        if (HasItemLocked(form))
            return;
        m_items.Add(form);
        SaveLocked();
    } catch (CException* e) {
        e->Delete();
    }
}

StsHostList& GetStsHostList()
{
    static StsHostList list;
    return list;
}
