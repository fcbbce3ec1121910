// tests/foundation/MaskListTest.cpp
#include "foundation/MaskList.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string> MasksOf(const MaskList& list)
{
    std::vector<std::string> out;
    for (INT_PTR i = 0; i < list.masks.GetSize(); ++i)
        out.push_back(static_cast<const char*>(list.masks[i]));
    return out;
}

TEST(MaskListParse, SplitsAtSemicolonsAndAppendsAStar)
{
    struct Case {
        const char* text;
        std::vector<std::string> masks;
        const char* source;
    } cases[] = {
        {"a.example; b.example/x ;", {"a.example*", "b.example/x *"}, "a.example; b.example/x ;"},
        {"a.example;;b.example", {"a.example*", "b.example*"}, "a.example;;b.example"},
        {"a.example;\t\r\n b.example\r\n", {"a.example*", "b.example*"}, "a.example;\t\r\n b.example"},
        {"one; ;two", {"one*", "two*"}, "one; ;two"},
        {"a b ;c", {"a b *", "c*"}, "a b ;c"},
        {"*.zip", {"*.zip*"}, "*.zip"},
        {"host/dir*", {"host/dir**"}, "host/dir*"},
        {";x", {"x*"}, ";x"},
        {"x;  ", {"x*"}, "x;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MaskList list;
        list.enabled = true;
        list.Parse(c.text);
        EXPECT_EQ(c.masks, MasksOf(list));
        EXPECT_STREQ(c.source, list.sourceText);
        EXPECT_TRUE(list.enabled) << "only an empty text changes the flag";
    }
}

TEST(MaskListParse, BlankTextGivesNoMasksAndClearsEnabled)
{
    for (const char* text : std::vector<const char*>{"", " \t\r\n", NULL}) {
        SCOPED_TRACE(text ? text : "(null)");
        MaskList list;
        list.Parse("old.example");
        list.enabled = true;
        list.Parse(text);
        EXPECT_TRUE(MasksOf(list).empty());
        EXPECT_FALSE(list.enabled);
        EXPECT_EQ(0, list.Match("http://old.example/", 0));
    }
}

TEST(MaskListMatch, CasesOfSchemesWwwAndWildcards)
{
    struct Case {
        const char* typed;
        const char* address;
        int wwwBoth;
        int expected;
    } cases[] = {
        // The scheme and the address's "www." are skipped for a plain mask.
        {"host.example/files", "http://www.host.example/files/a.zip", 0, 1},
        {"host.example/files", "ftp://host.example/filesX", 0, 1},
        {"host.example/files", "host.example/files", 0, 1},
        {"host.example/files", "http://host.example/file", 0, 0},
        {"host.example/files", "http://other.example/host.example/files", 0, 0},
        // A mask with "www." wants it in the address unless both sides drop it.
        {"www.host.example", "http://host.example/", 0, 0},
        {"www.host.example", "http://host.example/", 1, 1},
        {"www.host.example", "http://www.host.example/", 0, 1},
        {"WWW.Host.Example", "http://www.host.example/", 0, 1},
        {"host.example", "http://WWW.host.example/", 1, 1},
        // The head is compared without case, later segments with it.
        {"HOST.example/Dir", "http://host.EXAMPLE/dir/x", 0, 1},
        {"*.zip", "http://host.example/a.zip", 0, 1},
        {"*.zip", "http://host.example/a.ZIP", 0, 0},
        {"*.zip", "http://host.example/a.zip?x=1", 0, 1},
        {"host.example/*/get*.zip", "http://host.example/a/b/getit.zip", 0, 1},
        {"host.example/*/get*.zip", "http://host.example/a/b/getit.rar", 0, 0},
        {"host.example/*b*a", "http://host.example/ab", 0, 0},
        {"host.example/*b*a", "http://host.example/aba", 0, 1},
        // A mask with its own scheme keeps it in the comparison.
        {"http://host.example/", "http://host.example/a", 0, 1},
        {"http://host.example/", "https://host.example/a", 0, 0},
        {"https://host.example/", "https://host.example/a", 0, 1},
        {"http://www.host.example/", "http://host.example/a", 0, 0},
        // A mask that starts with '*' sees the whole address, scheme and all.
        {"*ftp://", "ftp://host.example/a", 0, 1},
        {"*ftp://", "http://host.example/a", 0, 0},
        // A typed final '*' doubles the star and still matches by prefix.
        {"host.example/dir*", "http://host.example/dir", 0, 1},
        {"host.example/dir*", "http://host.example/directory/x", 0, 1},
        {"host.example/dir*", "http://host.example/di", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " ~ " + c.address + (c.wwwBoth ? " (www both)" : ""));
        MaskList list;
        list.Parse(c.typed);
        EXPECT_EQ(c.expected, list.Match(c.address, c.wwwBoth));
    }
}

TEST(MaskListMatch, AnyMaskOfTheListMatches)
{
    MaskList list;
    list.Parse("a.example/; *.iso; b.example/pub");
    EXPECT_EQ(1, list.Match("http://b.example/pub/x", 0));
    EXPECT_EQ(1, list.Match("http://c.example/x.iso", 0));
    EXPECT_EQ(0, list.Match("http://c.example/x.zip", 0));
    EXPECT_EQ(0, list.Match(NULL, 0));
}

} // namespace
