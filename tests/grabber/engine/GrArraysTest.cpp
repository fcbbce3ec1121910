// tests/grabber/engine/GrArraysTest.cpp
// The growable arrays under the indexes: positions outside the range change nothing, growth keeps
// every entry, and files hold the entries raw.
#include "grabber/engine/GrArrays.h"
#include "tests/grabber/engine/GrPrDBTestSupport.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace grtest;

namespace {

std::vector<DWORD> Entries(const GrIntArray& array)
{
    return std::vector<DWORD>(array.GetData(), array.GetData() + array.GetCount());
}

void Fill(GrIntArray& array, std::initializer_list<DWORD> values)
{
    array.Reset();
    for (DWORD v : values)
        array.Append(v);
}

} // namespace

TEST(GrArraysTest, PositionsOutsideTheRangeChangeNothing)
{
    enum Op { kInsert, kRemove, kSet };
    const struct {
        Op op;
        int position;
        std::vector<DWORD> expected;
    } cases[] = {
        {kInsert, -1, {1, 2, 3}},    {kInsert, 0, {9, 1, 2, 3}}, {kInsert, 3, {1, 2, 3, 9}},
        {kInsert, 4, {1, 2, 3}},     {kRemove, -1, {1, 2, 3}},   {kRemove, 0, {2, 3}},
        {kRemove, 2, {1, 2}},        {kRemove, 3, {1, 2, 3}},    {kSet, -1, {1, 2, 3}},
        {kSet, 2, {1, 2, 9}},        {kSet, 3, {1, 2, 3}},       {kInsert, 1, {1, 9, 2, 3}},
    };
    GrIntArray array;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "op " << c.op << " at " << c.position);
        Fill(array, {1, 2, 3});
        if (c.op == kInsert)
            array.InsertAt(c.position, 9);
        else if (c.op == kRemove)
            array.RemoveAt(c.position);
        else
            array.SetAt(c.position, 9);
        EXPECT_EQ(c.expected, Entries(array));
    }
}

TEST(GrArraysTest, AFullArrayGrowsByTenThousandAndResetGivesTheFirstCapacityBack)
{
    GrIntArray array;
    EXPECT_EQ(10000, array.GetCapacity());
    for (DWORD i = 0; i < 10000; ++i)
        EXPECT_EQ(static_cast<int>(i), array.Append(i * 3));
    EXPECT_EQ(10000, array.GetCapacity());
    array.InsertAt(5000, 7);  // a full array grows for an insert too
    EXPECT_EQ(20000, array.GetCapacity());
    ASSERT_EQ(10001, array.GetCount());
    for (int i = 0; i < 10001; ++i) {
        const DWORD expected = i < 5000 ? i * 3 : i == 5000 ? 7 : (i - 1) * 3;
        if (array.GetAt(i) != expected) {
            ADD_FAILURE() << "entry " << i << " is " << array.GetAt(i);
            break;
        }
    }
    array.Reset();
    EXPECT_EQ(0, array.GetCount());
    EXPECT_EQ(10000, array.GetCapacity());
}

TEST(GrArraysTest, FilesHoldTheEntriesRawAndLoadReadsWholeEntries)
{
    orxtest::ScratchFolder folder("grarr");
    const std::string file = folder.File("a.pdb");
    GrPairArray pairs;
    pairs.Append(GrPair{0x04030201, 0x08070605});
    pairs.Append(GrPair{0xA, 0xFFFFFFFF});
    ASSERT_TRUE(pairs.Save(Wide(file).c_str()));
    std::string bytes;
    ASSERT_TRUE(orxtest::ReadWholeFile(file, &bytes));
    EXPECT_EQ(std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x0A\0\0\0\xFF\xFF\xFF\xFF", 16), bytes);

    const struct {
        const char* what;
        std::string content;  // null: no file
        bool loaded;
        std::vector<DWORD> expected;
    } cases[] = {
        {"three entries", std::string("\x01\0\0\0\x02\0\0\0\xFF\xFF\xFF\x7F", 12), true, {1, 2, 0x7FFFFFFF}},
        {"a cut last entry is left out", std::string("\x01\0\0\0\x02\0", 6), true, {1}},
        {"an empty file keeps what was there", std::string(), true, {5, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(orxtest::WriteWholeFile(file, c.content));
        GrIntArray array;
        Fill(array, {5, 6});
        EXPECT_EQ(c.loaded, array.Load(Wide(file).c_str()));
        EXPECT_EQ(c.expected, Entries(array));
    }
    GrIntArray array;
    Fill(array, {5, 6});
    EXPECT_FALSE(array.Load(Wide(folder.File("missing.pdb")).c_str()));
    EXPECT_EQ((std::vector<DWORD>{5, 6}), Entries(array));
}
