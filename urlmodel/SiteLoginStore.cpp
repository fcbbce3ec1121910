// urlmodel/SiteLoginStore.cpp
#include "urlmodel/SiteLoginStore.h"
#include "foundation/FixedText.h"
#include "urlmodel/EncRegValue.h"
#include "urlmodel/HostingServices.h"
#include "urlmodel/PublicSuffix.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlScheme.h"
#include "platform/mfc/CException.h"
#include <cstdlib>
#include <cstring>

SiteLoginStore* SiteLoginsPtr = NULL;

namespace {

const char kPasswordsKey[] = "Software\\OrvexData\\Passwords";
const int kMaxKeyNameLength = 255;  // the registry's limit for one key name
const int kMaxLoginText = 259;
const char* const kSchemePrefixes[] = {"http://", "ftp://", "mms://", "https://", "rtmp://"};

// A pattern or an address split at its scheme, host, port and path.
struct AddressParts {
    CString scheme;      // lower case, without "://"; the repeated one of a doubled pattern
    CString outerScheme; // lower case: the first scheme of the text
    CString host;
    CString port;        // digits, "" for the scheme's default, or "*"
    CString path;        // begins with "/"
    int authorityEnd;    // where the path begins in the pattern text
    bool schemeHasStar;
    bool hasSeparator;   // the text holds "://"
    bool doubled;        // a scheme prefix repeated right after the first ("http://http://site/")
};

int SchemeDefaultPort(const CString& scheme)
{
    for (DWORD code = kUrlSchemeFtp; code <= kUrlSchemeRtmp; ++code) {
        if (scheme + "://" == UrlSchemePrefix(code))
            return static_cast<int>(UrlSchemeDefaultPort(code));
    }
    return -1;
}

// A pattern's port; one without a port and with a "*" in its scheme takes the address's default.
int PortNumber(const AddressParts& parts, const AddressParts& address)
{
    if (!parts.port.IsEmpty())
        return std::atoi(parts.port);
    return SchemeDefaultPort(parts.schemeHasStar ? address.scheme : parts.scheme);
}

// "scheme://host[:port][/path]".  Of a doubled pattern ("http://http://site/") the host is the
// one after the repeated prefix.
bool SplitPattern(const CString& text, AddressParts& parts)
{
    int rest = 0;
    int separator = text.Find("://");
    parts.hasSeparator = separator >= 0;
    parts.doubled = false;
    if (separator < 0) {
        parts.scheme = "http";
    } else {
        parts.scheme = text.Left(separator);
        rest = separator + 3;
        for (size_t i = 0; i < sizeof(kSchemePrefixes) / sizeof(kSchemePrefixes[0]); ++i) {
            int length = static_cast<int>(std::strlen(kSchemePrefixes[i]));
            if (_strnicmp(static_cast<const char*>(text) + rest, kSchemePrefixes[i], length) == 0) {
                parts.outerScheme = parts.scheme;
                parts.outerScheme.MakeLower();
                parts.scheme = CString(kSchemePrefixes[i], length - 3);
                parts.doubled = true;
                rest += length;
                break;
            }
        }
    }
    parts.scheme.MakeLower();
    parts.schemeHasStar = parts.scheme.Find('*') >= 0;
    int slash = text.Find('/', rest);
    parts.authorityEnd = slash < 0 ? text.GetLength() : slash;
    CString authority = text.Mid(rest, parts.authorityEnd - rest);
    parts.path = slash < 0 ? CString("/") : text.Mid(slash);
    int at = authority.ReverseFind('@');
    if (at >= 0)
        authority = authority.Mid(at + 1);
    int colon = authority.ReverseFind(':');
    if (authority.GetLength() > 0 && authority[0] == '[') {
        int close = authority.Find(']');
        colon = close >= 0 && authority.Find(':', close) == close + 1 ? close + 1 : -1;
    }
    parts.host = colon >= 0 ? authority.Left(colon) : authority;
    parts.port = colon >= 0 ? authority.Mid(colon + 1) : CString();
    if (parts.host.IsEmpty())
        return false;
    if (parts.port == "*")
        return true;
    for (int i = 0; i < parts.port.GetLength(); ++i) {
        if (parts.port[i] < '0' || parts.port[i] > '9' || i >= 5)
            return false;
    }
    return true;
}

void AddressOf(DWORD scheme, const char* server, DWORD port, const char* path, AddressParts& parts)
{
    CString prefix(UrlSchemePrefix(scheme));
    parts.scheme = prefix.Left(prefix.GetLength() - 3);
    parts.host = server;
    DWORD number = port ? port : UrlSchemeDefaultPort(scheme);
    parts.port.Format("%lu", (unsigned long)number);
    parts.path = (path && path[0] == '/') ? CString() : CString("/");
    if (path)
        parts.path += path;
    parts.authorityEnd = 0;
    parts.schemeHasStar = false;
    parts.hasSeparator = true;
    parts.doubled = false;
}

bool EqualAscii(char a, char b, bool foldCase)
{
    if (foldCase) {
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b - 'A' + 'a');
    }
    return a == b;
}

bool StartsWith(const char* text, const char* prefix, int prefixLength, bool foldCase)
{
    for (int i = 0; i < prefixLength; ++i) {
        if (!text[i] || !EqualAscii(text[i], prefix[i], foldCase))
            return false;
    }
    return true;
}

// A plain path pattern covers the path when it is a prefix that ends at a segment boundary.
bool PathPrefixMatch(const CString& path, const CString& pattern)
{
    if (!StartsWith(path, pattern, pattern.GetLength(), false))
        return false;
    if (pattern[pattern.GetLength() - 1] == '/' || path.GetLength() == pattern.GetLength())
        return true;
    char next = path[pattern.GetLength()];
    return next == '/' || next == '?' || next == '#';
}

// The pieces of a path pattern between its "*"s in order: the first one begins the path, each
// later one is searched after the previous match (exactly); the last need not end the path.
bool PathWildcardMatch(const CString& path, const CString& pattern, bool foldFirstPiece)
{
    int star = pattern.Find('*');
    if (!StartsWith(path, pattern, star, foldFirstPiece))
        return false;
    int position = star;
    int pieceStart = star + 1;
    while (pieceStart <= pattern.GetLength()) {
        int pieceEnd = pattern.Find('*', pieceStart);
        if (pieceEnd < 0)
            pieceEnd = pattern.GetLength();
        CString piece = pattern.Mid(pieceStart, pieceEnd - pieceStart);
        if (!piece.IsEmpty()) {
            int found = path.Find(piece, position);
            if (found < 0)
                return false;
            position = found + piece.GetLength();
        }
        pieceStart = pieceEnd + 1;
    }
    return true;
}

// Simple glob for the scheme part ("*" any run), without regard to case.
bool SchemeGlob(const char* text, const char* pattern)
{
    if (*pattern == 0)
        return *text == 0;
    if (*pattern == '*')
        return SchemeGlob(text, pattern + 1) || (*text && SchemeGlob(text + 1, pattern));
    return *text && EqualAscii(*text, *pattern, true) && SchemeGlob(text + 1, pattern + 1);
}

// What a stored pattern can do, judged by its text alone.
enum PatternKind { kPatternUsable, kPatternNeverMatches, kPatternUnbounded };

// The labels of a host name, split at its dots.
void SplitLabels(const CString& host, CStringArray& labels)
{
    labels.RemoveAll();
    int start = 0;
    for (;;) {
        int dot = host.Find('.', start);
        labels.Add(host.Mid(start, (dot < 0 ? host.GetLength() : dot) - start));
        if (dot < 0)
            break;
        start = dot + 1;
    }
}

// A host pattern with "*" reaches only hosts under its fixed suffix: the whole labels after the
// last label with a "*".  That suffix must hold two labels at least and be more than a public
// suffix, or the login reaches other owners' hosts ("*.com", "example*.com", "*.*.com", "*.co.uk");
// addresses are no names, so a "*" never stands in one.
PatternKind CheckWildcardHost(const CString& host)
{
    if (host.FindOneOf("[]:") >= 0)
        return kPatternUnbounded;
    CStringArray labels;
    SplitLabels(host, labels);
    int fixed = 0;
    for (INT_PTR i = labels.GetSize() - 1; i >= 0 && labels[i].Find('*') < 0; --i)
        ++fixed;
    for (INT_PTR i = 0; i < labels.GetSize(); ++i) {
        if (labels[i].IsEmpty())
            return fixed < 2 ? kPatternUnbounded : kPatternNeverMatches;
    }
    if (fixed < 2)
        return kPatternUnbounded;
    CString suffix;
    for (INT_PTR i = labels.GetSize() - fixed; i < labels.GetSize(); ++i)
        suffix += (suffix.IsEmpty() ? "" : ".") + labels[i];
    if (IsPublicSuffix(suffix) || IsAddressLiteral(suffix))
        return kPatternUnbounded;
    return kPatternUsable;
}

// "*" stands for any run of characters within one label; the first foldCount characters of the
// pattern label are compared without regard to case.
bool LabelMatch(const CString& label, const CString& pattern, int foldCount)
{
    int t = 0, p = 0, starP = -1, starT = 0;
    while (t < label.GetLength()) {
        if (p < pattern.GetLength() && pattern[p] == '*') {
            starP = p++;
            starT = t;
        } else if (p < pattern.GetLength() && EqualAscii(label[t], pattern[p], p < foldCount)) {
            ++t;
            ++p;
        } else if (starP >= 0) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.GetLength() && pattern[p] == '*')
        ++p;
    return p == pattern.GetLength();
}

// Label by label from the right; a leading label that is "*" alone stands for one or more labels.
// foldUntil: the characters of the pattern before it are compared without regard to case.
bool LoginHostMatch(const CString& host, const CString& pattern, int foldUntil)
{
    CStringArray hostLabels, patternLabels;
    SplitLabels(host, hostLabels);
    SplitLabels(pattern, patternLabels);
    const INT_PTR count = patternLabels.GetSize();
    const bool leadingRun = patternLabels[0] == "*";
    if (leadingRun ? hostLabels.GetSize() < count : hostLabels.GetSize() != count)
        return false;
    for (INT_PTR i = 0; i < hostLabels.GetSize(); ++i) {
        if (hostLabels[i].IsEmpty())
            return false;
    }
    const INT_PTR offset = hostLabels.GetSize() - count;
    int labelStart = 0;
    for (INT_PTR i = 0; i < count; ++i) {
        int foldCount = foldUntil - labelStart;
        if ((i > 0 || !leadingRun) &&
            !LabelMatch(hostLabels[i + offset], patternLabels[i], foldCount < 0 ? 0 : foldCount))
            return false;
        labelStart += patternLabels[i].GetLength() + 1;
    }
    return true;
}

// Whether any address could be covered by the pattern, and whether its "*" stays within one
// owner's hosts.  A pattern without "://" names no scheme and covers nothing.
PatternKind CheckLoginPattern(const CString& text, AddressParts& parts)
{
    if (!SplitPattern(text, parts) || !parts.hasSeparator)
        return kPatternNeverMatches;
    // Only "http://" written twice is looked up, for HTTP addresses.
    if (parts.doubled && !(parts.outerScheme == "http" && parts.scheme == "http"))
        return kPatternNeverMatches;
    bool knownScheme = false;
    for (DWORD code = kUrlSchemeFtp; code <= kUrlSchemeRtmp && !knownScheme; ++code) {
        CString prefix(UrlSchemePrefix(code));
        CString name = prefix.Left(prefix.GetLength() - 3);
        knownScheme = parts.schemeHasStar ? SchemeGlob(name, parts.scheme) : name == parts.scheme;
    }
    if (!knownScheme)
        return kPatternNeverMatches;
    if (!parts.port.IsEmpty() && parts.port != "*") {
        int port = std::atoi(parts.port);
        if (port < 1 || port > 65535)
            return kPatternNeverMatches;
    }
    return parts.host.Find('*') >= 0 ? CheckWildcardHost(parts.host) : kPatternUsable;
}

// Which patterns a lookup considers: the ordinary ones, or (the last resort of FindLogin) only
// those stored with "http://" written twice.
enum PatternSet { kOrdinaryPatterns, kDoubledHttpPatterns };

// Whether the pattern gives its login to the address.  A pattern without "://" never does: it
// names no scheme.
bool PatternCovers(const CString& patternText, const AddressParts& address, bool& wildcard,
                   PatternSet set = kOrdinaryPatterns)
{
    AddressParts pattern;
    if (CheckLoginPattern(patternText, pattern) != kPatternUsable)
        return false;
    if (set == kDoubledHttpPatterns
            ? !(pattern.doubled && pattern.outerScheme == "http" && pattern.scheme == "http")
            : pattern.doubled)
        return false;
    int firstStar = patternText.Find('*');
    wildcard = firstStar >= 0;
    if (!wildcard) {
        return pattern.scheme == address.scheme && pattern.host == address.host &&
               PortNumber(pattern, address) == PortNumber(address, address) &&
               PathPrefixMatch(address.path, pattern.path);
    }
    if (pattern.schemeHasStar ? !SchemeGlob(address.scheme, pattern.scheme) : pattern.scheme != address.scheme)
        return false;
    const int hostStar = pattern.host.Find('*');
    if (hostStar >= 0) {
        // Literal text before the first "*" of the pattern is compared without regard to case.
        if (!LoginHostMatch(address.host, pattern.host, pattern.schemeHasStar ? 0 : hostStar))
            return false;
    } else {
        // Literal text before the first "*" of the pattern is compared without regard to case.
        bool foldCase = !pattern.schemeHasStar;
        if (pattern.host.GetLength() != address.host.GetLength() ||
            !StartsWith(address.host, pattern.host, pattern.host.GetLength(), foldCase))
            return false;
    }
    if (pattern.port != "*" && PortNumber(pattern, address) != PortNumber(address, address))
        return false;
    if (pattern.path.Find('*') >= 0)
        return PathWildcardMatch(address.path, pattern.path, firstStar >= pattern.authorityEnd);
    return PathPrefixMatch(address.path, pattern.path);
}

bool StartsWithSchemePrefix(const char* text)
{
    for (size_t i = 0; i < sizeof(kSchemePrefixes) / sizeof(kSchemePrefixes[0]); ++i) {
        if (_strnicmp(text, kSchemePrefixes[i], std::strlen(kSchemePrefixes[i])) == 0)
            return true;
    }
    return false;
}

bool IsDoubledScheme(const char* pattern)
{
    const char* separator = std::strstr(pattern, "://");
    return !separator || StartsWithSchemePrefix(separator + 3);
}

CString PathOf(const URL& url)
{
    CString path(url.serverPath);
    path += url.fileName;
    return path;
}

// The user text of a login key: REG_NONE with its terminator, whatever the type; cut to 259
// characters, and a value without a terminator ends where its bytes end.
bool ReadUserText(HKEY key, CString& user)
{
    DWORD size = 0;
    DWORD type = 0;
    if (RegQueryValueExA(key, "User", NULL, &type, NULL, &size) != ERROR_SUCCESS)
        return false;
    CString text;
    char* buffer = text.GetBuffer(static_cast<int>(size) + 1);
    std::memset(buffer, 0, size + 1);
    LONG rc = RegQueryValueExA(key, "User", NULL, &type, reinterpret_cast<BYTE*>(buffer), &size);
    text.ReleaseBuffer(-1);
    if (rc != ERROR_SUCCESS)
        return false;
    user = text.Left(kMaxLoginText);
    return true;
}

} // namespace

SiteLoginStore::SiteLoginStore() : hasDoubledScheme(0), m_downloads(NULL)
{
    try {
        Load();
    } catch (CException* e) {
        e->Delete();
    }
}

SiteLoginStore::~SiteLoginStore()
{
    CSingleLock lock(&m_lock, TRUE);
    m_entries.RemoveAll();
}

void SiteLoginStore::Load()
{
    HKEY passwords = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kPasswordsKey, 0, NULL, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, NULL,
                        &passwords, NULL) != ERROR_SUCCESS)
        return;
    char name[kMaxLoginText + 1];
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = sizeof(name);
        if (RegEnumKeyExA(passwords, index, name, &nameLength, NULL, NULL, NULL, NULL) != ERROR_SUCCESS)
            break;
        HKEY key = NULL;
        if (RegOpenKeyExA(passwords, name, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
            continue;
        SiteLogin login;
        char password[kMaxLoginText + 1] = {0};
        bool found = ReadUserText(key, login.user) &&
                     ReadEncRegValue(key, sizeof(password), "Password", "EncPassword", password) == 1 && password[0];
        RegCloseKey(key);
        if (!found)
            continue;
        login.password = password;
        SecureZeroMemory(password, sizeof(password));
        m_entries.SetAt(name, login);
        if (IsDoubledScheme(name))
            hasDoubledScheme = 1;
    }
    RegCloseKey(passwords);
}

bool SiteLoginStore::FindBestPattern(DWORD scheme, const char* server, DWORD port, const char* path,
                                     CString& best, SiteLogin* login, bool doubledHttpOnly) const
{
    const PatternSet set = doubledHttpOnly ? kDoubledHttpPatterns : kOrdinaryPatterns;
    AddressParts address;
    AddressOf(scheme, server, port, path, address);
    CString bestPlain, bestWildcard;
    SiteLogin plainLogin, wildcardLogin;
    CSingleLock lock(&m_lock, TRUE);
    POSITION position = m_entries.GetStartPosition();
    while (position) {
        CString pattern;
        SiteLogin entry;
        m_entries.GetNextAssoc(position, pattern, entry);
        bool wildcard = false;
        if (!PatternCovers(pattern, address, wildcard, set))
            continue;
        CString& current = wildcard ? bestWildcard : bestPlain;
        if (pattern.GetLength() > current.GetLength()) {
            current = pattern;
            (wildcard ? wildcardLogin : plainLogin) = entry;
        }
    }
    // A wildcard pattern counts only when no plain pattern covers the address.
    if (!bestPlain.IsEmpty()) {
        best = bestPlain;
        if (login)
            *login = plainLogin;
        return true;
    }
    if (!bestWildcard.IsEmpty()) {
        best = bestWildcard;
        if (login)
            *login = wildcardLogin;
        return true;
    }
    return false;
}

// The group's names are tried under the download's own scheme on its port, and for an HTTPS
// download on its default port also under HTTP (a login may go from http to https, never back).
bool SiteLoginStore::FindInGroups(DWORD scheme, const char* server, DWORD port, const char* path,
                                  SiteLogin& login) const
{
    if (scheme != kUrlSchemeHttp && scheme != kUrlSchemeHttps)
        return false;
    const char* last = std::strrchr(server, '.');
    if (!last)
        return false;
    const char* base = server;
    for (const char* p = last - 1; p >= server; --p) {
        if (*p == '.') {
            base = p + 1;
            break;
        }
    }
    const bool defaultPort = port == 0 || port == UrlSchemeDefaultPort(scheme);
    struct Tried {
        DWORD scheme;
        DWORD port;
    } tried[2];
    int triedCount = 0;
    if (scheme == kUrlSchemeHttps && defaultPort)
        tried[triedCount++] = {kUrlSchemeHttp, 0};
    tried[triedCount++] = {scheme, port};
    CString pattern;
    for (int g = 0; g < kHostingLoginGroupCount; ++g) {
        const HostingLoginGroup& group = kHostingLoginGroups[g];
        bool member = false;
        for (int d = 0; group.domains[d]; ++d)
            member = member || _stricmp(group.domains[d], base) == 0;
        if (!member)
            continue;
        for (int d = 0; group.domains[d]; ++d) {
            CString domain(group.domains[d]);
            CString hosts[] = {domain, "*." + domain, "www." + domain, "ssl." + domain};
            int hostCount = group.sslHost ? 4 : 3;
            for (int s = 0; s < triedCount; ++s) {
                for (int h = 0; h < hostCount; ++h) {
                    if (FindBestPattern(tried[s].scheme, hosts[h], tried[s].port, path, pattern, &login))
                        return true;
                }
            }
        }
        if (group.dotHost) {
            for (int d = 0; group.domains[d]; ++d) {
                for (int s = 0; s < triedCount; ++s) {
                    if (FindBestPattern(tried[s].scheme, CString(".") + group.domains[d], tried[s].port, path,
                                        pattern, &login))
                        return true;
                }
            }
        }
    }
    return false;
}

bool SiteLoginStore::FindLogin(DWORD scheme, const char* server, DWORD port, const char* path, SiteLogin& login,
                               bool useGroups) const
{
    if (!server)
        return false;
    try {
        CString pattern;
        if (FindBestPattern(scheme, server, port, path, pattern, &login))
            return true;
        if (!useGroups)
            return false;
        if (FindInGroups(scheme, server, port, path, login))
            return true;
        // Older versions could store a pattern with "http://" written twice.  Such a pattern is
        // tried last, and only for HTTP addresses: it names that scheme.
        return hasDoubledScheme && scheme == kUrlSchemeHttp && !StartsWithSchemePrefix(server) &&
               FindBestPattern(scheme, server, port, path, pattern, &login, true);
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

bool SiteLoginStore::FindLoginForUrl(const URL& url, SiteLogin& login) const
{
    try {
        return FindLogin(url.scheme, url.serverName, url.port, PathOf(url), login, true);
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

void SiteLoginStore::ApplyLogin(UrlTarget& download) const
{
    SiteLogin login;
    if (FindLoginForUrl(download.TargetUrl(), login))
        download.SetLogin(login.user, login.password);
}

int SiteLoginStore::SaveLogin(const char* pattern, const char* user, const char* password)
{
    try {
        CString key(pattern);
        if (key.IsEmpty() || key.GetLength() > kMaxKeyNameLength || key.Find('\\') >= 0)
            return kLoginPatternRefused;
        AddressParts parts;
        const PatternKind kind = CheckLoginPattern(key, parts);
        if (kind != kPatternUsable)
            return kind == kPatternUnbounded ? kLoginPatternUnbounded : kLoginPatternNeverMatches;
        SiteLogin login;
        login.user = user;
        login.password = password;
        // The loader reads at most this much and skips an empty password: what it would not give
        // back as saved is refused here.
        if (login.user.GetLength() > kMaxLoginText || login.password.IsEmpty() ||
            login.password.GetLength() > kMaxLoginText)
            return kLoginTextRefused;
        {
            CSingleLock lock(&m_lock, TRUE);
            // Registry key names ignore letter case: a second pattern that differs only in case
            // would share the first one's key and one of them would be lost.
            POSITION position = m_entries.GetStartPosition();
            while (position) {
                CString other;
                SiteLogin entry;
                m_entries.GetNextAssoc(position, other, entry);
                if (other != key && other.CompareNoCase(key) == 0)
                    return kLoginPatternRefused;
            }
            m_entries.SetAt(key, login);
            if (IsDoubledScheme(key))
                hasDoubledScheme = 1;
        }
        HKEY passwords = NULL;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, kPasswordsKey, 0, NULL, REG_OPTION_NON_VOLATILE, KEY_CREATE_SUB_KEY,
                            NULL, &passwords, NULL) != ERROR_SUCCESS)
            return kLoginNotStored;
        HKEY entryKey = NULL;
        LONG rc = RegCreateKeyExA(passwords, key, 0, NULL, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, NULL, &entryKey,
                                  NULL);
        RegCloseKey(passwords);
        if (rc != ERROR_SUCCESS)
            return kLoginNotStored;
        rc = RegSetValueExA(entryKey, "User", 0, REG_NONE, reinterpret_cast<const BYTE*>((const char*)login.user),
                            login.user.GetLength() + 1);
        bool stored = WriteEncRegValue(entryKey, "Password", "EncPassword", login.password, FALSE);
        RegCloseKey(entryKey);
        return rc == ERROR_SUCCESS && stored ? kLoginSaved : kLoginNotStored;
    } catch (CException* e) {
        e->Delete();
        return kLoginNotStored;
    }
}

int SiteLoginStore::DeleteLogin(const char* pattern)
{
    try {
        CString key(pattern);
        {
            CSingleLock lock(&m_lock, TRUE);
            m_entries.RemoveKey(key);
        }
        HKEY passwords = NULL;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kPasswordsKey, 0, KEY_ALL_ACCESS, &passwords) == ERROR_SUCCESS) {
            RegDeleteKeyA(passwords, key);
            RegCloseKey(passwords);
        }
    } catch (CException* e) {
        e->Delete();
    }
    return 0;
}

bool SiteLoginStore::Lookup(const char* pattern, SiteLogin& login) const
{
    try {
        CSingleLock lock(&m_lock, TRUE);
        return m_entries.Lookup(CString(pattern), login) != FALSE;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

void SiteLoginStore::GetPatterns(CStringArray& patterns) const
{
    CSingleLock lock(&m_lock, TRUE);
    patterns.RemoveAll();
    POSITION position = m_entries.GetStartPosition();
    while (position) {
        CString pattern;
        SiteLogin entry;
        m_entries.GetNextAssoc(position, pattern, entry);
        patterns.Add(pattern);
    }
}

bool SiteLoginStore::WildcardMatch(const char* address, const char* pattern)
{
    if (!address || !pattern || !std::strchr(pattern, '*'))
        return false;
    try {
        AddressParts parts;
        if (!SplitPattern(address, parts))
            return false;
        if (parts.port.IsEmpty())
            parts.port.Format("%d", SchemeDefaultPort(parts.scheme));
        bool wildcard = false;
        return PatternCovers(pattern, parts, wildcard);
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

bool SiteLoginStore::IsBestLoginFor(const char* pattern, const URL& url) const
{
    if (!pattern || !*pattern || !url.serverName)
        return false;
    try {
        CString path = PathOf(url);
        if (path.IsEmpty() || path[0] != '/')
            path = "/" + path;
        if (pattern[std::strlen(pattern) - 1] == '/' && path[path.GetLength() - 1] != '/')
            path += '/';
        AddressParts address;
        AddressOf(url.scheme, url.serverName, url.port, path, address);
        bool wildcard = false;
        if (!PatternCovers(pattern, address, wildcard))
            return false;
        CString best;
        return FindBestPattern(url.scheme, url.serverName, url.port, path, best, NULL) && best == pattern;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

bool SiteLoginStore::WalkCovers(const char* pattern, UrlTarget& download, bool reset, const SiteLogin& stored) const
{
    URL& url = download.TargetUrl();
    if (!IsBestLoginFor(pattern, url))
        return false;
    return !reset || (stored.user == CString(url.userName) && stored.password == CString(url.password));
}

int SiteLoginStore::IndexOfDownload(const UrlTarget* download, int lastIndex) const
{
    const int count = m_downloads->TargetCount();
    if (lastIndex >= 0 && lastIndex < count && m_downloads->TargetAt(lastIndex) == download)
        return lastIndex;
    for (int i = 0; i < count; ++i) {
        if (m_downloads->TargetAt(i) == download)
            return i;
    }
    return -1;
}

// The question runs a modal loop, in which the user interface thread goes on handling messages:
// downloads may be removed, moved or changed before the answer comes back.  So the walk holds
// no download across a question: it finds each one again in the list (by pointer, never
// touching one that is gone) and checks it once more before it applies the answer.
void SiteLoginStore::WalkDownloads(const char* pattern, bool reset, HWND owner)
{
    SiteLogin stored;
    if (!m_downloads || !m_question || !Lookup(pattern, stored))
        return;
    CArray<UrlTarget*> candidates;
    CArray<int> indexes;  // where each was when the walk began
    const int count = m_downloads->TargetCount();
    for (int i = 0; i < count; ++i) {
        UrlTarget* download = m_downloads->TargetAt(i);
        if (download && WalkCovers(pattern, *download, reset, stored)) {
            candidates.Add(download);
            indexes.Add(i);
        }
    }
    if (!owner)
        owner = GetActiveWindow();
    bool yesToAll = false;
    for (INT_PTR c = 0; c < candidates.GetSize(); ++c) {
        UrlTarget* download = candidates[c];
        int index = IndexOfDownload(download, indexes[c]);
        if (index < 0 || !Lookup(pattern, stored) || !WalkCovers(pattern, *download, reset, stored))
            continue;
        if (!yesToAll) {
            URL& url = download->TargetUrl();
            CString path = PathOf(url);
            CString address = CString(UrlSchemePrefix(url.scheme)) + url.serverName +
                              (path.IsEmpty() || path[0] != '/' ? "/" : "") + path;
            CString text = CString(GetFixedText(20008)) + address + GetFixedText(reset ? 20010 : 20009);
            int answer = m_question->Ask(owner, text, pattern);
            if (answer == YesToAllQuestion::kNoToAll)
                return;
            if (answer == YesToAllQuestion::kYesToAll)
                yesToAll = true;
            else if (answer != YesToAllQuestion::kYes)
                continue;
            index = IndexOfDownload(download, index);
            if (index < 0 || !Lookup(pattern, stored) || !WalkCovers(pattern, *download, reset, stored))
                continue;
        }
        if (reset)
            download->SetLogin("anonymous", GetAnonymousPassword());
        else
            download->SetLogin(stored.user, stored.password);
        long id = download->TargetId();
        if (id)
            download->TargetUrl().SaveToReg(id, 0);
    }
}

void SiteLoginStore::ApplyLoginToDownloads(const char* pattern, HWND owner)
{
    try {
        WalkDownloads(pattern, false, owner);
    } catch (CException* e) {
        e->Delete();
    }
}

void SiteLoginStore::ResetLoginOfDownloads(const char* pattern, HWND owner)
{
    try {
        WalkDownloads(pattern, true, owner);
    } catch (CException* e) {
        e->Delete();
    }
}

void ApplyStoredLoginToUrl(URL& url)
{
    SiteLoginStore* store = SiteLoginsPtr;
    if (!store)
        return;
    try {
        SiteLogin login;
        if (!store->FindLoginForUrl(url, login))
            return;
        if (url.set_userName(login.user) == 0)
            url.set_password(login.password);
    } catch (CException* e) {
        e->Delete();
    }
}
