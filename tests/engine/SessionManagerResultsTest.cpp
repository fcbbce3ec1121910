// tests/engine/SessionManagerResultsTest.cpp
#include <gtest/gtest.h>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>
#include "engine/DownloadMessages.h"
#include "engine/Session.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/ScratchRegistry.h"
#include "urlmodel/EncRegValue.h"
#include "urlmodel/UrlScheme.h"

namespace {

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, strlen(prefix), prefix) == 0;
}

class ResultsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenGlobalOrxRegKey());
        ResetFixedTextsToEnglish();
        WriteSettingString("LocalPath", "C:\\Downloads\\");
    }
    void TearDown() override
    {
        RegDeleteValueA(g_orxRegKey, "LocalPath");
        RegDeleteValueA(g_orxRegKey, "bHDIShwd");
        for (int id = 1; id < 100; ++id)
            RegDeleteTreeA(HKEY_CURRENT_USER, ("Software\\OrvexData\\" + std::to_string(id)).c_str());
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\OrvexData\\maxID");
    }
    void Prepare(SessionManager& d, DWORD scheme = kUrlSchemeHttp)
    {
        d.SetURL(scheme, "h.example", "/", "file.zip", -1);
        d.ownerWnd = m_owner.Handle();
        d.CreateNewId(0, 0);
    }
    std::vector<WPARAM> Commands()
    {
        m_owner.PumpPending();
        return m_owner.CommandIds();
    }
    bool Sent(WPARAM id)
    {
        std::vector<WPARAM> ids = Commands();
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }

    orxtest::CommandRecorder m_owner;
    orxtest::ScriptedUi m_ui;
};

struct MessageCase {
    int result;
    DWORD scheme;
    const char* begins;
    UINT icon;
};

const MessageCase kMessages[] = {
    {30002, kUrlSchemeHttp, "Cannot download the file because of timeout", MB_ICONWARNING},
    {10060, kUrlSchemeHttp, "Cannot download the file because of timeout", MB_ICONWARNING},
    {30009, kUrlSchemeHttp, "Cannot download this file.", MB_ICONWARNING},
    {30011, kUrlSchemeHttp, "Not enough memory to resume download.", MB_ICONERROR},
    {30024, kUrlSchemeHttp, "An error occurred while connecting", MB_ICONWARNING},
    {30026, kUrlSchemeFtp, "Cannot login to ftp server.", MB_ICONWARNING},
    {30028, kUrlSchemeFtp, "Cannot find this file on ftp server.", MB_ICONWARNING},
    {30029, kUrlSchemeFtp, "Ftp server doesn't allow connections.", MB_ICONWARNING},
    {30041, kUrlSchemeHttp, "Proxy authorization is required for this proxy server.", MB_ICONWARNING},
    {30046, kUrlSchemeHttp, "This site is temporarily unavailable!", MB_ICONWARNING},
    {30047, kUrlSchemeHttp, "Cannot rebuild downloaded file chunks.", MB_ICONWARNING},
    {30049, kUrlSchemeHttp, "Cannot download this file. Invalid http server reply.", MB_ICONWARNING},
    {30053, kUrlSchemeHttp, "The requested file doesn't exist.", MB_ICONWARNING},
    {30054, kUrlSchemeHttp, "The server replies that you don't have permissions", MB_ICONWARNING},
    {30055, kUrlSchemeHttp, "Cannot connect to the Internet.", MB_ICONWARNING},
    {30061, kUrlSchemeHttp, "Cannot create connection via proxy server.", MB_ICONWARNING},
    {30064, kUrlSchemeHttp, "Cannot rebuild the downloaded file. The build sequence", MB_ICONWARNING},
    {30071, kUrlSchemeHttp, "The data transfer has been interrupted", MB_ICONWARNING},
    {30072, kUrlSchemeFtp, "The server sent incorrect reply on restart command.", MB_ICONWARNING},
    {10013, kUrlSchemeHttp, "Permission denied.", MB_ICONWARNING},
    {10024, kUrlSchemeHttp, "Too many open network connections.", MB_ICONWARNING},
    {10054, kUrlSchemeHttp, "An existing connection was forcibly closed", MB_ICONWARNING},
    {10061, kUrlSchemeHttp, "No connection could be made", MB_ICONWARNING},
    {11001, kUrlSchemeHttp, "Error connecting. No such host is known.", MB_ICONWARNING},
    {11004, kUrlSchemeHttp, "The requested server name is valid", MB_ICONWARNING},
    {5, kUrlSchemeHttp, "Orx has received \"Access Denied\" error", MB_ICONWARNING},
    {23, kUrlSchemeHttp, "A CRC error occurred while downloading.", MB_ICONWARNING},
    {-1, kUrlSchemeHttp, "An unknown error occurred during download.", MB_ICONERROR},
    {-1, kUrlSchemeRtmp, "Cannot download this file.", MB_ICONERROR},
    {11003, kUrlSchemeHttp, "An error occurred during download. Please try again.", MB_ICONWARNING},
    {12345, kUrlSchemeRtmp, "Cannot download this file.", MB_ICONWARNING},
};

TEST_F(ResultsTest, MessageOfEachResult)
{
    for (const MessageCase& c : kMessages) {
        SCOPED_TRACE(c.result);
        SessionManager d;
        Prepare(d, c.scheme);
        m_owner.Clear();
        m_ui.asks.clear();
        d.result = c.result;
        d.OnDownloadResult(1, 1, NULL);
        ASSERT_EQ(1u, m_ui.asks.size());
        EXPECT_TRUE(StartsWith(m_ui.asks[0].text, c.begins)) << m_ui.asks[0].text;
        EXPECT_EQ(c.icon, m_ui.asks[0].type & MB_ICONMASK);
        EXPECT_EQ("file.zip", m_ui.asks[0].caption);
        EXPECT_EQ(kStatusStopped, d.status);
        EXPECT_TRUE(Sent(ID_PLAY_EVENT_SOUND));
        EXPECT_EQ(0, d.url.networkError);
        DWORD type = 0;
        std::string data;
        ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, ("Software\\OrvexData\\" + std::to_string(d.id)).c_str(),
                                          "dwnlrs", &type, &data));
        EXPECT_EQ(c.result, *(const int*)data.data());
    }
}

TEST_F(ResultsTest, DetailsAndCaptionArgument)
{
    SessionManager d;
    Prepare(d);
    d.result = 30046;
    d.log.SetExitMessage("HTTP/1.1 503 Busy");
    d.OnDownloadResult(1, 1, "My caption");
    ASSERT_EQ(1u, m_ui.asks.size());
    EXPECT_EQ("This site is temporarily unavailable!\r\n\r\nDetails:\nHTTP/1.1 503 Busy", m_ui.asks[0].text);
    EXPECT_EQ("My caption", m_ui.asks[0].caption);
}

// A broken build sequence says the join's text only when the join refused the parts; a run that
// found its own cause (a server's file that does not fit its stated size) says that cause.
TEST_F(ResultsTest, ABrokenBuildSequenceSaysTheRunsOwnCause)
{
    const char kSizeCause[] = "The file on the server is not of the size the server stated, so the download "
                              "cannot be complete. What was downloaded is kept.";
    char joinText[1024];
    std::snprintf(joinText, sizeof joinText, GetFixedText(20588), "C:\\logs\\file.log");
    const struct {
        const char* what;
        const char* exitMessage;
        std::string shown;
    } cases[] = {
        {"the server's size", kSizeCause, std::string("Cannot download this file.\r\n\r\nDetails:\n") + kSizeCause},
        {"the join's refusal", joinText, ""},
        {"no cause", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SessionManager d;
        Prepare(d, kUrlSchemeFtp);
        m_ui.asks.clear();
        d.result = 30064;
        d.log.SetExitMessage(c.exitMessage);
        d.OnDownloadResult(1, 1, NULL);
        ASSERT_EQ(1u, m_ui.asks.size());
        if (!c.shown.empty()) {
            EXPECT_EQ(c.shown, m_ui.asks[0].text);
            EXPECT_EQ(c.shown, d.url.lastResult);
        } else {
            EXPECT_TRUE(StartsWith(m_ui.asks[0].text, "Cannot rebuild the downloaded file. The build sequence"))
                << m_ui.asks[0].text;
        }
        EXPECT_EQ(30064, d.result);
    }
}

TEST_F(ResultsTest, CachedCopyCompletesWithoutMessage)
{
    SessionManager d;
    Prepare(d);
    d.result = 30067;
    d.OnDownloadResult(1, 1, NULL);
    EXPECT_EQ(kStatusComplete, d.status);
    EXPECT_TRUE(m_ui.asks.empty());
    EXPECT_FALSE(Sent(ID_PLAY_EVENT_SOUND));
}

TEST_F(ResultsTest, StopRequestMeansCancelledByUser)
{
    SessionManager d;
    Prepare(d);
    d.result = 30046;
    d.stopRequested = 1;
    d.OnDownloadResult(1, 1, NULL);
    EXPECT_EQ(30016, d.result);
    EXPECT_EQ(kStatusStoppedByUser, d.status);
    EXPECT_STREQ("Download has been canceled by user", d.url.lastResult);
    EXPECT_TRUE(m_ui.asks.empty());
    EXPECT_FALSE(Sent(ID_PLAY_EVENT_SOUND));
}

TEST_F(ResultsTest, FtpWithoutResumeOffersTheSameFileFromTheStart)
{
    const int answers[] = {IDYES, IDNO};
    for (int answer : answers) {
        SessionManager d;
        Prepare(d, kUrlSchemeFtp);
        m_owner.Clear();
        m_ui.asks.clear();
        m_ui.answers = {answer};
        d.result = 30035;
        d.OnDownloadResult(1, 1, NULL);
        ASSERT_EQ(1u, m_ui.asks.size());
        EXPECT_EQ((UINT)(MB_YESNO | MB_ICONQUESTION), m_ui.asks[0].type & (MB_TYPEMASK | MB_ICONMASK));
        bool added = false;
        for (const orxtest::CommandRecorder::Message& m : m_owner.Messages())
            if (m.message == WM_COMMAND && LOWORD(m.wParam) == ID_ADD_SAME_FILE_FROM_START && m.lParam == d.id)
                added = true;
        EXPECT_EQ(answer == IDYES, added);
    }
}

TEST_F(ResultsTest, NewLoginRestartsTheDownloadWithoutAMessage)
{
    SessionManager d;
    Prepare(d);
    d.url.authRealm = "Members";
    m_ui.loginUser = "bob";
    m_ui.loginPassword = "pa55";
    d.result = 30040;
    d.OnDownloadResult(1, 1, NULL);
    EXPECT_TRUE(m_ui.asks.empty());
    ASSERT_EQ(1u, m_ui.logins.size());
    EXPECT_EQ("http://h.example|Members", m_ui.logins[0]);
    EXPECT_STREQ("bob", d.url.userName);
    EXPECT_STREQ("pa55", d.url.password);
    EXPECT_TRUE(Sent(ID_START_DOWNLOAD));
    EXPECT_FALSE(Sent(ID_PLAY_EVENT_SOUND));
    std::string record = "Software\\OrvexData\\" + std::to_string(d.id);
    DWORD type = 0;
    std::string data;
    EXPECT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, record.c_str(), "EncPassword", &type, &data));
    EXPECT_EQ((DWORD)REG_NONE, type);
    EXPECT_EQ(std::string::npos, data.find("pa55"));
    EXPECT_FALSE(orxtest::RawReadValue(HKEY_CURRENT_USER, record.c_str(), "Password", &type, &data));

    // Cancelled: the authorisation text.
    SessionManager other;
    Prepare(other);
    m_ui.loginUser.clear();
    other.result = 30040;
    other.OnDownloadResult(1, 1, NULL);
    ASSERT_EQ(1u, m_ui.asks.size());
    EXPECT_TRUE(StartsWith(m_ui.asks[0].text, "Authorization is required for this site/path."));
}

TEST_F(ResultsTest, UnknownSizeReportsTheBytesInBothForms)
{
    SessionManager d;
    Prepare(d);
    d.url.set_localFileNameW(L"C:\\Downloads\\file.zip");
    d.downloaded = 1536;
    d.result = 30048;
    d.OnDownloadResult(1, 1, NULL);
    ASSERT_EQ(1u, m_ui.asks.size());
    CString size;
    SessionManager::FormatSize(1536, size);
    std::string expected = std::string("File file.zip - downloaded ") + size.GetString() +
                           " (1536 Bytes). The file may not have been downloaded completely, because the file size "
                           "is unknown.\nFile saved as C:\\Downloads\\file.zip";
    EXPECT_EQ(expected, m_ui.asks[0].text);
    // The shared text itself stays as it is.
    EXPECT_NE(nullptr, strstr(GetFixedText(20156), "%I64d"));
}

TEST_F(ResultsTest, ExpiredAddressHints)
{
    const struct {
        DWORD firstRequestAge;  // seconds between the first request and the run
        __int64 downloaded;
        bool withOwner;
        const char* contains;
        bool oneRequestAllowed;
        bool waitFailed;
    } cases[] = {
        {120, 0, false, "Try to refresh the download session", false, false},
        {10, 0, false, "The web site sent a web page instead of a file", true, false},
        {10, 500, false, "The web site sent a web page instead of a file", true, false},
        {120, 0, true, NULL, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firstRequestAge);
        SessionManager d;
        Prepare(d);
        if (!c.withOwner)
            d.ownerWnd = NULL;
        m_owner.Clear();
        m_ui.asks.clear();
        d.url.runStartTime = (DWORD)time(NULL);
        d.url.st_time = d.url.runStartTime - c.firstRequestAge;
        d.downloaded = c.downloaded;
        d.result = 30074;
        d.OnDownloadResult(1, 1, NULL);
        EXPECT_EQ(c.oneRequestAllowed ? 1 : 0, d.url.bOneRqAlw);
        if (c.contains) {
            ASSERT_EQ(1u, m_ui.asks.size());
            EXPECT_NE(std::string::npos, m_ui.asks[0].text.find(c.contains)) << m_ui.asks[0].text;
        } else {
            EXPECT_TRUE(m_ui.asks.empty());
        }
        EXPECT_EQ(c.waitFailed, Sent(ID_ADDRESS_WAIT_FAILED));
    }
}

// A reply to a range request that was refused (a resumed 206 for another offset, or none) gets a
// text of its own: no page was sent, so the page texts of an expired address would mislead.
// Other results that may mean an expired address keep them.
TEST_F(ResultsTest, ARefusedRangeReplyIsToldAsSuch)
{
    const char* own = "Cannot download this file. The server did not send the part of the file that was asked for "
                      "when the download was resumed, so nothing of its reply was written.";
    const struct {
        bool refused;
        __int64 downloaded;
        const char* begins;
    } cases[] = {
        {true, 500, own},
        {true, 0, own},
        {false, 500, "The web site sent a web page instead of a file"},
        {false, 0, "The web site sent a web page instead of a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.refused) + " " + std::to_string(c.downloaded));
        SessionManager d;
        Prepare(d);
        d.ownerWnd = NULL;
        m_ui.asks.clear();
        d.url.FRFileSize = 1000;
        d.url.runStartTime = (DWORD)time(NULL);
        d.url.st_time = d.url.runStartTime - 10;
        d.downloaded = c.downloaded;
        d.result = 30018;
        d.rangeReplyRefused = c.refused ? 1 : 0;
        d.log.SetExitMessage(GetFixedText(20073));
        d.OnDownloadResult(1, 1, NULL);
        ASSERT_EQ(1u, m_ui.asks.size());
        const std::string& text = m_ui.asks[0].text;
        EXPECT_TRUE(StartsWith(text, c.begins)) << text;
        EXPECT_EQ(c.refused, text.find("web page") == std::string::npos) << text;
        const std::string details = "\r\n\r\nDetails:\nThe server sent incorrect reply on restart command.";
        EXPECT_EQ(text.size() - details.size(), text.rfind(details)) << text;
    }
}

// A run tells the controller that it ended on a refused range reply by the error it kept.
class RangeSession : public Session {
public:
    void SendAllConnInfo() override {}
    void Stop() override { stop = 1; }
    int getFile() override
    {
        savedError = kept;
        return 30018;
    }
    int kept = 0;
};

TEST_F(ResultsTest, TheRunSaysWhenARangeReplyWasRefused)
{
    for (int kept : {30071, 30018, 0, 30049}) {
        SCOPED_TRACE(kept);
        SessionManager d;
        Prepare(d);
        RangeSession session;
        session.url = &d.url;
        session.log = &d.log;
        session.kept = kept;
        d.rangeReplyRefused = 1;
        EXPECT_EQ(30018, RunDownloadSession(d, session, [](int) {}));
        EXPECT_EQ(kept == 30071 || kept == 30018 ? 1 : 0, d.rangeReplyRefused);
    }
}

TEST_F(ResultsTest, MayHaveExpiredOnlyWithAFirstRequestSize)
{
    SessionManager d;
    Prepare(d);
    d.ownerWnd = NULL;
    d.result = 30053;
    d.OnDownloadResult(1, 1, NULL);
    ASSERT_EQ(1u, m_ui.asks.size());
    EXPECT_EQ("The requested file doesn't exist.", m_ui.asks[0].text);

    SessionManager e;
    Prepare(e);
    e.ownerWnd = NULL;
    e.url.FRFileSize = 1000;
    e.url.runStartTime = 1000;
    e.result = 30053;
    m_ui.asks.clear();
    e.OnDownloadResult(1, 1, NULL);
    ASSERT_EQ(1u, m_ui.asks.size());
    EXPECT_TRUE(StartsWith(m_ui.asks[0].text, "The requested file doesn't exist. It's possible that the address"));
}

TEST_F(ResultsTest, ServiceDownloadsAndQuietRuns)
{
    SessionManager update;
    Prepare(update);
    update.runMode = kRunUpdateCheck;
    update.result = -1;
    update.OnDownloadResult(1, 1, NULL);
    ASSERT_EQ(1u, m_ui.asks.size());
    EXPECT_TRUE(StartsWith(m_ui.asks[0].text, "Quick update failed"));
    EXPECT_EQ("Orvex", m_ui.asks[0].caption);
    EXPECT_EQ((UINT)MB_ICONERROR, m_ui.asks[0].type & MB_ICONMASK);

    SessionManager quiet;
    Prepare(quiet);
    quiet.runMode = kRunServiceQuiet30062;
    quiet.result = 30062;
    m_ui.asks.clear();
    quiet.OnDownloadResult(1, 1, NULL);
    EXPECT_TRUE(m_ui.asks.empty());

    SessionManager unattended;
    Prepare(unattended);
    unattended.unattended = 1;
    unattended.result = 30046;
    unattended.OnDownloadResult(1, 1, NULL);
    EXPECT_TRUE(m_ui.asks.empty());
    EXPECT_STREQ("This site is temporarily unavailable!", unattended.url.lastResult);
}

TEST_F(ResultsTest, BackgroundUpdateNetworkErrorShowsTheNoticeOnce)
{
    for (int round = 0; round < 2; ++round) {
        SessionManager d;
        Prepare(d);
        d.runMode = kRunSilentService;
        d.result = 10061;
        d.OnDownloadResult(0, 1, NULL);
        EXPECT_EQ(0, d.url.networkError);
    }
    EXPECT_EQ(1, m_ui.updateNotices);
    EXPECT_TRUE(m_ui.asks.empty());
    EXPECT_EQ(1u, ReadSettingDword("bHDIShwd", 0));
}

TEST(FormatSizeTest, Table)
{
    ResetFixedTextsToEnglish();
    char sep[8] = "";
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, sep, 4) <= 0 || !sep[0])
        strcpy(sep, ",");
    const struct {
        __int64 bytes;
        std::string text;
    } cases[] = {
        {0, "0  Bytes"},
        {1023, "1023  Bytes"},
        {1024, std::string("1") + sep + "000  KB"},
        {1536, std::string("1") + sep + "500  KB"},
        {1048576 + 524288, std::string("1") + sep + "500  MB"},
        {1000LL * 1048576, std::string("0") + sep + "976  GB"},
        {5LL * 1073741824 + 512LL * 1048576, std::string("5") + sep + "500  GB"},
    };
    for (const auto& c : cases) {
        CString out;
        SessionManager::FormatSize(c.bytes, out);
        EXPECT_EQ(c.text, out.GetString()) << c.bytes;
    }
}

} // namespace
