// tests/grabber/engine/GrPrDBLyingFileTest.cpp
// Database files that lie: slots, offsets, terminators, lengths and counts outside what is there,
// index entries naming no item.  A record that lies is not read; indexes that lie are not loaded.
#include "tests/grabber/engine/GrPrDBTestSupport.h"
#include <functional>

using namespace grtest;

namespace {

// Item 0 compact, item 1 extended, saved; each case changes the saved bytes, then opens them again.
class GrPrDBLyingFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        GrItem compact = MakeItem("http://h/a.html", "a.html", L"C:\\a", "one");
        compact.fileNamePos = 9;
        compact.children = {1};
        ASSERT_EQ(0, m_db.db.AddItem(0, 0, compact));
        GrItem extended = MakeItem("http://h/b.html", "b.html", L"C:\\b", "two");
        extended.children.assign(5000, 0);
        ASSERT_EQ(1, m_db.db.AddItem(1, 1, extended));
        ASSERT_TRUE(m_db.db.SaveIndexes());
        m_db.db.Close();
        for (const char* suffix : {"_fda.pdb", "_tvlda.pdb", "_sit.pdb"})
            ASSERT_TRUE(orxtest::WriteWholeFile(m_db.File(suffix), ""));
        for (const char* suffix : kSaved)
            m_saved.push_back(m_db.Bytes(suffix));
    }
    // The files as saved, with the change made; then opened and loaded again.
    int Reload(const std::function<void(std::vector<std::string>&)>& change)
    {
        std::vector<std::string> files = m_saved;
        change(files);
        for (size_t i = 0; i < files.size(); ++i)
            EXPECT_TRUE(orxtest::WriteWholeFile(m_db.File(kSaved[i]), files[i]));
        m_again.reset(new GrPrDB);
        EXPECT_EQ(0u, m_again->Open(m_db.base.c_str(), true));
        return m_again->LoadIndexes();
    }
    static const char* const kSaved[10];
    enum { kRecords, kMain, kUrl, kName, kPath, kRegistry, kType, kDescription, kSize, kStatus };
    ScratchDb m_db{"lying"};
    std::vector<std::string> m_saved;
    std::unique_ptr<GrPrDB> m_again;
};

const char* const GrPrDBLyingFileTest::kSaved[10] = {".pdb",      "_mi.pdb",   "_ui.pdb", "_dni.pdb", "_lni.pdb",
                                                     "_lni2.pdb", "_sfti.pdb", "_di.pdb", "_szi.pdb", "_ssi.pdb"};

const size_t kSlot0 = 136 + 15 + 6 + 3 + 2 * 4 + 4 + 256;  // the compact record's slot: strings, one child, spare room

TEST_F(GrPrDBLyingFileTest, ARecordThatLiesIsNotRead)
{
    ASSERT_EQ(kSlot0, GetLe(m_saved[kMain], 8, 2));
    const size_t slot1 = GetLe(m_saved[kMain], 24, 2), at1 = GetLe(m_saved[kMain], 16, 8);
    const size_t trailer = at1 + slot1 - 36;
    typedef std::vector<std::string> Files;
    const struct {
        const char* name;
        long item;
        std::function<void(Files&)> change;
    } cases[] = {
        {"a slot shorter than the header", 0, [](Files& f) { PutLe(f[kMain], 8, 100, 2); }},
        {"an offset past the file", 0, [](Files& f) { PutLe(f[kMain], 0, f[kRecords].size() + 10, 8); }},
        {"a slot past the end of the file", 1, [](Files& f) { PutLe(f[kMain], 24, 65535, 2); }},
        {"an offset of all ones (a failed write)", 0, [](Files& f) { PutLe(f[kMain], 0, ~0ULL, 8); }},
        {"a string offset past the slot", 0, [](Files& f) { PutLe(f[kRecords], 74, kSlot0, 2); }},
        {"a string offset inside the header", 0, [](Files& f) { PutLe(f[kRecords], 74, 10, 2); }},
        {"a string without its zero byte", 0,
         [](Files& f) {
             f[kRecords].replace(300, kSlot0 - 300, kSlot0 - 300, 'x');
             PutLe(f[kRecords], 96, 300, 2);
         }},
        {"a wide string without its two zero bytes", 0,
         [](Files& f) {
             f[kRecords].replace(300, kSlot0 - 300, kSlot0 - 300, 'x');
             PutLe(f[kRecords], 102, 300, 2);
         }},
        {"children past the slot", 0, [](Files& f) { PutLe(f[kRecords], 110, 0xFFFF, 2); }},
        {"a request body past the slot", 0, [](Files& f) { PutLe(f[kRecords], 106, 0xFFFF, 2); }},
        {"converted links past the slot", 0, [](Files& f) { PutLe(f[kRecords], 116, 0xFFFF, 2); }},
        {"an extension area longer than the file", 1, [=](Files& f) { PutLe(f[kRecords], trailer, 0x7FFFFFFF, 4); }},
        {"children past the extension area (a count whose bytes pass 32 bits)", 1,
         [=](Files& f) { PutLe(f[kRecords], trailer + 16, 0x40000001, 4); }},
        {"converted links at an offset past the area", 1,
         [=](Files& f) {
             PutLe(f[kRecords], trailer + 24, 0xFFFFFFF0u, 4);
             PutLe(f[kRecords], trailer + 28, 1, 4);
         }},
        {"an extended slot too short for its trailer", 1, [](Files& f) { PutLe(f[kMain], 24, 130, 2); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(1, Reload(c.change));
        GrItem item;
        EXPECT_FALSE(m_again->ReadItem(c.item, item, false));
        EXPECT_FALSE(m_again->ReadItem(c.item, item, true));
        EXPECT_TRUE(m_again->ReadItem(1 - c.item, item, false));  // the other record is still read
    }
}

TEST_F(GrPrDBLyingFileTest, ValuesThatLieHarmlesslyAreTakenInTheirPlainSense)
{
    typedef std::vector<std::string> Files;
    // A file-name place past the address reads as none; unknown flag bits are ignored.
    ASSERT_EQ(1, Reload([](Files& f) {
        PutLe(f[kRecords], 80, 999, 4);
        PutLe(f[kRecords], 118, 0x8002, 2);
    }));
    GrItem item;
    ASSERT_TRUE(m_again->ReadItem(0, item, false));
    EXPECT_EQ(-1, item.fileNamePos);
    EXPECT_STREQ("http://h/a.html", item.url);
    EXPECT_EQ(std::vector<DWORD>{1}, item.children);
}

TEST_F(GrPrDBLyingFileTest, IndexesNamingNoItemAreNotLoaded)
{
    typedef std::vector<std::string> Files;
    const struct {
        const char* name;
        std::function<void(Files&)> change;
        int loaded;
    } cases[] = {
        {"as saved", [](Files&) {}, 1},
        {"the URL index names item 5", [](Files& f) { PutLe(f[kUrl], 4, 5, 4); }, 0},
        {"the name registry names item 99", [](Files& f) { f[kRegistry] = std::string("\x63\0\0\0", 4); }, 0},
        {"the file-name index", [](Files& f) { PutLe(f[kName], 0, 2, 4); }, 0},
        {"the save-path index", [](Files& f) { PutLe(f[kPath], 0, 0x80000000u, 4); }, 0},
        {"the optional type index", [](Files& f) { PutLe(f[kType], 8, 7, 4); }, 0},
        {"the description index", [](Files& f) { PutLe(f[kDescription], 4, 2, 4); }, 0},
        {"the size index", [](Files& f) { PutLe(f[kSize], 16, 2, 4); }, 0},
        {"the status index", [](Files& f) { PutLe(f[kStatus], 0, 9, 4); }, 0},
        // A main index cut inside its second entry holds one item: the URL index's item 1 is none.
        {"a main index of one and a half entries", [](Files& f) { f[kMain].resize(24); }, 0},
        {"one item and indexes of it alone",
         [](Files& f) {
             f[kMain].resize(16);
             for (int i : {kUrl, kName, kPath, kDescription})
                 f[i] = std::string(4, '\0');
             for (int i : {kType, kStatus})
                 f[i] = std::string(8, '\0');
             f[kSize] = std::string(16, '\0');
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.loaded, Reload(c.change));
    }
}

// Item 0, the first each search of two entries meets, cannot be read: the search ends as not found at
// position 0, and no insert guesses a place.
TEST_F(GrPrDBLyingFileTest, ASearchThatMeetsAnUnreadableRecordEntersNothing)
{
    typedef std::vector<std::string> Files;
    ASSERT_EQ(1, Reload([](Files& f) {
        PutLe(f[kMain], 8, 100, 2);
        f[kRegistry] = std::string(4, '\0');
    }));
    long out = -1;
    EXPECT_FALSE(m_again->FindByUrl("http://h/b.html", out));
    EXPECT_EQ(0, out);
    const GrPrDB::Index indexes[] = {GrPrDB::kUrlIndex, GrPrDB::kFileNameIndex, GrPrDB::kSavePathIndex,
                                     GrPrDB::kNameRegistry, GrPrDB::kDescriptionIndex};
    std::vector<long> before;
    for (GrPrDB::Index i : indexes)
        before.push_back(m_again->GetIndexCount(i));
    m_again->AddNameIndex("z.html", 1);
    m_again->SetDescriptionIndex("zz", 1, false);
    m_again->SetLocalPathIndex(L"C:\\z", 1, false);
    m_again->AddLocalNameIndex(L"C:\\z", 1);
    EXPECT_EQ(2, m_again->AddItem(0, 0, MakeItem("http://h/c.html", "c.html", L"C:\\c", "three")));  // a stale count
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(before[i], m_again->GetIndexCount(indexes[i])) << i;
    EXPECT_EQ(3, m_again->GetItemCount());
}

TEST_F(GrPrDBLyingFileTest, AWrittenRecordNeverTrustsALyingOldArea)
{
    typedef std::vector<std::string> Files;
    // The old trailer claims an area reaching past the file: the rewrite goes to the end instead
    // of over what follows the record.
    const size_t slot1 = GetLe(m_saved[kMain], 24, 2), at1 = GetLe(m_saved[kMain], 16, 8);
    ASSERT_EQ(1, Reload([=](Files& f) { PutLe(f[kRecords], at1 + slot1 - 36, 0x7FFFFFF0, 4); }));
    const size_t before = m_db.Bytes(".pdb").size();
    GrItem item = MakeItem("http://h/b.html", "b.html", L"C:\\b", "two");
    item.children.assign(5001, 3);
    ASSERT_TRUE(m_again->WriteItem(1, item));
    EXPECT_EQ(before + slot1 + 4 * 5001, m_db.Bytes(".pdb").size());
    GrItem read;
    ASSERT_TRUE(m_again->ReadItem(1, read, false));
    EXPECT_EQ(item.children, read.children);
}

} // namespace
