// tests/platform/mfc/CMapTest.cpp
#include "platform/mfc/CMap.h"
#include <gtest/gtest.h>
#include <map>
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
};
int Tracked::live = 0;

typedef CMap<int, int, int, int> IntMap;

// Every entry the walk returns, with how often it came.
std::map<int, std::vector<int>> Walk(const IntMap& m)
{
    std::map<int, std::vector<int>> seen;
    POSITION pos = m.GetStartPosition();
    while (pos) {
        int key = 0, value = 0;
        m.GetNextAssoc(pos, key, value);
        seen[key].push_back(value);
    }
    return seen;
}

std::vector<int> WalkKeys(const IntMap& m)
{
    std::vector<int> keys;
    for (POSITION pos = m.GetStartPosition(); pos;) {
        int key = 0, value = 0;
        m.GetNextAssoc(pos, key, value);
        keys.push_back(key);
    }
    return keys;
}

void ExpectEveryEntryOnce(const IntMap& m, const std::map<int, int>& expected)
{
    std::map<int, std::vector<int>> seen = Walk(m);
    EXPECT_EQ(expected.size(), seen.size());
    EXPECT_EQ(static_cast<INT_PTR>(expected.size()), m.GetCount());
    for (const auto& e : expected) {
        SCOPED_TRACE(e.first);
        ASSERT_EQ(1u, seen[e.first].size());
        EXPECT_EQ(e.second, seen[e.first][0]);
    }
}

TEST(CMapWalk, CoversEveryEntryExactlyOnce)
{
    // Sizes below, at and far above the bucket count, and keys that share buckets.
    struct Case {
        int count;
        int step;
        UINT buckets;
    } cases[] = {{1, 1, 17}, {17, 1, 17}, {40, 17, 17}, {500, 3, 17}, {300, 1, 1}, {200, 1024, 101}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " keys step " + std::to_string(c.step));
        IntMap m;
        m.InitHashTable(c.buckets);
        std::map<int, int> expected;
        for (int i = 0; i < c.count; ++i) {
            m.SetAt(i * c.step - 50, i);
            expected[i * c.step - 50] = i;
        }
        ExpectEveryEntryOnce(m, expected);
    }

    IntMap empty;
    EXPECT_EQ(nullptr, empty.GetStartPosition());
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(CMapWalk, OrderIsByBucketThenInsertion)
{
    IntMap oneBucket;
    oneBucket.InitHashTable(1);
    const std::vector<int> inserted = {30, -4, 12, 7, 1000000, 0};
    for (int k : inserted)
        oneBucket[k] = k;
    EXPECT_EQ(inserted, WalkKeys(oneBucket));

    // Small numbers hash to themselves: buckets in key order, whatever the insertion order.
    IntMap m;
    for (int k = 15; k >= 0; --k)
        m[k] = 1;
    std::vector<int> expected;
    for (int k = 0; k <= 15; ++k)
        expected.push_back(k);
    EXPECT_EQ(expected, WalkKeys(m));

    // An overwrite keeps the entry's place.
    oneBucket.SetAt(-4, 99);
    EXPECT_EQ(inserted, WalkKeys(oneBucket));
}

TEST(CMapEdit, SetAtOverwritesLookupAndSubscript)
{
    IntMap m;
    m.SetAt(5, 50);
    m.SetAt(5, 51);
    EXPECT_EQ(1, m.GetCount());
    int value = -1;
    EXPECT_TRUE(m.Lookup(5, value));
    EXPECT_EQ(51, value);

    value = -1;
    EXPECT_FALSE(m.Lookup(6, value));
    EXPECT_EQ(-1, value);  // untouched when missing

    EXPECT_EQ(0, m[6]);  // adds a zero value
    EXPECT_EQ(2, m.GetCount());
    m[6] += 3;
    m[6] += 3;
    EXPECT_TRUE(m.Lookup(6, value));
    EXPECT_EQ(6, value);
    ExpectEveryEntryOnce(m, {{5, 51}, {6, 6}});
}

TEST(CMapEdit, RemoveKeyThenWalk)
{
    IntMap m;
    std::map<int, int> expected;
    for (int i = 0; i < 100; ++i) {
        m[i * 7] = i;
        expected[i * 7] = i;
    }
    for (int i = 0; i < 100; i += 3) {
        EXPECT_TRUE(m.RemoveKey(i * 7));
        expected.erase(i * 7);
    }
    EXPECT_FALSE(m.RemoveKey(0));
    EXPECT_FALSE(m.RemoveKey(12345));
    ExpectEveryEntryOnce(m, expected);

    // Removing the entry just returned keeps the walk going.
    int visited = 0;
    for (POSITION pos = m.GetStartPosition(); pos;) {
        int key = 0, value = 0;
        m.GetNextAssoc(pos, key, value);
        ++visited;
        if (value % 2 == 0) {
            EXPECT_TRUE(m.RemoveKey(key));
            expected.erase(key);
        }
    }
    EXPECT_EQ(66, visited);
    ExpectEveryEntryOnce(m, expected);

    m.RemoveAll();
    EXPECT_TRUE(m.IsEmpty());
    EXPECT_EQ(nullptr, m.GetStartPosition());
    m[1] = 2;
    ExpectEveryEntryOnce(m, {{1, 2}});
}

TEST(CMapEdit, InitHashTableOnlyWhileEmpty)
{
    IntMap m;
    EXPECT_EQ(17u, m.GetHashTableSize());
    m.InitHashTable(31);
    EXPECT_EQ(31u, m.GetHashTableSize());
    m[1] = 1;
    m.InitHashTable(5);
    EXPECT_EQ(31u, m.GetHashTableSize());
    ExpectEveryEntryOnce(m, {{1, 1}});
    m.RemoveKey(1);
    m.InitHashTable(5, FALSE);
    EXPECT_EQ(5u, m.GetHashTableSize());
    m[2] = 2;
    ExpectEveryEntryOnce(m, {{2, 2}});
}

TEST(CMapKeys, StringKeysAreExactAndCaseSensitive)
{
    CMapStringToString m;
    m.InitHashTable(17);
    m.SetAt("http://a/", "one");
    m.SetAt("HTTP://A/", "two");
    m[CString("http://a/")] = "three";
    EXPECT_EQ(2, m.GetCount());
    CString value;
    EXPECT_TRUE(m.Lookup("http://a/", value));
    EXPECT_STREQ("three", value);
    EXPECT_TRUE(m.Lookup(CString("HTTP://A/"), value));
    EXPECT_STREQ("two", value);
    EXPECT_FALSE(m.Lookup("http://a", value));
    EXPECT_FALSE(m.Lookup("", value));

    std::map<std::string, std::string> seen;
    for (POSITION pos = m.GetStartPosition(); pos;) {
        CString key, v;
        m.GetNextAssoc(pos, key, v);
        EXPECT_TRUE(seen.emplace(static_cast<LPCSTR>(key), static_cast<LPCSTR>(v)).second);
    }
    EXPECT_EQ((std::map<std::string, std::string>{{"http://a/", "three"}, {"HTTP://A/", "two"}}), seen);

    // A CString key passed by reference.
    CMap<CString, const CString&, int, int> byRef;
    byRef[CString("k")] = 1;
    int n = 0;
    EXPECT_TRUE(byRef.Lookup(CString("k"), n));
    EXPECT_EQ(1, n);
}

TEST(CMapKeys, PointerWordAndWideIntegerKeys)
{
    int a = 0, b = 0;
    CMapPtrToPtr pointers;
    pointers[&a] = &b;
    pointers[&b] = NULL;
    void* found = &a;
    EXPECT_TRUE(pointers.Lookup(&b, found));
    EXPECT_EQ(nullptr, found);
    EXPECT_TRUE(pointers.Lookup(&a, found));
    EXPECT_EQ(&b, found);

    CMapWordToPtr words;
    words[65535] = &a;
    EXPECT_TRUE(words.Lookup(65535, found));
    EXPECT_FALSE(words.Lookup(0, found));

    CMapStringToPtr names;
    names["x"] = &a;
    EXPECT_TRUE(names.Lookup("x", found));
    EXPECT_EQ(&a, found);

    // Keys that differ only above 32 bits are different keys.
    CMap<__int64, __int64, int, int> sizes;
    sizes[0] = 1;
    sizes[4294967296LL] = 2;
    sizes[-4294967296LL] = 3;
    EXPECT_EQ(3, sizes.GetCount());
    int v = 0;
    EXPECT_TRUE(sizes.Lookup(4294967296LL, v));
    EXPECT_EQ(2, v);
    EXPECT_TRUE(sizes.Lookup(0, v));
    EXPECT_EQ(1, v);
}

TEST(CMapEdit, ValuesAndKeysAreDestroyed)
{
    Tracked::live = 0;
    {
        CMap<int, int, Tracked, const Tracked&> m;
        for (int i = 0; i < 30; ++i)
            m.SetAt(i, Tracked(i));
        EXPECT_EQ(30, Tracked::live);
        m.SetAt(3, Tracked(-3));
        EXPECT_EQ(30, Tracked::live);
        m.RemoveKey(4);
        EXPECT_EQ(29, Tracked::live);
        m.RemoveAll();
        EXPECT_EQ(0, Tracked::live);
        m.SetAt(1, Tracked(1));
    }
    EXPECT_EQ(0, Tracked::live);
}

} // namespace
