// tests/urlmodel/HostingServicesTest.cpp
#include "urlmodel/HostingServices.h"
#include "foundation/DesktopHelpers.h"
#include "foundation/TestHooks.h"
#include "foundation/FixedText.h"
#include "foundation/LanguageManager.h"
#include "platform/MessageBoxSeam.h"
#include "urlmodel/SiteLoginStore.h"
#include "urlmodel/URL.h"
#include "tests/support/ScratchRegistry.h"
#include "tests/urlmodel/SiteStoreTestSupport.h"
#include <gtest/gtest.h>
#include <atomic>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(HostingServicesTest, ServiceHostsAreTheApiServiceNamesOnly)
{
    const struct {
        const char* host;
        bool expected;
    } cases[] = {
        {"boxfile.example", true},      {"WWW.BoxFile.Example", true}, {"bxf.example", true},
        {"www.boxfiles.example", true}, {"dl1.boxfile.example", false}, {"boxfile.example.attacker.test", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(c.expected, IsHostingServiceHost(c.host));
    }
    EXPECT_FALSE(IsHostingServiceHost(NULL));
}

TEST(HostingServicesTest, PercentEncoding)
{
    EXPECT_STREQ("a-Z_0.9~", PercentEncodeQueryValue("a-Z_0.9~"));
    EXPECT_STREQ("me%26you%20%3D%23%25%2B%C3%A9", PercentEncodeQueryValue("me&you =#%+\xC3\xA9"));
    EXPECT_STREQ("a%41%25zz%20", PercentEncodeQueryValue("a%41%zz ", true));
}

class RewriteTest : public testing::Test {
protected:
    void SetUp() override
    {
        orxtest::FreshSettingsKey();
        m_store.SaveLogin("http://www.boxfile.example/", "me&you", "p@ss=1%#");
        m_store.SaveLogin("http://other.example/", "other", "secret");
        SiteLoginsPtr = &m_store;
    }
    void TearDown() override { SiteLoginsPtr = NULL; }
    void Fill(URL& url, const char* server, const char* path, const char* file)
    {
        url.scheme = kUrlSchemeHttp;
        url.port = 80;
        url.set_serverName(server);
        url.set_serverPath(path);
        url.set_fileName(file);
        url.set_userName("anonymous");
        url.set_password("DaZodi@");
    }
    SiteLoginStore m_store;
};

TEST_F(RewriteTest, ServiceAddressBecomesTheLinkRequestWithoutTheLogin)
{
    URL url;
    Fill(url, "boxfile.example", "/file/123/", "name.zip");
    ASSERT_TRUE(RewriteHostingServiceUrl(url));
    // The request carries the login: over HTTPS whatever the scheme of the address.
    EXPECT_EQ(static_cast<DWORD>(kUrlSchemeHttps), url.scheme);
    EXPECT_EQ(443u, url.port);
    EXPECT_STREQ("api.boxfile.example", url.serverName);
    EXPECT_STREQ("/", url.serverPath);
    EXPECT_STREQ("link?method=getDownloadLink&ids=123&redirect=true", url.fileName);
    EXPECT_STREQ("http://boxfile.example/file/123/name.zip", url.Url0);
    CString shown;
    url.ToString(shown, FALSE);
    EXPECT_STREQ("https://api.boxfile.example/link?method=getDownloadLink&ids=123&redirect=true", shown);

    // The login goes into the request only when it is made, each parameter encoded.
    CString target = "/link?method=getDownloadLink&ids=123&redirect=true";
    ASSERT_TRUE(AddHostingServiceLogin(url, target));
    EXPECT_STREQ("/link?method=getDownloadLink&ids=123&u=me%26you&p=p%40ss%3D1%25%23&redirect=true", target);
}

TEST_F(RewriteTest, TheLinkRequestGoesOverHttpsOnly)
{
    const struct {
        DWORD scheme;
        DWORD port;
        bool rewritten;
    } cases[] = {
        {kUrlSchemeHttp, 80, true},
        {kUrlSchemeHttps, 443, true},
        {kUrlSchemeFtp, 21, false},
        {kUrlSchemeRtmp, 1935, false},
        {kUrlSchemeMms, 1755, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(UrlSchemePrefix(c.scheme));
        URL url;
        Fill(url, "boxfile.example", "/file/123/", "name.zip");
        url.scheme = c.scheme;
        url.port = c.port;
        ASSERT_EQ(c.rewritten, RewriteHostingServiceUrl(url));
        EXPECT_EQ(c.rewritten ? static_cast<DWORD>(kUrlSchemeHttps) : c.scheme, url.scheme);
        EXPECT_EQ(c.rewritten ? 443u : c.port, url.port);
    }

    // A record that no longer goes over HTTPS never gets the login into its request.
    URL url;
    Fill(url, "boxfile.example", "/file/123/", "name.zip");
    ASSERT_TRUE(RewriteHostingServiceUrl(url));
    url.scheme = kUrlSchemeHttp;
    url.port = 80;
    CString target = "/link?method=getDownloadLink&ids=123&redirect=true";
    EXPECT_FALSE(AddHostingServiceLogin(url, target));
    EXPECT_STREQ("/link?method=getDownloadLink&ids=123&redirect=true", target);
}

TEST(HostingServicesTest, HostTablesNameOnlyPlaceholderDomains)
{
    std::vector<std::string> names = {kHostingApiHost, kNoticeGroup0Domain, kNoticeGroup2Domain};
    for (int g = 0; g < kHostingLoginGroupCount; ++g) {
        for (int d = 0; kHostingLoginGroups[g].domains[d]; ++d)
            names.push_back(kHostingLoginGroups[g].domains[d]);
    }
    for (int i = 0; kHostingApiServiceHosts[i]; ++i)
        names.push_back(kHostingApiServiceHosts[i]);
    for (int i = 0; kNoticeGroup1Domains[i]; ++i)
        names.push_back(kNoticeGroup1Domains[i]);
    for (const char* host : kStsBuiltInHosts)
        names.push_back(host);
    for (const char* page : kNoticeHelpPages)
        names.push_back(std::string(page).substr(7, std::string(page).find('/', 7) - 7));
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ASSERT_GT(name.size(), 8u);
        EXPECT_EQ(".example", name.substr(name.size() - 8));
    }
}

TEST_F(RewriteTest, IdentifierFromThePathAndANumericFileName)
{
    const struct {
        const char* path;
        const char* file;
        const char* ids;
    } cases[] = {
        {"/file/123/", "name.zip", "123"},
        {"/file/123/", "456", "123-456"},
        {"/file/", "789", "789"},
        {"/file/12/34/", "x.zip", "12-34"},
        {"/FILE/77/", "", "77"},
        {"/file/a&b/", "x", "a%26b"},
        {"/file/a%20b/", "x", "a%20b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + c.file);
        URL url;
        Fill(url, "www.boxfile.example", c.path, c.file);
        ASSERT_TRUE(RewriteHostingServiceUrl(url));
        EXPECT_EQ(std::string("link?method=getDownloadLink&ids=") + c.ids + "&redirect=true", url.fileName);
    }
}

TEST_F(RewriteTest, NothingIsRewrittenWithoutTheServiceLogin)
{
    URL other;
    Fill(other, "other.example", "/file/1/", "a.zip");  // another site's login never goes to the service
    EXPECT_FALSE(RewriteHostingServiceUrl(other));
    EXPECT_STREQ("other.example", other.serverName);

    URL page;
    Fill(page, "boxfile.example", "/files/1/", "a.zip");
    EXPECT_FALSE(RewriteHostingServiceUrl(page));

    m_store.SaveLogin("http://www.boxfile.example/", "Anonymous", "x");
    URL anonymous;
    Fill(anonymous, "boxfile.example", "/file/1/", "a.zip");
    EXPECT_FALSE(RewriteHostingServiceUrl(anonymous));
    EXPECT_STREQ("boxfile.example", anonymous.serverName);

    m_store.DeleteLogin("http://www.boxfile.example/");
    URL none;
    Fill(none, "boxfile.example", "/file/1/", "a.zip");
    EXPECT_FALSE(RewriteHostingServiceUrl(none));

    CString target = "/link?method=getDownloadLink&ids=1&redirect=true";
    EXPECT_FALSE(AddHostingServiceLogin(other, target));
    EXPECT_STREQ("/link?method=getDownloadLink&ids=1&redirect=true", target);
}

TEST_F(RewriteTest, TheStoredRecordHoldsNoPlainPassword)
{
    URL url;
    Fill(url, "boxfile.example", "/file/123/", "name.zip");
    ASSERT_TRUE(RewriteHostingServiceUrl(url));
    url.SaveToReg(41, 0);
    HKEY key = NULL;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\OrvexData\\41", 0, KEY_READ, &key));
    int values = 0;
    for (DWORD i = 0;; ++i) {
        char name[256];
        BYTE data[4096];
        DWORD nameLength = sizeof(name), size = sizeof(data), type = 0;
        if (RegEnumValueA(key, i, name, &nameLength, NULL, &type, data, &size) != ERROR_SUCCESS)
            break;
        ++values;
        std::string text(reinterpret_cast<char*>(data), size);
        EXPECT_EQ(std::string::npos, text.find("p@ss")) << name;
        EXPECT_EQ(std::string::npos, text.find("p%40ss")) << name;
        EXPECT_EQ(std::string::npos, text.find("&p=")) << name;
    }
    RegCloseKey(key);
    EXPECT_GT(values, 5);
}

// The notice runs on its own thread; the seams record what it shows and opens.  They are put in
// once and stay for the whole process, so that a notice thread still returning from them never
// meets a seam that is gone.
struct NoticeRecord {
    std::mutex mutex;
    HANDLE done = CreateEventA(NULL, FALSE, FALSE, NULL);
    HWND owner = NULL;
    std::vector<std::string> texts;
    std::vector<std::string> opened;
    std::string caption;
    UINT flags = 0;
    int answer = IDNO;
};
NoticeRecord& Record()
{
    static NoticeRecord* record = new NoticeRecord;
    return *record;
}

class HostingNoticeTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SetMessageBoxHandler([](HWND owner, const char* text, const char* caption, UINT flags) {
            NoticeRecord& r = Record();
            std::lock_guard<std::mutex> lock(r.mutex);
            r.owner = owner;
            r.texts.push_back(text);
            r.caption = caption;
            r.flags = flags;
            if (r.answer != IDYES)
                SetEvent(r.done);
            return r.answer;
        });
        SetBrowserShellFunctionsForTests(
            [](const char*, char*) { return reinterpret_cast<HINSTANCE>(2); },
            [](HWND, const char*, const char* file, const char*) {
                NoticeRecord& r = Record();
                std::lock_guard<std::mutex> lock(r.mutex);
                r.opened.push_back(file);
                SetEvent(r.done);
                return reinterpret_cast<HINSTANCE>(33);
            });
    }
    void SetUp() override
    {
        orxtest::FreshSettingsKey();
        ResetFixedTextsToEnglish();
        NoticeRecord& r = Record();
        std::lock_guard<std::mutex> lock(r.mutex);
        r.texts.clear();
        r.opened.clear();
        r.answer = IDNO;
        ResetEvent(r.done);
    }
    void TearDown() override { g_languageManager.languageFileInUse = FALSE; }
    bool Notice(const char* server)
    {
        URL url;
        url.set_serverName(server);
        return url.ShowHostingSiteNotice();
    }
    bool WaitDone() { return WaitForSingleObject(Record().done, 10000) == WAIT_OBJECT_0; }
    void Answer(int answer)
    {
        std::lock_guard<std::mutex> lock(Record().mutex);
        Record().answer = answer;
    }
};

TEST_F(HostingNoticeTest, ShownOnceADayPerGroup)
{
    ASSERT_TRUE(Notice("rs42.rapidshare.example"));
    ASSERT_TRUE(WaitDone());
    {
        NoticeRecord& r = Record();
        std::lock_guard<std::mutex> lock(r.mutex);
        ASSERT_EQ(1u, r.texts.size());
        EXPECT_EQ("Orx will download a web-page instead of a file.\r\n"
                  "Would you like to know how to download files from rapidshare with Orx?",
                  r.texts[0]);
        EXPECT_EQ("Download with Orx", r.caption);
        EXPECT_EQ(static_cast<UINT>(MB_SYSTEMMODAL | MB_ICONINFORMATION | MB_YESNO), r.flags);
        EXPECT_EQ(GetDesktopWindow(), r.owner);
        EXPECT_TRUE(r.opened.empty());
    }
    EXPECT_FALSE(Notice("rs7.rapidshare.example"));

    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData", "showHTDlRSMsg", &type, &data));
    EXPECT_EQ(static_cast<DWORD>(REG_NONE), type);
    ASSERT_EQ(4u, data.size());
    DWORD stamp = *reinterpret_cast<const DWORD*>(data.data());
    EXPECT_LE(static_cast<DWORD>(time(NULL)) - stamp, 5u);

    // A day later it is shown again.
    DWORD old = stamp - 86401;
    RegSetValueExA(g_orxRegKey, "showHTDlRSMsg", 0, REG_NONE, reinterpret_cast<const BYTE*>(&old), sizeof(old));
    EXPECT_TRUE(Notice("rs7.rapidshare.example"));
    ASSERT_TRUE(WaitDone());
    EXPECT_FALSE(Notice("files.unknown.example"));
}

// Downloads of one group that get web pages at the same moment show the notice once.
TEST_F(HostingNoticeTest, ShownOnceWhenManyDownloadsAskAtOnce)
{
    const int kThreads = 8;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        RegDeleteValueA(g_orxRegKey, "showHTDlShSMsg");
        HANDLE go = CreateEventA(NULL, TRUE, FALSE, NULL);
        std::atomic<int> shown(0);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([this, go, &shown] {
                WaitForSingleObject(go, INFINITE);
                if (Notice("dl.fileriver.example"))
                    ++shown;
            });
        }
        SetEvent(go);
        for (std::thread& thread : threads)
            thread.join();
        CloseHandle(go);
        ASSERT_EQ(1, shown.load());
        ASSERT_TRUE(WaitDone());
    }
    NoticeRecord& r = Record();
    std::lock_guard<std::mutex> lock(r.mutex);
    EXPECT_EQ(10u, r.texts.size());
}

TEST_F(HostingNoticeTest, YesOpensTheHelpPageInTheUsersLanguage)
{
    Answer(IDYES);
    g_languageManager.languageFile = "C:\\Program Files\\Orvex\\Languages\\orx_de.lng";
    g_languageManager.languageFileInUse = TRUE;
    ASSERT_TRUE(Notice("dl.boxfile.example"));
    ASSERT_TRUE(WaitDone());
    NoticeRecord& r = Record();
    std::lock_guard<std::mutex> lock(r.mutex);
    ASSERT_EQ(1u, r.texts.size());
    EXPECT_EQ("Orx will download a web-page instead of a file.\r\n"
              "Would you like to know how to download files from Boxfile site with Orx?",
              r.texts[0]);
    ASSERT_EQ(1u, r.opened.size());
    EXPECT_EQ(std::string(kNoticeHelpPages[2]) + "?lng=de", r.opened[0]);
}

TEST_F(HostingNoticeTest, FileSharingGroupAsksItsOwnQuestion)
{
    Answer(IDYES);
    ASSERT_TRUE(Notice("www.megastash.example"));
    ASSERT_TRUE(WaitDone());
    NoticeRecord& r = Record();
    std::lock_guard<std::mutex> lock(r.mutex);
    ASSERT_EQ(1u, r.texts.size());
    EXPECT_EQ("Orx will download a web-page instead of a file.\r\n"
              "Would you like to know how to download from file sharing sites with Orx?",
              r.texts[0]);
    ASSERT_EQ(1u, r.opened.size());
    EXPECT_EQ(kNoticeHelpPages[1], r.opened[0]);
}

} // namespace
