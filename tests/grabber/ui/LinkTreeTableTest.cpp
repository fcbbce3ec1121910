// tests/grabber/ui/LinkTreeTableTest.cpp
#include "grabber/ui/LinkTreeTable.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <string>

namespace {

std::string Record(long page, long parent, unsigned char hasChildren)
{
    std::string bytes(12, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[i] = (char)((unsigned long)page >> (8 * i));
        bytes[4 + i] = (char)((unsigned long)parent >> (8 * i));
    }
    bytes[8] = 1;
    bytes[11] = (char)hasChildren;
    return bytes;
}

std::string Pages(const LinkTreeTable& table)
{
    std::string text;
    for (int i = 0; i < table.GetCount(); ++i) {
        const LinkTreeRecord& r = table.GetAt(i);
        text += std::to_string(r.page) + "<" + std::to_string(r.parent) + (r.hasChildren ? "+" : "") + " ";
    }
    return text;
}

class LinkTreeTableTest : public testing::Test {
protected:
    std::string Base() const { return folder.Path() + "grprdb"; }
    std::string TreeFile() const { return folder.Path() + "grprdb_tvlda.pdb"; }
    orxtest::ScratchFolder folder{"linktree"};
};

TEST_F(LinkTreeTableTest, TwentyFiveBytesAreTwoRecords)
{
    ASSERT_TRUE(orxtest::WriteWholeFile(TreeFile(), Record(0, -1, 1) + Record(3, 0, 0) + std::string(1, '\x07')));
    LinkTreeTable table;
    ASSERT_TRUE(table.Load(Base(), 10));
    EXPECT_EQ("0<-1+ 3<0 ", Pages(table));
}

TEST_F(LinkTreeTableTest, AMissingFileIsCreatedEmptyAndAnEmptyFileKeepsTheTable)
{
    LinkTreeTable table;
    table.Add({5, 0, 1, {0, 0}, 0});
    ASSERT_TRUE(table.Load(Base(), 10));
    std::string data = "x";
    ASSERT_TRUE(orxtest::ReadWholeFile(TreeFile(), &data));
    EXPECT_EQ("", data);
    EXPECT_EQ("5<0 ", Pages(table));
}

TEST_F(LinkTreeTableTest, ARecordOutOfRangeEndsTheTable)
{
    struct Case {
        std::string file;
        const char* pages;
    };
    const Case cases[] = {
        {Record(0, -1, 1) + Record(10, 0, 0) + Record(2, 0, 0), "0<-1+ "},  // page past the items
        {Record(0, -1, 1) + Record(2, 10, 0), "0<-1+ "},                    // parent past the items
        {Record(0, -1, 1) + Record(2, -2, 0), "0<-1+ "},
        {Record(-1, -1, 0), ""},
        {Record(0x7FFFFFFF, 0, 0), ""},
        {Record(0, -1, 1) + Record(9, 0, 0), "0<-1+ 9<0 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pages);
        ASSERT_TRUE(orxtest::WriteWholeFile(TreeFile(), c.file));
        LinkTreeTable table;
        ASSERT_TRUE(table.Load(Base(), 10));
        EXPECT_EQ(c.pages, Pages(table));
    }
}

TEST_F(LinkTreeTableTest, AFileThatCannotBeOpenedLeavesTheTable)
{
    LinkTreeTable table;
    table.Add({4, 0, 1, {0, 0}, 0});
    EXPECT_FALSE(table.Load(folder.Path() + "missing\\folder\\grprdb", 10));
    EXPECT_EQ("4<0 ", Pages(table));
}

TEST_F(LinkTreeTableTest, SavedByteForByteAndReadBack)
{
    LinkTreeTable table;
    table.Add({0, -1, 1, {0, 0}, 1});
    table.Add({0x01020304, 0, 1, {0, 0}, 0});
    table.Save(Base());
    std::string data;
    ASSERT_TRUE(orxtest::ReadWholeFile(TreeFile(), &data));
    EXPECT_EQ(Record(0, -1, 1) + Record(0x01020304, 0, 0), data);
    LinkTreeTable again;
    ASSERT_TRUE(again.Load(Base(), 0x01020305));
    EXPECT_EQ(Pages(table), Pages(again));
    EXPECT_EQ(1, again.Find(0x01020304));
    EXPECT_EQ(-1, again.Find(7));
}

} // namespace
