// tests/engine/CookieListTest.cpp
#include "engine/CookieList.h"
#include <gtest/gtest.h>
#include <string>

namespace {

std::string Composed(const CookieList& list)
{
    CString out;
    if (!list.Compose(out))
        return "<none>";
    return std::string(out);
}

TEST(CookieListTest, SplitsAndComposesHeaderText)
{
    const struct {
        const char* text;
        const char* composed;
        int count;
    } cases[] = {
        {"a=1; b=2", "a=1; b=2", 2},
        {"a=1;b=2", "a=1; b=2", 2},
        {"   a=1;  b", "a=1; b", 2},
        {"a=", "a", 1},
        {"a=x=y", "a=x=y", 1},
        {"\tname=v", "\tname=v", 1},                // only spaces are skipped
        {"a=1; b=2; ", "a=1; b=2; ", 3},          // the trailing separator gives an empty pair
        {";", "; ", 2},
        {"a=1; a=2", "a=1; a=2", 2},               // adding keeps repeats
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CookieList list;
        list.AddFromText(c.text);
        EXPECT_EQ(c.count, list.Count());
        EXPECT_EQ(c.composed, Composed(list));
    }
    CookieList none;
    none.AddFromText(NULL);
    none.AddFromText("");
    EXPECT_EQ("<none>", Composed(none));
}

TEST(CookieListTest, SetReplacesEveryPairOfTheNameInPlace)
{
    CookieList list;
    list.AddFromText("a=1; SID=old; b=2; sid=older");
    list.Set("sId", "new");
    EXPECT_EQ("a=1; SID=new; b=2; sid=new", Composed(list));
    list.Set("c", NULL);
    EXPECT_EQ("a=1; SID=new; b=2; sid=new; c", Composed(list));

    CookieList merged;
    merged.AddFromText("a=1; b=2");
    merged.MergeFromText("B=3; d=4");
    EXPECT_EQ("a=1; b=3; d=4", Composed(merged));
}

TEST(CookieListTest, ComposeAppendsToWhatTheOutputHolds)
{
    CookieList list;
    CString out("Cookie: ");
    EXPECT_FALSE(list.Compose(out));
    EXPECT_EQ(std::string("Cookie: "), std::string(out));
    list.Add("x", "1");
    EXPECT_TRUE(list.Compose(out));
    EXPECT_EQ(std::string("Cookie: x=1"), std::string(out));
}

TEST(CookieListTest, PairsThatWouldBreakTheHeaderAreNeverStored)
{
    CookieList list;
    list.AddFromText("a=1; evil=x\r\nX-Injected: 1; b=2");
    list.Add("c\n", "3");
    list.Add("d", "4\x7f");
    list.Set("a", "5\r");
    list.MergeFromText(std::string("e=6\0", 4).c_str());  // a NUL ends the text
    EXPECT_EQ("a=1; b=2; e=6", Composed(list));
}

TEST(CookieListTest, GrowsByFivePairsFromTen)
{
    CookieList list;
    EXPECT_EQ(10, list.Capacity());
    for (int i = 0; i < 11; ++i)
        list.Add("n", "v");
    EXPECT_EQ(11, list.Count());
    EXPECT_EQ(15, list.Capacity());
}

} // namespace
