// tests/platform/mfc/CArrayTest.cpp
#include "platform/mfc/CArray.h"
#include "platform/mfc/CException.h"
#include <gtest/gtest.h>
#include <climits>
#include <string>
#include <vector>

namespace {

// Counts live objects, so that a missed constructor or destructor shows.
struct Tracked {
    static int live;
    int value;
    Tracked() : value(0) { ++live; }
    Tracked(int v) : value(v) { ++live; }
    Tracked(const Tracked& other) : value(other.value) { ++live; }
    Tracked& operator=(const Tracked& other) = default;
    ~Tracked() { --live; }
};
int Tracked::live = 0;

typedef CArray<int, int> IntArray;

void Fill(IntArray& a, const std::vector<int>& values)
{
    a.RemoveAll();
    for (int v : values)
        a.Add(v);
}

std::vector<int> Items(const IntArray& a)
{
    return std::vector<int>(a.GetData(), a.GetData() + a.GetSize());
}

TEST(CArrayEdit, RemoveAtShiftsTheRest)
{
    struct Case {
        std::vector<int> initial;
        INT_PTR index;
        INT_PTR count;
        std::vector<int> expected;
    } cases[] = {
        {{1, 2, 3, 4, 5}, 0, 1, {2, 3, 4, 5}},
        {{1, 2, 3, 4, 5}, 1, 2, {1, 4, 5}},
        {{1, 2, 3, 4, 5}, 4, 1, {1, 2, 3, 4}},
        {{1, 2, 3, 4, 5}, 0, 5, {}},
        // Out of range: nothing is removed.
        {{1, 2, 3}, 3, 1, {1, 2, 3}},
        {{1, 2, 3}, 2, 2, {1, 2, 3}},
        {{1, 2, 3}, -1, 1, {1, 2, 3}},
        {{1, 2, 3}, 1, 0, {1, 2, 3}},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(row++);
        IntArray a;
        Fill(a, c.initial);
        a.RemoveAt(c.index, c.count);
        EXPECT_EQ(c.expected, Items(a));
        EXPECT_EQ(static_cast<INT_PTR>(c.expected.size()) - 1, a.GetUpperBound());
    }
}

TEST(CArrayEdit, InsertAtInsidePastTheEndAndAtTheEnd)
{
    struct Case {
        std::vector<int> initial;
        INT_PTR index;
        int value;
        INT_PTR count;
        std::vector<int> expected;
    } cases[] = {
        {{1, 2, 3}, 0, 9, 1, {9, 1, 2, 3}},
        {{1, 2, 3}, 1, 9, 2, {1, 9, 9, 2, 3}},
        {{1, 2, 3}, 3, 9, 1, {1, 2, 3, 9}},
        // Past the end the array grows; the gap holds zeros.
        {{1, 2, 3}, 5, 9, 2, {1, 2, 3, 0, 0, 9, 9}},
        {{}, 2, 7, 1, {0, 0, 7}},
        {{1, 2}, 1, 9, 0, {1, 2}},
        {{1, 2}, -1, 9, 1, {1, 2}},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(row++);
        IntArray a;
        Fill(a, c.initial);
        a.InsertAt(c.index, c.value, c.count);
        EXPECT_EQ(c.expected, Items(a));
    }
}

TEST(CArrayEdit, InsertArrayAndInsertOwnElement)
{
    IntArray a, b;
    Fill(a, {1, 2, 3});
    Fill(b, {7, 8});
    a.InsertAt(1, &b);
    EXPECT_EQ(std::vector<int>({1, 7, 8, 2, 3}), Items(a));
    a.InsertAt(2, &a);
    EXPECT_EQ(std::vector<int>({1, 7, 1, 7, 8, 2, 3, 8, 2, 3}), Items(a));

    CStringArray s;
    s.Add("x");
    s.Add("y");
    s.InsertAt(0, s[1], 3);  // the argument is an element that moves
    ASSERT_EQ(5, s.GetSize());
    for (INT_PTR i = 0; i < 3; ++i)
        EXPECT_STREQ("y", s[i]);
    EXPECT_STREQ("x", s[3]);
    EXPECT_STREQ("y", s[4]);
}

TEST(CArraySize, SetSizeGrowsZeroedAndShrinks)
{
    IntArray a;
    a.SetSize(6);
    EXPECT_EQ(6, a.GetSize());
    EXPECT_EQ(6, a.GetCount());
    EXPECT_EQ(std::vector<int>(6, 0), Items(a));
    a[5] = 7;
    a.SetSize(3);
    a.SetSize(6);
    EXPECT_EQ(0, a[5]);  // the element was destroyed, not kept
    a.SetSize(0);
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(nullptr, a.GetData());
    EXPECT_EQ(-1, a.GetUpperBound());

    CPtrArray p;
    p.SetSize(3);
    for (INT_PTR i = 0; i < 3; ++i)
        EXPECT_EQ(nullptr, p[i]);
}

TEST(CArraySize, GrowBySlotsAvoidReallocation)
{
    IntArray a;
    a.SetSize(0, 16);
    a.Add(0);
    const int* storage = a.GetData();
    for (int i = 1; i < 16; ++i)
        a.Add(i);
    EXPECT_EQ(storage, a.GetData());  // the 16 slots were there from the first Add
    a.Add(16);
    EXPECT_EQ(17, a.GetSize());
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(i, a[i]);

    a.FreeExtra();
    EXPECT_EQ(17, a.GetSize());
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(i, a[i]);
    a.SetSize(a.GetSize(), 0);
    a.RemoveAll();
    a.FreeExtra();
    EXPECT_EQ(nullptr, a.GetData());
}

TEST(CArraySize, CStringElementsSurviveGrowth)
{
    CStringArray a;
    for (int i = 0; i < 500; ++i) {
        CString s;
        s.Format("item %d", i);
        a.Add(s);
    }
    a.SetAtGrow(502, "last");
    ASSERT_EQ(503, a.GetSize());
    for (int i = 0; i < 500; ++i) {
        CString expected;
        expected.Format("item %d", i);
        ASSERT_EQ(expected, a[i]) << i;
    }
    EXPECT_TRUE(a[500].IsEmpty());
    EXPECT_TRUE(a[501].IsEmpty());
    EXPECT_STREQ("last", a[502]);

    a.RemoveAt(0, 250);
    EXPECT_STREQ("item 250", a[0]);
    EXPECT_STREQ("last", a[a.GetUpperBound()]);

    // Adding an element of the array itself while the storage moves.
    CStringArray b;
    b.Add("self");
    for (int i = 0; i < 40; ++i)
        b.Add(b[0]);
    for (INT_PTR i = 0; i < b.GetSize(); ++i)
        ASSERT_STREQ("self", b[i]) << i;
}

TEST(CArraySize, ElementsAreConstructedAndDestroyedOnce)
{
    Tracked::live = 0;
    {
        CArray<Tracked, const Tracked&> a;
        a.SetSize(10);
        EXPECT_EQ(10, Tracked::live);
        for (int i = 0; i < 100; ++i)
            a.Add(Tracked(i));
        EXPECT_EQ(110, Tracked::live);
        a.InsertAt(3, Tracked(-1), 5);
        EXPECT_EQ(115, Tracked::live);
        a.RemoveAt(0, 20);
        EXPECT_EQ(95, Tracked::live);
        a.SetSize(50);
        EXPECT_EQ(50, Tracked::live);
        a.FreeExtra();
        EXPECT_EQ(50, Tracked::live);
        EXPECT_EQ(5, a[0].value);
    }
    EXPECT_EQ(0, Tracked::live);
}

TEST(CArrayCopy, CopyAppendSetAtGrowAndAccessors)
{
    CDWordArray a, b;
    a.Add(1);
    a.Add(2);
    b.Copy(a);
    b.SetAt(0, 10);
    b.ElementAt(1) += 5;
    EXPECT_EQ(1u, a[0]);
    EXPECT_EQ(10u, b.GetAt(0));
    EXPECT_EQ(7u, b[1]);

    EXPECT_EQ(2, a.Append(b));
    EXPECT_EQ(4, a.Append(a));
    ASSERT_EQ(8, a.GetSize());
    const DWORD expected[] = {1, 2, 10, 7, 1, 2, 10, 7};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(expected[i], a[i]) << i;

    b.Copy(b);
    EXPECT_EQ(2, b.GetSize());
    b.Copy(CDWordArray());
    EXPECT_TRUE(b.IsEmpty());

    CUIntArray u;
    u.SetAtGrow(3, 4000000000U);
    EXPECT_EQ(4, u.GetSize());
    EXPECT_EQ(0u, u[2]);
    EXPECT_EQ(4000000000U, u[3]);

    CByteArray bytes;
    bytes.Add(0xFF);
    bytes.Add(0x00);
    EXPECT_EQ(0xFF, bytes.GetData()[0]);
}

TEST(CArrayMemory, HugeGrowthThrowsMemoryExceptionAndKeepsArray)
{
    struct Case {
        const char* what;
        INT_PTR count;
    } cases[] = {
        {"byte count past the address space", INT_MAX / 2},
        {"allocation the heap cannot give", INT_MAX / 4 - 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IntArray a;
        Fill(a, {1, 2, 3});
        bool caught = false;
        try {
            a.SetSize(c.count);
        } catch (CException* e) {
            caught = true;
            EXPECT_NE(nullptr, dynamic_cast<CMemoryException*>(e));
            char text[64];
            EXPECT_TRUE(e->GetErrorMessage(text, sizeof(text)));
            e->Delete();
        }
        EXPECT_TRUE(caught);
        EXPECT_EQ(std::vector<int>({1, 2, 3}), Items(a));
    }

    CStringArray s;
    s.Add("kept");
    bool caught = false;
    try {
        s.InsertAt(1, "x", INT_MAX);
    } catch (CException* e) {
        caught = true;
        e->Delete();
    }
    EXPECT_TRUE(caught);
    ASSERT_EQ(1, s.GetSize());
    EXPECT_STREQ("kept", s[0]);
}

} // namespace
