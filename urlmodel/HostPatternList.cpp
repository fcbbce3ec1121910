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

const int kBuiltInCount = 3;
const int kMaxLineLength = 2047;
const DWORD kMaxListFileBytes = 4 * 1024 * 1024;  // far beyond any list the program writes

// A character that may stand in a host name as the list keeps it: no blank or control
// character (one would split a line of the file), nothing of a login, port or path.
bool IsHostCharacter(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return u > ' ' && u != 0x7f && !std::strchr("@:/\\?#[]*%\"<>|", c);
}

bool IsBareHost(const char* text)
{
    if (!*text)
        return false;
    for (; *text; ++text) {
        if (!IsHostCharacter(*text))
            return false;
    }
    return true;
}

// A line of the file as the program writes them: a host, or "*." and a host.
bool IsListItem(const char* line)
{
    return IsBareHost(std::strncmp(line, "*.", 2) == 0 ? line + 2 : line);
}

enum class ReadResult { kRead, kMissing, kFailed };

// The whole file, or kMissing when the folder holds no such file; any other failure (no
// access, held open by another program, a read error) is kFailed.
ReadResult ReadListFile(const CString& path, std::vector<char>& data)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND ? ReadResult::kMissing : ReadResult::kFailed;
    ReadResult result = ReadResult::kFailed;
    DWORD high = 0;
    const DWORD size = GetFileSize(file, &high);
    if (size != INVALID_FILE_SIZE && high == 0 && size <= kMaxListFileBytes) {
        data.resize(size);
        DWORD read = 0;
        if (size == 0 || (ReadFile(file, data.data(), size, &read, NULL) && read == size))
            result = ReadResult::kRead;
    }
    CloseHandle(file);
    return result;
}

// Writes the text beside the file and then puts it in the file's place, so that a failed write
// never leaves a cut list behind.
bool ReplaceListFile(const CString& path, const CString& text)
{
    const CString fresh = path + ".new";
    HANDLE file = CreateFileA(fresh, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(text.GetLength());
    bool ok = (size == 0 || (WriteFile(file, text.GetString(), size, &written, NULL) && written == size)) &&
              FlushFileBuffers(file);
    CloseHandle(file);
    if (ok)
        ok = MoveFileExA(fresh, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
    if (!ok)
        DeleteFileA(fresh);
    return ok;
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
    for (int i = 0; i < kBuiltInCount; ++i)
        m_items.Add(kStsBuiltInHosts[i]);
}

bool StsHostList::ListForm(const char* host, CString& form)
{
    if (!host || !IsBareHost(host))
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

CString StsHostList::HostOfAddress(const char* address)
{
    const char* start = address ? std::strstr(address, "://") : NULL;
    if (!start)
        return CString();
    start += 3;
    CString host(start, static_cast<int>(std::strcspn(start, "/?#")));
    const int at = host.ReverseFind('@');
    if (at >= 0)
        host = host.Mid(at + 1);
    const int colon = host.Find(':');
    if (colon >= 0 && host.Find('[') < 0)
        host = host.Left(colon);
    return host;
}

bool StsHostList::HasItemLocked(const char* item) const
{
    for (INT_PTR i = 0; i < m_items.GetSize(); ++i) {
        if (m_items[i].CompareNoCase(item) == 0)
            return true;
    }
    return false;
}

// True once the file has been read or is known not to exist.  Hosts learned before that stay
// in the list and are kept beside those of the file.
bool StsHostList::LoadLocked()
{
    if (m_loaded)
        return true;
    CString path;
    if (!StsFilePath(path))
        return false;
    std::vector<char> data;
    const ReadResult read = ReadListFile(path, data);
    if (read == ReadResult::kFailed)
        return false;
    const INT_PTR learnedBefore = m_items.GetSize() - kBuiltInCount;
    CStringArray items;
    for (size_t pos = 0; pos < data.size();) {
        size_t end = pos;
        while (end < data.size() && data[end] != '\r' && data[end] != '\n')
            ++end;
        // A line with a NUL, an over-long one or one holding what no host holds was not written by us.
        const size_t length = end - pos;
        if (length > 0 && length <= static_cast<size_t>(kMaxLineLength) && !std::memchr(&data[pos], 0, length)) {
            CString line(&data[pos], static_cast<int>(length));
            if (IsListItem(line))
                items.Add(line);
        }
        pos = end + 1;
    }
    // The file's hosts come first, in its order, then those learned meanwhile.
    CStringArray learned;
    for (INT_PTR i = kBuiltInCount; i < m_items.GetSize(); ++i)
        learned.Add(m_items[i]);
    m_items.SetSize(kBuiltInCount, 5);
    for (INT_PTR i = 0; i < items.GetSize(); ++i) {
        if (!HasItemLocked(items[i]))
            m_items.Add(items[i]);
    }
    for (INT_PTR i = 0; i < learned.GetSize(); ++i) {
        if (!HasItemLocked(learned[i]))
            m_items.Add(learned[i]);
    }
    m_loaded = true;
    if (learnedBefore > 0)
        SaveLocked();
    return true;
}

// Runs under the lock, so that two threads adding at once never write the file together.
void StsHostList::SaveLocked()
{
    if (!m_loaded || m_items.GetSize() <= kBuiltInCount)
        return;
    CString path;
    if (!StsFilePath(path))
        return;
    CString text;
    for (INT_PTR i = kBuiltInCount; i < m_items.GetSize(); ++i) {
        text += m_items[i];
        text += "\r\n";
    }
    ReplaceListFile(path, text);
}

bool StsHostList::Contains(const char* host)
{
    try {
        CSingleLock lock(&m_lock, TRUE);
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
    try {
        CString host = HostOfAddress(address);
        if (!host.IsEmpty())
            AddHost(host);
    } catch (CException* e) {
        e->Delete();
    }
}

void StsHostList::AddHost(const char* host)
{
    try {
        CSingleLock lock(&m_lock, TRUE);
        CString form;
        if (!ListForm(host, form))
            return;
        // Without the file's hosts in memory the file must not be written: it would lose them.
        const bool loaded = LoadLocked();
        if (HasItemLocked(form))
            return;
        m_items.Add(form);
        if (loaded)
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
