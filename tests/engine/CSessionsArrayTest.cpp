// tests/engine/CSessionsArrayTest.cpp
#include "engine/CSessionsArray.h"
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include "urlmodel/SaveAsDialog.h"
#include "urlmodel/UrlScheme.h"

using orxtest::Narrow;

namespace {

// An array that owns what it lists, as the application object does.
class OwningArray : public CSessionsArray {
public:
    ~OwningArray()
    {
        for (int i = 0; i < GetSize(); ++i)
            delete GetDownload(i);
    }
};

class SessionsArrayTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenGlobalOrxRegKey());
        ResetFixedTextsToEnglish();
        WriteSettingString("LocalPath", m_folder.Path().c_str());
    }
    void TearDown() override { RegDeleteValueA(g_orxRegKey, "LocalPath"); }
    std::wstring Path(const char* name) { return WideString((m_folder.Path() + name).c_str()).GetText(); }
    void Touch(const char* name) { orxtest::WriteWholeFile(m_folder.File(name), "x"); }
    SessionManager* Listed(OwningArray& array, const char* name, int status = kStatusStopped)
    {
        SessionManager* d = new SessionManager;
        d->url.set_localFileNameW(Path(name).c_str());
        d->status = status;
        array.Add(d);
        return d;
    }

    orxtest::ScratchFolder m_folder{"names"};
    orxtest::ScriptedUi m_ui;
};

TEST_F(SessionsArrayTest, AddUrlFillsTheDownload)
{
    OwningArray array;
    int index = array.AddUrl("http://user:pw@h.example:81/dir/file.zip?x=1", "http://h.example/page.html",
                             "sid=1", "q=2", "About it", "Agent/2", 0, NULL, NULL, "server name.zip",
                             "http://h.example/owner.html");
    ASSERT_EQ(0, index);
    const URL& u = array.GetDownload(0)->url;
    EXPECT_EQ((DWORD)kUrlSchemeHttp, u.scheme);
    EXPECT_STREQ("h.example", u.serverName);
    EXPECT_EQ(81u, u.port);
    EXPECT_STREQ("/dir/", u.serverPath);
    EXPECT_STREQ("file.zip?x=1", u.fileName);
    EXPECT_STREQ("user", u.userName);
    EXPECT_STREQ("pw", u.password);
    EXPECT_STREQ("http://h.example/page.html", u.referer);
    EXPECT_STREQ("sid=1", u.cookie);
    EXPECT_STREQ("q=2", u.postDataText);
    EXPECT_EQ(1, u.hasPostData);
    EXPECT_STREQ("About it", u.description);
    EXPECT_EQ(1, u.wideDescription);
    EXPECT_STREQ("Agent/2", u.userAgent);
    EXPECT_STREQ("server name.zip", u.dispositionName);
    EXPECT_STREQ("http://h.example/owner.html", u.owWPage);
    EXPECT_EQ(0, array.GetAt(0).tag);
    EXPECT_EQ(0, array.GetAt(0).value);

    ASSERT_EQ(1, array.AddUrl("ftp://h.example/a.bin", NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL));
    EXPECT_STREQ("anonymous", array.GetDownload(1)->url.userName);
    EXPECT_STREQ(GetAnonymousPassword(), array.GetDownload(1)->url.password);
    EXPECT_EQ(-2, array.AddUrl("not an address", NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL));
    EXPECT_EQ(2, array.GetSize());
}

// Without a login of its own an address gets FTP's anonymous login only when it is an FTP one.
TEST_F(SessionsArrayTest, OnlyFtpAddressesGetTheAnonymousFtpLogin)
{
    OwningArray array;
    const struct {
        const char* address;
        const char* user;
        std::string password;
    } cases[] = {
        {"ftp://h.example/a.bin", "anonymous", std::string(GetAnonymousPassword())},
        {"http://h.example/a.bin", "anonymous", ""},
        {"https://h.example/a.bin", "anonymous", ""},
        {"http://bob:s3cret@h.example/a.bin", "bob", "s3cret"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        int index = array.AddUrl(c.address, NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL);
        ASSERT_GE(index, 0);
        const URL& u = array.GetDownload(index)->url;
        EXPECT_STREQ(c.user, u.userName);
        EXPECT_EQ(c.password, u.password ? u.password : "");
    }
}

TEST_F(SessionsArrayTest, RtmpAddressesFromParts)
{
    OwningArray array;
    ASSERT_EQ(0, array.AddUrl("rtmp://media.example/app/inst/clip.flv", NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL,
                              NULL, NULL));
    const URL& u = array.GetDownload(0)->url;
    EXPECT_EQ((DWORD)kUrlSchemeRtmp, u.scheme);
    EXPECT_EQ(1935u, u.port);
    EXPECT_STREQ("app/inst", u.serverPath);
    EXPECT_STREQ("clip", u.fileName);
    EXPECT_STREQ("rtmp://media.example:1935/app/inst", u.rtmpConnectUrl);

    ASSERT_EQ(1, array.AddFromParts("rtmp://media.example:1940/live/show/video1", "http://page.example/",
                                    "Agent/3", "video1", "live/show", "http://page.example/", NULL));
    const URL& v = array.GetDownload(1)->url;
    EXPECT_EQ(1940u, v.port);
    EXPECT_STREQ("video1", v.fileName);
    EXPECT_STREQ("live/show", v.serverPath);
    EXPECT_STREQ("rtmp://media.example:1940/live/show", v.rtmpConnectUrl);
    EXPECT_STREQ("http://page.example/", v.referer);
    EXPECT_EQ(-1, array.AddFromParts("rtmp://", NULL, NULL, NULL, NULL, NULL, NULL));
    EXPECT_EQ(-1, array.AddFromParts("rtmp://h.example/app/clip", NULL, "Agent\r\nX-Evil: 1", NULL, NULL, NULL, NULL));
    EXPECT_EQ(-1, array.AddFromParts("rtmp://h.example/app/cl\nip", NULL, NULL, NULL, NULL, NULL, NULL));
    EXPECT_EQ(2, array.GetSize());
    EXPECT_EQ(-1, array.GetIndexIfRtmpUrlInArray("rtmp://media.example/app/inst/clip.flv"));
}

TEST_F(SessionsArrayTest, DuplicateSearchTable)
{
    OwningArray array;
    array.AddUrl("http://h.example/d/file.zip", "http://ref.example/", NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL,
                 NULL);
    array.AddUrl("http://h.example/e/file.zip", NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL);
    // A referer the program made up counts as none.
    array.AddUrl("http://h.example/s/file.zip", NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL);
    array.GetDownload(2)->url.set_Referer("http://h.example/s/");
    array.GetDownload(2)->url.syntheticReferer = 1;
    const struct {
        const char* address;
        const char* referer;
        int index;
    } cases[] = {
        {"http://h.example/d/file.zip", "http://ref.example/", 0},
        {"http://h.example/d/file.zip", "http://other.example/", -1},
        {"http://h.example/d/file.zip", NULL, -1},
        {"http://h.example/e/file.zip", NULL, 1},
        {"http://h.example/e/file.zip", "", 1},
        {"http://h.example/e/file.zip", "http://ref.example/", -1},
        {"http://h.example/s/file.zip", NULL, 2},
        {"http://h.example/s/file.zip", "http://h.example/s/", -1},
        {"http://h.example/d/File.zip", "http://ref.example/", -1},  // case counts
        {"https://h.example/d/file.zip", "http://ref.example/", -1},
        {"http://h.example/x/file.zip", NULL, -1},
        {"not an address", NULL, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " " + (c.referer ? c.referer : "(none)"));
        EXPECT_EQ(c.index, array.GetIndexIfUrlInArray(c.address, c.referer, 0));
    }
}

// The same download for an address given again with its folder (the README's main job run a
// second time): a table of what tells two downloads apart and what does not.
TEST_F(SessionsArrayTest, SameDownloadRuleTable)
{
    OwningArray array;
    ASSERT_EQ(0, array.AddUrl("http://h.example:8080/d/f.bin", NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL,
                              NULL));
    SessionManager* http = array.GetDownload(0);
    // Redirected as a whole: the record holds the target, the address given stays the first one.
    http->url.Url0 = "http://go.example/r/get?id=7";
    http->url.set_localFileNameW(Path("one\\_CON").c_str());
    ASSERT_EQ(1, array.AddUrl("rtmp://media.example/app/inst/clip.flv", NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL,
                              NULL, NULL));
    SessionManager* rtmp = array.GetDownload(1);
    rtmp->url.set_localFileNameW(Path("one\\clip.flv").c_str());
    const std::wstring one = Path("one"), two = Path("two");
    const struct {
        const char* what;
        int listed;
        const char* address;
        std::wstring folder;
        const wchar_t* name;
        bool same;
    } cases[] = {
        {"the same address and folder", 0, "http://h.example:8080/d/f.bin", one, L"", true},
        {"the folder with its separator", 0, "http://h.example:8080/d/f.bin", one + L"\\", L"", true},
        {"the folder in other letters", 0, "http://h.example:8080/d/f.bin", Path("ONE"), L"", true},
        {"another folder", 0, "http://h.example:8080/d/f.bin", two, L"", false},
        {"no folder", 0, "http://h.example:8080/d/f.bin", L"", L"", false},
        {"another port", 0, "http://h.example:8081/d/f.bin", one, L"", false},
        {"the default port", 0, "http://h.example/d/f.bin", one, L"", false},
        {"another scheme", 0, "https://h.example:8080/d/f.bin", one, L"", false},
        {"the host in capitals", 0, "http://H.Example:8080/d/f.bin", one, L"", true},
        {"the path in capitals", 0, "http://h.example:8080/D/f.bin", one, L"", false},
        {"the file in capitals", 0, "http://h.example:8080/d/F.bin", one, L"", false},
        {"another path", 0, "http://h.example:8080/e/f.bin", one, L"", false},
        {"with a login", 0, "http://u:p@h.example:8080/d/f.bin", one, L"", true},
        {"the first address", 0, "http://go.example/r/get?id=7", one, L"", true},
        {"the first address with another query", 0, "http://go.example/r/get?id=8", one, L"", false},
        {"the first address on another port", 0, "http://go.example:81/r/get?id=7", one, L"", false},
        {"the first address in another folder", 0, "http://go.example/r/get?id=7", two, L"", false},
        {"the name as the sanitiser leaves it", 0, "http://h.example:8080/d/f.bin", one, L"CON", true},
        {"the sanitised name itself", 0, "http://h.example:8080/d/f.bin", one, L"_CON", true},
        {"the name in other letters", 0, "http://h.example:8080/d/f.bin", one, L"con", true},
        {"another name", 0, "http://h.example:8080/d/f.bin", one, L"f.bin", false},
        {"a name the sanitiser empties is none", 0, "http://h.example:8080/d/f.bin", one, L"...", true},
        {"an address that is none", 0, "not an address", one, L"", false},
        {"a line feed in the address", 0, "http://h.example:8080/d/f%0A.bin", one, L"", false},
        {"an rtmp stream", 1, "rtmp://media.example/app/inst/clip.flv", one, L"", true},
        {"an rtmp stream on its port", 1, "rtmp://media.example:1935/app/inst/clip.flv", one, L"", true},
        {"an rtmp stream on another port", 1, "rtmp://media.example:1940/app/inst/clip.flv", one, L"", false},
        {"an rtmp stream of another application", 1, "rtmp://media.example/live/inst/clip.flv", one, L"", false},
        {"an http address of the stream's parts", 1, "http://media.example/app/inst/clip.flv", one, L"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SameDownloadRule rule;
        const bool parsed = rule.Set(c.address, 0, c.folder.c_str(), c.name);
        EXPECT_EQ(c.same, parsed && rule.Matches(ListedDownloadFacts::OfUrl(array.GetDownload(c.listed)->url)));
        EXPECT_EQ(std::strcmp(c.address, "not an address") != 0 && std::strstr(c.address, "%0A") == NULL, parsed);
    }
}

// What a start decides before any array is there: the addresses AddUrl and AddFromParts take.
TEST_F(SessionsArrayTest, DownloadAddressesAreThoseTheArrayTakes)
{
    const std::string longest = "http://h.example/" + std::string(1999 - 17, 'a');
    const std::string tooLong = longest + "a";
    const struct {
        std::string address;
        bool taken;
    } cases[] = {
        {"http://h.example/d/f.bin", true},
        {"ftp://h.example/d/f.bin", true},
        {"rtmp://media.example/app/inst/clip.flv", true},
        {longest, true},
        {tooLong, false},
        {"ftp://127.0.0.1:9/a%0Ab.bin", false},
        {"ftp://127.0.0.1:9/x%0D%0ADELE%20h5.bin", false},
        {"http://127.0.0.1:9/a%0Ab.bin", false},
        {"rtmp://h.example/app/cl\nip", false},
        {"rtmp://", false},
        {"not an address", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.substr(0, 60));
        EXPECT_EQ(c.taken, SameDownloadRule::IsDownloadAddress(c.address.c_str(), 0));
        OwningArray array;
        const int index = array.AddUrl(c.address.c_str(), NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL);
        if (c.address.size() < 2000)
            EXPECT_EQ(c.taken, index >= 0);
    }
}

// Of several listed downloads the rule takes, the one with the lowest id (as the watcher, which
// reads the records, picks); one without a record is no rerun's.
TEST_F(SessionsArrayTest, SameDownloadIsTheLowestIdOfThoseThatMatch)
{
    OwningArray array;
    const long ids[] = {12, 5, 0, 9};
    for (long id : ids) {
        SessionManager* d = Listed(array, "one\\f.bin");
        ASSERT_EQ(0, d->SetURL(kUrlSchemeHttp, "h.example", "/d/", "f.bin", 80));
        d->id = id;
    }
    const std::wstring one = Path("one");
    EXPECT_EQ(1, array.FindSameDownload("http://h.example/d/f.bin", 0, one.c_str(), L""));
    EXPECT_EQ(-1, array.FindSameDownload("http://h.example/d/g.bin", 0, one.c_str(), L""));
    EXPECT_EQ(-1, array.FindSameDownload("not an address", 0, one.c_str(), L""));
    array.GetDownload(1)->id = 0;
    EXPECT_EQ(3, array.FindSameDownload("http://h.example/d/f.bin", 0, one.c_str(), L""));
}

// The watcher reads a record into the same facts as the program's list holds for it.
TEST_F(SessionsArrayTest, ARecordReadsAsTheListHoldsIt)
{
    OwningArray array;
    ASSERT_EQ(0, array.AddUrl("https://h.example:8443/d%20e/f.bin?x=1", NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL,
                              NULL, NULL));
    SessionManager* saved = array.GetDownload(0);
    saved->url.Url0 = "http://go.example/r/get?id=7";
    saved->url.set_localFileNameW(Path("caf\u00e9\\f.bin").c_str());
    const long id = saved->CreateNewId(0, 1);
    ASSERT_GT(id, 0);
    SessionManager loaded;
    ASSERT_EQ(0, loaded.LoadUrlFromReg(id, nullptr));
    const ListedDownloadFacts listed = ListedDownloadFacts::OfUrl(loaded.url);
    HKEY record = NULL;
    const std::string path = "Software\\OrvexData\\" + std::to_string(id);
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &record));
    ListedDownloadFacts read;
    ASSERT_TRUE(read.ReadRecord(record));
    EXPECT_EQ(listed.scheme, read.scheme);
    EXPECT_EQ(listed.server, read.server);
    EXPECT_EQ(listed.port, read.port);
    EXPECT_EQ(listed.path, read.path);
    EXPECT_EQ(listed.fileName, read.fileName);
    EXPECT_EQ("http://go.example/r/get?id=7", read.firstAddress);
    EXPECT_EQ(listed.localName, read.localName);
    EXPECT_EQ((DWORD)kUrlSchemeHttps, read.scheme);
    EXPECT_EQ(8443u, read.port);

    // Values a record lacks read as the list's loader takes them; without a host it names nothing.
    for (const char* name : {"TPswitch", "Port", "Path", "Url0"})
        RegDeleteValueA(record, name);
    ASSERT_TRUE(read.ReadRecord(record));
    EXPECT_EQ((DWORD)kUrlSchemeHttp, read.scheme);
    EXPECT_EQ(80u, read.port);
    EXPECT_EQ("", read.path);
    EXPECT_EQ("", read.firstAddress);
    RegDeleteValueA(record, "Host");
    EXPECT_FALSE(read.ReadRecord(record));
    RegCloseKey(record);
}

TEST_F(SessionsArrayTest, OtherDownloadsByLocalName)
{
    OwningArray array;
    Listed(array, "a.zip");
    Listed(array, "done.zip", kStatusComplete);
    EXPECT_EQ(0, array.FindOtherByLocalFileName(Path("a.zip").c_str(), -1));
    // One file for Windows, whatever the case.
    EXPECT_EQ(0, array.FindOtherByLocalFileName(Path("A.ZIP").c_str(), -1));
    EXPECT_EQ(-1, array.FindOtherByLocalFileName(Path("a.zip").c_str(), 0));
    EXPECT_EQ(-1, array.FindOtherByLocalFileName(Path("done.zip").c_str(), -1));
}

TEST_F(SessionsArrayTest, UniqueNamesTakeTheNextFreeNumber)
{
    const struct {
        int firstTaken, lastTaken;  // file_<n>.zip on disk for n in [first, last]; file.zip always
        const char* expected;
    } cases[] = {
        {0, 0, "file_2.zip"},
        {2, 10, "file_11.zip"},
        {2, 30, "file_31.zip"},   // jumps ahead by 11 and then goes one by one
        {2, 150, "file_151.zip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        orxtest::ScratchFolder folder("uniq");
        orxtest::WriteWholeFile(folder.File("file.zip"), "x");
        for (int n = c.firstTaken; n && n <= c.lastTaken; ++n)
            orxtest::WriteWholeFile(folder.File(("file_" + std::to_string(n) + ".zip").c_str()), "x");
        OwningArray array;
        WideString name(folder.File("file.zip").c_str());
        EXPECT_EQ(1, array.MakeUniqueLocalFileName(name, NULL, -1, NULL));
        EXPECT_EQ(folder.File(c.expected), Narrow(name.GetText()));
    }
}

// A name that already fills the path limit gives up characters of its base name for the number,
// never its extension, and the numbered path fits the limit.
TEST_F(SessionsArrayTest, NumberedNamesFitThePathLimit)
{
    orxtest::ScratchFolder scratch("long");
    std::string folder = scratch.Path();
    // Folders of 50 characters until the next one would leave less than 20 for the name.
    while (folder.size() + 51 + 20 < 259) {
        folder += std::string(50, 'd') + "\\";
        CreateDirectoryA(folder.c_str(), NULL);
    }
    const std::string full = folder + std::string(259 - folder.size() - 4, 'n') + ".zip";
    ASSERT_EQ(259u, full.size());
    struct Case {
        int taken;  // numbered names already there
        const char* number;
    } cases[] = {{0, "_2"}, {9, "_11"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.taken);
        ASSERT_TRUE(orxtest::WriteWholeFile(full, "x"));
        OwningArray array;
        std::vector<std::string> made;
        for (int n = 2; n < 2 + c.taken; ++n) {
            WideString name(full.c_str());
            array.MakeUniqueLocalFileName(name, NULL, -1, NULL);
            made.push_back(Narrow(name.GetText()));
            ASSERT_TRUE(orxtest::WriteWholeFile(made.back(), "x"));
        }
        WideString name(full.c_str());
        EXPECT_EQ(1, array.MakeUniqueLocalFileName(name, NULL, -1, NULL));
        const std::string got = Narrow(name.GetText());
        EXPECT_LE(got.size(), 259u) << got;
        EXPECT_EQ(std::string(c.number) + ".zip", got.substr(got.size() - std::strlen(c.number) - 4)) << got;
        EXPECT_EQ(folder, got.substr(0, folder.size()));
        // It can be created: the move to it at the end will not fail for its length.
        EXPECT_TRUE(orxtest::WriteWholeFile(got, "y")) << got;
        made.push_back(got);
        for (const std::string& f : made)
            DeleteFileA(f.c_str());
    }
}

TEST_F(SessionsArrayTest, UniqueNamesAvoidOtherDownloadsAndStopAtTheStopName)
{
    OwningArray array, grabber;
    Listed(array, "f.bin");
    Listed(array, "f_2.bin");
    Listed(grabber, "f_3.bin");
    WideString name(Path("f.bin").c_str());
    array.MakeUniqueLocalFileName(name, &grabber, -1, NULL);
    EXPECT_EQ(Narrow(Path("f_4.bin").c_str()), Narrow(name.GetText()));

    // Skipping the download's own entry: its own name is free for it.
    WideString own(Path("f.bin").c_str());
    array.MakeUniqueLocalFileName(own, NULL, 0, NULL);
    EXPECT_EQ(Narrow(Path("f.bin").c_str()), Narrow(own.GetText()));

    WideString stopped(Path("f.bin").c_str());
    array.MakeUniqueLocalFileName(stopped, NULL, -1, Path("F_2.BIN").c_str());
    EXPECT_EQ(Narrow(Path("f_2.bin").c_str()), Narrow(stopped.GetText()));
}

WideString g_saveAsChoice;

BOOL WINAPI ChooseName(OPENFILENAMEW* dialog)
{
    if (g_saveAsChoice.IsEmpty())
        return FALSE;
    lstrcpynW(dialog->lpstrFile, g_saveAsChoice.GetText(), dialog->nMaxFile);
    return TRUE;
}

TEST_F(SessionsArrayTest, CheckLocalFileNameAsksAboutFilesOnDiskAndInTheList)
{
    OwningArray array;
    Touch("exists.zip");
    SessionManager* d = Listed(array, "mine.zip");
    d->SetURL(kUrlSchemeHttp, "h.example", "/", "exists.zip", -1);
    d->SetLogin("user", "never shown");
    Listed(array, "listed.zip");

    WideString name(Path("exists.zip").c_str());
    m_ui.answers = {IDCANCEL};
    EXPECT_EQ(kLocalNameCancel, array.CheckLocalFileName(d, name, 1));
    ASSERT_EQ(1u, m_ui.asks.size());
    EXPECT_EQ("Save as...", m_ui.asks[0].caption);
    EXPECT_NE(std::string::npos, m_ui.asks[0].text.find("The file http://h.example/exists.zip will be saved as"));
    EXPECT_EQ(std::string::npos, m_ui.asks[0].text.find("never shown"));

    m_ui.answers = {IDYES};
    EXPECT_EQ(kLocalNameGoOn, array.CheckLocalFileName(d, name, 1));
    EXPECT_EQ(1, d->url.bRPCHK);

    // No: another name from the Save As dialog, which the download takes.
    SetSaveFileDialogs(ChooseName, NULL);
    g_saveAsChoice = Path("chosen.zip").c_str();
    WideString listed(Path("listed.zip").c_str());
    m_ui.asks.clear();
    m_ui.answers = {IDNO};
    EXPECT_EQ(kLocalNameGoOn, array.CheckLocalFileName(d, listed, 1));
    SetSaveFileDialogs(NULL, NULL);
    ASSERT_EQ(1u, m_ui.asks.size());
    EXPECT_NE(std::string::npos, m_ui.asks[0].text.find("already exists in your download list"));
    EXPECT_EQ(Narrow(Path("chosen.zip").c_str()), Narrow(listed.GetText()));
    EXPECT_EQ(Narrow(Path("chosen.zip").c_str()), Narrow(d->url.localFileNameW.GetText()));

    // The name the caller asked for passes without a question.
    SessionManager* asked = Listed(array, "other.zip");
    asked->requestedName = Path("exists.zip").c_str();
    WideString same(Path("EXISTS.zip").c_str());
    m_ui.asks.clear();
    EXPECT_EQ(kLocalNameGoOn, array.CheckLocalFileName(asked, same, 0));
    EXPECT_TRUE(m_ui.asks.empty());
}

TEST_F(SessionsArrayTest, PendingDeletionWaitsForTheThread)
{
    PendingDeleteList list;
    SessionManager* running = new SessionManager;
    SessionManager* idle = new SessionManager;
    running->busy = 1;
    ASSERT_NE(nullptr, list.Add(running));
    ASSERT_NE(nullptr, list.Add(idle));
    list.DeleteFinished();
    EXPECT_EQ(1, list.GetCount());
    EXPECT_EQ(1, running->busy);  // still alive
    running->busy = 0;
    list.DeleteFinished();
    EXPECT_EQ(0, list.GetCount());
}

} // namespace

namespace {

// The index kept for an id is only a first guess: after entries moved, went or changed their id the
// answer is still the entry that has the id now.
TEST(SessionsArrayIdTest, ADownloadIsFoundByItsIdWhateverMovedSince)
{
    OwningArray array;
    for (long id : {4, 9, 2, 7}) {
        SessionManager* d = new SessionManager;
        d->id = id;
        array.Add(d);
    }
    const struct {
        long id;
        int index;
    } before[] = {{4, 0}, {9, 1}, {2, 2}, {7, 3}, {5, -1}};
    for (const auto& c : before)
        EXPECT_EQ(c.index, array.FindIndexById(c.id)) << c.id;
    delete array.GetDownload(1);
    array.RemoveAt(1);
    SessionManager* first = new SessionManager;
    first->id = 11;
    array.InsertAt(0, first);
    array.GetDownload(3)->id = 8;  // was 7
    const struct {
        long id;
        int index;
    } after[] = {{11, 0}, {4, 1}, {2, 2}, {8, 3}, {9, -1}, {7, -1}};
    for (const auto& c : after)
        EXPECT_EQ(c.index, array.FindIndexById(c.id)) << c.id;
}

// After the whole list was reordered each id is still found where it is now, and of two entries
// with one id the first.
TEST(SessionsArrayIdTest, EveryIdIsFoundAfterTheListWasReversed)
{
    OwningArray array;
    for (long id : {1, 2, 3, 4, 5, 6, 3}) {
        SessionManager* d = new SessionManager;
        d->id = id;
        array.Add(d);
    }
    for (long id = 1; id <= 6; ++id)
        EXPECT_EQ(id - 1, array.FindIndexById(id)) << id;
    for (int i = 0, j = array.GetSize() - 1; i < j; ++i, --j)
        std::swap(array.GetAt(i), array.GetAt(j));
    // Now 3 6 5 4 3 2 1.
    const struct {
        long id;
        int index;
    } cases[] = {{1, 6}, {2, 5}, {3, 0}, {4, 3}, {5, 2}, {6, 1}, {7, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(c.index, array.FindIndexById(c.id)) << c.id;
}

} // namespace
