// tests/integration/CaptureListsTest.cpp
// The cancelled-address list and the address exception list with their files, on a clock and in
// folders of the test's own.
#include "integration/CancelledUrlList.h"
#include "integration/CaptureAddress.h"
#include "integration/CaptureListFile.h"
#include "integration/UrlExceptionList.h"
#include "foundation/AppGlobals.h"
#include "urlmodel/CaptureClock.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

const time_t kDay = 86400;
time_t g_now = 1300000000;

time_t TestNow()
{
    return g_now;
}

std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

std::string Le32(DWORD value)
{
    return std::string(reinterpret_cast<const char*>(&value), 4);
}

class CaptureListsTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_now = 1300000000;
        SetCaptureClockForTests(TestNow);
    }
    void TearDown() override { SetCaptureClockForTests(nullptr); }
    std::string Read(const char* name)
    {
        std::string bytes;
        orxtest::ReadWholeFile(m_data.File(name), &bytes);
        return bytes;
    }
    void WriteShipped(const std::string& text) { orxtest::WriteWholeFile(m_program.File("defexclist.txt"), text); }
    std::set<std::string> Masks(const UrlExceptionList& list)
    {
        std::set<std::string> out;
        for (POSITION at = list.GetStartPosition(); at;)
            out.insert(static_cast<const char*>(list.GetNextMask(at)));
        return out;
    }

    orxtest::ScratchFolder m_data{"capd"};
    orxtest::ScratchFolder m_program{"capp"};
};

// The length prefixes change form at 255 and 65534 characters, the count at 65535 entries.
TEST(CaptureListFileTest, LengthsAndCountsTakeTheirWiderFormsAtTheirEdges)
{
    const struct {
        size_t keyLength;
        std::string prefix;
    } cases[] = {
        {0, Bytes({0})},
        {254, Bytes({254})},
        {255, Bytes({0xFF, 0xFF, 0x00})},
        {65533, Bytes({0xFF, 0xFD, 0xFF})},
        {65534, Bytes({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyLength);
        CaptureListEntry e;
        e.key = CString('k', static_cast<int>(c.keyLength));
        e.value = Bytes({1, 2, 3, 4});
        const std::string bytes = EncodeCaptureList(4, {e});
        EXPECT_EQ(Bytes({1, 0}) + c.prefix + std::string(c.keyLength, 'k') + Bytes({1, 2, 3, 4}), bytes);
        std::vector<CaptureListEntry> back;
        ASSERT_TRUE(DecodeCaptureList(bytes, 4, back));
        ASSERT_EQ(1u, back.size());
        EXPECT_EQ(static_cast<int>(c.keyLength), back[0].key.GetLength());
    }
    for (size_t count : {65534u, 65535u}) {
        SCOPED_TRACE(count);
        std::vector<CaptureListEntry> many(count);
        for (size_t i = 0; i < count; ++i)
            many[i].key.Format("%u", static_cast<unsigned>(i));
        const std::string bytes = EncodeCaptureList(0, many);
        EXPECT_EQ(count == 65534 ? Bytes({0xFE, 0xFF}) : Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}),
                  bytes.substr(0, count == 65534 ? 2 : 6));
        std::vector<CaptureListEntry> back;
        ASSERT_TRUE(DecodeCaptureList(bytes, 0, back));
        EXPECT_EQ(count, back.size());
    }
}

// A file that lies about what it holds is not read at all; a repeated key is read once.
TEST(CaptureListFileTest, HostileFilesAreRefusedWhole)
{
    const std::string good = Bytes({2, 0, 1}) + "a" + Le32(7) + Bytes({1}) + "b" + Le32(8);
    const struct {
        const char* why;
        std::string bytes;
        bool read;
        size_t entries;
    } cases[] = {
        {"two entries", good, true, 2},
        {"text after the last entry", good + "junk", true, 2},
        {"repeated key", Bytes({2, 0, 1}) + "a" + Le32(7) + Bytes({1}) + "a" + Le32(8), true, 1},
        {"empty file", "", false, 0},
        {"count beyond the bytes", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}) + "x", false, 0},
        {"key past the end", Bytes({1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}) + "abc", false, 0},
        {"value cut short", Bytes({1, 0, 1}) + "a" + Bytes({7, 0}), false, 0},
        {"zero byte in a key", Bytes({1, 0, 3}) + std::string("a\0b", 3) + Le32(0), false, 0},
        {"second entry cut short", Bytes({2, 0, 1}) + "a" + Le32(7) + Bytes({5}) + "b", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<CaptureListEntry> entries;
        EXPECT_EQ(c.read, DecodeCaptureList(c.bytes, 4, entries));
        EXPECT_EQ(c.entries, entries.size());
    }
}

TEST_F(CaptureListsTest, ACancelIsWrittenByteForByte)
{
    {
        CancelledUrlList list(m_data.Path().c_str());
        EXPECT_FALSE(list.CheckAndCount("http://h.example/a.zip"));
    }
    const std::string key = "http://h.example/a.zip";
    EXPECT_EQ(Bytes({1, 0, static_cast<int>(key.size())}) + key + Bytes({1, 0, 0, 0}) + Le32(1300000000),
              Read("cnlurllist.dat"));
    // The bytes the file kept beside the count stay as they were.
    orxtest::WriteWholeFile(m_data.File("cnlurllist.dat"),
                            Bytes({1, 0, static_cast<int>(key.size())}) + key + Bytes({1, 0, 0x34, 0x12}) +
                                Le32(1300000000));
    g_now += 10;
    CancelledUrlList again(m_data.Path().c_str());
    EXPECT_TRUE(again.CheckAndCount(key.c_str()));
    EXPECT_EQ(Bytes({1, 0, static_cast<int>(key.size())}) + key + Bytes({0, 0, 0x34, 0x12}) + Le32(1300000010),
              Read("cnlurllist.dat"));
}

// A second cancel within 15 days is the repeated one and starts the count again.
TEST_F(CaptureListsTest, TheSecondCancelWithinFifteenDaysIsTheRepeatedOne)
{
    const struct {
        const char* why;
        std::vector<time_t> cancels;  // seconds after the first
        bool last;
    } cases[] = {
        {"first cancel", {0}, false},
        {"second the next day", {0, kDay}, true},
        {"third", {0, kDay, 2 * kDay}, false},
        {"second after 15 days less a second", {0, 15 * kDay - 1}, true},
        {"second after 15 days", {0, 15 * kDay}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        DeleteFileA(m_data.File("cnlurllist.dat").c_str());
        CancelledUrlList list(m_data.Path().c_str());
        bool result = false;
        for (time_t at : c.cancels) {
            g_now = 1300000000 + at;
            result = list.CheckAndCount("http://h.example/a.zip");
        }
        EXPECT_EQ(c.last, result);
    }
}

TEST_F(CaptureListsTest, CancelsOlderThanThirtyDaysAreGoneAfterTheNextStart)
{
    {
        CancelledUrlList list(m_data.Path().c_str());
        list.CheckAndCount("http://h.example/old.zip");
        g_now += 2 * kDay;
        list.CheckAndCount("http://h.example/new.zip");
    }
    g_now += 29 * kDay;  // 31 days after the old one, 29 after the new
    CancelledUrlList list(m_data.Path().c_str());
    CancelledUrlValue value;
    EXPECT_FALSE(list.map.Lookup("http://h.example/old.zip", value));
    EXPECT_TRUE(list.map.Lookup("http://h.example/new.zip", value));
}

// An earlier cancel of the site gives a mask of both addresses.
TEST_F(CaptureListsTest, TwoCancelsOfASiteGiveTheirMask)
{
    const struct {
        const char* why;
        const char* earlier;
        time_t before;
        const char* host;
        const char* url;
        bool found;
        const char* mask;
        int siteFlag;
        const char* siteMask;
    } cases[] = {
        {"same host, two folders", "http://h.example/dl/a/file1.exe", kDay, "h.example",
         "http://h.example/dl/b/file2.exe", true, "http://h.example/dl/*.exe", 0, ""},
        {"same host, other extensions", "http://h.example/dl/a.zip", kDay, "h.example", "http://h.example/dl/b.rar",
         true, "http://h.example/dl/*", 0, ""},
        {"another host of the domain", "http://dl1.files.example.com/x/a.zip", kDay, "dl2.files.example.com",
         "http://dl2.files.example.com/y/b.zip", true, "http://*.example.com/*.zip", 1, "*.example.com"},
        {"another host from www", "http://dl1.example.com/x/a.zip", kDay, "www.example.com",
         "http://www.example.com/y/b.zip", false, "", 0, ""},
        {"more than two days before", "http://h.example/dl/a/file1.exe", 2 * kDay, "h.example",
         "http://h.example/dl/b/file2.exe", false, "", 0, ""},
        {"other scheme", "https://h.example/dl/a/file1.exe", kDay, "h.example", "http://h.example/dl/b/file2.exe",
         false, "", 0, ""},
        {"host only a prefix", "http://h.example.org/dl/a.exe", kDay, "h.example", "http://h.example/dl/b.exe", false,
         "", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        DeleteFileA(m_data.File("cnlurllist.dat").c_str());
        CancelledUrlList list(m_data.Path().c_str());
        g_now = 1300000000;
        list.CheckAndCount(c.earlier);
        g_now += c.before;
        list.CheckAndCount(c.url);
        CString mask, siteMask;
        int siteFlag = -1;
        EXPECT_EQ(c.found, list.FindRecentSiteMask(c.host, c.url, mask, siteMask, siteFlag));
        EXPECT_STREQ(c.mask, mask);
        EXPECT_EQ(c.siteFlag, siteFlag);
        EXPECT_STREQ(c.siteMask, siteMask);
    }
}

TEST(CaptureAddressTest, TheCanonicalFormOfAnAddress)
{
    const struct {
        const char* url;
        const char* canonical;
    } cases[] = {
        {"HTTP://Files.Example/Dir/A.zip", "http://files.example/Dir/A.zip"},
        {"http://user:pw@files.example/a.zip", "http://files.example/a.zip"},
        {"http://files.example:80/a.zip", "http://files.example/a.zip"},
        {"https://files.example:443/a.zip", "https://files.example/a.zip"},
        {"http://files.example:8080/a.zip", "http://files.example:8080/a.zip"},
        {"ftp://files.example.:21/a.zip", "ftp://files.example/a.zip"},
        {"http:\\\\files.example\\dir\\a.zip", "http://files.example/dir/a.zip"},
        {"http://b\xc3\xbc" "cher.example/a.zip", "http://xn--bcher-kva.example/a.zip"},
        {"http://b%C3%BCcher.example/a.zip", "http://xn--bcher-kva.example/a.zip"},
        {"http://files.example", "http://files.example"},
        {"not an address", "not an address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_STREQ(c.canonical, CanonicalCaptureAddress(c.url));
    }
}

TEST_F(CaptureListsTest, AnAddressIsExceptedByAMaskOrByItsOwnText)
{
    WriteShipped("http://files.example/pub/*\r\nhttp://exact.example/a.zip\r\n");
    UrlExceptionList list(m_data.Path().c_str(), m_program.Path().c_str());
    list.Add("http://xn--bcher-kva.example/*");
    const struct {
        const char* url;
        int excepted;
    } cases[] = {
        {"http://files.example/pub/a.zip", 1},
        {"HTTP://FILES.EXAMPLE/pub/a.zip", 1},
        {"http://me:pw@files.example/pub/a.zip", 1},
        {"http://files.example:80/pub/a.zip", 1},
        {"http://files.example./pub/a.zip", 1},
        {"http:\\\\files.example\\pub\\a.zip", 1},
        {"http://b\xc3\xbc" "cher.example/x.zip", 1},
        {"http://files.example/PUB/a.zip", 1},  // the text before the first star ignores case
        {"http://files.example/other/a.zip", 0},
        {"http://exact.example/a.zip", 1},       // a mask without '*' is its own address only
        {"http://exact.example/a.zip2", 0},
        {"http://exact.example/b.zip", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(c.excepted, list.IsExcepted(c.url));
    }
}

TEST_F(CaptureListsTest, TheSiteOfTheOpenCancelDialogIsExcepted)
{
    UrlExceptionList list(m_data.Path().c_str(), m_program.Path().c_str());
    g_autoDownloadExceptionServer = "dl.example";
    EXPECT_EQ(1, list.IsExcepted("http://dl.example/a.zip"));
    EXPECT_EQ(0, list.IsExcepted("http://dl.example.org/a.zip"));
    g_autoDownloadExceptionServer.Empty();
    EXPECT_EQ(0, list.IsExcepted("http://dl.example/a.zip"));
}

// A shipped mask the user deleted stays deleted at the next start; adding it by hand brings it
// back for good.
TEST_F(CaptureListsTest, ARemovedShippedMaskStaysRemoved)
{
    WriteShipped("http://a.example/*\nhttp://b.example/*\n");
    {
        UrlExceptionList list(m_data.Path().c_str(), m_program.Path().c_str());
        EXPECT_EQ((std::set<std::string>{"http://a.example/*", "http://b.example/*"}), Masks(list));
        list.Remove("http://a.example/*");
    }
    {
        UrlExceptionList list(m_data.Path().c_str(), m_program.Path().c_str());
        EXPECT_EQ((std::set<std::string>{"http://b.example/*"}), Masks(list));
        EXPECT_EQ(0, list.IsExcepted("http://a.example/x.zip"));
        list.Add("http://a.example/*");
    }
    UrlExceptionList list(m_data.Path().c_str(), m_program.Path().c_str());
    EXPECT_EQ((std::set<std::string>{"http://a.example/*", "http://b.example/*"}), Masks(list));
    // The masks' file holds each mask with the value 0, the shipped ones' 1 for those in force.
    std::vector<CaptureListEntry> entries;
    ASSERT_TRUE(DecodeCaptureList(Read("defextmap.dat"), 4, entries));
    ASSERT_EQ(2u, entries.size());
    for (const CaptureListEntry& e : entries)
        EXPECT_EQ(Le32(1), e.value) << static_cast<const char*>(e.key);
}

// Without the shipped list nothing is merged and nothing is written; a hostile list file leaves
// the list empty.
TEST_F(CaptureListsTest, UnreadableFilesLeaveTheListsEmpty)
{
    {
        UrlExceptionList list(m_data.Path().c_str(), m_program.Path().c_str());
        EXPECT_EQ(nullptr, list.GetStartPosition());
    }
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(m_data.File("urlexclist.dat").c_str()));
    orxtest::WriteWholeFile(m_data.File("urlexclist.dat"), Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}) + "x");
    UrlExceptionList list(m_data.Path().c_str(), m_program.Path().c_str());
    EXPECT_EQ(nullptr, list.GetStartPosition());
}

} // namespace
