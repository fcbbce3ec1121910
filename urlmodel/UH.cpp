// urlmodel/UH.cpp
#include "urlmodel/UH.h"
#include "foundation/HexDigit.h"
#include "platform/SystemLibrary.h"
#include "urlmodel/TextCodePages.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlReencode.h"
#include "urlmodel/UrlScheme.h"
#include "urlmodel/UrlTarget.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/SettingsKey.h"
#include "platform/mfc/CException.h"
#include <shlwapi.h>
#include <idna.h>
#include <idn-free.h>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

const size_t kMaxAddress = 2000;

// Compared on the length of the known name, as "ftp" also covers "ftps".
bool SchemeStartsWith(const char* scheme, const char* name)
{
    return _strnicmp(scheme, name, std::strlen(name)) == 0;
}

bool CopyIfFits(char* dest, size_t size, const char* text)
{
    size_t n = std::strlen(text);
    if (n >= size)
        return false;
    std::memcpy(dest, text, n + 1);
    return true;
}

bool IsControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

bool HoldsRawControl(const char* text)
{
    for (const char* p = text; *p; ++p) {
        if (IsControl((unsigned char)*p))
            return true;
    }
    return false;
}

// A control character, raw or as a %-escape: decoded it would end a field early (NUL) or start a
// second FTP command or header line (CR, LF).
bool HoldsControl(const char* text)
{
    for (const char* p = text; *p; ++p) {
        if (IsControl((unsigned char)*p))
            return true;
        if (*p == '%' && HexDigitValue(p[1]) >= 0 && HexDigitValue(p[2]) >= 0 &&
            IsControl((unsigned char)(HexDigitValue(p[1]) * 16 + HexDigitValue(p[2]))))
            return true;
    }
    return false;
}

// What stands between "://" and the first '/', '?' or '#'.  The platform's cracker is not trusted
// with it: it wraps ports above 65535 and splits an IPv6 literal without a port at its first ':'.
struct Authority {
    CString scheme;
    CString user;
    CString password;
    bool hasLogin = false;
    bool reservedLogin = false;  // the login holds '@' or ';', which the cracker would split wrongly
    CString host;                // an IPv6 literal keeps its brackets
    int port = 0;                // 0 when none is given
    CString hostAndPort;
    const char* rest = NULL;     // the text after the authority
};

// "host:" counts as no port; anything else must be decimal 1-65535.
bool ParsePort(const char* text, size_t length, int& port)
{
    long value = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
        if (value > 65535)
            return false;
    }
    if (length > 0 && value < 1)
        return false;
    port = (int)value;
    return true;
}

bool IsIpv6Literal(const char* p, size_t length)
{
    if (length == 0 || !std::memchr(p, ':', length))
        return false;
    for (size_t i = 0; i < length; ++i) {
        if (HexDigitValue(p[i]) < 0 && p[i] != ':' && p[i] != '.')
            return false;
    }
    return true;
}

bool SplitHostAndPort(const char* p, const char* end, Authority& a)
{
    const char* portText = NULL;
    if (*p == '[') {
        const char* close = (const char*)std::memchr(p, ']', end - p);
        if (!close || !IsIpv6Literal(p + 1, close - p - 1))
            return false;
        a.host = CString(p, (int)(close - p + 1));
        if (close + 1 < end) {
            if (close[1] != ':')
                return false;
            portText = close + 2;
        }
    } else {
        const char* colon = (const char*)std::memchr(p, ':', end - p);
        a.host = CString(p, (int)((colon ? colon : end) - p));
        if (a.host.FindOneOf("[]") >= 0)
            return false;
        if (colon)
            portText = colon + 1;
    }
    a.hostAndPort = CString(p, (int)(end - p));
    if (a.host.IsEmpty() || a.host.GetLength() >= 200)
        return false;
    return !portText || ParsePort(portText, end - portText, a.port);
}

// The login is the text before the last '@' of the authority, never anything after its end, so
// that an '@' in the path or query cannot move the connection to another host.  False for an
// address the program refuses.
bool ParseAuthority(const char* text, Authority& a)
{
    const char* sep = std::strstr(text, "://");
    if (!sep || sep == text)
        return false;
    for (const char* s = text; s < sep; ++s) {
        if (!std::isalnum((unsigned char)*s) && !std::strchr("+-.", *s))
            return false;
    }
    a.scheme = CString(text, (int)(sep - text));
    const char* start = sep + 3;
    const char* end = start + std::strcspn(start, "/?#");
    a.rest = end;
    const char* at = NULL;
    for (const char* p = start; p < end; ++p) {
        if (*p == '@')
            at = p;
    }
    if (at) {
        CString login(start, (int)(at - start));
        int colon = login.Find(':');
        a.user = colon >= 0 ? login.Left(colon) : login;
        a.password = colon >= 0 ? login.Mid(colon + 1) : CString();
        a.hasLogin = true;
        a.reservedLogin = login.FindOneOf("@;") >= 0;
        start = at + 1;
    }
    return SplitHostAndPort(start, end, a);
}

void AppendUtf8(unsigned long cp, CString& out)
{
    if (cp < 0x80) {
        out += (char)cp;
    } else if (cp < 0x800) {
        out += (char)(0xC0 | (cp >> 6));
        out += (char)(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += (char)(0xE0 | (cp >> 12));
        out += (char)(0x80 | ((cp >> 6) & 0x3F));
        out += (char)(0x80 | (cp & 0x3F));
    } else {
        out += (char)(0xF0 | (cp >> 18));
        out += (char)(0x80 | ((cp >> 12) & 0x3F));
        out += (char)(0x80 | ((cp >> 6) & 0x3F));
        out += (char)(0x80 | (cp & 0x3F));
    }
}

// The code point of a reference body ("x3A9", "233"); 0 for anything that names no character.
unsigned long ReferenceCodePoint(const CString& body)
{
    bool hex = body[0] == 'x' || body[0] == 'X';
    int first = hex ? 1 : 0;
    if (body.GetLength() <= first)
        return 0;
    unsigned long cp = 0;
    for (int i = first; i < body.GetLength(); ++i) {
        char c = body[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return 0;
        cp = cp * (hex ? 16 : 10) + digit;
        if (cp > 0x10FFFF)
            return 0;
    }
    if (cp >= 0xD800 && cp <= 0xDFFF)
        return 0;
    return cp;
}

// "&#...;" references (also written "%26#...;") in the path become the character's UTF-8 bytes as
// escapes; the first reference that names no character ends the work.
void ReplaceCharacterReferences(char* work)
{
    char* sep = std::strstr(work, "://");
    if (!sep || std::strlen(sep + 3) < 5)
        return;
    char* slash = std::strchr(sep + 3 + 4, '/');
    if (!slash)
        return;
    char* pathStart = slash + 1;
    if (!std::strstr(pathStart, "&#") && !std::strstr(pathStart, "%26#"))
        return;
    CString p(pathStart);
    p.Replace("%26#", "&#");
    bool replaced = false;
    int pos = 0;
    for (;;) {
        int i = p.Find("&#", pos);
        if (i < 0 || p.GetLength() - i < 4)
            break;
        int semi = p.Find(';', i + 2);
        if (semi < 0)
            break;
        if (semi == i + 2) {
            pos = semi + 1;
            continue;
        }
        CString body = p.Mid(i + 2, semi - i - 2);
        unsigned long cp = ReferenceCodePoint(body);
        if (cp == 0)
            break;
        CString utf8;
        AppendUtf8(cp, utf8);
        CString replacement;
        if (body[0] == 'x' || body[0] == 'X') {
            for (int k = 0; k < utf8.GetLength(); ++k)
                replacement.AppendFormat("%%%02X", (unsigned char)utf8[k]);
        } else {
            char* escaped = UrlReencode(utf8);
            if (!escaped)
                break;
            replacement = escaped;
            std::free(escaped);
        }
        p = p.Left(i) + replacement + p.Mid(semi + 1);
        pos = i + replacement.GetLength();
        replaced = true;
    }
    if (replaced && (size_t)(pathStart - work) + p.GetLength() <= kMaxAddress)
        std::strcpy(pathStart, p);
}

bool HasEscapeOtherThanBlank(const char* text)
{
    for (const char* p = std::strchr(text, '%'); p; p = std::strchr(p + 1, '%')) {
        if (p[1] != '2' || p[2] != '0')
            return true;
    }
    return false;
}

DWORD SchemeCode(const char* scheme)
{
    if (_stricmp(scheme, "http") == 0)
        return kUrlSchemeHttp;
    if (_stricmp(scheme, "rtmp") == 0)
        return kUrlSchemeRtmp;
    if (_stricmp(scheme, "ftp") == 0)
        return kUrlSchemeFtp;
    if (_stricmp(scheme, "mms") == 0)
        return kUrlSchemeMms;
    return kUrlSchemeHttps;
}

bool ToAsciiHost(const char* utf8, CString& out)
{
    char* ascii = NULL;
    if (idna_to_ascii_8z(utf8, &ascii, IDNA_USE_STD3_ASCII_RULES) != IDNA_SUCCESS || !ascii) {
        if (ascii)
            idn_free(ascii);
        return false;
    }
    out = ascii;
    idn_free(ascii);
    return true;
}

} // namespace

UH::UH() : codePage(0), hasHighEscapes(0), hostConverted(0)
{
    std::memset(&components, 0, sizeof(components));
    extraInfo[0] = host[0] = password[0] = user[0] = path[0] = schemeName[0] = 0;
}

UH::~UH() {}

void UH::SyncLengths()
{
    components.dwSchemeLength = (DWORD)std::strlen(schemeName);
    components.dwHostNameLength = (DWORD)std::strlen(host);
    components.dwUserNameLength = (DWORD)std::strlen(user);
    components.dwPasswordLength = (DWORD)std::strlen(password);
    components.dwUrlPathLength = (DWORD)std::strlen(path);
    components.dwExtraInfoLength = (DWORD)std::strlen(extraInfo);
}

bool UH::Crack(const char* text, bool decode)
{
    std::memset(&components, 0, sizeof(components));
    components.dwStructSize = sizeof(components);
    components.lpszScheme = schemeName;
    components.dwSchemeLength = sizeof(schemeName);
    components.lpszHostName = host;
    components.dwHostNameLength = sizeof(host);
    components.lpszUserName = user;
    components.dwUserNameLength = sizeof(user);
    components.lpszPassword = password;
    components.dwPasswordLength = sizeof(password);
    components.lpszUrlPath = path;
    components.dwUrlPathLength = sizeof(path);
    components.lpszExtraInfo = extraInfo;
    components.dwExtraInfoLength = sizeof(extraInfo);
    extraInfo[0] = host[0] = password[0] = user[0] = path[0] = schemeName[0] = 0;
    // Escapes are decoded here, part by part, never by the cracker: Wine's cracker decodes before it
    // splits (so %3F and %23 start the query) and reads the bytes as UTF-8.
    if (!InternetCrackUrlA(text, 0, 0, &components))
        return false;
    // The extra info begins at the first '?' or '#'; Wine leaves a '#' before the '?' in the path.
    if (char* hash = std::strchr(path, '#')) {
        CString extra = CString(hash) + extraInfo;
        if (!CopyIfFits(extraInfo, sizeof(extraInfo), extra))
            return false;
        *hash = 0;
    }
    if (decode) {
        UnescapeUrlInPlace(path);
        UnescapeUrlInPlace(extraInfo);
    }
    SyncLengths();
    return true;
}

namespace {

// The canonical form with the original's authority put back: the canonical form is wanted for the
// path, and Wine's escapes the brackets of an IPv6 literal ("%5B::1%5D").
CString WithAuthorityOf(const char* original, const char* canonical)
{
    const char* from = std::strstr(original, "://");
    const char* to = std::strstr(canonical, "://");
    if (!from || !to)
        return CString(canonical);
    from += 3;
    to += 3;
    CString authority(from, (int)std::strcspn(from, "/?#"));
    return CString(canonical, (int)(to - canonical)) + authority + (to + std::strcspn(to, "/?#"));
}

// Login parts as long as the buffers are refused, as the cracker refuses them; a login with reserved
// characters that does not fit is left out (withLogin cleared) and the rest parsed.
bool LoginFits(const Authority& authority, size_t bufferSize, bool& withLogin)
{
    int most = (int)bufferSize - 1;
    if (!withLogin || (authority.user.GetLength() <= most && authority.password.GetLength() <= most))
        return true;
    withLogin = false;
    return authority.reservedLogin;
}

// work: the text without its login, character references replaced (they are looked for after the
// first '/' from the fifth character after "://", always behind the authority, so that part stays).
// crackText: the same with a stand-in host and no port, for the cracker splits only scheme, path and
// extra info.
void PrepareTexts(const Authority& authority, char* work, CString& crackText)
{
    CString prefix = authority.scheme + "://" + authority.hostAndPort;
    std::strcpy(work, prefix);
    std::strcat(work, authority.rest);
    ReplaceCharacterReferences(work);
    crackText = authority.scheme + "://h" + (work + prefix.GetLength());
}

// Login, host and port come from the authority read before cracking; the login's escapes are
// decoded when the path's are.
void TakeAuthority(UH& uh, const Authority& authority, bool withLogin, bool decode)
{
    std::strcpy(uh.host, authority.host);
    std::strcpy(uh.user, withLogin ? (LPCSTR)authority.user : "");
    std::strcpy(uh.password, withLogin ? (LPCSTR)authority.password : "");
    if (decode) {
        UnescapeUrlInPlace(uh.user);
        UnescapeUrlInPlace(uh.password);
    }
    if (authority.port)
        uh.components.nPort = (INTERNET_PORT)authority.port;
}

} // namespace

int UH::Parse(const char* text, UINT parseCodePage)
{
    if (!text || std::strlen(text) > kMaxAddress || HoldsRawControl(text))
        return 0;
    Authority authority;
    if (!ParseAuthority(text, authority))
        return 0;
    bool withLogin = authority.hasLogin;
    if (!LoginFits(authority, sizeof(user), withLogin))
        return 0;
    char work[kMaxAddress + 1];
    CString crackText;
    PrepareTexts(authority, work, crackText);
    hasHighEscapes = HasHighEscapes(work) ? 1 : 0;
    codePage = parseCodePage;

    if (!Crack(crackText, false))
        return 0;
    TakeAuthority(*this, authority, withLogin, false);
    if (HoldsControl(host) || HoldsControl(user) || HoldsControl(password) || HoldsControl(path))
        return 0;
    bool ftp = SchemeStartsWith(schemeName, "ftp");
    bool mms = SchemeStartsWith(schemeName, "mms");
    bool rtmp = SchemeStartsWith(schemeName, "rtmp");

    bool early = !ftp && !mms && !rtmp && !hasHighEscapes && HasEscapeOtherThanBlank(path);
    if (!early) {
        char extra[sizeof(extraInfo)];
        std::strcpy(extra, extraInfo);
        if (hasHighEscapes) {
            char before[sizeof(path)];
            std::strcpy(before, path);
            ConvertUtf8ToCodePage(path, codePage);
            if (ftp && HasHighEscapes(path) && std::strcmp(before, path) == 0) {
                if (!Crack(crackText, true))
                    return 0;
                TakeAuthority(*this, authority, withLogin, true);
                ConvertUtf8ToCodePage(path, codePage);
                std::strcpy(extraInfo, extra);
            }
        } else {
            if (!Crack(crackText, true))
                return 0;
            TakeAuthority(*this, authority, withLogin, true);
            std::strcpy(extraInfo, extra);
        }
    }
    // The fragment is the browser's: it never reaches a request or a file name, on any path.
    if (SchemeStartsWith(schemeName, "http")) {
        if (char* hash = std::strchr(extraInfo, '#'))
            *hash = 0;
    }
    NHN();
    if (mms && components.nPort == 0)
        components.nPort = 1755;
    if (rtmp && components.nPort == 0)
        components.nPort = 1935;
    SyncLengths();
    return 1;
}

int UH::CanonicalizeAndParse(char* text, DWORD bufferSize, UINT parseCodePage)
{
    // Refused before the canonical form can drop or escape them: the same on every platform.
    if (!text || std::strlen(text) > kMaxAddress || HoldsRawControl(text))
        return 0;
    // Escaping may triple the text.
    char canonical[kMaxAddress * 3 + 1];
    DWORD length = sizeof(canonical);
    if (InternetCanonicalizeUrlA(text, canonical, &length, ICU_BROWSER_MODE)) {
        CString result = WithAuthorityOf(text, canonical);
        if ((DWORD)result.GetLength() < bufferSize)
            std::strcpy(text, result);
    }
    return Parse(text, parseCodePage);
}

void UH::NHN()
{
    try {
        bool high = false;
        for (const char* p = host; *p; ++p) {
            if ((unsigned char)*p >= 0x80) {
                high = true;
                break;
            }
        }
        if (!high)
            return;
        CString utf8;
        if (IsUtf8Text(host)) {
            utf8 = host;
        } else {
            int wideLength = MultiByteToWideChar(CP_ACP, 0, host, -1, NULL, 0);
            if (wideLength <= 0)
                return;
            wchar_t wide[sizeof(host)];
            if (wideLength > (int)(sizeof(wide) / sizeof(wide[0])) ||
                !MultiByteToWideChar(CP_ACP, 0, host, -1, wide, wideLength))
                return;
            int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, NULL, 0, NULL, NULL);
            if (n <= 0)
                return;
            char* buffer = utf8.GetBuffer(n);
            WideCharToMultiByte(CP_UTF8, 0, wide, -1, buffer, n, NULL, NULL);
            utf8.ReleaseBuffer();
        }
        CString ascii;
        if (ToAsciiHost(utf8, ascii) && CopyIfFits(host, sizeof(host), ascii)) {
            components.dwHostNameLength = (DWORD)ascii.GetLength();
            hostConverted = 1;
        }
    } catch (CException* e) {
        e->Delete();
        GlobalErrorLog().Write("Err133 in UH::NHN\n", 1);
    } catch (...) {
        GlobalErrorLog().Write("Err133 in UH::NHN\n", 1);
    }
}

int UH::SetSmUrl(UrlTarget* sessionManager, BOOL keepText)
{
    try {
        DWORD code = SchemeCode(schemeName);
        CString full;
        if (code == kUrlSchemeHttp || code == kUrlSchemeHttps) {
            CString joined = CString(path) + extraInfo;
            // From the second character, so that "//x" is not taken for a network path.
            bool network = joined.Left(2) == "//";
            char canonical[kMaxAddress];
            DWORD length = sizeof(canonical);
            if (InternetCanonicalizeUrlA((LPCSTR)joined + (network ? 1 : 0), canonical, &length, ICU_BROWSER_MODE))
                full = network ? CString("/") + canonical : CString(canonical);
            else
                full = joined;
        } else {
            full = path;
        }
        int query = full.Find('?');
        int split = query >= 0 ? full.Left(query).ReverseFind('/') : full.ReverseFind('/');
        CString folder = full.Left(split + 1);
        CString file = full.Mid(split + 1);

        URL& url = sessionManager->TargetUrl();
        url.codePage = codePage;
        url.hasHighEscapes = hasHighEscapes;
        int result = sessionManager->SetURL(code, host, folder, file, components.nPort);
        if (result == 0 && keepText)
            url.ToString(url.Url0, FALSE);
        return result;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    GlobalErrorLog().Write("Err1 in SetSmUrl\n", 1);
    return -1;
}

int UH::SetRtmpUrl(const char* text, UrlTarget* sessionManager)
{
    if (!sessionManager)
        return -1;
    bool failed = true;
    try {
        CString host, playPath, app;
        int port = 0;
        // Host, application and play path go into the stream's connect request as they are.
        if (text && !HoldsControl(text) && SplitRtmpUrl(text, host, port, playPath, app) && !host.IsEmpty()) {
            if (port == 0)
                port = 1935;
            URL& url = sessionManager->TargetUrl();
            url.scheme = kUrlSchemeRtmp;
            if (url.set_serverName(host) == 0) {
                url.port = (DWORD)port;
                if (sessionManager->SetLogin("anonymous", GetAnonymousPassword()) == 0) {
                    url.rtmpConnectUrl.Format("rtmp://%s:%d/%s", (LPCSTR)host, port, (LPCSTR)app);
                    if (url.set_serverPath(app.IsEmpty() ? NULL : (LPCSTR)app) == 0 &&
                        (playPath.IsEmpty() || url.set_fileName(playPath) == 0))
                        failed = false;
                }
            }
        }
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    if (failed) {
        delete sessionManager;
        return -1;
    }
    return 0;
}

CString RemoveAddressLogin(const char* address, CString* login)
{
    CString text(address ? address : "");
    if (login)
        login->Empty();
    int sep = text.Find("://");
    if (sep < 0)
        return text;
    int start = sep + 3;
    int end = start;
    while (end < text.GetLength() && !std::strchr("/?#", text[end]))
        ++end;
    int at = -1;
    for (int i = start; i < end; ++i) {
        if (text[i] == '@')
            at = i;
    }
    if (at < 0)
        return text;
    if (login)
        *login = text.Mid(start, at - start);
    return text.Left(start) + text.Mid(at + 1);
}

bool SplitUserPassword(const char* text, CString& user, CString& password)
{
    if (!text || !*text || *text == ':')
        return false;
    const char* colon = std::strchr(text, ':');
    if (!colon || !colon[1])
        return false;
    user = CString(text, (int)(colon - text));
    password = colon + 1;
    return true;
}

bool HasHighEscapes(const char* text)
{
    if (!text)
        return false;
    for (const char* p = std::strchr(text, '%'); p; p = std::strchr(p + 1, '%')) {
        if (std::isxdigit((unsigned char)p[1]) && std::isxdigit((unsigned char)p[2])) {
            char digits[3] = {p[1], p[2], 0};
            if (std::strtol(digits, NULL, 16) > 127)
                return true;
        }
    }
    return false;
}

bool SplitRtmpUrl(const char* text, CString& host, int& port, CString& playPath, CString& app)
{
    if (!text)
        return false;
    const char* sep = std::strstr(text, "://");
    if (!sep || !sep[3])
        return false;
    const char* h = sep + 3;
    size_t hostLength = std::strcspn(h, ":/?");
    if (*h == '[') {
        // An IPv6 literal ends at its bracket, not at its first ':'.
        const char* close = std::strchr(h, ']');
        if (!close || close > h + std::strcspn(h, "/?") || !IsIpv6Literal(h + 1, close - h - 1))
            return false;
        hostLength = close - h + 1;
        if (close[1] && !std::strchr(":/?", close[1]))
            return false;
    }
    if (std::strcspn(h, "/?") < 256)
        host = CString(h, (int)hostLength);
    const char* p = h + hostLength;
    if (*p == ':') {
        ++p;
        size_t n = std::strcspn(p, "/?");
        // Never a port outside 1-65535 (a longer text would wrap); 0 and empty are the default.
        int value = 0;
        if (n > 0 && std::strspn(p, "0") == n)
            value = 0;
        else if (!ParsePort(p, n, value))
            return false;
        port = value == 0 ? 1935 : value;
        p += n;
    }
    if (*p != '/')
        return true;

    CString rest(p + 1);
    int query = rest.Find('?');
    if (query >= 0 && rest.Find("slist=") >= 0) {
        // Everything is the application; the play path is the value of slist.
        app = rest;
        int slist = rest.Find("slist=", query);
        if (slist >= 0) {
            int end = rest.Find('&', slist);
            playPath = end >= 0 ? rest.Mid(slist + 6, end - slist - 6) : rest.Mid(slist + 6);
        }
    } else {
        if (std::strncmp(rest, "ondemand/", 9) == 0) {
            app = "ondemand";
        } else {
            int first = rest.Find('/');
            int second = first >= 0 ? rest.Find('/', first + 1) : -1;
            app = second >= 0 ? rest.Left(second) : first >= 0 ? rest.Left(first) : rest;
        }
        if (rest.GetLength() > app.GetLength() + 1 && rest[app.GetLength()] == '/')
            playPath = rest.Mid(app.GetLength() + 1);
    }
    // The address's own ending decides, but only where it is the play path's ending too: else the
    // cut or the prefix would follow the ending of some other value of the query.
    CString ending = CString(text).Right(4);
    int n = playPath.GetLength();
    if (n < 4 || playPath.Right(4) != ending)
        return true;
    if (ending == ".flv")
        playPath = playPath.Left(n - 4);
    else if ((ending == ".f4v" || ending == ".mp4") && playPath.Left(4) != "mp4:")
        playPath = "mp4:" + playPath;
    return true;
}

namespace {

const char kDefaultExtensions[] =
    "3GP 7Z AAC ACE AIF ARJ ASF AVI BIN BZ2 DOC DOCX EXE FLV GZ GZIP IMG ISO LZH M4A M4V MKV MOV MP3 MP4 MPA MPE "
    "MPEG MPG MSI MSU OGG OGV PDF PLJ PPS PPT QT R0* R1* RA RAR RM SEA SIT SITX TAR TIF TIFF WAV WEBM WMA WMV Z ZIP";

bool EntryMatches(const char* entry, int entryLength, const CString& extension)
{
    int n = extension.GetLength();
    if (entryLength == n && _strnicmp(entry, extension, n) == 0)
        return true;
    const char* star = (const char*)std::memchr(entry, '*', entryLength);
    return star && star - entry < n && _strnicmp(entry, extension, star - entry) == 0;
}

bool ListHolds(const char* list, const CString& extension)
{
    for (const char* p = list; *p;) {
        while (*p == ' ')
            ++p;
        const char* end = std::strchr(p, ' ');
        int length = end ? (int)(end - p) : (int)std::strlen(p);
        if (length > 0 && EntryMatches(p, length, extension))
            return true;
        p += length;
    }
    return false;
}

bool AllDigits(const CString& text)
{
    for (int i = 0; i < text.GetLength(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return text.GetLength() > 0;
}

// The settings value `Extensions`; false when the key can't be opened or the value is missing
// or longer than 2000 bytes.
bool ReadExtensionsSetting(CString& list)
{
    if (!OpenGlobalOrxRegKey() || !g_orxRegKey)
        return false;
    char buffer[2001];
    DWORD type = 0;
    DWORD size = 2000;
    if (RegQueryValueExA(g_orxRegKey, "Extensions", NULL, &type, (BYTE*)buffer, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    buffer[size < 2000 ? size : 2000] = 0;
    list = buffer;
    return true;
}

// The %xx escapes decoded, nothing encoded; the text itself when that fails.
CString DecodeAddress(const char* address)
{
    char decoded[kMaxAddress * 3 + 1];
    DWORD length = sizeof(decoded);
    if (InternetCanonicalizeUrlA(address, decoded, &length, ICU_DECODE | ICU_NO_ENCODE))
        return CString(decoded);
    return CString(address);
}

typedef HRESULT(WINAPI* UrlUnescapeFn)(LPSTR, LPSTR, LPDWORD, DWORD);

void UnescapeAddressInPlace(char* text)
{
    HMODULE shlwapi = LoadSystemLibrary("shlwapi.dll");
    if (shlwapi) {
        UrlUnescapeFn unescape = (UrlUnescapeFn)(void*)GetProcAddress(shlwapi, "UrlUnescapeA");
        if (unescape) {
            unescape(text, NULL, NULL, URL_UNESCAPE_INPLACE | URL_DONT_UNESCAPE_EXTRA_INFO);
            FreeLibrary(shlwapi);
            return;
        }
        FreeLibrary(shlwapi);
    }
    CString decoded = DecodeAddress(text);
    if ((size_t)decoded.GetLength() <= std::strlen(text))
        std::strcpy(text, decoded);
}

} // namespace

bool UH::MatchExtensionList(const char* name, const char* list)
{
    if (!name || !list)
        return false;
    CString rest(name);
    for (int attempt = 0; attempt < 2; ++attempt) {
        int dot = rest.ReverseFind('.');
        if (dot < 0)
            return false;
        CString extension = rest.Mid(dot + 1);
        if (extension.FindOneOf("/;?") >= 0)
            return false;
        if (ListHolds(list, extension))
            return true;
        // A numbered volume such as "file.rar.001" is judged by the extension before it.
        if (extension.GetLength() > 3 || !AllDigits(extension))
            return false;
        rest = rest.Left(dot);
    }
    return false;
}

bool UH::HasDefaultExtension(const char* name)
{
    return MatchExtensionList(name, kDefaultExtensions);
}

const char* UH::GetDefaultExtensionList()
{
    return kDefaultExtensions;
}

bool UH::HasRegistryExtension(const char* name)
{
    CString list;
    return ReadExtensionsSetting(list) && MatchExtensionList(name, list);
}

bool UH::HasMonitoredExtension(const char* address)
{
    if (!address || std::strlen(address) >= kMaxAddress)
        return false;
    CString list;
    if (!ReadExtensionsSetting(list))
        return false;
    CString decoded = DecodeAddress(address);
    if (MatchExtensionList(decoded, list))
        return true;
    if (!std::strchr(address, '?'))
        return false;
    int query = decoded.Find('?');
    return query >= 0 && MatchExtensionList(decoded.Left(query), list);
}

bool UH::HasMonitoredExtensionUnescaped(const char* address, UINT codePage)
{
    if (!address || std::strlen(address) >= kMaxAddress)
        return false;
    char text[kMaxAddress + 1];
    std::strcpy(text, address);
    if (std::strchr(text, '%')) {
        bool high = HasHighEscapes(text);
        UnescapeAddressInPlace(text);
        if (high)
            ConvertUtf8ToCodePage(text, codePage);
    }
    if (std::strchr(text, '?'))
        return false;
    CString list;
    return ReadExtensionsSetting(list) && MatchExtensionList(text, list);
}
