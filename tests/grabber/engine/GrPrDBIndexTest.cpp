// tests/grabber/engine/GrPrDBIndexTest.cpp
// The project database's sorted indexes: their orders, the searches that feed the inserts, the name
// registry with its repeated names, the files they are saved to and loaded from, and one lock over
// them while the engine writes and the site window reads.
#include "tests/grabber/engine/GrPrDBTestSupport.h"
#include <windows.h>
#include <atomic>
#include <thread>

using namespace grtest;

namespace {

std::vector<long> Order(GrPrDB& db, GrPrDB::Index which)
{
    std::vector<long> items;
    for (long i = 0; i < db.GetIndexCount(which); ++i)
        items.push_back(db.GetIndexEntry(which, i));
    return items;
}

long Add(GrPrDB& db, const GrItem& item)
{
    long position = 0;
    db.FindByUrl(item.url, position);
    return db.AddItem(db.GetIndexCount(GrPrDB::kUrlIndex), position, item);
}

long FakeShell(const char* name, CString* typeName)
{
    const char* dot = strrchr(name, '.');
    const std::string extension = dot ? dot : "";
    const struct {
        const char* extension;
        const char* type;
    } known[] = {{".zip", "Archive"}, {".avi", "Video"}, {".txt", "Text"}};
    for (const auto& k : known) {
        if (extension == k.extension) {
            if (typeName)
                *typeName = k.type;
            return 3;
        }
    }
    if (typeName)
        *typeName = "";
    return 0;
}

TEST(GrPrDBIndexTest, AnEmptyDatabase)
{
    ScratchDb s;
    long out = -1;
    EXPECT_FALSE(s.db.FindByUrl("http://h/", out));
    EXPECT_EQ(0, out);
    EXPECT_EQ(0, s.db.AddItem(0, 0, MakeItem("http://h/")));
    EXPECT_TRUE(s.db.FindByUrl("HTTP://H/", out));
    EXPECT_EQ(0, out);
}

TEST(GrPrDBIndexTest, EachIndexKeepsItsOrder)
{
    ScratchDb s;
    const struct {
        const char* url;
        const char* fileName;
        const wchar_t* savePath;
        const char* description;
        __int64 size;
        BYTE status;
    } items[] = {
        {"http://h/c", "Beta.zip", L"C:\\b", "kilo", 5, 0},      {"http://h/A", "alpha.zip", L"c:\\A", "", 100, 1},
        {"http://h/b", "gamma.zip", L"C:\\c", "Alpha", -3, 2},   {"http://h/e", "", L"", "bravo", 1LL << 40, 3},
        {"http://h/D", "delta.zip", L"C:\\d", "", 7, 4},         {"http://h/f", "Eps.zip", L"C:\\e", "zulu", 50, 5},
    };
    for (const auto& i : items) {
        GrItem item = MakeItem(i.url, i.fileName, i.savePath, i.description);
        item.size = i.size;
        item.status = i.status;
        ASSERT_GE(Add(s.db, item), 0);
    }
    EXPECT_EQ((std::vector<long>{1, 2, 0, 4, 3, 5}), Order(s.db, GrPrDB::kUrlIndex));
    EXPECT_EQ((std::vector<long>{1, 0, 4, 5, 2}), Order(s.db, GrPrDB::kFileNameIndex));  // no empty name
    EXPECT_EQ((std::vector<long>{1, 0, 2, 4, 5}), Order(s.db, GrPrDB::kSavePathIndex));
    EXPECT_EQ((std::vector<long>{2, 3, 0, 5}), Order(s.db, GrPrDB::kDescriptionIndex));
    // The largest first, a negative size counted as 0.
    EXPECT_EQ((std::vector<long>{3, 1, 5, 4, 0, 2}), Order(s.db, GrPrDB::kSizeIndex));
    // Complete, downloading, error, forbidden, not found, then none.
    EXPECT_EQ((std::vector<long>{1, 5, 4, 3, 2, 0}), Order(s.db, GrPrDB::kStatusIndex));
    EXPECT_EQ(0, s.db.GetIndexCount(GrPrDB::kNameRegistry));

    // Moves: the old entry goes, the new one takes its sorted place.
    s.db.SetSizeIndex(0, 3, true);
    EXPECT_EQ((std::vector<long>{1, 5, 4, 0, 3, 2}), Order(s.db, GrPrDB::kSizeIndex));
    s.db.SetStatusIndex(1, 0, true);
    EXPECT_EQ((std::vector<long>{0, 1, 5, 4, 3, 2}), Order(s.db, GrPrDB::kStatusIndex));
    s.db.SetDescriptionIndex("", 5, true);
    EXPECT_EQ((std::vector<long>{2, 3, 0}), Order(s.db, GrPrDB::kDescriptionIndex));
    GrItem moved;
    ASSERT_TRUE(s.db.ReadItem(4, moved, false));
    moved.savePath = WideString(L"C:\\0");
    ASSERT_TRUE(s.db.WriteItem(4, moved));
    s.db.SetLocalPathIndex(L"C:\\0", 4, true);
    EXPECT_EQ((std::vector<long>{4, 1, 0, 2, 5}), Order(s.db, GrPrDB::kSavePathIndex));
    long found = -1;
    EXPECT_TRUE(s.db.FindLocalPath(L"c:\\0", found));
    EXPECT_EQ(4, found);
    EXPECT_FALSE(s.db.FindLocalPath(L"C:\\d", found));
}

TEST(GrPrDBIndexTest, TheTypeIndexSortsByTypeNameWithUntypedItemsLast)
{
    FileTypeLookup previous = SetFileTypeLookup(FakeShell);
    {
        ScratchDb s;
        CString type;
        const long zip = s.db.fileTypes.Add("a.zip", type), avi = s.db.fileTypes.Add("b.avi", type),
                   txt = s.db.fileTypes.Add("c.txt", type);
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(i, Add(s.db, MakeItem(("http://h/" + std::to_string(i)).c_str())));
        // Added with no type: in the order of their adding, as each goes before the equal ones.
        EXPECT_EQ(5, s.db.GetIndexCount(GrPrDB::kTypeIndex));
        s.db.SetTypeIndex(txt, 0, true);
        s.db.SetTypeIndex(zip, 1, true);
        s.db.SetTypeIndex(avi, 2, true);
        const std::vector<long> order = Order(s.db, GrPrDB::kTypeIndex);
        ASSERT_EQ(5u, order.size());
        EXPECT_EQ((std::vector<long>{1, 0, 2}), std::vector<long>(order.begin(), order.begin() + 3));  // Archive, Text, Video
    }
    SetFileTypeLookup(previous);
}

TEST(GrPrDBIndexTest, AStaleUrlPositionIsSearchedAgain)
{
    ScratchDb s;
    ASSERT_EQ(0, s.db.AddItem(0, 0, MakeItem("http://h/m")));
    ASSERT_EQ(1, s.db.AddItem(1, 1, MakeItem("http://h/z")));  // the count is current: taken as given
    // The caller searched before another item came: its position is not trusted.
    ASSERT_EQ(2, s.db.AddItem(1, 2, MakeItem("http://h/b")));
    EXPECT_EQ((std::vector<long>{2, 0, 1}), Order(s.db, GrPrDB::kUrlIndex));
    ASSERT_EQ(3, s.db.AddItem(3, 3, MakeItem("http://h/zz")));
    EXPECT_EQ((std::vector<long>{2, 0, 1, 3}), Order(s.db, GrPrDB::kUrlIndex));
}

TEST(GrPrDBIndexTest, ANameHeldByAnotherItemIsSeenAmongEqualEntries)
{
    ScratchDb s;
    const wchar_t* path = L"C:\\site\\index.html";
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(i, Add(s.db, MakeItem(("http://h/" + std::to_string(i)).c_str(), "", path)));
    s.db.AddLocalNameIndex(path, 0);
    s.db.AddLocalNameIndex(path, 1);  // the same path for another item is entered again
    EXPECT_EQ((std::vector<long>{1, 0}), Order(s.db, GrPrDB::kNameRegistry));
    // The search meets item 1's entry first; item 0's is its neighbour and is found all the same.
    s.db.AddLocalNameIndex(path, 0);
    s.db.AddLocalNameIndex(L"c:\\SITE\\index.html", 1);
    EXPECT_EQ((std::vector<long>{1, 0}), Order(s.db, GrPrDB::kNameRegistry));
    long position = -1, item = -1;
    ASSERT_TRUE(s.db.FindLocalName(path, position, item, 1));
    EXPECT_EQ(0, item);  // taken by another item than 1
    ASSERT_TRUE(s.db.FindLocalName(path, position, item, 0));
    EXPECT_EQ(1, item);
    ASSERT_TRUE(s.db.FindLocalName(path, position, item, 2));
    EXPECT_EQ(1, item);
    s.db.AddLocalNameIndex(L"", 2);
    EXPECT_FALSE(s.db.FindLocalName(L"C:\\other", position, item, 2));
    EXPECT_EQ(2, s.db.GetIndexCount(GrPrDB::kNameRegistry));
}

TEST(GrPrDBIndexTest, IndexFilesAreSavedAndLoadedWithOnlySomeOptional)
{
    ScratchDb s;
    for (int i = 0; i < 3; ++i) {
        GrItem item = MakeItem(("http://h/" + std::to_string(i)).c_str(), "f.zip", L"C:\\f", "text");
        item.status = static_cast<BYTE>(i);
        ASSERT_EQ(i, Add(s.db, item));
    }
    s.db.AddLocalNameIndex(L"C:\\f", 1);
    ASSERT_TRUE(s.db.SaveIndexes());
    EXPECT_EQ(3u * 16, s.Bytes("_mi.pdb").size());
    EXPECT_EQ(3u * 8, s.Bytes("_ssi.pdb").size());
    EXPECT_EQ(3u * 16, s.Bytes("_szi.pdb").size());
    EXPECT_EQ(4u, s.Bytes("_lni2.pdb").size());
    // An index that cannot be written beside its file keeps the file it had; the failure is told.
    const std::string before = s.Bytes("_ui.pdb");
    ASSERT_EQ(3, s.db.AddItem(3, 0, MakeItem("http://h/", "f.zip", L"C:\\f", "text")));
    ASSERT_TRUE(CreateDirectoryA((s.File("_ui.pdb") + ".new").c_str(), NULL));
    EXPECT_FALSE(s.db.SaveIndexes());
    EXPECT_EQ(before, s.Bytes("_ui.pdb"));
    EXPECT_EQ(4u * 16, s.Bytes("_mi.pdb").size());  // the others are written all the same
    ASSERT_TRUE(RemoveDirectoryA((s.File("_ui.pdb") + ".new").c_str()));
    s.db.Close();
    const struct {
        const char* removed;
        int loaded;
    } cases[] = {
        {"", 1},          {"_dni.pdb", 1}, {"_sfti.pdb", 1}, {"_di.pdb", 1}, {"_szi.pdb", 1},
        {"_ssi.pdb", 1},  {"_mi.pdb", 0},  {"_ui.pdb", 0},   {"_lni.pdb", 0}, {"_lni2.pdb", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(*c.removed ? c.removed : "all there");
        ASSERT_TRUE(s.db.SaveIndexes());
        if (*c.removed) {
            ASSERT_TRUE(DeleteFileA(s.File(c.removed).c_str()));
        }
        GrPrDB again;
        ASSERT_EQ(0u, again.Open(s.base.c_str(), false));
        EXPECT_EQ(c.loaded, again.LoadIndexes());
        if (c.loaded) {
            EXPECT_EQ(4, again.GetItemCount());
            const long expected = *c.removed && std::string(c.removed) == "_ssi.pdb" ? 0 : 4;
            EXPECT_EQ(expected, again.GetIndexCount(GrPrDB::kStatusIndex));
        }
    }
}

// A database that opens another project's files holds that project's indexes only: an optional
// index the project has no file for, or an empty one, is empty.
TEST(GrPrDBIndexTest, LoadedIndexesHoldNothingOfTheProjectBefore)
{
    ScratchDb other("grother");
    ASSERT_EQ(0, other.db.AddItem(0, 0, MakeItem("http://o/", "", L"C:\\o", "")));
    ASSERT_TRUE(other.db.SaveIndexes());
    ASSERT_TRUE(DeleteFileA(other.File("_szi.pdb").c_str()));
    ASSERT_TRUE(DeleteFileA(other.File("_ssi.pdb").c_str()));
    ASSERT_EQ(0u, other.Bytes("_dni.pdb").size());
    other.db.Close();

    ScratchDb s;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(i, Add(s.db, MakeItem(("http://h/" + std::to_string(i)).c_str(), "f.zip", L"C:\\f", "text")));
    s.db.Close();
    ASSERT_EQ(0u, s.db.Open(other.base.c_str(), false));
    ASSERT_EQ(1, s.db.LoadIndexes());
    EXPECT_EQ(1, s.db.GetItemCount());
    const struct {
        GrPrDB::Index which;
        long count;
    } cases[] = {{GrPrDB::kUrlIndex, 1},   {GrPrDB::kFileNameIndex, 0},    {GrPrDB::kSavePathIndex, 1},
                 {GrPrDB::kTypeIndex, 1},  {GrPrDB::kDescriptionIndex, 0}, {GrPrDB::kSizeIndex, 0},
                 {GrPrDB::kStatusIndex, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.which);
        EXPECT_EQ(c.count, s.db.GetIndexCount(c.which));
    }
}

// The site window reads items and index entries while the engine adds items on its own thread.
TEST(GrPrDBIndexTest, ReadersSeeWholeIndexesWhileItemsAreAdded)
{
    ScratchDb s;
    const long kItems = 3000;
    auto url = [](long i) { return "http://h/" + std::to_string((i * 7919) % 3001); };
    std::atomic<bool> done(false);
    std::thread writer([&] {
        for (long i = 0; i < kItems; ++i)
            Add(s.db, MakeItem(url(i).c_str()));
        done = true;
    });
    long checks = 0, failures = 0;
    while (!done || checks == 0) {
        const long count = s.db.GetItemCount();
        if (count == 0)
            continue;
        const long k = (checks * 31) % count;
        long found = -1;
        GrItem item;
        if (!s.db.FindByUrl(url(k).c_str(), found) || found != k || !s.db.ReadItem(k, item, true) ||
            url(k) != item.url.GetString() || s.db.GetIndexEntry(GrPrDB::kUrlIndex, count - 1) < 0)
            ++failures;
        ++checks;
    }
    writer.join();
    EXPECT_EQ(0, failures) << "of " << checks;
    EXPECT_EQ(kItems, s.db.GetItemCount());
    EXPECT_EQ(kItems, s.db.GetIndexCount(GrPrDB::kUrlIndex));
}

} // namespace
