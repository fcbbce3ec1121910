// tests/engine/ExpiredLinkRefreshTest.cpp
// Expired download addresses found again on their owner page, with nginx on loopback serving the
// pages, the old and the new addresses.
#include "engine/HTTPConnection.h"
#include "engine/HTTPSession.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/PatternFile.h"
#include "tests/support/ScratchFolder.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/SiteValueTable.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlScheme.h"
#include <gtest/gtest.h>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

using namespace orxtest;

namespace {

const __int64 kSize = 200 * 1024 + 17;

// What the download knew before this run, and what the run must end with.
struct Case {
    const char* name;
    const char* folder;        // the case's files live under /<folder>/ on nginx
    const char* file;          // the download's address: its file name there
    const char* ownerPage;     // "" when none; '@' stands for the address of /<folder>/
    const char* referer;       // the same
    __int64 firstSize;
    const char* firstType;
    DWORD flags;
    const char* ownerCookies;
    int result;
    const char* fileAfter;     // the address's file name once the run is over
    std::vector<std::string> logHas, logLacks;       // lines of the download's log
    std::vector<std::string> servedHas, servedLacks;  // requests in nginx's log (probes read headers only)
    const char* ownerUser = "";  // the owner page's login
    const char* ownerPassword = "";
    const char* downloadUser = "";  // the download's own login ("" anonymous)
    const char* downloadPassword = "";
};

// The files below a folder, its sub-folders' included.
int FilesBelow(const std::string& folder)
{
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((folder + "*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    int n = 0;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            n += FilesBelow(folder + name + "\\");
        else
            ++n;
    } while (FindNextFileA(h, &found));
    FindClose(h);
    return n;
}

std::string Expand(const std::string& text, const std::string& base)
{
    std::string out;
    for (char c : text)
        out += c == '@' ? base : std::string(1, c);
    return out;
}

class ExpiredLinkRefreshTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        ASSERT_TRUE(OpenGlobalOrxRegKey());
        WriteSettingString("TempPath", temp.Path().c_str());
        RegDeleteValueA(g_orxRegKey, "NoRefreshHosts");
        WriteSettingString("VideoSiteHost", "0.0.1");  // ".0.0.1" is in the host 127.0.0.1
    }
    void TearDown() override
    {
        for (const char* name : {"TempPath", "NoRefreshHosts", "VideoSiteHost"})
            RegDeleteValueA(g_orxRegKey, name);
    }
    void Put(const std::string& name, const std::string& data) { ASSERT_TRUE(nginx.PutFile(name, data)); }
    void PutPattern(const std::string& name, __int64 size)
    {
        Put(name, "");
        bool (*writePattern)(const std::string&, __int64) = WritePatternFile;  // the offset-naming form
        ASSERT_TRUE(writePattern(nginx.Root() + name, size));
    }
    std::string Base(const char* folder) const
    {
        return "http://127.0.0.1:" + std::to_string(nginx.Port()) + "/" + folder + "/";
    }
    // The download's address: /<caseFolder>/<file> on nginx.
    void Address(URL& url, const char* caseFolder, const char* file) const
    {
        url.scheme = kUrlSchemeHttp;
        url.port = nginx.Port();
        url.set_serverName("127.0.0.1");
        url.set_serverPath((std::string("/") + caseFolder + "/").c_str());
        url.set_fileName(file);
        url.set_userName("anonymous");
    }
    void Run(const Case& c);

    ScratchFolder folder{"expired"};
    ScratchFolder temp{"expiredtmp"};
    NginxPeer nginx{folder.Path()};
    ScriptedUi ui;
    long id = 6200;
};

void ExpiredLinkRefreshTest::Run(const Case& c)
{
    SCOPED_TRACE(c.name);
    const std::string base = Base(c.folder);
    const std::string work = folder.File((std::string(c.folder) + ".work").c_str());
    WriteDownloadValues(++id, work, 0);
    URL url;
    QvErrorHandler log;
    HTTPConnection conns[16];
    Address(url, c.folder, c.file);
    if (*c.downloadUser) {
        url.set_userName(c.downloadUser);
        url.set_password(c.downloadPassword);
    }
    url.userAgent = "Orvex-test";
    url.set_localFileName(work.c_str());
    url.FRFileSize = c.firstSize;
    url.FRCType = c.firstType;
    url.cFlags = c.flags;
    url.owWPage = Expand(c.ownerPage, base).c_str();
    url.owWPCookies = c.ownerCookies;
    url.owWPUser = c.ownerUser;
    url.owWPEncPwd = c.ownerPassword;
    if (*c.referer)
        url.set_Referer(Expand(c.referer, base).c_str());
    url.SaveExtraValuesToReg(id);
    const std::string logPath = folder.File((std::string(c.folder) + ".log").c_str());
    log.SetLogPath(logPath.c_str());
    std::string before = nginx.AccessLog();
    int result;
    {
        HTTPSession session(conns, &url, &log);
        session.quiet = 1;
        session.SetMaxConnections(4);
        ASSERT_EQ(0, session.SetDownlID(id, 0, 0, 0, 0, NULL));
        result = session.getFile();
        session.chunks.CloseAllFiles();
    }
    EXPECT_EQ(c.result, result);
    EXPECT_STREQ(c.fileAfter, url.fileName);
    if (*c.downloadUser && c.result == 0 && url.serverName && std::string(url.serverName) != "127.0.0.1")
        EXPECT_STREQ("anonymous", url.userName);  // the login was given for the old host only
    // The page and the probes leave no file, folder content or log behind.
    EXPECT_EQ(0, FilesBelow(temp.Path()));
    if (!*c.ownerPage && *c.referer) {
        EXPECT_EQ(1, url.refererTried);
        EXPECT_EQ(c.result == 0 ? 1 : 0, url.refererWasPage);
    }
    if (c.result == 0) {
        __int64 firstBad = -1;
        EXPECT_TRUE(CheckPatternFile(work, kSize, &firstBad)) << "first bad byte " << firstBad;
    }
    std::string lines;
    ReadWholeFile(logPath, &lines);
    for (const std::string& line : c.logHas)
        EXPECT_NE(std::string::npos, lines.find(line)) << line << "\n" << lines;
    for (const std::string& line : c.logLacks)
        EXPECT_EQ(std::string::npos, lines.find(line)) << line << "\n" << lines;
    const std::string served = nginx.AccessLog().substr(before.size());
    for (const std::string& request : c.servedHas)
        EXPECT_NE(std::string::npos, served.find(Expand(request, c.folder))) << request << "\n" << served;
    for (const std::string& request : c.servedLacks)
        EXPECT_EQ(std::string::npos, served.find(Expand(request, c.folder))) << request << "\n" << served;
}

TEST_F(ExpiredLinkRefreshTest, OwnerPagesGiveTheNewAddressOnlyWhenOneLinkIsTheSameFile)
{
    nginx.At("= /html/old.bin").Directive("default_type text/html;");
    nginx.At("~ ^/video/stream").Directive("types { video/x-flv flv; }").Directive("if ($http_cookie !~ \"sid=7\") { return 403; }");
    nginx.At("= /refplain/list.html").Directive("types { } default_type text/plain;");
    // The owner page wants its login; a request that carries one anywhere else is refused.
    ASSERT_TRUE(WriteWholeFile(folder.File("owner.passwd"), "pageuser:{PLAIN}pagesecret\n"));
    nginx.At("= /login/page.html")
        .Directive("auth_basic \"owner\";")
        .Directive("auth_basic_user_file " + UnixPathOf(folder.File("owner.passwd")) + ";");
    nginx.At("~ ^/login/.*bin").Directive("if ($http_authorization) { return 403; }");
    nginx.At("= /leak/new.bin").Directive("if ($http_authorization) { return 418; }");
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    const std::string port = std::to_string(nginx.Port());
    const std::string otherSite = "http://localhost:" + port;  // the same server under a host of another site

    // A page for each case; '@' in the link lists stands for the case's folder address.
    PutPattern("gone/new.bin", kSize);
    PutPattern("gone/other.bin", kSize + 1);
    PutPattern("gone/far.bin", kSize);
    Put("gone/page.html", "<html><a href=\"other.bin\">1</a> <a href=\"" + otherSite + "/gone/far.bin\">2</a>"
                          "<a href=\"new.bin\">3</a><a href=\"new.bin?x=1\">4</a></html>");
    PutPattern("html/new.bin", kSize);
    Put("html/old.bin", "<html>This link has expired.</html>");
    Put("html/page.html", "<a href=\"/html/new.bin\">new</a>");
    PutPattern("twice/a.bin", kSize);
    PutPattern("twice/b.bin", kSize);
    Put("twice/page.html", "<a href=\"a.bin\"></a><a href=\"b.bin\"></a>");
    PutPattern("same/new.bin", kSize);
    Put("same/page.html", "<a href=\"new.bin\"></a><a href=\"old.bin\"></a>");
    PutPattern("refplain/new.bin", kSize);
    Put("refplain/list.html", "<a href=\"new.bin\"></a>");
    PutPattern("referer/new.bin", kSize);
    Put("referer/page.html", "<a href=\"new.bin\"></a>");
    PutPattern("query/new.php", kSize);
    PutPattern("query/new.bin", kSize);
    Put("query/page.html", "<a href=\"new.bin\"></a><a href=\"new.php?id=2\"></a>");
    PutPattern("video/stream.flv", kSize);
    Put("video/watch.html", "<script>var v = {\"url\":\"http:\\/\\/127.0.0.1:" + port + "\\/video\\/stream.flv\"};</script>");
    PutPattern("login/new.bin", kSize);
    Put("login/page.html", "<a href=\"new.bin\"></a>");
    PutPattern("nosize/new.bin", kSize);
    Put("nosize/page.html", "<a href=\"new.bin\"></a>");
    PutPattern("leak/new.bin", kSize);
    Put("leak/page.html", "<a href=\"" + otherSite + "/leak/new.bin\"></a>");
    const std::string leakPage = otherSite + "/leak/page.html";

    const char* bin = "application/octet-stream";
    const Case cases[] = {
        {"a refused address: the page's one link of the same size and type is taken", "gone", "old.bin",
         "@page.html", "", kSize, bin, 0, "", 0, "new.bin",
         {"Downloading owner web page", "Exploring links", "step3", "step1", "(1 == matchCount)"}, {},
         {"GET /@/page.html", "GET /@/other.bin", "GET /@/new.bin"}, {"/@/far.bin", "new.bin?x=1"}},
        {"a web page in place of the file: expired, the new address is taken", "html", "old.bin", "@page.html", "",
         kSize, bin, 0, "", 0, "new.bin", {"(1 == matchCount)"}, {}, {"GET /@/old.bin", "GET /@/new.bin"}, {}},
        {"two different links with the file's size and type: nothing changes", "twice", "old.bin", "@page.html",
         "", kSize, bin, 0, "", 30053, "old.bin", {"Exploring links", "step4"}, {"(1 == matchCount)"},
         {"GET /@/a.bin", "GET /@/b.bin"}, {"GET /@/a.bin HTTP/1.1 206", "GET /@/b.bin HTTP/1.1 206"}},
        {"the page still links the address: nothing changes", "same", "old.bin", "@page.html", "", kSize, bin, 0,
         "", 30053, "old.bin", {"ret, step0"}, {"Exploring links"}, {"GET /@/page.html"}, {"GET /@/new.bin"}},
        {"no size from the first request: nothing to compare, no page", "nosize", "old.bin", "@page.html", "", 0,
         bin, 0, "", 30053, "old.bin", {}, {"Downloading owner web page"}, {}, {"page.html"}},
        {"the referer stands in for the owner page", "referer", "old.bin", "", "@page.html", kSize, bin, 0, "", 0,
         "new.bin", {"(1 == matchCount)"}, {}, {"GET /@/page.html"}, {}},
        {"a referer that is no web page is given up", "refplain", "old.bin", "", "@list.html", kSize, bin, 0, "",
         30053, "old.bin", {"Downloading owner web page"}, {"Exploring links"}, {"GET /@/list.html"},
         {"GET /@/new.bin"}},
        {"a query address takes only query links", "query", "old.php?id=1", "@page.html", "", kSize, bin, 0, "", 0,
         "new.php?id=2", {"step1a", "(1 == matchCount)"}, {}, {"GET /@/new.php?id=2"}, {"GET /@/new.bin"}},
        {"a video page: stream addresses from its script, the page's cookies on the second pass", "video",
         "old.flv", "@watch.html", "", kSize, "video/x-flv", 0x40, "sid=7", 0, "stream.flv",
         {"(1 == matchCount)"}, {}, {"GET /@/stream.flv HTTP/1.1 403", "GET /@/stream.flv HTTP/1.1 200"}, {}},
        {"the owner page's login goes to the page and to nothing else", "login", "old.bin", "@page.html", "",
         kSize, bin, 0, "", 0, "new.bin", {"(1 == matchCount)"}, {},
         {"GET /@/page.html HTTP/1.1 200", "GET /@/new.bin HTTP/1.1 200"}, {" 401 ", " 403 "}, "pageuser",
         "pagesecret"},
        {"the download's login never follows its address to another host", "leak", "old.bin", leakPage.c_str(), "",
         kSize, bin, 0, "", 0, "new.bin", {"(1 == matchCount)"}, {}, {"GET /@/new.bin HTTP/1.1 200"}, {" 418 "}, "",
         "", "victim", "secret"},
    };
    for (const Case& c : cases)
        Run(c);
}

// The owner page is read for anchors, areas, iframes, its base element and a meta refresh; images,
// frames and other resources of the page are no candidates.
TEST_F(ExpiredLinkRefreshTest, TheOwnerPageGivesItsAnchorsBaseAndRefreshOnly)
{
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    PutPattern("base/files/new.bin", kSize);
    PutPattern("base/new.bin", kSize + 1);  // where the link would lead without its base
    Put("base/page.html", "<html><head><BASE HREF=\"/base/files/\"></head><a href=\"new.bin\">x</a></html>");
    PutPattern("refresh/new.bin", kSize);
    Put("refresh/page.html", "<meta http-equiv=\"Refresh\" content=\"3; url=new.bin\"><p>Moved</p>");
    PutPattern("iframe/new.bin", kSize);
    Put("iframe/page.html", "<iframe src='new.bin'></iframe>");
    PutPattern("img/new.bin", kSize);
    Put("img/page.html", "<img src=\"new.bin\"><frame src=\"new.bin\"><embed src=\"new.bin\"><form action=new.bin>");

    const char* bin = "application/octet-stream";
    const Case cases[] = {
        {"a link resolved against the page's base element", "base", "old.bin", "@page.html", "", kSize, bin, 0, "",
         0, "new.bin", {"(1 == matchCount)"}, {}, {"GET /@/files/new.bin"}, {"GET /@/new.bin"}},
        {"the address of a meta refresh", "refresh", "old.bin", "@page.html", "", kSize, bin, 0, "", 0, "new.bin",
         {"(1 == matchCount)"}, {}, {"GET /@/new.bin"}, {}},
        {"an iframe's source", "iframe", "old.bin", "@page.html", "", kSize, bin, 0, "", 0, "new.bin",
         {"(1 == matchCount)"}, {}, {"GET /@/new.bin"}, {}},
        {"images, frames, embedded objects and forms are not probed", "img", "old.bin", "@page.html", "", kSize, bin,
         0, "", 30053, "old.bin", {"Downloading owner web page"}, {"(1 == matchCount)"}, {"GET /@/page.html"},
         {"GET /@/new.bin"}},
    };
    for (const Case& c : cases)
        Run(c);
}

TEST_F(ExpiredLinkRefreshTest, FileHostingSitesAreNeverRefreshed)
{
    PutPattern("hosted/new.bin", kSize);
    Put("hosted/page.html", "<a href=\"new.bin\"></a>");
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    WriteSettingString("NoRefreshHosts", "files.example 127.0.0.");
    Run({"a host of the no-refresh list", "hosted", "old.bin", "@page.html", "", kSize, "application/octet-stream",
         0, "", 30053, "old.bin", {}, {"Downloading owner web page"}, {}, {"page.html"}});
}

TEST_F(ExpiredLinkRefreshTest, ANewerOwnerPageCookieIsTriedWhenTheOldOneFindsNothing)
{
    // The page answers only with the cookie learned since the download was added.
    nginx.At("= /cookie/page.html").Directive("if ($http_cookie !~ \"sid=new\") { return 403; }");
    PutPattern("cookie/new.bin", kSize);
    Put("cookie/page.html", "<a href=\"new.bin\"></a>");
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    const std::string page = Base("cookie") + "page.html";
    GetOwnerPageCookieTable().LearnFromUrls(page.c_str(), page.c_str(), "sid=old", "sid=new");
    Run({"a learned owner-page cookie", "cookie", "old.bin", "@page.html", "", kSize, "application/octet-stream", 0,
         "sid=old", 0, "new.bin", {"Change cookies for owp, try again.", "(1 == matchCount)"}, {},
         {"GET /@/page.html HTTP/1.1 403 \"-\" 153 \"sid=old\"", "GET /@/page.html HTTP/1.1 200"}, {}});
}

TEST_F(ExpiredLinkRefreshTest, AStopSeenAfterThePageProbesNothing)
{
    PutPattern("stop/new.bin", kSize);
    Put("stop/page.html", "<a href=\"new.bin\"></a>");
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    URL url;
    QvErrorHandler log;
    HTTPConnection conns[16];
    Address(url, "stop", "old.bin");
    url.FRFileSize = kSize;
    url.FRCType = "application/octet-stream";
    url.owWPage = (Base("stop") + "page.html").c_str();
    log.SetLogPath(folder.File("stop.log").c_str());
    HTTPSession session(conns, &url, &log);
    session.quiet = 1;
    session.stop = 1;  // the user stopped the download before its page was fetched
    EXPECT_EQ(30016, session.RefreshExpiredLink());
    EXPECT_STREQ("old.bin", url.fileName);
    // The stop reaches the page's own run as it begins: nothing is fetched, nothing probed.
    const std::string served = nginx.AccessLog();
    EXPECT_EQ(std::string::npos, served.find("page.html")) << served;
    EXPECT_EQ(std::string::npos, served.find("new.bin")) << served;
    EXPECT_EQ(0, FilesBelow(temp.Path()));
}

} // namespace

namespace {

// The owner page is fetched within bounds: a Stop of the download reaches the page's own run at
// once, and a page larger than the link reader takes is not fetched whole.
TEST_F(ExpiredLinkRefreshTest, TheOwnerPageFetchIsBoundedAndStoppable)
{
    nginx.At("= /slow/page.html").Directive("limit_rate 2k;");
    std::string page = "<html>";
    while (page.size() < 60000)
        page += "<p>padding padding padding padding</p>\n";
    Put("slow/page.html", page + "<a href=\"new.bin\"></a></html>");
    PutPattern("slow/new.bin", kSize);
    Put("huge/page.html", "");
    ASSERT_TRUE(MakeSparseFile(nginx.Root() + "huge\\page.html", 40 * 1024 * 1024, "<a href=\"new.bin\"></a>"));
    PutPattern("huge/new.bin", kSize);
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;

    // The huge page: its size ends its run before the body comes.
    Run({"a page larger than the reader takes", "huge", "old.bin", "@page.html", "", kSize,
         "application/octet-stream", 0, "", 30053, "old.bin", {"Downloading owner web page"}, {"Exploring links"}, {},
         {"GET /@/new.bin"}});
    // nginx writes the line of a request the client left once it sees the close.
    std::string served;
    const DWORD deadline = GetTickCount() + 10000;
    while ((served = nginx.AccessLog()).find("GET /huge/page.html") == std::string::npos &&
           (LONG)(deadline - GetTickCount()) > 0)
        Sleep(10);  // polled with a deadline: the log is a file
    const size_t at = served.find("GET /huge/page.html");
    ASSERT_NE(std::string::npos, at) << served;
    const std::string line = served.substr(at, served.find('\n', at) - at);
    const size_t quote = line.find("\" ");
    ASSERT_NE(std::string::npos, quote) << line;
    EXPECT_LT(std::atoll(line.c_str() + quote + 2), 8 * 1024 * 1024) << line;

    // The slow page: stopped while it comes.
    URL url;
    QvErrorHandler log;
    HTTPConnection conns[16];
    Address(url, "slow", "old.bin");
    url.userAgent = "Orvex-test";
    const std::string work = folder.File("slow.work");
    WriteDownloadValues(++id, work, 0);
    url.set_localFileName(work.c_str());
    url.FRFileSize = kSize;
    url.FRCType = "application/octet-stream";
    url.owWPage = (Base("slow") + "page.html").c_str();
    url.SaveExtraValuesToReg(id);
    const std::string logPath = folder.File("slow.log");
    log.SetLogPath(logPath.c_str());
    HTTPSession session(conns, &url, &log);
    session.quiet = 1;
    ASSERT_EQ(0, session.SetDownlID(id, 0, 0, 0, 0, NULL));
    std::atomic<DWORD> stoppedAt(0);
    std::atomic<bool> done(false);
    std::thread stopper([&] {
        std::string lines;
        const DWORD deadline = GetTickCount() + 30000;
        while (!done && (LONG)(deadline - GetTickCount()) > 0 &&
               (!ReadWholeFile(logPath, &lines) || lines.find("Downloading owner web page") == std::string::npos))
            Sleep(5);  // polled with a deadline: the log is a file
        stoppedAt = GetTickCount();
        session.Stop();
    });
    const int result = session.getFile();
    const DWORD ended = GetTickCount();
    done = true;
    stopper.join();
    session.chunks.CloseAllFiles();
    EXPECT_EQ(30016, result);
    EXPECT_LT(ended - stoppedAt, 1500u);
    EXPECT_EQ(std::string::npos, nginx.AccessLog().find("GET /slow/new.bin"));
}

} // namespace
