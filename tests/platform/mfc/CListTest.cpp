// tests/platform/mfc/CListTest.cpp
#include "platform/mfc/CList.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct Tracked {
    static int live;
    int value;
    Tracked(int v = 0) : value(v) { ++live; }
    Tracked(const Tracked& other) : value(other.value) { ++live; }
    Tracked& operator=(const Tracked& other) = default;
    ~Tracked() { --live; }
    bool operator==(const Tracked& other) const { return value == other.value; }
};
int Tracked::live = 0;

typedef CList<int, int> IntList;

std::vector<int> Forward(const IntList& l)
{
    std::vector<int> v;
    for (POSITION pos = l.GetHeadPosition(); pos;)
        v.push_back(l.GetNext(pos));
    return v;
}

// Walks from the tail and gives the result in head-to-tail order, so that both walks compare equal.
std::vector<int> Backward(const IntList& l)
{
    std::vector<int> v;
    for (POSITION pos = l.GetTailPosition(); pos;)
        v.insert(v.begin(), l.GetPrev(pos));
    return v;
}

void ExpectList(const std::vector<int>& expected, const IntList& l)
{
    EXPECT_EQ(expected, Forward(l));
    EXPECT_EQ(expected, Backward(l));
    EXPECT_EQ(static_cast<INT_PTR>(expected.size()), l.GetCount());
    EXPECT_EQ(expected.empty(), l.IsEmpty() != FALSE);
    if (!expected.empty()) {
        EXPECT_EQ(expected.front(), l.GetHead());
        EXPECT_EQ(expected.back(), l.GetTail());
    }
}

TEST(CListWalk, AddHeadAddTailBothDirections)
{
    IntList l;
    ExpectList({}, l);
    EXPECT_EQ(nullptr, l.GetHeadPosition());
    EXPECT_EQ(nullptr, l.GetTailPosition());
    l.AddTail(2);
    l.AddTail(3);
    l.AddHead(1);
    l.AddHead(0);
    ExpectList({0, 1, 2, 3}, l);
}

TEST(CListEdit, InsertBeforeAfterAtEveryPlace)
{
    enum Where { kHead, kSecond, kTail, kNull };
    struct Case {
        bool before;
        Where where;
        std::vector<int> expected;
    } cases[] = {
        {true, kHead, {9, 1, 2, 3}},  {true, kSecond, {1, 9, 2, 3}},  {true, kTail, {1, 2, 9, 3}},
        {true, kNull, {9, 1, 2, 3}},  {false, kHead, {1, 9, 2, 3}},   {false, kSecond, {1, 2, 9, 3}},
        {false, kTail, {1, 2, 3, 9}}, {false, kNull, {1, 2, 3, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before ? "before " : "after ") + std::to_string(c.where));
        IntList l;
        POSITION head = l.AddTail(1);
        POSITION second = l.AddTail(2);
        POSITION tail = l.AddTail(3);
        POSITION at = c.where == kHead ? head : c.where == kSecond ? second : c.where == kTail ? tail : NULL;
        POSITION added = c.before ? l.InsertBefore(at, 9) : l.InsertAfter(at, 9);
        EXPECT_EQ(9, l.GetAt(added));
        ExpectList(c.expected, l);
    }

    IntList empty;
    empty.InsertAfter(NULL, 5);
    ExpectList({5}, empty);
    IntList empty2;
    empty2.InsertBefore(NULL, 6);
    ExpectList({6}, empty2);
}

TEST(CListEdit, RemoveAtHeadMiddleTail)
{
    for (int victim = 0; victim < 4; ++victim) {
        SCOPED_TRACE(victim);
        IntList l;
        std::vector<int> expected;
        POSITION positions[4];
        for (int i = 0; i < 4; ++i) {
            positions[i] = l.AddTail(i);
            if (i != victim)
                expected.push_back(i);
        }
        l.RemoveAt(positions[victim]);
        ExpectList(expected, l);
        // The other positions stay valid.
        for (int i = 0; i < 4; ++i) {
            if (i != victim) {
                EXPECT_EQ(i, l.GetAt(positions[i]));
            }
        }
    }

    IntList one;
    one.RemoveAt(one.AddTail(1));
    ExpectList({}, one);
    one.AddTail(2);
    ExpectList({2}, one);
}

TEST(CListEdit, RemoveHeadTailReturnTheValue)
{
    CStringList l;
    l.AddTail("a");
    l.AddTail("b");
    l.AddTail("c");
    EXPECT_STREQ("a", l.RemoveHead());
    EXPECT_STREQ("c", l.RemoveTail());
    EXPECT_EQ(1, l.GetCount());
    EXPECT_STREQ("b", l.GetHead());
    EXPECT_STREQ("b", l.GetTail());
    EXPECT_STREQ("b", l.RemoveTail());
    EXPECT_TRUE(l.IsEmpty());
    EXPECT_EQ(nullptr, l.GetHeadPosition());
    EXPECT_EQ(nullptr, l.GetTailPosition());
    l.AddHead("again");
    EXPECT_STREQ("again", l.GetTail());
}

TEST(CListSearch, FindFromStartAndAfterAPosition)
{
    IntList l;
    for (int v : {5, 7, 5, 8, 5})
        l.AddTail(v);
    std::vector<INT_PTR> hits;
    for (POSITION pos = l.Find(5); pos; pos = l.Find(5, pos)) {
        INT_PTR index = 0;
        for (POSITION p = l.GetHeadPosition(); p != pos; l.GetNext(p))
            ++index;
        hits.push_back(index);
    }
    EXPECT_EQ(std::vector<INT_PTR>({0, 2, 4}), hits);
    EXPECT_EQ(nullptr, l.Find(6));
    EXPECT_EQ(nullptr, l.Find(7, l.FindIndex(1)));
    EXPECT_EQ(l.FindIndex(1), l.Find(7));

    struct Case {
        INT_PTR index;
        bool found;
        int value;
    } cases[] = {{0, true, 5}, {3, true, 8}, {4, true, 5}, {5, false, 0}, {-1, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        POSITION pos = l.FindIndex(c.index);
        ASSERT_EQ(c.found, pos != NULL);
        if (pos) {
            EXPECT_EQ(c.value, l.GetAt(pos));
        }
    }
}

TEST(CListSearch, StringAndPointerLists)
{
    CStringList names;
    names.AddTail("Main");
    names.AddTail("main");
    POSITION pos = names.Find("main");
    ASSERT_NE(nullptr, pos);
    EXPECT_EQ(names.GetTailPosition(), pos);  // exact, case-sensitive
    names.SetAt(pos, "Other");
    EXPECT_STREQ("Other", names.GetTail());
    EXPECT_EQ(nullptr, names.Find("main"));

    int a = 0, b = 0;
    CPtrList pointers;
    pointers.AddTail(&a);
    pointers.AddTail(&b);
    EXPECT_EQ(pointers.GetTailPosition(), pointers.Find(&b));
    EXPECT_EQ(nullptr, pointers.Find(NULL));
}

TEST(CListEdit, ElementsAreDestroyedWithTheirNodes)
{
    Tracked::live = 0;
    {
        CList<Tracked, const Tracked&> l;
        for (int i = 0; i < 10; ++i)
            l.AddTail(Tracked(i));
        EXPECT_EQ(10, Tracked::live);
        l.RemoveAt(l.Find(Tracked(4)));
        EXPECT_EQ(9, Tracked::live);
        EXPECT_EQ(0, l.RemoveHead().value);
        EXPECT_EQ(8, Tracked::live);
        l.RemoveAll();
        EXPECT_EQ(0, Tracked::live);
        EXPECT_TRUE(l.IsEmpty());
        l.AddTail(Tracked(1));
        l.AddTail(Tracked(2));
    }
    EXPECT_EQ(0, Tracked::live);
}

} // namespace
