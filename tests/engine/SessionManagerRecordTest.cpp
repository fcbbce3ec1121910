// tests/engine/SessionManagerRecordTest.cpp
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "engine/SessionManager.h"
#include "engine/DownloadUi.h"
#include "foundation/SettingsKey.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/ScratchRegistry.h"
#include "urlmodel/EncRegValue.h"
#include "urlmodel/UrlScheme.h"

using orxtest::Narrow;
using orxtest::RawReadValue;

namespace {

std::string RecordPath(long id)
{
    return "Software\\OrvexData\\" + std::to_string(id);
}

class RecordTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenGlobalOrxRegKey());
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\OrvexData\\maxID");
        WriteSettingString("LocalPath", "C:\\Downloads\\");
    }
    void TearDown() override
    {
        for (int id = 1; id < 40; ++id)
            RegDeleteTreeA(HKEY_CURRENT_USER, RecordPath(id).c_str());
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\OrvexData\\maxID");
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\OrvexData\\GrabberSts");
    }
    HKEY Create(const std::string& path)
    {
        HKEY key = NULL;
        EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL,
                                                 &key, NULL));
        return key;
    }
    static void Sz(HKEY key, const char* name, const char* text)
    {
        RegSetValueExA(key, name, 0, REG_SZ, (const BYTE*)text, (DWORD)strlen(text) + 1);
    }
    static void Dword(HKEY key, const char* name, DWORD value)
    {
        RegSetValueExA(key, name, 0, REG_DWORD, (const BYTE*)&value, 4);
    }
    static void Bytes(HKEY key, const char* name, const void* data, DWORD size)
    {
        RegSetValueExA(key, name, 0, REG_NONE, (const BYTE*)data, size);
    }
    static bool Has(long id, const char* name)
    {
        DWORD type = 0;
        std::string data;
        return RawReadValue(HKEY_CURRENT_USER, RecordPath(id).c_str(), name, &type, &data);
    }
    static DWORD ReadDword(const std::string& key, const char* name)
    {
        DWORD type = 0;
        std::string data;
        if (!RawReadValue(HKEY_CURRENT_USER, key.c_str(), name, &type, &data) || data.size() != 4)
            return 0xFFFFFFFF;
        DWORD v;
        memcpy(&v, data.data(), 4);
        return v;
    }
};

class MainQueue : public QueueMembership {
public:
    explicit MainQueue(long member) : m_member(member) {}
    bool Contains(long id) override { return id == m_member; }

private:
    long m_member;
};

TEST_F(RecordTest, IdsStartAtOneAndAreNeverReused)
{
    SessionManager first, second;
    first.SetURL(kUrlSchemeHttp, "h.example", "/", "a.zip", -1);
    second.SetURL(kUrlSchemeHttp, "h.example", "/", "b.zip", -1);
    EXPECT_EQ(1, first.CreateNewId(0, 0));
    EXPECT_EQ(1u, ReadDword("Software\\OrvexData\\maxID", "maxID"));
    first.DeleteFromRegistry();
    EXPECT_EQ(2, second.CreateNewId(0, 0));
    EXPECT_EQ(2u, ReadDword("Software\\OrvexData\\maxID", "maxID"));
    EXPECT_TRUE(Has(2, "Host"));
    EXPECT_TRUE(Has(2, "dateAdded"));
    EXPECT_FALSE(orxtest::KeyExists(HKEY_CURRENT_USER, RecordPath(1).c_str()));
}

// The id counter may lag behind the stored records (a list copied from elsewhere, a counter lost
// with a settings restore): a new download's record is never one of theirs.
TEST_F(RecordTest, ANewIdIsNoStoredRecordsId)
{
    const struct {
        const char* what;
        std::vector<long> stored;
        DWORD counter;  // 0xFFFFFFFE: none stored
        long id;
    } cases[] = {
        {"ten records, no counter", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0xFFFFFFFE, 11},
        {"ten records, counter behind", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 3, 11},
        {"a run, then a gap", {1, 2, 3, 7}, 0xFFFFFFFE, 4},
        {"one record after the counter", {5}, 4, 6},
        {"the counter ahead", {2}, 7, 8},
        {"a counter past the ids", {}, 0xFFFFFFFF, 1},
        {"no records, no counter", {}, 0xFFFFFFFE, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        for (long id : c.stored) {
            HKEY record = Create(RecordPath(id));
            Sz(record, "Host", "files.example");
            Sz(record, "FileName", "stored.zip");
            RegCloseKey(record);
        }
        if (c.counter != 0xFFFFFFFE) {
            HKEY counter = Create("Software\\OrvexData\\maxID");
            Dword(counter, "maxID", c.counter);
            RegCloseKey(counter);
        }
        SessionManager fresh;
        fresh.SetURL(kUrlSchemeHttp, "127.0.0.1", "/", "new.bin", 8080);
        EXPECT_EQ(c.id, fresh.CreateNewId(0, 0));
        EXPECT_EQ((DWORD)c.id, ReadDword("Software\\OrvexData\\maxID", "maxID"));
        for (long id : c.stored) {
            SessionManager stored;
            ASSERT_EQ(0, stored.LoadUrlFromReg(id, nullptr)) << id;
            EXPECT_STREQ("files.example", stored.url.serverName) << id;
            EXPECT_STREQ("stored.zip", stored.url.fileName) << id;
        }
    }
}

TEST_F(RecordTest, KeepSizeStoresSizeAndBytes)
{
    SessionManager download;
    download.SetURL(kUrlSchemeHttp, "h.example", "/", "a.zip", -1);
    download.fileSize = 5000000000LL;
    download.downloaded = 4294967296LL;
    long id = download.CreateNewId(1, 0);
    SessionManager back;
    ASSERT_EQ(0, back.LoadUrlFromReg(id, NULL));
    EXPECT_EQ(5000000000LL, back.fileSize);
    EXPECT_EQ(4294967296LL, back.downloaded);
}

// A record written by the controller and the URL record comes back field by field.
TEST_F(RecordTest, RoundTripOfEveryValue)
{
    SessionManager d;
    ASSERT_EQ(0, d.SetURL(kUrlSchemeHttps, "files.example", "/pub/", "big.iso", 8443));
    d.SetLogin("alice", "s3cret");
    d.set_Referer("https://files.example/list.html");
    d.set_Cookie("sid=42");
    d.SetUserAgent("Agent/1.0");
    d.url.postDataText = "a=1&b=2";
    d.url.isPost = 1;
    d.url.postDataType = "application/x-www-form-urlencoded";
    d.url.cFlags = 0x31;
    d.url.CISBU = 1;
    d.url.set_localFileNameW(L"E:\\Target\\big \x0430.iso");
    d.url.set_LastModified("Tue, 01 Oct 2024 10:00:00 GMT", 0);
    d.url.mdtm = "20241001100000";
    d.fileSize = 6000000000LL;
    long id = d.CreateNewId(1, 0);
    d.url.wideDescription = 1;
    d.SetDescription("An image");
    d.SetCategory(5);
    d.grabberProject = 9;
    d.SaveGrabberProjectId();
    d.speed = 0;
    d.url.set_lastTryDate(id);  // a new try clears the last result
    d.url.set_newLastResult(30046, "This site is temporarily unavailable!", id, TRUE);
    d.SetStatus(kStatusComplete);
    HKEY key = Create(RecordPath(id));
    DWORD speed = 12345, needER = 0, noSyntRef = 1;
    Dword(key, "Speed", speed);
    Dword(key, "needER", needER);
    Dword(key, "noSyntRef", noSyntRef);
    Sz(key, "LocalFileName", "C:\\Temp\\big.iso");
    RegCloseKey(key);

    SessionManager back;
    MainQueue queue(id);
    ASSERT_EQ(0, back.LoadUrlFromReg(id, &queue));
    const URL& u = back.url;
    EXPECT_EQ((DWORD)kUrlSchemeHttps, u.scheme);
    EXPECT_EQ(8443u, u.port);
    EXPECT_STREQ("files.example", u.serverName);
    EXPECT_STREQ("/pub/", u.serverPath);
    EXPECT_STREQ("big.iso", u.fileName);
    EXPECT_STREQ("alice", u.userName);
    EXPECT_STREQ("s3cret", u.password);
    EXPECT_STREQ("https://files.example/list.html", u.referer);
    EXPECT_STREQ("sid=42", u.cookie);
    EXPECT_STREQ("Agent/1.0", u.userAgent);
    EXPECT_STREQ("a=1&b=2", u.postDataText);
    EXPECT_EQ(1, u.hasPostData);
    EXPECT_STREQ("application/x-www-form-urlencoded", u.postDataType);
    EXPECT_EQ(0x31u, u.cFlags);
    EXPECT_EQ(1, u.CISBU);
    EXPECT_EQ(5u, u.categoryID);
    EXPECT_EQ(9, back.grabberProject);
    EXPECT_EQ(L"E:\\Target\\big \x0430.iso", std::wstring(u.localFileNameW.GetText()));
    EXPECT_STREQ("Tue, 01 Oct 2024 10:00:00 GMT", u.lastModified);
    EXPECT_STREQ("20241001100000", u.mdtm);
    EXPECT_STREQ("This site is temporarily unavailable!", u.lastResult);
    EXPECT_EQ(30046, back.result);
    EXPECT_STRNE("", u.lastTryDate);
    EXPECT_STREQ(d.url.dateAdded, u.dateAdded);
    EXPECT_STREQ("An image", u.description);
    EXPECT_EQ(1, u.wideDescription);
    EXPECT_EQ(0u, u.needER);
    EXPECT_EQ(1, u.noSyntheticReferer);
    EXPECT_STREQ("C:\\Temp\\big.iso", u.localFileName);
    EXPECT_EQ(6000000000LL, back.fileSize);
    EXPECT_EQ(12345, back.speed);
    EXPECT_EQ(kStatusComplete, back.status);
    EXPECT_EQ(1, back.queueId);
    EXPECT_EQ(1u, ReadDword(RecordPath(id), "queueID"));
    // Secrets are never kept in the clear.
    EXPECT_FALSE(Has(id, "Password"));
    EXPECT_TRUE(Has(id, "EncPassword"));
    EXPECT_FALSE(Has(id, "Cookie"));
}

TEST_F(RecordTest, SettersAndWhatTheyStore)
{
    SessionManager d;
    d.SetURL(kUrlSchemeHttp, "h.example", "/", "a.zip", -1);
    d.set_Referer("http://r.example/");
    EXPECT_EQ(0, d.set_Referer(""));
    EXPECT_EQ(nullptr, d.url.referer);
    d.set_Cookie("a=b");
    d.set_Cookie(NULL);
    EXPECT_EQ(nullptr, d.url.cookie);
    d.SetUserAgent("");
    EXPECT_STREQ("Mozilla/4.0 (compatible; MSIE 5.0; Windows 98)", d.url.userAgent);
    EXPECT_EQ(0, d.SetProxy("proxy.example", 3128, "pu", "pp"));
    EXPECT_STREQ("proxy.example", d.proxy.host);
    EXPECT_EQ(3128, d.proxy.port);
    EXPECT_STREQ("pp", d.proxy.password);
    EXPECT_EQ(0, d.SetProxy(NULL, 0));
    EXPECT_EQ(nullptr, d.proxy.host);
    EXPECT_EQ(nullptr, d.proxy.user);
    EXPECT_EQ(nullptr, d.proxy.password);

    long id = d.CreateNewId(0, 0);
    d.url.wideDescription = 0;
    d.SetDescription("narrow text");
    d.url.CISBU = 1;
    d.SetCategory(12);
    d.grabberProject = 4;
    d.SaveGrabberProjectId();
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(RawReadValue(HKEY_CURRENT_USER, RecordPath(id).c_str(), "Description", &type, &data));
    EXPECT_EQ((DWORD)REG_SZ, type);
    EXPECT_STREQ("narrow text", data.c_str());
    EXPECT_EQ(12u, ReadDword(RecordPath(id), "categoryID"));
    EXPECT_EQ(1u, ReadDword(RecordPath(id), "CISBU"));
    EXPECT_EQ(4u, ReadDword(RecordPath(id), "gpID"));
    // Without an id nothing is stored.
    SessionManager loose;
    loose.SetCategory(3);
    EXPECT_EQ(3u, loose.url.categoryID);
}

TEST_F(RecordTest, OlderRecordLoadsWithItsDefaultsAndPlainSecretsAreProtected)
{
    HKEY key = Create(RecordPath(3));
    Dword(key, "TPswitch", 2);
    Dword(key, "Status", 1);  // the program ended during the download
    Sz(key, "Host", "h.example");
    Sz(key, "FileName", "a.bin");
    Sz(key, "Password", "plain-old");
    Sz(key, "Cookie", "k=v");
    Sz(key, "PD", "");
    Sz(key, "Description", "narrow");
    RegCloseKey(key);

    SessionManager d;
    ASSERT_EQ(0, d.LoadUrlFromReg(3, NULL));
    EXPECT_EQ(443u, d.url.port);
    EXPECT_EQ(kStatusStopped, d.status);
    EXPECT_EQ(0u, ReadDword(RecordPath(3), "Status"));
    EXPECT_STREQ("anonymous", d.url.userName);
    EXPECT_STREQ("plain-old", d.url.password);
    EXPECT_STREQ("k=v", d.url.cookie);
    EXPECT_EQ(1, d.url.hasPostData);
    EXPECT_EQ(1, d.url.postKeepEmpty);
    EXPECT_EQ(nullptr, d.url.serverPath);
    EXPECT_STREQ("narrow", d.url.description);
    EXPECT_EQ(0, d.url.wideDescription);
    EXPECT_FALSE(Has(3, "Password"));
    EXPECT_TRUE(Has(3, "EncPassword"));
    EXPECT_FALSE(Has(3, "Cookie"));
    EXPECT_TRUE(Has(3, "EncCookie"));
    // No stored target name: the default one, in the default folder.
    EXPECT_STREQ(L"C:\\Downloads\\a.bin", d.url.localFileNameW.GetText());
    EXPECT_FALSE(Has(3, "queueID"));
}

// The loaded status is stored back as a DWORD: a record that already holds that DWORD is left as it
// is, any other stored form (missing, another number, another type) is replaced.
TEST_F(RecordTest, LoadedStatusIsStoredBackAsADword)
{
    struct Case {
        const char* what;
        DWORD type;  // 0: no Status value
        DWORD stored;
        int status;
    } cases[] = {
        {"missing", 0, 0, kStatusStopped},
        {"complete", REG_DWORD, kStatusComplete, kStatusComplete},
        {"stopped", REG_DWORD, 0, kStatusStopped},
        {"ended during a download", REG_DWORD, 1, kStatusStopped},
        {"complete, as four plain bytes", REG_BINARY, kStatusComplete, kStatusComplete},
    };
    for (const Case& c : cases) {
        HKEY key = Create(RecordPath(8));
        Sz(key, "Host", "h.example");
        if (c.type)
            RegSetValueExA(key, "Status", 0, c.type, (const BYTE*)&c.stored, 4);
        RegCloseKey(key);
        SessionManager d;
        ASSERT_EQ(0, d.LoadUrlFromReg(8, NULL)) << c.what;
        EXPECT_EQ(c.status, d.status) << c.what;
        DWORD type = 0;
        std::string data;
        ASSERT_TRUE(RawReadValue(HKEY_CURRENT_USER, RecordPath(8).c_str(), "Status", &type, &data)) << c.what;
        EXPECT_EQ((DWORD)REG_DWORD, type) << c.what;
        EXPECT_EQ((DWORD)c.status, ReadDword(RecordPath(8), "Status")) << c.what;
        RegDeleteTreeA(HKEY_CURRENT_USER, RecordPath(8).c_str());
    }
}

TEST_F(RecordTest, DefaultsOfMissingValues)
{
    HKEY key = Create(RecordPath(4));
    Sz(key, "Host", "h.example");
    RegCloseKey(key);
    SessionManager d;
    ASSERT_EQ(0, d.LoadUrlFromReg(4, NULL));
    EXPECT_EQ((DWORD)kUrlSchemeHttp, d.url.scheme);
    EXPECT_EQ(80u, d.url.port);
    EXPECT_STREQ("", d.url.fileName);
    EXPECT_STREQ(GetAnonymousPassword(), d.url.password);
    EXPECT_EQ(0, d.fileSize);
    EXPECT_EQ(0u, d.url.categoryID);
}

TEST_F(RecordTest, RtmpDurationsAreReadWhileTheSizeIsUnknown)
{
    HKEY key = Create(RecordPath(5));
    Dword(key, "TPswitch", 4);
    Sz(key, "Host", "media.example");
    Sz(key, "FileName", "clip");
    double seconds = 3600.0;
    __int64 done = 1800;
    Bytes(key, "Duration", &seconds, 8);
    Bytes(key, "dwnlDuration", &done, 8);
    RegCloseKey(key);
    SessionManager d;
    ASSERT_EQ(0, d.LoadUrlFromReg(5, NULL));
    EXPECT_EQ(1935u, d.url.port);
    EXPECT_EQ(3600, d.url.duration);
    EXPECT_EQ(1800, d.mediaDuration);
    EXPECT_STREQ(L"C:\\Downloads\\clip.flv", d.url.localFileNameW.GetText());
}

TEST_F(RecordTest, RecordWithoutHostIsRemoved)
{
    HKEY key = Create(RecordPath(6));
    Sz(key, "FileName", "a.zip");
    RegCloseKey(key);
    RegCloseKey(Create(RecordPath(6) + "\\ChList"));
    SessionManager d;
    EXPECT_EQ(30017, d.LoadUrlFromReg(6, NULL));
    EXPECT_FALSE(orxtest::KeyExists(HKEY_CURRENT_USER, RecordPath(6).c_str()));
}

TEST_F(RecordTest, GrabberChunksMoveIntoTheDownloadsRecord)
{
    const std::string item = "Software\\OrvexData\\GrabberSts\\Projects\\3\\8";
    HKEY list = Create(item + "\\ChList");
    BYTE r0[16] = {0, 0, 0, 0, 1, 0, 0, 0}, r1[16] = {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x10};
    Bytes(list, "0", r0, 16);
    Bytes(list, "1", r1, 16);
    RegCloseKey(list);
    HKEY itemKey = Create(item);
    Sz(itemKey, "LocalFileName", "C:\\Temp\\g.bin");
    Sz(itemKey, "LocalPath", "C:\\Temp\\");
    RegCloseKey(itemKey);

    SessionManager d;
    d.SetURL(kUrlSchemeHttp, "h.example", "/", "g.bin", -1);
    d.grabberProject = 3;
    d.grabberItemId = 8;
    long id = d.CreateNewId(0, 0);
    d.MoveGrabberChunks(1);
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(RawReadValue(HKEY_CURRENT_USER, (RecordPath(id) + "\\ChList").c_str(), "1", &type, &data));
    EXPECT_EQ(std::string((const char*)r1, 16), data);
    EXPECT_EQ((DWORD)REG_NONE, type);
    ASSERT_TRUE(RawReadValue(HKEY_CURRENT_USER, RecordPath(id).c_str(), "LocalFileName", &type, &data));
    EXPECT_STREQ("C:\\Temp\\g.bin", data.c_str());
    EXPECT_FALSE(orxtest::KeyExists(HKEY_CURRENT_USER, item.c_str()));
}

TEST_F(RecordTest, GrabberItemWithoutChunksLosesItsKeyOnly)
{
    const std::string item = "Software\\OrvexData\\GrabberSts\\Projects\\3\\9";
    RegCloseKey(Create(item));
    SessionManager d;
    d.SetURL(kUrlSchemeHttp, "h.example", "/", "g.bin", -1);
    d.grabberProject = 3;
    d.grabberItemId = 9;
    long id = d.CreateNewId(0, 0);
    d.MoveGrabberChunks(0);
    EXPECT_FALSE(orxtest::KeyExists(HKEY_CURRENT_USER, item.c_str()));
    EXPECT_FALSE(orxtest::KeyExists(HKEY_CURRENT_USER, (RecordPath(id) + "\\ChList").c_str()));

    // While a run holds the object the move waits for the end of the run.
    d.busy = 1;
    d.MoveGrabberChunks(0);
    EXPECT_EQ(1, d.moveChunksAfterRun);
    d.busy = 0;
}

} // namespace
