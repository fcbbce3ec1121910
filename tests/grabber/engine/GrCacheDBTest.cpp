// tests/grabber/engine/GrCacheDBTest.cpp
// The resource cache: its records byte for byte, one record per address and cookie, a real record
// taking a placeholder's key, records of an earlier run not found again, and what Reset and Clear
// delete.
#include "grabber/engine/GrCacheDB.h"
#include "tests/grabber/engine/GrPrDBTestSupport.h"
#include <windows.h>

using namespace grtest;

namespace {

GrCacheRecord Record(const char* key, const char* cookie, const std::string& copy, BYTE placeholder = 0)
{
    GrCacheRecord r;
    r.key = key;
    r.cookie = cookie;
    r.localCopy = copy;
    r.contentType = "text/html";
    r.placeholder = placeholder;
    return r;
}

class GrCacheDBTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0u, m_cache.Open(Base().c_str(), false)); }
    std::wstring Base() const { return Wide(m_folder.File("grprdb")); }
    std::string CacheFile() const
    {
        std::string data;
        orxtest::ReadWholeFile(m_folder.File("grprdb.cdb"), &data);
        return data;
    }
    std::string Copy(const char* name)
    {
        const std::string path = m_folder.File(name);
        EXPECT_TRUE(orxtest::WriteWholeFile(path, name));
        return path;
    }
    orxtest::ScratchFolder m_folder{"grcache"};
    GrCacheDB m_cache;
};

TEST_F(GrCacheDBTest, ARecordByteForByte)
{
    GrCacheRecord r = Record("http://h/a.js", "", "C:\\c\\a.js");
    r.typeText = "js";
    r.text5 = "5";
    r.size = 0x100000002LL;
    r.status = 3;
    r.result = 30067;
    r.placeholder = 1;
    r.usable = 1;
    std::string expected(40, '\0');
    // Offsets: key, text 1 (cookie), text 2 (copy), text 3 (type), text 4, text 5; the texts follow in
    // the order key, text 2, text 3, text 1, text 4, text 5.
    const unsigned offsets[] = {40, 74, 54, 64, 75, 78};
    for (int i = 0; i < 6; ++i)
        PutLe(expected, 2 * i, offsets[i], 2);
    PutLe(expected, 16, 2, 4);
    PutLe(expected, 20, 1, 4);
    PutLe(expected, 24, 3, 4);
    PutLe(expected, 28, 30067, 4);
    expected[32] = 1;
    expected[33] = 1;
    expected += std::string("http://h/a.js\0C:\\c\\a.js\0text/html\0\0js\0" "5\0", 40);
    expected += std::string(8, '\0');
    EXPECT_EQ(expected, GrCacheDB::BuildRecord(r, ""));
    ASSERT_TRUE(m_cache.Add(r));
    EXPECT_EQ(expected, CacheFile());
    GrCacheRecord read;
    std::string key;
    ASSERT_TRUE(m_cache.ReadRecord(0, key, read, true));
    EXPECT_EQ("http://h/a.js", key);
    EXPECT_EQ(r.size, read.size);
    EXPECT_EQ(30067, read.result);
    EXPECT_EQ("5", read.text5);
}

TEST_F(GrCacheDBTest, OneRecordPerAddressAndCookie)
{
    const std::string a = Copy("a.css"), b = Copy("b.css");
    EXPECT_TRUE(m_cache.Add(Record("http://h/s.css", "sid=1", a)));
    EXPECT_FALSE(m_cache.Add(Record("http://h/s.css", "sid=1", b)));  // the same address and cookie
    EXPECT_TRUE(m_cache.Add(Record("http://h/s.css", "sid=2", b)));
    EXPECT_TRUE(m_cache.Add(Record("http://h/S.css", "sid=1", b)));   // keys are case-sensitive
    EXPECT_FALSE(m_cache.Add(Record("", "", b)));
    EXPECT_EQ(3, m_cache.GetCount());
    const struct {
        const char* key;
        const char* cookie;
        const std::string* copy;  // null: not found
    } cases[] = {
        {"http://h/s.css", "sid=1", &a}, {"http://h/s.css", "sid=2", &b}, {"http://h/s.css", "", NULL},
        {"http://h/s.css", "sid=3", NULL}, {"http://h/S.css", "sid=1", &b}, {"http://h/s.cs", "sid=1", NULL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.cookie);
        GrCacheRecord found;
        ASSERT_EQ(c.copy != NULL, m_cache.Find(c.key, c.cookie, found));
        if (c.copy) {
            EXPECT_EQ(*c.copy, found.localCopy);
        }
    }
    // The cookies are kept protected in the file.
    EXPECT_EQ(std::string::npos, CacheFile().find("sid=1"));
}

TEST_F(GrCacheDBTest, ARealRecordTakesThePlaceOfAPlaceholder)
{
    const std::string empty = Copy("empty.html"), real = Copy("real.js");
    EXPECT_TRUE(m_cache.Add(Record("http://h/x.js", "", empty, 1)));
    EXPECT_FALSE(m_cache.Add(Record("http://h/x.js", "", empty, 1)));
    EXPECT_TRUE(m_cache.Add(Record("http://h/x.js", "", real, 0)));
    EXPECT_FALSE(m_cache.Add(Record("http://h/x.js", "", empty, 1)));  // and keeps it
    GrCacheRecord found;
    ASSERT_TRUE(m_cache.Find("http://h/x.js", "", found));
    EXPECT_EQ(real, found.localCopy);
    EXPECT_EQ(0, found.placeholder);
    long position = -1;
    EXPECT_TRUE(m_cache.Lookup("http://h/x.js", "", position));
    EXPECT_EQ(0, position);
}

TEST_F(GrCacheDBTest, RecordsOfAnEarlierRunAreNotFoundAgain)
{
    const std::string copy = Copy("old.js");
    ASSERT_TRUE(m_cache.Add(Record("http://h/old.js", "", copy)));
    const size_t size = CacheFile().size();
    GrCacheDB again;
    ASSERT_EQ(0u, again.Open(Base().c_str(), true));
    GrCacheRecord found;
    EXPECT_FALSE(again.Find("http://h/old.js", "", found));
    EXPECT_TRUE(again.Add(Record("http://h/old.js", "", copy)));
    EXPECT_EQ(2 * size, CacheFile().size());
    EXPECT_TRUE(again.Find("http://h/old.js", "", found));
}

TEST_F(GrCacheDBTest, ResetAndClearDeleteTheCopiesTheyKnow)
{
    const std::string one = Copy("one.js"), two = Copy("two.js"), other = Copy("other.txt");
    ASSERT_TRUE(m_cache.Add(Record("http://h/1", "", one)));
    m_cache.Reset(true);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(one.c_str()));
    EXPECT_EQ("", CacheFile());
    ASSERT_TRUE(m_cache.Add(Record("http://h/2", "", two)));
    m_cache.Clear();
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(two.c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(m_folder.File("grprdb.cdb").c_str()));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(other.c_str()));
    // Clear on an empty cache: the file goes, nothing else.
    GrCacheDB empty;
    ASSERT_EQ(0u, empty.Open(Base().c_str(), false));
    empty.Clear();
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(m_folder.File("grprdb.cdb").c_str()));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(other.c_str()));
}

TEST_F(GrCacheDBTest, RecordsThatLieAreNotRead)
{
    const std::string good = GrCacheDB::BuildRecord(Record("http://h/a", "", "C:\\a"), "");
    GrCacheRecord r;
    ASSERT_TRUE(GrCacheDB::ParseRecord(good, r));
    const struct {
        const char* name;
        size_t at;
        unsigned value;
        size_t cut;  // the slot's length, 0: as it is
    } cases[] = {
        {"a slot shorter than the header", 0, 40, 30},
        {"a text offset past the slot", 4, 500, 0},
        {"a text offset inside the header", 6, 12, 0},
        {"a text without its zero byte", 10, static_cast<unsigned>(good.size() - 1), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bad = good;
        PutLe(bad, c.at, c.value, 2);
        if (c.name == cases[3].name)
            bad[bad.size() - 1] = 'x';
        if (c.cut)
            bad.resize(c.cut);
        EXPECT_FALSE(GrCacheDB::ParseRecord(bad, r));
    }
}

} // namespace
