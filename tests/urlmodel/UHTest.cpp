// tests/urlmodel/UHTest.cpp
#include "urlmodel/UH.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include "urlmodel/URLTextAllocator.h"
#include "urlmodel/UrlScheme.h"
#include "engine/DownloadUi.h"
#include "engine/SessionManager.h"
#include "foundation/SettingsKey.h"
#include "platform/mfc/CException.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A controller whose deletion can be seen: it deletes its progress window object.
class DeletionMark : public ProgressWindow {
public:
    explicit DeletionMark(bool* destroyed) : m_destroyed(destroyed) {}
    ~DeletionMark() override { *m_destroyed = true; }
    HWND GetHwnd() const override { return NULL; }
    bool IsInTray() const override { return false; }
    void HideToTray() override {}
    void RemoveFromTray() override {}
    void TryClose() override {}
    void SetPauseText(const char*) override {}

private:
    bool* m_destroyed;
};

SessionManager* NewTarget(bool* destroyed)
{
    SessionManager* target = new SessionManager;
    target->progressDlg = new DeletionMark(destroyed);
    return target;
}

void* NoMemory(size_t)
{
    return nullptr;
}

void* ThrowingAlloc(size_t)
{
    AfxThrowMemoryException();
}

struct ParseCase {
    const char* text;
    UINT codePage;
    const char* scheme;
    const char* host;
    int port;
    const char* user;
    const char* password;
    const char* path;
    const char* extra;
    int highEscapes;
};

// Addresses as typed, pasted or handed over, and the parts the parser must give.
const ParseCase kParseCases[] = {
    {"http://host/a/b?x=1/2", 1252, "http", "host", 80, "", "", "/a/b", "?x=1/2", 0},
    {"HTTP://Host:8080/X", 1252, "HTTP", "Host", 8080, "", "", "/X", "", 0},
    {"https://h/", 1252, "https", "h", 443, "", "", "/", "", 0},
    // A plain login is the cracker's.
    {"ftp://bob:secret@host/f.zip", 1252, "ftp", "host", 21, "bob", "secret", "/f.zip", "", 0},
    // Logins whose password holds a reserved character are cut out first.
    {"http://user:p@ss@host/file.zip", 1252, "http", "host", 80, "user", "p@ss", "/file.zip", "", 0},
    {"http://user:p@ss@@host/f", 1252, "http", "host", 80, "user", "p@ss@", "/f", "", 0},
    {"ftp://u:a;b@host:2121/d/f", 1252, "ftp", "host", 2121, "u", "a;b", "/d/f", "", 0},
    {"ftp://bob:p%40ss%2Fx@host/f", 1252, "ftp", "host", 21, "bob", "p@ss/x", "/f", "", 0},
    // The login is only ever the authority's: an '@' after the first '/', '?' or '#' is no login
    // and never moves the connection to the host after it.
    {"http://host/x:y@evil.example/f", 1252, "http", "host", 80, "", "", "/x:y@evil.example/f", "", 0},
    {"http://host/p?q=a:b@evil.example/", 1252, "http", "host", 80, "", "", "/p", "?q=a:b@evil.example/", 0},
    {"http://host#a:b@evil.example/", 1252, "http", "host", 80, "", "", "", "", 0},
    {"ftp://u:p@host/d/x:y@evil.example/f", 1252, "ftp", "host", 21, "u", "p", "/d/x:y@evil.example/f", "", 0},
    {"ftp://host/a%40b:c@d", 1252, "ftp", "host", 21, "", "", "/a@b:c@d", "", 0},
    // Ports are read here, never wrapped: 1-65535, an empty one is the default.
    {"http://host:65535/f", 1252, "http", "host", 65535, "", "", "/f", "", 0},
    {"http://host:00080/f", 1252, "http", "host", 80, "", "", "/f", "", 0},
    {"http://host:/f", 1252, "http", "host", 80, "", "", "/f", "", 0},
    {"ftp://host:1/f", 1252, "ftp", "host", 1, "", "", "/f", "", 0},
    // IPv6 literals keep their brackets, with and without a port.
    {"http://[::1]/f", 1252, "http", "[::1]", 80, "", "", "/f", "", 0},
    {"http://[::1]", 1252, "http", "[::1]", 80, "", "", "", "", 0},
    {"https://[2001:db8::7]:8443/a?b", 1252, "https", "[2001:db8::7]", 8443, "", "", "/a", "?b", 0},
    {"ftp://u:p@[::ffff:192.0.2.1]:2121/d/f", 1252, "ftp", "[::ffff:192.0.2.1]", 2121, "u", "p", "/d/f", "", 0},
    // Escaped control characters in the query stay escaped: it is sent as it is.
    {"http://host/f?a=%0D%0A", 1252, "http", "host", 80, "", "", "/f", "?a=%0D%0A", 0},
    // The escape other than %20 keeps the parts undecoded (early return), yet the login counts.
    {"http://host/file%2Ezip", 1252, "http", "host", 80, "", "", "/file%2Ezip", "", 0},
    {"http://user:p@ss@host/file%2Ezip", 1252, "http", "host", 80, "user", "p@ss", "/file%2Ezip", "", 0},
    {"http://host/my%20file.zip", 1252, "http", "host", 80, "", "", "/my file.zip", "", 0},
    // Fragments: dropped for http, kept for ftp, also when '#' comes before '?'.
    {"http://host/page.php?id=5#top", 1252, "http", "host", 80, "", "", "/page.php", "?id=5", 0},
    // ... also on the early return and with high escapes.
    {"http://host/file%2Ezip#top", 1252, "http", "host", 80, "", "", "/file%2Ezip", "", 0},
    {"https://host/a%2Fb?x=1#top", 1252, "https", "host", 443, "", "", "/a%2Fb", "?x=1", 0},
    {"http://host/caf%C3%A9.zip#top", 1252, "http", "host", 80, "", "", "/caf%C3%A9.zip", "", 1},
    {"http://host/caf%C3%A9.zip?q#top", 1252, "http", "host", 80, "", "", "/caf%C3%A9.zip", "?q", 1},
    {"ftp://host/dir/f.zip#frag", 1252, "ftp", "host", 21, "", "", "/dir/f.zip", "#frag", 0},
    {"http://host/a#b?c", 1252, "http", "host", 80, "", "", "/a", "", 0},
    {"ftp://host/f#b?c", 1252, "ftp", "host", 21, "", "", "/f", "#b?c", 0},
    // Decoded escapes never split the path: an escaped '?' or '#' is part of the name.
    {"ftp://host/a%3Fb%23c.zip", 1252, "ftp", "host", 21, "", "", "/a?b#c.zip", "", 0},
    {"ftp://host/a%20b.zip?x=%41", 1252, "ftp", "host", 21, "", "", "/a b.zip", "?x=%41", 0},
    // Streaming schemes get their default ports.
    {"mms://host/stream", 1252, "mms", "host", 1755, "", "", "/stream", "", 0},
    {"mms://host:99/s", 1252, "mms", "host", 99, "", "", "/s", "", 0},
    {"rtmp://host/app/clip", 1252, "rtmp", "host", 1935, "", "", "/app/clip", "", 0},
    // High escapes: http keeps them; ftp decodes the bytes as UTF-8 into the page's code page.
    {"http://host/caf%C3%A9.zip", 1252, "http", "host", 80, "", "", "/caf%C3%A9.zip", "", 1},
    {"ftp://host/caf%C3%A9.zip", 1252, "ftp", "host", 21, "", "", "/caf\xE9.zip", "", 1},
    {"ftp://host/%D0%B6.txt?q=%D0%B6", 1251, "ftp", "host", 21, "", "", "/\xE6.txt", "?q=%D0%B6", 1},
    // Escapes that are not UTF-8 stay as decoded bytes.
    {"ftp://host/%E9t%E9.txt", 1252, "ftp", "host", 21, "", "", "/\xE9t\xE9.txt", "", 1},
};

TEST(UHTest, ParseTable)
{
    for (const auto& c : kParseCases) {
        SCOPED_TRACE(c.text);
        UH uh;
        ASSERT_EQ(1, uh.Parse(c.text, c.codePage));
        EXPECT_STREQ(c.scheme, uh.schemeName);
        EXPECT_STREQ(c.host, uh.host);
        EXPECT_EQ(c.port, uh.components.nPort);
        EXPECT_STREQ(c.user, uh.user);
        EXPECT_STREQ(c.password, uh.password);
        EXPECT_STREQ(c.path, uh.path);
        EXPECT_STREQ(c.extra, uh.extraInfo);
        EXPECT_EQ(c.highEscapes, uh.hasHighEscapes);
        EXPECT_EQ(c.codePage, uh.codePage);
        EXPECT_EQ(std::strlen(uh.path), uh.components.dwUrlPathLength);
        EXPECT_EQ(std::strlen(uh.extraInfo), uh.components.dwExtraInfoLength);
    }
}

TEST(UHTest, RefusedTexts)
{
    const std::string longest = "http://h/" + std::string(1991, 'p');  // 2000 characters
    const std::string tooLong = longest + "p";
    const std::string longHost = "http://" + std::string(200, 'h') + "/f";
    const std::string longPassword = "http://u:" + std::string(100, 'p') + "@host/f";
    const char* cases[] = {
        "x", "", tooLong.c_str(), longHost.c_str(), longPassword.c_str(),
        // Ports outside 1-65535 (the cracker would wrap 65616 to 80), or not decimal.
        "http://host:65616/f", "http://host:65536/f", "http://host:0/f", "http://host:99999999/f",
        "http://host:-1/f", "http://host:8o/f", "ftp://host: 21/f",
        // A login reaching past the authority leaves "pa" or "x" where the port stands.
        "http://user:pa/ss@host/f", "ftp://u:x?y@host/f",
        // Broken IPv6 literals and hosts.
        "http://[::1/f", "http://[::1]x/f", "http://[zz::1]/f", "http://[]/f",
        "http://[1.2.3.4]/f", "http://a:b:c/f", "http://h]/f", "http:///f", "http://u:p@/f", "http://:80/f",
        "://host/f", "ht<tp://host/f"};
    for (const char* text : cases) {
        SCOPED_TRACE(std::string(text).substr(0, 40));
        UH uh;
        EXPECT_EQ(0, uh.Parse(text, CP_ACP));
    }
    UH uh;
    EXPECT_EQ(0, uh.Parse(nullptr, CP_ACP));
    EXPECT_EQ(1, uh.Parse(longest.c_str(), CP_ACP));
    EXPECT_EQ(1992u, std::strlen(uh.path));
}

// Every field that reaches an FTP command or a request line: user, password, host and path; '^'
// marks where the character goes.
const char* const kFieldTemplates[] = {
    "ftp://us^er:pw@host/f.zip", "ftp://user:p^w@host/f.zip", "ftp://ho^st/f.zip", "ftp://host/a^b.zip",
    "http://us^er:pw@host/f.zip", "http://user:p^w@host/f.zip", "http://ho^st/f.zip", "http://host/a^b.zip",
    "http://u:p@w@ho^st/f",       // a login with reserved characters
    "http://host/a%2E^b.zip",     // the early return keeps escapes: they are checked undecoded
    "http://host/caf%C3%A9^.zip", "ftp://host/caf%C3%A9^.zip", "mms://host/a^b", "https://u:p@host/d^/f",
};

// Control characters, raw, %-escaped and as HTML character references (those only in the path).
const char* const kControls[] = {"\r", "\n", "\r\n", "\x01", "\x1F", "\x7F", "\t", "%0D", "%0a", "%00", "%1f", "%7F"};
const char* const kPathReferences[] = {"&#13;", "&#x0A;", "&#10;", "&#x7F;", "&#x1;", "%26#13;"};

TEST(UHTest, ControlCharactersInAFieldAreRefused)
{
    for (const char* pattern : kFieldTemplates) {
        const std::string text = pattern;
        const size_t at = text.find('^');
        const bool inPath = text.find('/', text.find("://") + 3) < at;
        std::vector<std::string> inserts(std::begin(kControls), std::end(kControls));
        if (inPath)
            inserts.insert(inserts.end(), std::begin(kPathReferences), std::end(kPathReferences));
        for (const std::string& control : inserts) {
            std::string address = text.substr(0, at) + control + text.substr(at + 1);
            SCOPED_TRACE(address);
            UH uh;
            EXPECT_EQ(0, uh.Parse(address.c_str(), 1252));
            char buffer[2001];
            std::strcpy(buffer, address.c_str());
            EXPECT_EQ(0, uh.CanonicalizeAndParse(buffer, sizeof(buffer), 1252));
        }
        // The same address without the character parses.
        std::string clean = text.substr(0, at) + "x" + text.substr(at + 1);
        SCOPED_TRACE(clean);
        UH uh;
        EXPECT_EQ(1, uh.Parse(clean.c_str(), 1252));
    }
}

TEST(UHTest, DecodedNulNeverCutsAPath)
{
    // "a.exe%00.zip" would fetch "a.exe".
    const char* texts[] = {"ftp://host/a.exe%00.zip", "mms://host/a.exe%00.wmv", "ftp://host/caf%C3%A9%00.zip",
                           "ftp://u:p%00w@host/f", "http://host/a.exe%00.zip"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        UH uh;
        EXPECT_EQ(0, uh.Parse(text, 1252));
    }
}

TEST(UHTest, LoginPartsOfAHundredCharactersAreNotTaken)
{
    // The cut login does not fit the login buffers, so the cracker's split of the rest stays.
    std::string text = "http://u:" + std::string(100, 'p') + "@x@host/f";
    UH uh;
    ASSERT_EQ(1, uh.Parse(text.c_str(), CP_ACP));
    EXPECT_STREQ("host", uh.host);
    EXPECT_STREQ("", uh.user);
    EXPECT_STREQ("", uh.password);
}

struct ReferenceCase {
    const char* text;
    const char* path;
    const char* extra;
};

// HTML character references in the path become the character's UTF-8 bytes, escaped.
const ReferenceCase kReferenceCases[] = {
    {"ftp://host/a&#65;b.txt", "/aAb.txt", ""},
    {"ftp://host/a%26#65;b.txt", "/aAb.txt", ""},
    {"ftp://host/d&#47;e", "/d/e", ""},
    {"ftp://host/&#32;x", "/ x", ""},
    // Hexadecimal of any length, and decimal above 0xFFFF.
    {"ftp://host/&#x41;.txt", "/A.txt", ""},
    {"ftp://host/&#x3A9;.txt", "/\xCE\xA9.txt", ""},
    {"ftp://host/&#X1F600;", "/\xF0\x9F\x98\x80", ""},
    {"ftp://host/&#128512;", "/\xF0\x9F\x98\x80", ""},
    {"ftp://host/&#233;.txt", "/\xC3\xA9.txt", ""},
    // An empty reference is skipped; the next one still counts.
    {"ftp://host/a&#;b&#66;", "/a&", "#;bB"},
    // The first reference that names no character ends the work; earlier ones stay.
    {"ftp://host/&#65;&#1114112;&#66;", "/A&", "#1114112;&#66;"},
    {"ftp://host/&#xD800;&#66;", "/&", "#xD800;&#66;"},
    {"ftp://host/&#0;&#66;", "/&", "#0;&#66;"},
    {"ftp://host/&#x;&#66;", "/&", "#x;&#66;"},
    {"ftp://host/&#6a;&#66;", "/&", "#6a;&#66;"},
    {"ftp://host/&#99999999999;&#66;", "/&", "#99999999999;&#66;"},
    // No ';' after the "&#": nothing is replaced.
    {"ftp://host/a&#65b", "/a&", "#65b"},
};

TEST(UHTest, CharacterReferencesInThePath)
{
    for (const auto& c : kReferenceCases) {
        SCOPED_TRACE(c.text);
        UH uh;
        // UTF-8 kept as it is: the code page is UTF-8 itself.
        ASSERT_EQ(1, uh.Parse(c.text, CP_UTF8));
        EXPECT_STREQ(c.path, uh.path);
        EXPECT_STREQ(c.extra, uh.extraInfo);
    }
}

TEST(UHTest, CharacterReferenceEscapesOfAnHttpPathStay)
{
    UH uh;
    ASSERT_EQ(1, uh.Parse("http://host/caf&#233;.zip", 1252));
    EXPECT_STREQ("/caf%C3%A9.zip", uh.path);
    EXPECT_EQ(1, uh.hasHighEscapes);
    ASSERT_EQ(1, uh.Parse("http://host/&#x3A9;.zip", 1252));
    EXPECT_STREQ("/%CE%A9.zip", uh.path);
}

TEST(UHTest, InternationalHostNames)
{
    const struct {
        const char* text;
        const char* host;
        int converted;
    } cases[] = {
        {"http://b\xC3\xBC" "cher.de/x", "xn--bcher-kva.de", 1},   // UTF-8
        {"http://b\xFC" "cher.de/x", "xn--bcher-kva.de", 1},        // the ANSI code page (1252)
        {"http://\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.\xD1\x80\xD1\x84/", "xn--e1afmkfd.xn--p1ai", 1},
        {"http://B\xC3\x9C" "CHER.de/", "xn--bcher-kva.de", 1},       // mapped to lower case
        {"http://plain.example/", "plain.example", 0},
        // STD3 rules refuse the underscore: the host stays as it was.
        {"http://b\xC3\xBC_cher.de/", "b\xC3\xBC_cher.de", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        UH uh;
        ASSERT_EQ(1, uh.Parse(c.text, 1252));
        EXPECT_STREQ(c.host, uh.host);
        EXPECT_EQ(c.converted, uh.hostConverted);
        EXPECT_EQ(std::strlen(uh.host), uh.components.dwHostNameLength);
    }
}

TEST(UHTest, CanonicalizeAndParse)
{
    char text[2001] = "http://host/a/../b/./my file.zip?q=a b";
    UH uh;
    ASSERT_EQ(1, uh.CanonicalizeAndParse(text, sizeof(text), 1252));
    EXPECT_STREQ("http://host/b/my%20file.zip?q=a b", text);
    EXPECT_STREQ("/b/my file.zip", uh.path);  // only %20: decoded

    // A canonical form that would not fit the caller's buffer leaves the text as it is.
    char small[24] = "http://h/a b c d e.zip";
    ASSERT_EQ(1, uh.CanonicalizeAndParse(small, sizeof(small), 1252));
    EXPECT_STREQ("http://h/a b c d e.zip", small);

    // IPv6 literals come through the canonical form, with and without a port.
    const struct {
        const char* text;
        int port;
    } literals[] = {{"http://[::1]/a b", 80}, {"http://[::1]:8080/a b", 8080}};
    for (const auto& c : literals) {
        SCOPED_TRACE(c.text);
        char buffer[2001];
        std::strcpy(buffer, c.text);
        ASSERT_EQ(1, uh.CanonicalizeAndParse(buffer, sizeof(buffer), 1252));
        EXPECT_STREQ("[::1]", uh.host);
        EXPECT_EQ(c.port, uh.components.nPort);
        EXPECT_STREQ("/a b", uh.path);
    }

    std::string tooLong = "http://h/" + std::string(1992, 'p');
    std::string copy = tooLong;
    EXPECT_EQ(0, uh.CanonicalizeAndParse(&copy[0], (DWORD)copy.size() + 1, 1252));
}

struct SmCase {
    const char* text;
    DWORD scheme;
    const char* host;
    const char* folder;
    const char* file;
    int port;
    const char* url0;
};

const SmCase kSmCases[] = {
    {"http://host/a/b?x=1/2", kUrlSchemeHttp, "host", "/a/", "b?x=1/2", 80, "http://host/a/b?x=1/2"},
    {"http://host/a/b", kUrlSchemeHttp, "host", "/a/", "b", 80, "http://host/a/b"},
    {"https://h:8443/dir/../f.zip", kUrlSchemeHttps, "h", "/", "f.zip", 8443, "https://h:8443/f.zip"},
    {"http://host/page.php?id=5#top", kUrlSchemeHttp, "host", "/", "page.php?id=5", 80, "http://host/page.php?id=5"},
    {"http://host/a b.zip?q=1 2", kUrlSchemeHttp, "host", "/", "a%20b.zip?q=1 2", 80, "http://host/a%20b.zip?q=1 2"},
    {"http://host//x/y", kUrlSchemeHttp, "host", "//x/", "y", 80, "http://host//x/y"},
    {"http://host", kUrlSchemeHttp, "host", "", "", 80, "http://host/"},
    {"ftp://host/d/f.zip#frag", kUrlSchemeFtp, "host", "/d/", "f.zip", 21, "ftp://host/d/f.zip"},
    {"mms://host/stream", kUrlSchemeMms, "host", "/", "stream", 1755, "mms://host/stream"},
    {"news://x/y", kUrlSchemeHttps, "x", "/", "y", 0, "https://x:0/y"},
    // The login never reaches Url0.
    {"http://user:p@ss@host/f", kUrlSchemeHttp, "host", "/", "f", 80, "http://host/f"},
    {"ftp://bob:pw@host/d/f", kUrlSchemeFtp, "host", "/d/", "f", 21, "ftp://host/d/f"},
    // The fragment reaches neither the request target nor the file name, on any path.
    {"http://host/file%2Ezip#top", kUrlSchemeHttp, "host", "/", "file%2Ezip", 80, "http://host/file%2Ezip"},
    {"http://host/caf%C3%A9.zip#top", kUrlSchemeHttp, "host", "/", "caf%C3%A9.zip", 80, "http://host/caf%C3%A9.zip"},
    {"https://host/a%2Fb?x=1#top", kUrlSchemeHttps, "host", "/", "a%2Fb?x=1", 443, "https://host/a%2Fb?x=1"},
    {"ftp://host/caf%C3%A9.zip#top", kUrlSchemeFtp, "host", "/", "caf\xE9.zip", 21, "ftp://host/caf\xE9.zip"},
    {"http://host/x:y@evil.example/f", kUrlSchemeHttp, "host", "/x:y@evil.example/", "f", 80,
     "http://host/x:y@evil.example/f"},
    {"http://[::1]:8080/d/f", kUrlSchemeHttp, "[::1]", "/d/", "f", 8080, "http://[::1]:8080/d/f"},
    {"ftp://[2001:db8::1]/f", kUrlSchemeFtp, "[2001:db8::1]", "/", "f", 21, "ftp://[2001:db8::1]/f"},
};

TEST(UHTest, SetSmUrlTable)
{
    for (const auto& c : kSmCases) {
        SCOPED_TRACE(c.text);
        UH uh;
        ASSERT_EQ(1, uh.Parse(c.text, 1252));
        SessionManager target;
        EXPECT_EQ(0, uh.SetSmUrl(&target, TRUE));
        EXPECT_EQ(c.scheme, target.url.scheme);
        EXPECT_STREQ(c.host, target.url.serverName);
        EXPECT_STREQ(c.folder, target.url.serverPath ? target.url.serverPath : "");
        EXPECT_STREQ(c.file, target.url.fileName);
        EXPECT_EQ((DWORD)c.port, target.url.port);
        EXPECT_STREQ(c.url0, target.url.Url0);
        EXPECT_EQ(1252u, target.url.codePage);
    }
}

TEST(UHTest, SetSmUrlPassesOnTheControllersAnswer)
{
    UH uh;
    ASSERT_EQ(1, uh.Parse("http://host/caf%C3%A9.zip", 1251));
    SessionManager target;
    SetUrlTextAllocator(NoMemory);
    int result = uh.SetSmUrl(&target, TRUE);
    SetUrlTextAllocator(nullptr);
    EXPECT_EQ(30011, result);
    EXPECT_STREQ("", target.url.Url0);
    EXPECT_EQ(1, target.url.hasHighEscapes);
    EXPECT_EQ(1251u, target.url.codePage);

    SessionManager quiet;
    EXPECT_EQ(0, uh.SetSmUrl(&quiet, FALSE));
    EXPECT_STREQ("", quiet.url.Url0);
}

struct RtmpCase {
    const char* text;
    bool ok;
    const char* host;
    int port;  // in: 77
    const char* app;
    const char* playPath;
};

const RtmpCase kRtmpCases[] = {
    {"rtmp://host/ondemand/x/y.mp4", true, "host", 77, "ondemand", "mp4:x/y.mp4"},
    {"rtmp://host/app/inst/clip.flv", true, "host", 77, "app/inst", "clip"},
    {"rtmp://host/app/inst/a/b.flv", true, "host", 77, "app/inst", "a/b"},
    {"rtmp://host/app/clip", true, "host", 77, "app", "clip"},
    {"rtmp://host/app", true, "host", 77, "app", ""},
    {"rtmp://host/app/", true, "host", 77, "app", ""},
    {"rtmp://host:1936/live/stream.f4v", true, "host", 1936, "live", "mp4:stream.f4v"},
    {"rtmp://host:0/vod/mp4:a.mp4", true, "host", 1935, "vod", "mp4:a.mp4"},
    {"rtmp://host:/a/b", true, "host", 1935, "a", "b"},
    // Ports outside 1-65535 or not decimal are refused; a longer text would wrap.
    {"rtmp://host:123456/a/b", false, "host", 77, "", ""},
    {"rtmp://host:65536/a/b", false, "host", 77, "", ""},
    {"rtmp://host:8o/a/b", false, "host", 77, "", ""},
    {"rtmp://host:65535/a/b", true, "host", 65535, "a", "b"},
    {"rtmp://host:000/a/b", true, "host", 1935, "a", "b"},
    {"rtmp://[::1]/a/b", true, "[::1]", 77, "a", "b"},
    {"rtmp://[2001:db8::2]:1940/live/s", true, "[2001:db8::2]", 1940, "live", "s"},
    {"rtmp://[::1/a/b", false, "", 77, "", ""},
    {"rtmp://[::1]x/a", false, "", 77, "", ""},
    {"rtmp://h/app?slist=mp4:clip.mp4&x=1", true, "h", 77, "app?slist=mp4:clip.mp4&x=1", "mp4:clip.mp4"},
    {"rtmp://h/app?id=1&slist=clip.flv", true, "h", 77, "app?id=1&slist=clip.flv", "clip"},
    // The whole address's ending decides, only where it ends the play path too: never another
    // parameter's ending.
    {"rtmp://h/app?slist=clip.flv&x=1", true, "h", 77, "app?slist=clip.flv&x=1", "clip.flv"},
    {"rtmp://h/app?slist=clip.mp4&x=1", true, "h", 77, "app?slist=clip.mp4&x=1", "clip.mp4"},
    {"rtmp://h/app?slist=abcdef&x=y.flv", true, "h", 77, "app?slist=abcdef&x=y.flv", "abcdef"},
    {"rtmp://h/app?slist=abc&x=y.mp4", true, "h", 77, "app?slist=abc&x=y.mp4", "abc"},
    {"rtmp://h/app?slist=abc&x=y.f4v", true, "h", 77, "app?slist=abc&x=y.f4v", "abc"},
    {"rtmp://h/app?slist=a.mp4&x=y.mp4", true, "h", 77, "app?slist=a.mp4&x=y.mp4", "mp4:a.mp4"},
    {"rtmp://host/app/.mp4", true, "host", 77, "app", "mp4:.mp4"},
    {"rtmp://host/app/clip.FLV", true, "host", 77, "app", "clip.FLV"},
    {"rtmp://host", true, "host", 77, "", ""},
    {"rtmp://host:1940", true, "host", 1940, "", ""},
    {"rtmp://host?x=1", true, "host", 77, "", ""},
    {"rtmp://", false, "", 77, "", ""},
    {"host/app", false, "", 77, "", ""},
};

TEST(UHTest, SplitRtmpUrlTable)
{
    for (const auto& c : kRtmpCases) {
        SCOPED_TRACE(c.text);
        CString host, playPath, app;
        int port = 77;
        EXPECT_EQ(c.ok, SplitRtmpUrl(c.text, host, port, playPath, app));
        EXPECT_STREQ(c.host, host);
        EXPECT_EQ(c.port, port);
        EXPECT_STREQ(c.app, app);
        EXPECT_STREQ(c.playPath, playPath);
    }
}

TEST(UHTest, SplitRtmpUrlKeepsNoHostOf256Characters)
{
    std::string text = "rtmp://" + std::string(250, 'h') + ":19350/app/clip";  // host and port 256
    CString host, playPath, app;
    int port = 0;
    EXPECT_TRUE(SplitRtmpUrl(text.c_str(), host, port, playPath, app));
    EXPECT_STREQ("", host);
    EXPECT_STREQ("app", app);
}

TEST(UHTest, SetRtmpUrlFillsTheController)
{
    bool destroyed = false;
    SessionManager* target = NewTarget(&destroyed);
    ASSERT_EQ(0, UH::SetRtmpUrl("rtmp://media.example/app/inst/clip.flv", target));
    EXPECT_FALSE(destroyed);
    URL& url = target->url;
    EXPECT_EQ((DWORD)kUrlSchemeRtmp, url.scheme);
    EXPECT_STREQ("media.example", url.serverName);
    EXPECT_EQ(1935u, url.port);
    EXPECT_STREQ("app/inst", url.serverPath);
    EXPECT_STREQ("clip", url.fileName);
    EXPECT_STREQ("rtmp://media.example:1935/app/inst", url.rtmpConnectUrl);
    EXPECT_STREQ("anonymous", url.userName);
    EXPECT_STREQ(kAnonymousPassword, url.password);
    delete target;

    target = NewTarget(&destroyed);
    ASSERT_EQ(0, UH::SetRtmpUrl("rtmp://h:1940", target));
    EXPECT_EQ(nullptr, target->url.serverPath);
    EXPECT_EQ(nullptr, target->url.fileName);
    EXPECT_STREQ("rtmp://h:1940/", target->url.rtmpConnectUrl);
    delete target;
}

TEST(UHTest, SetRtmpUrlFailuresDeleteTheController)
{
    const char* refused[] = {"rtmp://", "no address", "rtmp://:1935/app", "rtmp://h:99999/app/clip",
                             "rtmp://h/app/cl\r\nip", "rtmp://h/app/a%0Db", "rtmp://h\x01/app", "rtmp://h/a%00pp/clip"};
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        bool destroyed = false;
        EXPECT_EQ(-1, UH::SetRtmpUrl(text, NewTarget(&destroyed)));
        EXPECT_TRUE(destroyed);
    }
    // An unexpected failure inside is a failure too, not a half-filled success.
    bool destroyed = false;
    SessionManager* target = NewTarget(&destroyed);
    SetUrlTextAllocator(ThrowingAlloc);
    int result = UH::SetRtmpUrl("rtmp://h/app/clip", target);
    SetUrlTextAllocator(nullptr);
    EXPECT_EQ(-1, result);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(-1, UH::SetRtmpUrl("rtmp://h/app/clip", nullptr));
}

TEST(UHTest, SetRtmpUrlOutOfMemoryIsAFailure)
{
    bool destroyed = false;
    SessionManager* target = NewTarget(&destroyed);
    SetUrlTextAllocator(NoMemory);
    int result = UH::SetRtmpUrl("rtmp://h/app/clip", target);
    SetUrlTextAllocator(nullptr);
    EXPECT_EQ(-1, result);
    EXPECT_TRUE(destroyed);
}

TEST(UHTest, SplitUserPassword)
{
    const struct {
        const char* text;
        bool ok;
        const char* user;
        const char* password;
    } cases[] = {
        {"bob:secret", true, "bob", "secret"},
        {"bob:se:cr@et", true, "bob", "se:cr@et"},
        {"bob:", false, "", ""},
        {":secret", false, "", ""},
        {"bob", false, "", ""},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CString user, password;
        EXPECT_EQ(c.ok, SplitUserPassword(c.text, user, password));
        EXPECT_STREQ(c.user, user);
        EXPECT_STREQ(c.password, password);
    }
}

TEST(UHTest, HasHighEscapes)
{
    const struct {
        const char* text;
        bool high;
    } cases[] = {
        {"a%80b", true}, {"a%7Fb", false}, {"%c3%a9", true}, {"%e", false}, {"%G0%20", false}, {"100%", false}, {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.high, HasHighEscapes(c.text));
    }
}

TEST(UHTest, ExtensionLists)
{
    const struct {
        const char* name;
        const char* list;
        bool match;
    } cases[] = {
        {"file.rar.001", "ZIP RAR", true},
        {"archive.R15", "R1*", true},
        {"x.R1", "R1*", false},
        {"x.R1", "R0* R1*", false},
        {"a.ZiP", "zip", true},
        {"a.zip", "  EXE   ZIP  ", true},
        {"a.zi", "ZIP", false},
        {"a.zipx", "ZIP", false},
        {"a.txt", "*", true},
        {"noext", "ZIP", false},
        {"file.", "ZIP", false},
        {"dir.zip/file", "ZIP", false},
        {"a.zip?x=1", "ZIP", false},
        {"a.b;c", "B;C", false},
        {"movie.mp4.1234", "MP4", false},
        {"a.001", "001", true},
        {"a.zip.01", "ZIP", true},
        {"a.001.002", "ZIP 001", true},
        {"a.zip.001.002", "ZIP", false},  // only one step back
        {nullptr, "ZIP", false},
        {"a.zip", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        EXPECT_EQ(c.match, UH::MatchExtensionList(c.name, c.list));
    }
}

TEST(UHTest, DefaultExtensions)
{
    const struct {
        const char* name;
        bool match;
    } cases[] = {
        {"setup.exe", true}, {"movie.webm", true}, {"a.docx", true}, {"a.7z.002", true}, {"x.r00", true},
        {"x.r15", true},     {"x.R1", false},      {"page.html", false}, {"a.z", true},  {"img.tiff", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.match, UH::HasDefaultExtension(c.name));
    }
}

class UHRegistryTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(OpenGlobalOrxRegKey()); }
    void TearDown() override { RegDeleteValueA(g_orxRegKey, "Extensions"); }
    void SetExtensions(const char* list)
    {
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(g_orxRegKey, "Extensions", 0, REG_SZ, (const BYTE*)list,
                                                (DWORD)std::strlen(list) + 1));
    }
};

TEST_F(UHRegistryTest, MissingExtensionsValueMatchesNothing)
{
    RegDeleteValueA(g_orxRegKey, "Extensions");
    EXPECT_FALSE(UH::HasRegistryExtension("a.zip"));
    EXPECT_FALSE(UH::HasMonitoredExtension("http://h/a.zip"));
    EXPECT_FALSE(UH::HasMonitoredExtensionUnescaped("http://h/a.zip", 1252));
}

TEST_F(UHRegistryTest, OverlongExtensionsValueMatchesNothing)
{
    std::string list = "ZIP " + std::string(2000, 'X');
    SetExtensions(list.c_str());
    EXPECT_FALSE(UH::HasRegistryExtension("a.zip"));
}

TEST_F(UHRegistryTest, RegistryAndMonitoredExtensions)
{
    SetExtensions("ZIP RAR MP*");
    EXPECT_TRUE(UH::HasRegistryExtension("a.rar.002"));
    EXPECT_TRUE(UH::HasRegistryExtension("clip.mp4"));
    EXPECT_FALSE(UH::HasRegistryExtension("a.exe"));

    const std::string tooLong = "http://h/" + std::string(1987, 'p') + ".zip";  // 2000 characters
    const struct {
        const char* address;
        bool monitored;
        bool unescaped;
    } cases[] = {
        {"http://h/a.zip", true, true},
        {"http://h/a%2Ezip", true, true},
        {"http://h/caf%C3%A9.zip", true, true},
        {"http://h/a.zip?x=1", true, false},
        {"http://h/get.php?f=a.zip", true, false},
        {"http://h/a%3Fb.zip", true, false},
        {"http://h/page.html", false, false},
        {tooLong.c_str(), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address).substr(0, 40));
        EXPECT_EQ(c.monitored, UH::HasMonitoredExtension(c.address));
        EXPECT_EQ(c.unescaped, UH::HasMonitoredExtensionUnescaped(c.address, 1252));
    }
}

} // namespace
