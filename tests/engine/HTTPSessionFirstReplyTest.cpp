// tests/engine/HTTPSessionFirstReplyTest.cpp
// What the HTTP session decides from its first reply, against nginx on loopback: the log's opening
// lines, information and probe requests, record-less downloads and grabber items, a page that comes
// in place of the file, and the retries with a learned cookie and with the original address.
#include "engine/DownloadMessages.h"
#include "engine/HTTPConnection.h"
#include "engine/HTTPSession.h"
#include "engine/HttpDriver.h"
#include "engine/SessionManager.h"
#include "dialogs/StartImmediatelySetting.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/FixtureBytes.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/ScratchFolder.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/SiteValueTable.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlScheme.h"
#include <gtest/gtest.h>
#include <wininet.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace orxtest;

namespace {

// One run as the HTTP driver builds it.
struct SessionRun {
    URL url;
    QvErrorHandler log;
    HTTPConnection conns[16];
    std::unique_ptr<HTTPSession> session;

    SessionRun(int port, const std::string& file, const std::string& work, const std::string& logPath)
    {
        url.scheme = kUrlSchemeHttp;
        url.port = port;
        url.set_serverName("127.0.0.1");
        url.set_serverPath("/");
        url.set_fileName(file.c_str());
        url.set_userName("anonymous");
        url.userAgent = "Orvex-test";
        url.set_localFileName(work.c_str());
        log.SetLogPath(logPath.c_str());
        session.reset(new HTTPSession(conns, &url, &log));
        session->quiet = 1;
        session->SetMaxConnections(4);
    }
    int Bind(long id, long project = 0, long item = 0, int index = 0, HWND grabber = NULL)
    {
        return session->SetDownlID(id, 0, project, item, index, grabber);
    }
    int Go()
    {
        int r = session->getFile();
        session->chunks.CloseAllFiles();
        return r;
    }
};

// A grabber item's window: answers the body question as told and counts it.
struct GrabberWindow {
    static LRESULT CALLBACK Proc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
    {
        if (msg == WM_GR_ITEM_WANTS_BODY) {
            GrabberWindow* self = reinterpret_cast<GrabberWindow*>(GetWindowLongPtrA(wnd, GWLP_USERDATA));
            self->items.push_back((int)wp);
            return self->answer;
        }
        return DefWindowProcA(wnd, msg, wp, lp);
    }
    GrabberWindow()
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(NULL);
        wc.lpszClassName = "OrxTestGrabberItem";
        RegisterClassA(&wc);
        hwnd = CreateWindowA("OrxTestGrabberItem", "", WS_POPUP, 0, 0, 1, 1, NULL, NULL, wc.hInstance, NULL);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, (LONG_PTR)this);
    }
    ~GrabberWindow() { DestroyWindow(hwnd); }
    HWND hwnd;
    LRESULT answer = 0;
    std::vector<int> items;
};

const char kPage[] = "<html><head><title>Sign in</title></head><body><form action=\"/login\">"
                     "<input name=\"user\"></form></body></html>\n";

// A sign-in page repeated to at least that many bytes.
std::string PageOf(size_t bytes)
{
    std::string page(kPage);
    while (page.size() < bytes)
        page += kPage;
    return page;
}

class HTTPSessionFirstReplyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        ASSERT_TRUE(OpenGlobalOrxRegKey());
        // Binary files, each with one type of its own.
        for (const char* name : {"k.zip", "i.zip"})
            nginx.At(std::string("= /") + name).Directive("types { } default_type application/zip;");
        nginx.At("= /c.bin").Directive("if ($cookie_sid != \"fresh\") { return 403; }");
        nginx.At("= /whole.bin").Directive("if ($http_range) { return 403; }");
    }
    void TearDown() override
    {
        RegDeleteValueA(g_orxRegKey, "startImmediately");
        g_startImmediatelySetting.startImmediately = 1;
    }

    void Serve(const std::string& name, __int64 size)
    {
        ASSERT_TRUE(WritePatternFile(nginx.Root() + name, size, 3));
    }
    void Start()
    {
        std::string error;
        ASSERT_TRUE(nginx.Start(&error)) << error;
    }
    // Requests nginx logged for the path, and those among them with the status.
    int Requests(const std::string& path, const char* status = "") const
    {
        const std::string log = nginx.AccessLog(), what = "GET /" + path + " HTTP/1.1 " + status;
        int n = 0;
        for (size_t p = log.find(what); p != std::string::npos; p = log.find(what, p + 1))
            ++n;
        return n;
    }
    // A first run on one connection, stopped once part of the file is in (its wake socket ends
    // the loop), leaves one stored part to resume.
    void StopPartway(const char* file, const std::string& work, long id, const char* cookie)
    {
        SessionRun first(nginx.Port(), file, work, folder.File("partway.log"));
        if (cookie)
            first.url.set_Cookie(cookie);
        ASSERT_EQ(0, first.Bind(id));
        first.session->SetMaxConnections(1);
        std::thread stopper([&first] {
            const DWORD deadline = GetTickCount() + 60000;
            while (first.session->downloaded < 100000 && (LONG)(deadline - GetTickCount()) > 0)
                Sleep(1);  // polled with a deadline: the run has no event for a byte count
            first.session->Stop();
        });
        const int r = first.Go();
        stopper.join();
        ASSERT_EQ(30016, r);
    }
    std::string LogOf(const std::string& name)
    {
        std::string text;
        ReadWholeFile(folder.File(name.c_str()), &text);
        return text;
    }

    ScratchFolder folder{"firstreply"};
    NginxPeer nginx{folder.Path()};
    ScriptedUi ui;
};

TEST_F(HTTPSessionFirstReplyTest, TheLogOpensWithTheSystemTheTimeAndTheAddressButNoPassword)
{
    Serve("h.bin", 5000);
    Start();
    const std::string work = folder.File("h.bin");
    WriteDownloadValues(9301, work, 0);
    SessionRun run(nginx.Port(), "h.bin", work, folder.File("h.log"));
    run.url.set_userName("bob\r\nInjected: line");
    run.url.set_password("s3cret-word");
    ASSERT_EQ(0, run.Bind(9301));
    ASSERT_EQ(0, run.Go());
    const std::string log = LogOf("h.log");
    EXPECT_NE(std::string::npos, log.find("Windows ")) << log.substr(0, 200);
    EXPECT_NE(std::string::npos, log.find("v 6.05b8   Time: ")) << log.substr(0, 200);
    // A control character of the record cannot start a log line of its own.
    EXPECT_NE(std::string::npos, log.find("\nUrl http://127.0.0.1 /h.bin\nUser : bob??Injected: line, password :xxx\n"))
        << log.substr(0, 300);
    EXPECT_EQ(std::string::npos, log.find("s3cret-word"));
}

// The first run keeps its request as the download's original one, in the record as well.
TEST_F(HTTPSessionFirstReplyTest, TheFirstRunKeepsItsRequestAsTheOriginalOne)
{
    Serve("o1.bin", 4000);
    Start();
    const std::string work = folder.File("o1.bin");
    WriteDownloadValues(9302, work, 0);
    {
        SessionRun run(nginx.Port(), "o1.bin", work, folder.File("o1.log"));
        run.url.set_Cookie("visit=7");
        ASSERT_EQ(0, run.Bind(9302));
        ASSERT_EQ(0, run.Go());
        EXPECT_STREQ("visit=7", run.url.U0_c);
        EXPECT_EQ(4000, run.url.FRFileSize);
    }
    SessionRun later(nginx.Port(), "o1.bin", work, folder.File("o1.log"));
    later.url.set_Cookie("visit=8");
    ASSERT_EQ(0, later.Bind(9302));
    later.url.LoadExtraValuesFromReg(9302);
    EXPECT_STREQ("visit=7", later.url.U0_c);
    EXPECT_EQ(4000, later.url.FRFileSize);
}

// An information request (start immediately off) ends as soon as the dialog has the type; a
// generic type is found from the first bytes, which are then dropped.
TEST_F(HTTPSessionFirstReplyTest, InformationRequestsEndOnceTheTypeIsKnown)
{
    const __int64 size = 300000;
    Serve("i.zip", size);
    Serve("i.bin", size);
    Serve("n.bin", size);
    Start();
    struct Case {
        const char* file;
        DWORD startImmediately;
        int result;
        const char* infoType;
        __int64 infoSize;
    } cases[] = {
        {"i.zip", 0, 30016, "application/zip", size},
        {"i.bin", 0, 30016, "application/octet-stream", size},
        {"n.bin", 1, 0, "", 0},  // starting at once: the whole file
    };
    long id = 9310;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        g_startImmediatelySetting.set_startImmediately(static_cast<BYTE>(c.startImmediately));
        const std::string work = folder.File((std::string("w-") + c.file).c_str());
        WriteDownloadValues(++id, work, 0);
        SessionRun run(nginx.Port(), c.file, work, folder.File("i.log"));
        run.url.infoRequest = 1;
        ASSERT_EQ(0, run.Bind(id));
        EXPECT_EQ(c.result, run.Go());
        EXPECT_STREQ(c.infoType, run.url.infoType);
        EXPECT_EQ(c.infoSize, run.url.infoSize);
        // One request, or one whole-file reply and then ranges.
        EXPECT_EQ(1, Requests(c.file, c.result ? "" : "200")) << nginx.AccessLog();
        EXPECT_EQ(c.result ? 0 : size, run.session->downloaded);
        EXPECT_EQ(1, run.url.bGICompl);
        EXPECT_EQ(c.startImmediately ? 0 : 1, run.url.bRetAfFR);
    }
}

// A download without a record (a type probe) reads only what tells the type, unless it asks for
// the body of pages or for the body whatever it is.
TEST_F(HTTPSessionFirstReplyTest, DownloadsWithoutARecordFetchTheBodyOnlyWhenAsked)
{
    const __int64 size = 200000;
    for (const char* name : {"k.zip", "g.bin", "a.zip"})
        Serve(name, size);
    const std::string page = PageOf(4000);
    ASSERT_TRUE(nginx.PutFile("p.html", page));
    Start();
    struct Case {
        const char* file;
        BYTE bodyWanted, bodyAnyType;
        __int64 bytes;  // stored when the run ends
    } cases[] = {
        {"k.zip", 0, 0, 0},      // the type is known from the headers
        {"g.bin", 0, 0, 0},      // a generic type: found from the first bytes, which are dropped
        {"p.html", 1, 0, (__int64)page.size()},
        {"a.zip", 0, 1, size},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string work = folder.File((std::string("r-") + c.file).c_str());
        SessionRun run(nginx.Port(), c.file, work, folder.File("r.log"));
        run.url.bodyWanted = c.bodyWanted;
        run.url.bodyAnyType = c.bodyAnyType;
        ASSERT_EQ(0, run.Bind(0));
        EXPECT_EQ(0, run.Go());
        EXPECT_EQ(c.bytes, run.session->downloaded);
        EXPECT_EQ(1, Requests(c.file, c.bytes ? "200" : "")) << nginx.AccessLog();
        if (c.bytes == size) {
            EXPECT_EQ(Crc32OfFile(nginx.Root() + c.file), Crc32OfFile(work));
        }
    }
}

TEST_F(HTTPSessionFirstReplyTest, AGrabberItemsWindowDecidesWhetherTheBodyComes)
{
    const __int64 size = 150000;
    Serve("k.zip", size);
    Start();
    for (LRESULT answer : {1, 0}) {
        SCOPED_TRACE(answer);
        GrabberWindow window;
        window.answer = answer;
        const std::string work = folder.File(answer ? "gi1.zip" : "gi0.zip");
        SessionRun run(nginx.Port(), "k.zip", work, folder.File("g.log"));
        ASSERT_EQ(0, run.Bind(0, 31, 40 + (int)answer, 7, window.hwnd));
        EXPECT_EQ(0, run.Go());
        ASSERT_EQ(1u, window.items.size());
        EXPECT_EQ(7, window.items[0]);  // the grabber's index of the item
        EXPECT_EQ(answer ? 0 : size, run.session->downloaded);
        RegDeleteKeyA(HKEY_CURRENT_USER,
                      ("Software\\OrvexData\\GrabberSts\\Projects\\31\\" + std::to_string(40 + answer) + "\\ChList").c_str());
    }
}

// A page that comes with a generic type in place of a file named as another type: the user is
// asked (unless the run is quiet) and the file is named as a page.
TEST_F(HTTPSessionFirstReplyTest, APageInPlaceOfTheFileIsAskedAboutAndNamedAsAPage)
{
    ASSERT_TRUE(nginx.PutFile("doc.zip", PageOf(3000)));
    Start();
    struct Case {
        int quiet;
        int answer;              // 0: no question expected
        const char* infoType;    // what the information request found before
        int result;
        const char* name;
        const char* question;    // the start of the text shown
    } cases[] = {
        {1, 0, "", 0, "doc.html", ""},
        {0, IDYES, "", 0, "doc.html", "The requested file looks like html web page.\r\n\r\nIf this download"},
        {0, IDNO, "", 30016, "doc.zip", "The requested file looks like html web page.\r\n\r\nIf this download"},
        // Not started at once, and the type differs from the information request's: the server
        // would not give the file twice.
        {0, IDOK, "application/zip", 30016, "doc.zip", "The requested file looks like html web page.\r\n\r\nThe server sent"},
    };
    long id = 9330;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        ui.asks.clear();
        if (c.answer)
            ui.answers.push_back(c.answer);
        g_startImmediatelySetting.set_startImmediately(*c.infoType ? 0 : 1);
        const std::string work = folder.File(("pg" + std::to_string(id)).c_str());
        WriteDownloadValues(++id, work, 0);
        SessionRun run(nginx.Port(), "doc.zip", work, folder.File("pg.log"));
        run.url.set_localFileNameW(WideString((folder.Path() + "doc.zip").c_str()).GetText());
        run.url.infoType = c.infoType;
        run.session->quiet = c.quiet;
        ASSERT_EQ(0, run.Bind(id));
        EXPECT_EQ(c.result, run.Go());
        const std::string target = Narrow(run.url.localFileNameW.GetText());
        EXPECT_EQ(folder.Path() + c.name, target);
        ASSERT_EQ(c.answer ? 1u : 0u, ui.asks.size());
        if (c.answer) {
            EXPECT_EQ(0u, ui.asks[0].text.find(c.question)) << ui.asks[0].text;
        }
        EXPECT_STREQ("", run.url.infoType);  // a mismatch forgets what the information request found
    }
}

// A refused first request of an address whose first reply is remembered: a cookie the program
// learned for the site is tried; without one the refusal stands.
TEST_F(HTTPSessionFirstReplyTest, ARefusedFirstRequestIsTriedAgainWithALearnedCookie)
{
    const __int64 size = 400000;
    Serve("c.bin", size);
    Start();
    GetDownloadCookieTable().Learn("127.0.0.1", "127.0.0.1", "sid=stale", "sid=fresh");
    struct Case {
        const char* cookie;
        int result;
    } cases[] = {{"sid=stale", 0}, {"sid=unknown", 30054}};
    long id = 9340;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cookie);
        const std::string work = folder.File(("ck" + std::to_string(id)).c_str());
        WriteDownloadValues(++id, work, 0);
        SessionRun run(nginx.Port(), "c.bin", work, folder.File("ck.log"));
        run.url.set_Cookie(c.cookie);
        run.url.FRFileSize = size;
        run.url.FRCType = "application/octet-stream";
        ASSERT_EQ(0, run.Bind(id));
        EXPECT_EQ(c.result, run.Go());
        if (c.result == 0) {
            EXPECT_EQ(Crc32OfFile(nginx.Root() + "c.bin"), Crc32OfFile(work));
            EXPECT_STREQ("sid=fresh", run.url.cookie);
        }
    }
    const std::string log = nginx.AccessLog();
    EXPECT_NE(std::string::npos, log.find("GET /c.bin HTTP/1.1 403 \"-\"")) << log;
    EXPECT_NE(std::string::npos, log.find("\"sid=fresh\"")) << log;
}

// An address that now fails is given up for the one the user first gave, with the first request's
// cookie; a login never goes to a host it was not given for.
TEST_F(HTTPSessionFirstReplyTest, AFailingAddressFallsBackToTheOriginalAddress)
{
    const __int64 size = 250000;
    Serve("orig.bin", size);
    Start();
    const std::string work = folder.File("orig-work.bin");
    WriteDownloadValues(9350, work, 0);
    SessionRun run(nginx.Port(), "gone.bin", work, folder.File("o.log"));
    run.url.Url0 = ("http://127.0.0.1:" + std::to_string(nginx.Port()) + "/orig.bin").c_str();
    run.url.U0_c = "first=1";
    run.url.FRFileSize = size;
    run.url.FRCType = "application/octet-stream";
    ASSERT_EQ(0, run.Bind(9350));
    EXPECT_EQ(0, run.Go());
    EXPECT_STREQ("orig.bin", run.url.fileName);
    EXPECT_EQ(Crc32OfFile(nginx.Root() + "orig.bin"), Crc32OfFile(work));
    EXPECT_LE(1, Requests("gone.bin", "404")) << nginx.AccessLog();
    EXPECT_NE(std::string::npos, nginx.AccessLog().find("GET /orig.bin HTTP/1.1 200 \"-\" " + std::to_string(size) +
                                                        " \"first=1\""))
        << nginx.AccessLog();
}

TEST_F(HTTPSessionFirstReplyTest, TheOriginalAddressOnAnotherHostGetsNoLoginOfTheCurrentOne)
{
    Start();
    const std::string body(1000, 'z');
    ReplayPeer peer(folder.Path(), "request\nline HTTP/1.1 200 OK\nline Content-Type: application/x-test\n"
                                   "line Content-Length: 1000\nline\nfill 1000 z\nclose\n");
    std::string error;
    ASSERT_TRUE(peer.Start(&error)) << error;
    const std::string work = folder.File("lg-work.bin");
    WriteDownloadValues(9351, work, 0);
    SessionRun run(nginx.Port(), "gone.bin", work, folder.File("lg.log"));
    run.url.set_userName("bob");
    run.url.set_password("only-for-127");
    run.session->RebuildBasicAuthLines();
    run.url.Url0 = ("http://localhost:" + std::to_string(peer.Port()) + "/o.bin").c_str();
    run.url.FRFileSize = 1000;
    run.url.FRCType = "application/x-test";
    ASSERT_EQ(0, run.Bind(9351));
    EXPECT_EQ(0, run.Go());
    std::string request;
    ASSERT_TRUE(peer.Request(1, &request));
    EXPECT_EQ(0u, request.find("GET /o.bin HTTP/1.1\r\n")) << request;
    EXPECT_EQ(std::string::npos, request.find("Authorization")) << request;
    std::string data;
    ASSERT_TRUE(ReadWholeFile(work, &data));
    EXPECT_EQ(body, data);
}

// The browser's cached copy of the address, told current by the server, becomes the download.
TEST_F(HTTPSessionFirstReplyTest, ACachedCopyTheServerCallsCurrentBecomesTheFile)
{
    Serve("cached.bin", 90000);
    nginx.At("= /cached.bin").Directive("if_modified_since before;");
    Start();
    ScratchFolder temp("fr-tmp"), target("fr-dst");
    WriteSettingString("TempPath", temp.Path().c_str());
    WriteSettingString("LocalPath", target.Path().c_str());
    WriteSettingDword("ComplDlgShowing", 0);
    const std::string address = "http://127.0.0.1:" + std::to_string(nginx.Port()) + "/cached.bin";
    const std::string copy = "the browser's own copy of the file\n";
    char cacheFile[MAX_PATH] = "";
    ASSERT_TRUE(CreateUrlCacheEntryA(address.c_str(), (DWORD)copy.size(), "bin", cacheFile, 0));
    {
        HANDLE h = CreateFileA(cacheFile, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        DWORD written = 0;
        WriteFile(h, copy.data(), (DWORD)copy.size(), &written, NULL);
        CloseHandle(h);
    }
    FILETIME now, none = {};
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER later;
    later.LowPart = now.dwLowDateTime;
    later.HighPart = now.dwHighDateTime;
    later.QuadPart += 60ULL * 10000000ULL;  // a minute on: the served file is older
    FILETIME stamp = {later.LowPart, later.HighPart};
    // The headers the browser kept with its copy: the type comes from them.
    char headers[] = "HTTP/1.1 200 OK\r\nContent-Type: application/x-cached-type\r\nContent-Length: 35\r\n\r\n";
    ASSERT_TRUE(CommitUrlCacheEntryA(address.c_str(), cacheFile, none, stamp, NORMAL_CACHE_ENTRY, (BYTE*)headers,
                                     (DWORD)strlen(headers), "bin", NULL));

    SessionManager d;
    ASSERT_EQ(0, d.SetURL(kUrlSchemeHttp, "127.0.0.1", "/", "cached.bin", nginx.Port()));
    d.url.set_localFileNameW(WideString(target.File("cached.bin").c_str()).GetText());
    d.unattended = 1;
    d.useBrowserCache = 1;
    EXPECT_EQ(0, d.DoDownload(0));
    EXPECT_EQ(kStatusComplete, d.status);
    std::string data;
    ASSERT_TRUE(ReadWholeFile(target.File("cached.bin"), &data));
    EXPECT_EQ(copy, data);
    EXPECT_EQ((__int64)copy.size(), d.fileSize);
    EXPECT_STREQ("application/x-cached-type", d.url.contentType);
    EXPECT_NE(std::string::npos, nginx.AccessLog().find("GET /cached.bin HTTP/1.1 304")) << nginx.AccessLog();
    DeleteUrlCacheEntryA(address.c_str());
    for (const char* name : {"TempPath", "LocalPath", "ComplDlgShowing"})
        RegDeleteValueA(g_orxRegKey, name);
}

// The format check runs as the data come: a finished sound file gets its description.
TEST_F(HTTPSessionFirstReplyTest, TheFormatCheckDescribesTheReceivedFile)
{
    const DWORD dataBytes = 48000;  // 3 s of 16-bit mono at 8000 samples per second
    std::string wav = "RIFF" + Le32(36 + dataBytes) + "WAVE" + "fmt " + Le32(16) + Le16(1) + Le16(1) + Le32(8000) +
                      Le32(16000) + Le16(2) + Le16(16) + "data" + Le32(dataBytes);
    for (DWORD i = 0; i < dataBytes; ++i)
        wav += (char)(i * 7);
    ASSERT_TRUE(nginx.PutFile("s.wav", wav));
    Start();
    const std::string work = folder.File("s.wav");
    WriteDownloadValues(9360, work, 0);
    SessionRun run(nginx.Port(), "s.wav", work, folder.File("s.log"));
    run.url.fGDFB = 2;
    ASSERT_EQ(0, run.Bind(9360));
    ASSERT_EQ(0, run.Go());
    EXPECT_EQ(3u, run.url.fGDFB);
    EXPECT_STREQ("WAV: 8000 samp per sec, 16 bits per samp, Length: 3 sec", run.url.description);
}

// A resumed download whose address now refuses the range request goes on with a learned cookie.
TEST_F(HTTPSessionFirstReplyTest, AResumeRefusedByTheServerGoesOnWithALearnedCookie)
{
    const __int64 size = 3 * 1024 * 1024;
    Serve("c.bin", size);
    Start();
    GetDownloadCookieTable().Learn("127.0.0.1", "127.0.0.1", "sid=expired", "sid=fresh");
    const std::string work = folder.File("resume.bin");
    WriteDownloadValues(9370, work, 0);
    ASSERT_NO_FATAL_FAILURE(StopPartway("c.bin", work, 9370, "sid=fresh"));
    SessionRun second(nginx.Port(), "c.bin", work, folder.File("rs.log"));
    second.url.set_Cookie("sid=expired");
    second.url.FRFileSize = size;
    second.url.FRCType = "application/octet-stream";
    ASSERT_EQ(0, second.Bind(9370));
    ASSERT_GT(second.session->chunks.resumedBytes, 0);
    EXPECT_EQ(0, second.Go());
    EXPECT_EQ(Crc32OfFile(nginx.Root() + "c.bin"), Crc32OfFile(work));
    EXPECT_NE(std::string::npos, nginx.AccessLog().find("403 \"bytes=")) << nginx.AccessLog();
}

// A cached copy that cannot be copied is no finished file.
TEST_F(HTTPSessionFirstReplyTest, ACachedCopyThatCannotBeCopiedFailsTheRun)
{
    Serve("gone-cache.bin", 70000);
    nginx.At("= /gone-cache.bin").Directive("if_modified_since before;");
    Start();
    const std::string work = folder.File("gone-cache-work.bin");
    WriteDownloadValues(9380, work, 0);
    SessionRun run(nginx.Port(), "gone-cache.bin", work, folder.File("gc.log"));
    std::string missing = folder.File("no-such-cache-file.bin");
    INTERNET_CACHE_ENTRY_INFOA entry = {};
    entry.dwStructSize = sizeof(entry);
    entry.lpszLocalFileName = &missing[0];
    entry.CacheEntryType = NORMAL_CACHE_ENTRY;
    run.session->cacheEntry = &entry;
    run.url.set_LastModified("Fri, 01 Jan 2100 00:00:00 GMT", 0);
    run.url.checkCachedCopy = 1;
    ASSERT_EQ(0, run.Bind(9380));
    EXPECT_EQ(-1, run.Go());
    EXPECT_EQ(0, run.session->downloaded);
    EXPECT_NE(std::string::npos, nginx.AccessLog().find("GET /gone-cache.bin HTTP/1.1 304")) << nginx.AccessLog();
}

// A server that now refuses every range request: the one stored part is dropped and the file is
// fetched again from its first byte.
TEST_F(HTTPSessionFirstReplyTest, AResumeTheServerRefusesStartsAgainFromTheFirstByte)
{
    const __int64 size = 3 * 1024 * 1024 + 17;
    Serve("whole.bin", size);
    Start();
    const std::string work = folder.File("whole-work.bin");
    WriteDownloadValues(9390, work, 0);
    ASSERT_NO_FATAL_FAILURE(StopPartway("whole.bin", work, 9390, NULL));
    SessionRun second(nginx.Port(), "whole.bin", work, folder.File("wh.log"));
    ASSERT_EQ(0, second.Bind(9390));
    ASSERT_GT(second.session->chunks.resumedBytes, 0);
    EXPECT_EQ(0, second.Go());
    EXPECT_EQ(kResumeNotSupported, second.session->resumeCapability);
    EXPECT_EQ(Crc32OfFile(nginx.Root() + "whole.bin"), Crc32OfFile(work));
    EXPECT_NE(std::string::npos, nginx.AccessLog().find("GET /whole.bin HTTP/1.1 403 \"bytes=")) << nginx.AccessLog();
    std::string log;
    ASSERT_TRUE(ReadWholeFile(folder.File("wh.log"), &log));
    EXPECT_NE(std::string::npos, log.find("Download from beginning...\r\n"));
}

} // namespace
