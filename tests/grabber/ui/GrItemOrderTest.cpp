// tests/grabber/ui/GrItemOrderTest.cpp
#include "grabber/ui/GrItemOrder.h"
#include "grabber/engine/GrItem.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Row {
    const char* name;
    __int64 size;
    int status;
    const char* linkText;
    const char* url;
    const wchar_t* saveTo;
};

// A model project: ties in every column, empty link texts, an item of unknown status.
const Row kRows[] = {
    {"b.html", 100, 1, "Home", "http://s/b.html", L"C:\\d\\b.html"},
    {"A.jpg", 5000, 5, "", "http://s/A.jpg", L"C:\\d\\a.jpg"},
    {"c.zip", 5000, 4, "zip file", "http://s/c.zip", L"C:\\d\\C.zip"},
    {"a.JPG", 0, 0, "photo", "http://s/a2.jpg", L"C:\\d\\a2.jpg"},
    {"d.pdf", 70, 2, "", "http://s/d.pdf", L"C:\\d\\d.pdf"},
    {"e.txt", 10, 3, "notes", "http://s/e.txt", L"C:\\d\\e.txt"},
    {"f.bin", -7, 9, "Zebra", "http://s/f.bin", L"C:\\d\\f.bin"},
};
const int kRowCount = sizeof kRows / sizeof kRows[0];

class GrItemOrderTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const Row& row : kRows) {
            items.emplace_back(new GrItem);
            GrItem& item = *items.back();
            item.fileName = row.name;
            item.size = row.size;
            item.status = (BYTE)row.status;
            item.description = row.linkText;
            item.url = row.url;
            item.savePath = WideString(row.saveTo);
        }
    }
    GrItemReader Reader()
    {
        return [this](long index, GrItem& item) {
            if (index < 0 || index >= (long)items.size() || index == unreadable)
                return false;
            const GrItem& source = *items[index];
            item.fileName = source.fileName;
            item.size = source.size;
            item.status = source.status;
            item.description = source.description;
            item.url = source.url;
            item.savePath = source.savePath;
            return true;
        };
    }
    // Offers the items one at a time in the given order, as notifications would.
    std::vector<long> Build(const GrItemOrder* order, const std::vector<long>& offers)
    {
        std::vector<long> visible;
        for (long index : offers) {
            int at = FindSortedPos(visible, *items[index], order, Reader());
            visible.insert(visible.begin() + at, index);
        }
        return visible;
    }

    std::vector<std::unique_ptr<GrItem>> items;
    long unreadable = -1;
};

TEST_F(GrItemOrderTest, EachColumnBothWaysAgreesWithAFreshSort)
{
    struct Case {
        int column;
        std::vector<long> forward;  // ties keep the order of the offers 0, 1, 2, ...
    };
    const Case cases[] = {
        {kColFileName, {1, 3, 0, 2, 4, 5, 6}},
        {kColSize, {1, 2, 0, 4, 5, 3, 6}},
        {kColStatus, {0, 1, 2, 5, 4, 3, 6}},
        {kColLinkText, {0, 5, 3, 6, 2, 1, 4}},
        {kColUrl, {1, 3, 0, 2, 4, 5, 6}},
        {kColSaveTo, {1, 3, 0, 2, 4, 5, 6}},
    };
    const std::vector<std::vector<long>> offerOrders = {
        {0, 1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1, 0}, {3, 6, 0, 4, 1, 5, 2}};
    for (const Case& c : cases) {
        for (bool forward : {true, false}) {
            GrItemOrder order(c.column, forward, nullptr);
            for (const std::vector<long>& offers : offerOrders) {
                SCOPED_TRACE(testing::Message() << "column " << c.column << (forward ? " forward" : " reverse")
                                                << " offers from " << offers[0]);
                std::vector<long> visible = Build(&order, offers);
                // Ties may stand in any order between themselves; everything else as the fresh sort.
                for (size_t i = 1; i < visible.size(); ++i)
                    EXPECT_LE(order.Compare(*items[visible[i - 1]], *items[visible[i]]), 0) << i;
                std::vector<long> expected = c.forward;
                if (!forward)
                    std::reverse(expected.begin(), expected.end());
                for (size_t i = 0; i < expected.size(); ++i)
                    EXPECT_EQ(0, order.Compare(*items[expected[i]], *items[visible[i]])) << i;
            }
        }
    }
}

TEST_F(GrItemOrderTest, UnsortedAppendsAndAnEmptyNameGoesFirst)
{
    EXPECT_EQ((std::vector<long>{4, 0, 2}), Build(nullptr, {4, 0, 2}));
    GrItemOrder byName(kColFileName, false, nullptr);
    std::vector<long> visible = Build(&byName, {0, 2, 4});
    EXPECT_EQ((std::vector<long>{4, 2, 0}), visible);
    GrItem nameless;
    nameless.url = "http://s/z";
    EXPECT_EQ(0, FindSortedPos(visible, nameless, &byName, Reader()));
    GrItemOrder byUrl(kColUrl, true, nullptr);
    EXPECT_EQ(0, FindSortedPos(visible, GrItem(), &byUrl, Reader()));
    GrItemOrder bySize(kColSize, true, nullptr);
    EXPECT_EQ(0, FindSortedPos({}, *items[0], &bySize, Reader()));
}

TEST_F(GrItemOrderTest, AnItemThatCannotBeReadGivesTheTop)
{
    GrItemOrder bySize(kColSize, true, nullptr);
    std::vector<long> visible = Build(&bySize, {1, 0, 5});
    EXPECT_EQ(2, FindSortedPos(visible, *items[4], &bySize, Reader()));
    unreadable = 0;
    EXPECT_EQ(0, FindSortedPos(visible, *items[4], &bySize, Reader()));
}

} // namespace
