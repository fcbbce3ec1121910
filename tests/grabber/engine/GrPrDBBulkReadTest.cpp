// tests/grabber/engine/GrPrDBBulkReadTest.cpp
// Many items read in one pass: each one as ReadItem reads it, given with its place in the request,
// also records rewritten elsewhere in the file, ones with an extension area, and indexes that name
// no item.
#include "tests/grabber/engine/GrPrDBTestSupport.h"
#include <map>
#include <string>
#include <vector>

namespace {

using grtest::MakeItem;

TEST(GrPrDBBulkReadTest, EachItemAsReadItemReadsItWithItsPlaceInTheRequest)
{
    grtest::ScratchDb scratch;
    GrPrDB& db = scratch.db;
    const long count = 3000;  // records over more than one block
    for (long i = 0; i < count; ++i) {
        GrItem item = MakeItem(("http://s/" + std::to_string(i)).c_str(), ("f" + std::to_string(i)).c_str());
        item.size = i * 11;
        ASSERT_EQ(i, db.AddItem(i, i, item));
    }
    // Rewritten longer (moved to the file's end) and with many children (an extension area).
    GrItem grown = MakeItem("http://s/7", std::string(3000, 'g').c_str());
    grown.size = 77;
    ASSERT_TRUE(db.WriteItem(7, grown));
    GrItem parent = MakeItem("http://s/9", "parent");
    for (DWORD c = 0; c < 20000; ++c)
        parent.children.push_back(c);
    ASSERT_TRUE(db.WriteItem(9, parent));
    const std::vector<long> wanted = {2999, 9, -1, 7, 0, 1500, count, 7};
    std::map<size_t, GrItem> got;
    db.ReadItems(wanted, [&](size_t at, GrItem& item) {
        EXPECT_EQ(0u, got.count(at)) << at;
        got[at] = item;
    });
    EXPECT_EQ((std::vector<size_t>{0, 1, 3, 4, 5, 7}), [&] {
        std::vector<size_t> places;
        for (const auto& entry : got)
            places.push_back(entry.first);
        return places;
    }());
    for (const auto& entry : got) {
        SCOPED_TRACE(entry.first);
        GrItem one;
        ASSERT_TRUE(db.ReadItem(wanted[entry.first], one, true));
        EXPECT_EQ(std::string(one.url), std::string(entry.second.url));
        EXPECT_EQ(std::string(one.fileName), std::string(entry.second.fileName));
        EXPECT_EQ(one.size, entry.second.size);
        EXPECT_EQ(one.children, entry.second.children);
    }
    EXPECT_EQ(77, got[3].size);
    EXPECT_EQ(20000u, got[1].children.size());
}

} // namespace
