// tests/click_agent/ClickRulesTest.cpp
// The agent's rules for a click: which extensions are listed, which hosts are excepted, when a
// page's cookies may go with a link, and which browser program is Internet Explorer.
#include "click_agent/ClickRules.h"
#include <gtest/gtest.h>

namespace {

using click_agent::CookieHostsMatch;
using click_agent::ExceptionServerList;
using click_agent::IsExtensionListed;
using click_agent::IsInternetExplorer;

TEST(ClickRulesTest, ExtensionsAreListedByWordOrPrefix)
{
    const std::string list = "ZIP RAR mp* ex*e";
    const struct {
        std::string address;
        const char* words;
        bool listed;
    } cases[] = {
        {"http://files.example/pub/a.zip", nullptr, true},
        {"http://files.example/pub/A.Zip", nullptr, true},
        {"http://files.example/pub/a.rar", nullptr, true},
        {"http://files.example/pub/a.zi", nullptr, false},
        {"http://files.example/song.mp3", nullptr, true},
        {"http://files.example/film.mpeg", nullptr, true},
        {"http://files.example/song.mp3", "mp", false},
        {"http://files.example/film.mpeg", "mp", false},
        // The star must stand within the extension's length.
        {"http://files.example/a.m", nullptr, false},
        {"http://files.example/a.exe", nullptr, true},
        // The text after the last dot holds the query: the part before the "?" decides.
        {"http://files.example/a.zip?session=1", nullptr, true},
        {"http://files.example/get.php?f=a.zip", nullptr, true},
        {"http://files.example/get.php?f=a", nullptr, false},
        {"http://files.example/a.zip/index.html", nullptr, false},
        {"http://files.example/a.zip;jsessionid=1", nullptr, false},
        // Escapes are decoded first.
        {"http://files.example/a%2Ezip", nullptr, true},
        {"http://files.example/" + std::string(1999 - 26, 'x') + "a.zip", nullptr, true},
        {"http://files.example/" + std::string(2000 - 26, 'x') + "a.zip", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.substr(0, 60) + " (" + std::to_string(c.address.size()) + ")");
        EXPECT_EQ(c.listed, IsExtensionListed(c.address.c_str(), c.words ? c.words : list));
    }
}

TEST(ClickRulesTest, ExceptionPatternsFitHostsByTheWildcardRule)
{
    const struct {
        const char* patterns;
        const char* host;
        bool fits;
    } cases[] = {
        {"*.example.com", "dl.example.com", true},
        {"*.example.com", "a.b.example.com", true},
        {"*.example.com", "example.com", false},
        {"files.example.org", "FILES.Example.ORG", true},
        {"files.example.org", "dl.files.example.org", false},
        {"files.example.org", "files.example.org.net", false},
        {"other.test *.example.com", "www.example.com", true},
        {"dl*", "dl7.mirror.test", true},
        {"dl*", "mirror.dl.test", false},
        {"*mirror*.test", "a.mirror-3.test", true},
        {"*mirror*.test", "a.MIRROR-3.test", false},  // parts after a star match with case
        {"a**", "abc.test", true},
        {"", "a.test", false},
        {"a.test  b.test", "b.test", true},  // the empty pattern between is skipped
        {"x", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.patterns) + " / " + c.host);
        EXPECT_EQ(c.fits, ExceptionServerList(c.patterns).Matches(c.host));
    }
    // A pattern of 127 characters or more is skipped.
    const std::string host = std::string(126, 'h') + ".test";
    EXPECT_FALSE(ExceptionServerList(host).Matches(host.c_str()));
    EXPECT_TRUE(ExceptionServerList(host.substr(5)).Matches(host.substr(5).c_str()));
}

// The cookies of a page go with a link only to its own domain: equal hosts, or one a domain of
// the other at a dot; never to a host that merely holds the other's name.
TEST(ClickRulesTest, CookiesGoOnlyToTheSameDomain)
{
    const struct {
        const char* page;
        const char* link;
        bool match;
    } cases[] = {
        {"example.com", "example.com", true},
        {"Example.COM", "example.com", true},
        {"example.com", "dl.example.com", true},
        {"www.example.com", "example.com", true},
        {"notexample.com", "example.com", false},
        {"example.com", "example.com.attacker.net", false},
        {"www.example.com", "dl.example.com", false},
        {"10.0.0.1", "0.0.1", false},
        {"10.0.0.1", "10.0.0.1", true},
        {"", "example.com", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " -> " + c.link);
        EXPECT_EQ(c.match, CookieHostsMatch(c.page, c.link));
    }
}

TEST(ClickRulesTest, InternetExplorerIsToldByItsProgramElseItsName)
{
    const struct {
        const wchar_t* fullName;
        const wchar_t* name;
        bool ie;
    } cases[] = {
        {L"C:\\Program Files\\Internet Explorer\\iexplore.exe", L"", true},
        {L"C:\\PROGRAM FILES\\INTERNET EXPLORER\\IEXPLORE.EXE", L"Avant", true},
        {L"C:\\Avant\\avant.exe", L"Microsoft Internet Explorer", false},
        {L"C:\\Tools\\myiexplore.exe", L"", false},
        {L"", L"Microsoft Internet Explorer", true},
        {L"iexplore.exe", L"Windows Internet Explorer", true},
        {L"iexplore.exe", L"MSN Explorer", false},
        {L"", L"microsoft internet explorer", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(&c - cases));
        EXPECT_EQ(c.ie, IsInternetExplorer(c.fullName, c.name));
    }
}

} // namespace
