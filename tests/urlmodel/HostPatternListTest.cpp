// tests/urlmodel/HostPatternListTest.cpp
#include "urlmodel/HostPatternList.h"
#include "urlmodel/HostingServices.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include "tests/urlmodel/SiteStoreTestSupport.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(HostWildcardTest, MatchesWholeLabelsFromTheRight)
{
    const struct {
        const char* host;
        const char* pattern;
        bool expected;
    } cases[] = {
        {"a.example.com", "*.example.com", true},
        {"a.b.example.com", "*.example.com", true},
        {"example.com", "*.example.com", false},
        // the pattern must end the host, so an outside host that merely holds it is no match
        {"x.example.com.attacker.net", "*.example.com", false},
        {"xexample.com", "*.example.com", false},
        {"attacker.test", "*.example.com", false},
        // literal text after the first "*" keeps its case
        {"A.EXAMPLE.COM", "*.example.com", false},
        {"dl1.example.com", "dl*.example.com", true},
        {"DL7.example.com", "dl*.example.com", true},
        {"dl.example.com", "dl*.example.com", true},
        // a "*" inside a label never spans a dot
        {"dl1.evil.example.com", "dl*.example.com", false},
        {"example.org", "example.*", true},
        {"example.com.evil", "example.*", false},
        {"files.example.com", "*", true},
        {"localhost", "*", true},
        {"", "*", false},
        {"mirror.test", "mirror.test", false},
        {"cdn3.a.example", "cdn*.*.example", true},
        {"cdn3.a.b.example", "cdn*.*.example", false},
        // numeric addresses: a final "*" label stands for the remaining numbers
        {"192.168.1.5", "192.168.*", true},
        {"192.168.1", "192.168.*", true},
        {"192.168", "192.168.*", false},
        {"192.169.1.5", "192.168.*", false},
        {"10.0.0.1", "10.*", true},
        {"10.0.0.1", "10*", false},
        {"192.168.1.5", "192.168.*.5", true},
        {"192.168.1.6", "192.168.*.5", false},
        {"192.168.example.com", "192.168.*", false},  // a name: the "*" stays in one label
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " ~ " + c.pattern);
        EXPECT_EQ(c.expected, HostPatternList::WildcardMatch(c.host, c.pattern));
    }
}

class HostPatternListTest : public testing::Test {
protected:
    void SetUp() override { orxtest::FreshSettingsKey(); }
};

TEST_F(HostPatternListTest, MatchesPlainPatternsWithoutCaseAndWildcardsByLabel)
{
    HostPatternList list("ExceptionProxyServers");
    list.Set("*.example.com mirror.test");
    const struct {
        const char* host;
        bool expected;
    } cases[] = {
        {"a.example.com", true},
        {"MIRROR.test", true},
        {"example.com", false},
        {"A.EXAMPLE.COM", false},
        {"x.example.com.attacker.net", false},
        {"mirror.test.attacker.net", false},
        {"amirror.test", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(c.expected, list.Match(c.host));
    }
}

TEST_F(HostPatternListTest, EmptyListAndOverlongPatternsMatchNothing)
{
    HostPatternList list("ExceptionProxyServers");
    EXPECT_FALSE(list.Match("a.example.com"));
    std::string longHost(126, 'h');
    list.Set((longHost + " " + longHost + "x").c_str());
    EXPECT_TRUE(list.Match(longHost.c_str()));
    EXPECT_FALSE(list.Match((longHost + "x").c_str()));
}

TEST_F(HostPatternListTest, MatchRunsWhileTheListIsReplaced)
{
    HostPatternList list("ExceptionProxyServers");
    list.Set("*.corp.example");
    std::thread reader([&list] {
        for (int i = 0; i < 3000; ++i) {
            ASSERT_TRUE(list.Match("a.corp.example"));
            ASSERT_FALSE(list.Match("a.corp.example.attacker.net"));
        }
    });
    for (int n = 0; n < 200; ++n) {
        std::string text = "*.corp.example";
        for (int k = 0; k < n % 7; ++k)
            text += " host" + std::to_string(k) + ".example";
        list.Set(text.c_str());
    }
    reader.join();
}

TEST_F(HostPatternListTest, SetStoresTheValueAndStampsConfigTime)
{
    const DWORD before = static_cast<DWORD>(time(NULL));
    {
        HostPatternList list("ExceptionProxyServers");
        list.Set("intra.example *.corp.example");
    }
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData", "ExceptionProxyServers", &type, &data));
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    EXPECT_EQ(std::string("intra.example *.corp.example", 29), data);
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData\\ConfigTime", "", &type, &data));
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
    ASSERT_EQ(4u, data.size());
    DWORD stamp = *reinterpret_cast<const DWORD*>(data.data());
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, static_cast<DWORD>(time(NULL)));

    HostPatternList reloaded("ExceptionProxyServers");
    EXPECT_STREQ("intra.example *.corp.example", reloaded.GetText());
    EXPECT_TRUE(reloaded.Match("a.corp.example"));
}

TEST_F(HostPatternListTest, OnlyTheExceptionServerListHasADefault)
{
    {
        HostPatternList exceptions("ExceptionServers");
        EXPECT_STREQ(kDefaultExceptionServers, exceptions.GetText());
        HostPatternList proxy("ExceptionProxyServers");
        EXPECT_STREQ("", proxy.GetText());
    }
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData", "ExceptionServers", &type, &data));
    EXPECT_EQ(std::string(kDefaultExceptionServers) + '\0', data);
    EXPECT_FALSE(orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData", "ExceptionProxyServers", &type, &data));

    // A stored empty list is the user's choice and stays empty.
    orxtest::SetStringValue("Software\\OrvexData", "ExceptionServers", "");
    HostPatternList exceptions("ExceptionServers");
    EXPECT_STREQ("", exceptions.GetText());
}

class StsHostListTest : public testing::Test {
protected:
    void SetUp() override
    {
        orxtest::FreshSettingsKey();
        orxtest::SetStringValue("Software\\OrvexData", "AppDataOrxFolder", m_folder.Path().c_str());
    }
    std::string FileText()
    {
        std::string data;
        if (!orxtest::ReadWholeFile(m_folder.File("sts_list.dat"), &data))
            return "<missing>";
        return data;
    }
    orxtest::ScratchFolder m_folder{"sts"};
};

TEST_F(StsHostListTest, ListFormOfAHost)
{
    const struct {
        const char* host;
        bool usable;
        const char* form;
    } cases[] = {
        {"dl.files.example.com", true, "*.files.example.com"},
        {"files.example", true, "files.example"},
        {"www.files.example.com", true, "www.files.example.com"},
        {"WWW.Files.example", true, "WWW.Files.example"},
        {"localhost", false, ""},
        {"", false, ""},
        // only a bare host: a login, a port or a line end would go into the file as they are
        {"user:secret@dl.files.example.com", false, ""},
        {"dl.files.example.com:8080", false, ""},
        {"dl.files.example\r\nwww.planted.example", false, ""},
        {"dl.files.example\n", false, ""},
        {"dl.files example.com", false, ""},
        {"dl.files.example/x", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        CString form;
        EXPECT_EQ(c.usable, StsHostList::ListForm(c.host, form));
        if (c.usable) {
            EXPECT_STREQ(c.form, form);
        }
    }
}

TEST_F(StsHostListTest, LearnedHostsCoverTheirSiblingsAndAreSaved)
{
    StsHostList list;
    EXPECT_TRUE(list.Contains("dl.megastash.example"));  // a built-in entry
    EXPECT_FALSE(list.Contains("dl2.host.example"));
    EXPECT_EQ("<missing>", FileText());  // only the built-in entries: nothing written

    list.AddHost("dl1.host.example");
    EXPECT_TRUE(list.Contains("dl2.host.example"));
    EXPECT_TRUE(list.Contains("DL3.HOST.EXAMPLE"));
    list.AddHost("www.other.example");
    EXPECT_FALSE(list.Contains("dl.other.example"));
    EXPECT_TRUE(list.Contains("www.other.example"));
    list.AddHost("localhost");
    EXPECT_FALSE(list.Contains("localhost"));
    list.AddUrlHost("http://user:pass@cdn.third.example:8080/files/a.zip");
    list.AddHost("dl9.host.example");  // already covered
    list.AddHost("dl.fourth.example\r\nwww.planted.example");
    EXPECT_EQ("*.host.example\r\nwww.other.example\r\n*.third.example\r\n", FileText());

    StsHostList reloaded;
    EXPECT_TRUE(reloaded.Contains("x.host.example"));
    EXPECT_TRUE(reloaded.Contains("www.other.example"));
    EXPECT_FALSE(reloaded.Contains("host.example"));
}

TEST_F(StsHostListTest, HostOfAnAddress)
{
    const struct {
        const char* address;
        const char* host;
    } cases[] = {
        {"http://dl.host.example/files/a.zip", "dl.host.example"},
        {"http://user:p@ss@dl.host.example:8080/a", "dl.host.example"},
        {"https://dl.host.example?x=1", "dl.host.example"},
        {"ftp://dl.host.example#top", "dl.host.example"},
        {"http://dl.host.example", "dl.host.example"},
        {"http://[::1]:8080/a", "[::1]:8080"},  // no list form: refused later
        {"dl.host.example/a", ""},
        {NULL, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address ? c.address : "(null)");
        EXPECT_STREQ(c.host, StsHostList::HostOfAddress(c.address));
    }
}

// The file cannot be read at the first question: it must still be there, whole, after the next
// learned host.
TEST_F(StsHostListTest, AFirstLoadThatFailedNeverReplacesTheFile)
{
    const std::string old = "*.old.example\r\nwww.older.example\r\n";
    const std::string merged = old + "*.early.example\r\n";
    {
        SCOPED_TRACE("file held open by another program");
        orxtest::WriteWholeFile(m_folder.File("sts_list.dat"), old);
        StsHostList list;
        HANDLE held = CreateFileA(m_folder.File("sts_list.dat").c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
        ASSERT_NE(INVALID_HANDLE_VALUE, held);
        EXPECT_FALSE(list.Contains("a.old.example"));
        list.AddHost("dl.early.example");
        EXPECT_TRUE(list.Contains("dl2.early.example"));
        CloseHandle(held);
        EXPECT_EQ(old, FileText());
        // Read at the next question; what was learned meanwhile is kept beside it.
        EXPECT_TRUE(list.Contains("a.old.example"));
        EXPECT_EQ(merged, FileText());
        list.AddHost("dl.late.example");
        EXPECT_EQ(merged + "*.late.example\r\n", FileText());
    }
    {
        SCOPED_TRACE("data folder not known yet");
        orxtest::WriteWholeFile(m_folder.File("sts_list.dat"), old);
        RegDeleteKeyValueA(HKEY_CURRENT_USER, "Software\\OrvexData", "AppDataOrxFolder");
        StsHostList list;
        EXPECT_FALSE(list.Contains("a.old.example"));
        list.AddHost("dl.early.example");
        orxtest::SetStringValue("Software\\OrvexData", "AppDataOrxFolder", m_folder.Path().c_str());
        EXPECT_EQ(old, FileText());
        list.AddHost("dl2.early.example");
        EXPECT_EQ(merged, FileText());
        EXPECT_TRUE(list.Contains("www.older.example"));
    }
}

TEST_F(StsHostListTest, ItemsOfTheFileAreBareHosts)
{
    orxtest::WriteWholeFile(m_folder.File("sts_list.dat"),
                            std::string("*.a.example\r\nuser:pw@b.example\r\nc.example:81\r\nd.ex\0ample\r\n"
                                        "e.example f.example\r\n*.*.g.example\r\n",
                                        94) +
                                std::string(2100, 'h') + ".example\r\nwww.i.example\r\n");
    StsHostList list;
    EXPECT_TRUE(list.Contains("x.a.example"));
    EXPECT_TRUE(list.Contains("www.i.example"));
    list.AddHost("j.example");
    EXPECT_EQ("*.a.example\r\nwww.i.example\r\nj.example\r\n", FileText());
    EXPECT_EQ("<missing>", [this] {
        std::string data;
        return orxtest::ReadWholeFile(m_folder.File("sts_list.dat.new"), &data) ? data : std::string("<missing>");
    }());
}

TEST_F(StsHostListTest, ReadsLinesWithoutTheirEndsAndSkipsDuplicatesAndBlanks)
{
    orxtest::WriteWholeFile(m_folder.File("sts_list.dat"), "*.a.example\r\n\r\n*.A.EXAMPLE\nwww.b.example\r");
    StsHostList list;
    // Adding before any question still keeps what the file held.
    list.AddHost("dl.c.example.org");
    EXPECT_TRUE(list.Contains("x.a.example"));
    EXPECT_TRUE(list.Contains("www.b.example"));
    EXPECT_EQ("*.a.example\r\nwww.b.example\r\n*.c.example.org\r\n", FileText());
}

TEST_F(StsHostListTest, MissingFolderKeepsTheListInMemory)
{
    orxtest::SetStringValue("Software\\OrvexData", "AppDataOrxFolder", (m_folder.Path() + "gone\\").c_str());
    StsHostList list;
    list.AddHost("dl.host.example");
    EXPECT_TRUE(list.Contains("dl2.host.example"));
    EXPECT_EQ("<missing>", FileText());
}

TEST_F(StsHostListTest, ThreadsAddingAndAskingTogetherLoseNoHost)
{
    StsHostList list;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&list, t] {
            for (int i = 0; i < 25; ++i) {
                char host[64];
                std::snprintf(host, sizeof(host), "dl.h%d-%d.example", t, i);
                list.AddHost(host);
                list.Contains(host);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    StsHostList reloaded;
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 25; ++i) {
            char host[64];
            std::snprintf(host, sizeof(host), "x.h%d-%d.example", t, i);
            ASSERT_TRUE(reloaded.Contains(host)) << host;
        }
    }
}

} // namespace
