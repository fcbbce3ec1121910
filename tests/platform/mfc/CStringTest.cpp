// tests/platform/mfc/CStringTest.cpp
#include "platform/mfc/CString.h"
#include "platform/mfc/CException.h"
#include <gtest/gtest.h>
#include <climits>
#include <cstring>
#include <string>

namespace {

// String ids of CStringTest.rc.
const UINT kIdsShort = 101;
const UINT kIdsLong = 102;

CString Formatted(LPCSTR format, ...)
{
    va_list args;
    va_start(args, format);
    CString s;
    s.FormatV(format, args);
    va_end(args);
    return s;
}

std::string Str(const CString& s)
{
    return std::string(static_cast<LPCSTR>(s), s.GetLength());
}

TEST(CStringBasics, EmptyByDefaultWithValidText)
{
    CString s;
    EXPECT_EQ(0, s.GetLength());
    EXPECT_TRUE(s.IsEmpty());
    ASSERT_NE(nullptr, static_cast<LPCSTR>(s));
    EXPECT_STREQ("", s);
    CString fromNull(static_cast<LPCSTR>(NULL));
    EXPECT_STREQ("", fromNull);
    s = "abc";
    s.Empty();
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_STREQ("", s);
}

TEST(CStringBasics, CopyAndAssignAreIndependentValues)
{
    CString a("hello");
    CString b(a);
    b.SetAt(0, 'J');
    EXPECT_STREQ("hello", a);
    EXPECT_STREQ("Jello", b);

    CString c;
    c = a;
    c += "!";
    EXPECT_STREQ("hello", a);
    EXPECT_STREQ("hello!", c);

    c = 'x';
    EXPECT_STREQ("x", c);
    EXPECT_EQ(1, c.GetLength());
    c = static_cast<LPCSTR>(NULL);
    EXPECT_TRUE(c.IsEmpty());

    CString repeated('-', 4);
    EXPECT_STREQ("----", repeated);
    CString part("abcdef", 3);
    EXPECT_STREQ("abc", part);
}

TEST(CStringBasics, AssignFromOwnText)
{
    CString s("download");
    s = s;
    EXPECT_STREQ("download", s);
    s = static_cast<LPCSTR>(s) + 4;  // its own tail
    EXPECT_STREQ("load", s);
    s += s;
    EXPECT_STREQ("loadload", s);
    s += static_cast<LPCSTR>(s) + 6;
    EXPECT_STREQ("loadloadad", s);
    s.Insert(0, static_cast<LPCSTR>(s) + 8);
    EXPECT_STREQ("adloadloadad", s);
}

TEST(CStringBasics, GetAtSetAtIndex)
{
    CString s("abc");
    EXPECT_EQ('a', s.GetAt(0));
    EXPECT_EQ('c', s[2]);
    EXPECT_EQ('\0', s.GetAt(3));
    EXPECT_EQ('\0', s.GetAt(-1));
    EXPECT_EQ('\0', s.GetAt(100));
    s.SetAt(1, 'X');
    s.SetAt(3, 'Y');  // out of range: ignored
    s.SetAt(-1, 'Y');
    EXPECT_STREQ("aXc", s);
    EXPECT_EQ(3, s.GetLength());
}

TEST(CStringSubstrings, LeftMidRightClamp)
{
    const CString s("abcdef");
    struct Case {
        CString got;
        const char* expected;
    } cases[] = {
        {s.Left(2), "ab"},       {s.Left(0), ""},          {s.Left(-1), ""},        {s.Left(99), "abcdef"},
        {s.Mid(2), "cdef"},      {s.Mid(6), ""},           {s.Mid(7), ""},          {s.Mid(-3), "abcdef"},
        {s.Mid(1, 3), "bcd"},    {s.Mid(4, 10), "ef"},     {s.Mid(6, 1), ""},       {s.Mid(9, 2), ""},
        {s.Mid(2, 0), ""},       {s.Mid(2, -1), ""},       {s.Mid(-2, 3), "abc"},   {s.Right(2), "ef"},
        {s.Right(0), ""},        {s.Right(-4), ""},        {s.Right(99), "abcdef"},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(row++);
        EXPECT_STREQ(c.expected, c.got);
        EXPECT_EQ(static_cast<int>(std::strlen(c.expected)), c.got.GetLength());
    }
}

TEST(CStringSearch, FindTextFromPosition)
{
    struct Case {
        const char* text;
        const char* sub;
        int start;
        int expected;
    } cases[] = {
        {"abcabc", "bc", 0, 1},  {"abcabc", "bc", 1, 1},  {"abcabc", "bc", 2, 4},    {"abcabc", "bc", 5, -1},
        {"abcabc", "bc", 6, -1}, {"abcabc", "bc", 7, -1}, {"abcabc", "bc", -1, -1},  {"abcabc", "abcabcx", 0, -1},
        {"abcabc", "c", 5, 5},   {"abcabc", "", 3, 3},    {"", "a", 0, -1},          {"aaa", "aa", 1, 1},
        {"http://x/", "://", 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.sub + " @" + std::to_string(c.start));
        EXPECT_EQ(c.expected, CString(c.text).Find(c.sub, c.start));
    }
    EXPECT_EQ(-1, CString("abc").Find(static_cast<LPCSTR>(NULL)));
}

TEST(CStringSearch, FindCharReverseFindFindOneOf)
{
    struct Case {
        const char* text;
        char ch;
        int start;
        int find;
        int reverseFind;
    } cases[] = {
        {"a/b/c", '/', 0, 1, 3}, {"a/b/c", '/', 2, 3, 3}, {"a/b/c", '/', 4, -1, 3}, {"a/b/c", '/', 5, -1, 3},
        {"a/b/c", '/', -2, -1, 3}, {"abc", 'x', 0, -1, -1}, {"", 'a', 0, -1, -1}, {"aaa", 'a', 2, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.ch + " @" + std::to_string(c.start));
        CString s(c.text);
        EXPECT_EQ(c.find, s.Find(c.ch, c.start));
        EXPECT_EQ(c.reverseFind, s.ReverseFind(c.ch));
    }
    EXPECT_EQ(1, CString("a?b#c").FindOneOf("#?"));
    EXPECT_EQ(-1, CString("abc").FindOneOf("xyz"));
    EXPECT_EQ(-1, CString("abc").FindOneOf(""));
}

TEST(CStringSearch, SpanIncludingExcluding)
{
    CString s("123abc456");
    EXPECT_STREQ("123", s.SpanIncluding("0123456789"));
    EXPECT_STREQ("", s.SpanIncluding("abc"));
    EXPECT_STREQ("123abc456", s.SpanIncluding("0123456789abc"));
    EXPECT_STREQ("123", s.SpanExcluding("cba"));
    EXPECT_STREQ("123abc456", s.SpanExcluding("xyz"));
    EXPECT_STREQ("", s.SpanExcluding("1"));
}

TEST(CStringCompare, CompareAndOperatorsBothSides)
{
    CString abc("abc"), abd("abd"), upper("ABC");
    EXPECT_EQ(0, abc.Compare("abc"));
    EXPECT_LT(abc.Compare("abd"), 0);
    EXPECT_GT(abc.Compare("ab"), 0);
    EXPECT_GT(abc.Compare(""), 0);
    EXPECT_NE(0, abc.Compare("ABC"));
    EXPECT_EQ(0, abc.CompareNoCase("ABC"));
    EXPECT_LT(abc.CompareNoCase("ABD"), 0);
    EXPECT_GT(CString("b").CompareNoCase("A"), 0);
    // Bytes above 0x7F order after ASCII, as unsigned chars.
    EXPECT_GT(CString("\xE9").Compare("z"), 0);

    EXPECT_TRUE(abc == CString("abc"));
    EXPECT_TRUE(abc == "abc");
    EXPECT_TRUE("abc" == abc);
    EXPECT_FALSE(abc == upper);
    EXPECT_TRUE(abc != abd);
    EXPECT_TRUE(abc != "abd");
    EXPECT_TRUE("abd" != abc);
    EXPECT_TRUE(abc < abd);
    EXPECT_TRUE(abc < "abd");
    EXPECT_TRUE("abc" < abd);
    EXPECT_FALSE("abd" < abc);
    EXPECT_TRUE(abd > abc);
    EXPECT_TRUE(abd > "abc");
    EXPECT_TRUE("abd" > abc);
    EXPECT_FALSE("abc" > abd);
    EXPECT_TRUE(abc <= abc);
    EXPECT_TRUE(abc <= "abd");
    EXPECT_TRUE("abc" <= abc);
    EXPECT_FALSE("abd" <= abc);
    EXPECT_TRUE(abd >= abc);
    EXPECT_TRUE(abd >= "abd");
    EXPECT_TRUE("abd" >= abc);
    EXPECT_FALSE("abc" >= abd);
}

TEST(CStringCompare, ConcatenationForms)
{
    CString a("ab"), b("cd");
    EXPECT_STREQ("abcd", a + b);
    EXPECT_STREQ("ab!", a + "!");
    EXPECT_STREQ("!ab", "!" + a);
    EXPECT_STREQ("ab/", a + '/');
    EXPECT_STREQ("/ab", '/' + a);
    CString s;
    s += a;
    s += "-";
    s += 'x';
    EXPECT_STREQ("ab-x", s);
    EXPECT_STREQ("ab", a);

    // A long run of appends keeps every byte.
    CString big;
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        big += static_cast<char>('a' + i % 26);
        expected += static_cast<char>('a' + i % 26);
    }
    EXPECT_EQ(expected, Str(big));
}

TEST(CStringEdit, CaseAndReverse)
{
    CString s("Abc-\xC9z");
    EXPECT_STREQ("ABC-\xC9Z", CString(s).MakeUpper());
    EXPECT_STREQ("abc-\xC9z", CString(s).MakeLower());
    EXPECT_STREQ("z\xC9-cbA", CString(s).MakeReverse());
    EXPECT_STREQ("", CString().MakeReverse());
}

TEST(CStringEdit, ReplaceTextAndChar)
{
    struct Case {
        const char* text;
        const char* from;
        const char* to;
        int count;
        const char* expected;
    } cases[] = {
        {"aaa", "aa", "b", 1, "ba"},          // matches do not overlap
        {"aaaa", "aa", "b", 2, "bb"},
        {"abab", "aba", "x", 1, "xb"},
        {"a.b.c", ".", "::", 2, "a::b::c"},
        {"a::b::c", "::", "", 2, "abc"},
        {"abc", "x", "y", 0, "abc"},
        {"abc", "", "y", 0, "abc"},
        {"abc", "abc", "abcabc", 1, "abcabc"},  // no rescanning of the new text
        {"", "a", "b", 0, ""},
        {"xax", "a", NULL, 1, "xx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.from);
        CString s(c.text);
        EXPECT_EQ(c.count, s.Replace(c.from, c.to));
        EXPECT_STREQ(c.expected, s);
        EXPECT_EQ(static_cast<int>(std::strlen(c.expected)), s.GetLength());
    }
    CString path("C:/a/b/");
    EXPECT_EQ(3, path.Replace('/', '\\'));
    EXPECT_STREQ("C:\\a\\b\\", path);
    EXPECT_EQ(0, path.Replace('/', '\\'));
}

TEST(CStringEdit, RemoveInsertDelete)
{
    CString s("a-b-c");
    EXPECT_EQ(2, s.Remove('-'));
    EXPECT_STREQ("abc", s);
    EXPECT_EQ(3, s.GetLength());
    EXPECT_EQ(0, s.Remove('-'));

    struct Case {
        const char* text;
        int index;
        const char* insert;  // NULL: Delete(index, count)
        int count;
        const char* expected;
    } cases[] = {
        {"abc", 0, "X", 0, "Xabc"},   {"abc", 1, "XY", 0, "aXYbc"}, {"abc", 3, "X", 0, "abcX"},
        {"abc", 10, "X", 0, "abcX"},  {"abc", -5, "X", 0, "Xabc"},  {"", 4, "X", 0, "X"},
        {"abc", 1, "", 0, "abc"},     {"abcdef", 1, NULL, 2, "adef"}, {"abcdef", 4, NULL, 10, "abcd"},
        {"abcdef", 6, NULL, 1, "abcdef"}, {"abcdef", 9, NULL, 1, "abcdef"}, {"abcdef", -1, NULL, 1, "bcdef"},
        {"abcdef", 2, NULL, 0, "abcdef"}, {"abcdef", 0, NULL, 6, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.index));
        CString t(c.text);
        int length = c.insert ? t.Insert(c.index, c.insert) : t.Delete(c.index, c.count);
        EXPECT_STREQ(c.expected, t);
        EXPECT_EQ(static_cast<int>(std::strlen(c.expected)), length);
        EXPECT_EQ(length, t.GetLength());
    }
    CString u("ac");
    EXPECT_EQ(3, u.Insert(1, 'b'));
    EXPECT_EQ(4, u.Insert(99, 'd'));
    EXPECT_STREQ("abcd", u);
}

TEST(CStringEdit, TrimForms)
{
    enum Op { kBoth, kLeft, kRight };
    struct Case {
        const char* text;
        Op op;
        const char* set;  // NULL: white space; one char: the char form
        const char* expected;
    } cases[] = {
        {" \t\r\n x y \r\n", kBoth, NULL, "x y"},
        {" \t x ", kLeft, NULL, "x "},
        {" x \t\r\n\v\f", kRight, NULL, " x"},
        {"    ", kBoth, NULL, ""},
        {"", kRight, NULL, ""},
        {"//a/b//", kBoth, "/", "a/b"},
        {"//a/b//", kLeft, "/", "a/b//"},
        {"//a/b//", kRight, "/", "//a/b"},
        {"path\\/ \\", kRight, "\\/ ", "path"},
        {"\"'value'\"", kBoth, "\"'", "value"},
        {"abcxyz", kRight, "zyx", "abc"},
        {"abcxyz", kRight, "yx", "abcxyz"},  // the set must reach the end
        {"xxx", kRight, "x", ""},
        {"abc", kRight, "", "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("[") + c.text + "] " + std::to_string(c.op) + " " + (c.set ? c.set : "ws"));
        CString s(c.text);
        bool one = c.set && std::strlen(c.set) == 1;
        switch (c.op) {
        case kBoth:
            if (!c.set)
                s.Trim();
            else if (one)
                s.Trim(c.set[0]);
            else
                s.Trim(c.set);
            break;
        case kLeft:
            if (!c.set)
                s.TrimLeft();
            else if (one)
                s.TrimLeft(c.set[0]);
            else
                s.TrimLeft(c.set);
            break;
        case kRight:
            if (!c.set)
                s.TrimRight();
            else if (one)
                s.TrimRight(c.set[0]);
            else
                s.TrimRight(c.set);
            break;
        }
        EXPECT_STREQ(c.expected, s);
        EXPECT_EQ(static_cast<int>(std::strlen(c.expected)), s.GetLength());
    }
}

TEST(CStringFormat, Conversions)
{
    struct Case {
        CString got;
        const char* expected;
    } cases[] = {
        {Formatted("%s=%d", "n", -42), "n=-42"},
        {Formatted("%ld|%lu", -7L, 4294967295UL), "-7|4294967295"},
        {Formatted("%u", 3000000000U), "3000000000"},
        {Formatted("%x/%X", 255, 0xABCDU), "ff/ABCD"},
        {Formatted("%02d:%02d", 5, 123), "05:123"},
        {Formatted("%I64d", 4294967296LL), "4294967296"},
        {Formatted("%I64d", 9223372036854775807LL), "9223372036854775807"},
        {Formatted("%I64d", -5000000000LL), "-5000000000"},
        {Formatted("%I64d", -1LL), "-1"},
        // The 64-bit argument must take both of its stack slots.
        {Formatted("%I64d %d %s", 6442450944LL, 7, "end"), "6442450944 7 end"},
        {Formatted("%.1f", 12.34), "12.3"},
        {Formatted("%.1f", 99.96), "100.0"},
        {Formatted("%.1f KB/s", 0.0), "0.0 KB/s"},
        {Formatted("%hu", 65535), "65535"},
        {Formatted("%hu", 70000), "4464"},
        {Formatted("%c%c", 'O', 'k'), "Ok"},
        {Formatted("100%%"), "100%"},
        {Formatted(""), ""},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(row++);
        EXPECT_STREQ(c.expected, c.got);
        EXPECT_EQ(static_cast<int>(std::strlen(c.expected)), c.got.GetLength());
    }
}

TEST(CStringFormat, FormatReplacesAppendFormatAppends)
{
    CString s("old text");
    s.Format("%d-%s", 1, "a");
    EXPECT_STREQ("1-a", s);
    s.AppendFormat("|%I64d", 5000000000LL);
    EXPECT_STREQ("1-a|5000000000", s);
    s.Format("");
    EXPECT_TRUE(s.IsEmpty());

    // The argument may be the string's own text.
    CString own("abc");
    own.Format("<%s>", static_cast<LPCSTR>(own));
    EXPECT_STREQ("<abc>", own);
    own.AppendFormat("%s", static_cast<LPCSTR>(own));
    EXPECT_STREQ("<abc><abc>", own);

    std::string longText(5000, 'q');
    CString big;
    big.Format("[%s]", longText.c_str());
    EXPECT_EQ("[" + longText + "]", Str(big));

    CString kept("kept");
    kept.Format(static_cast<LPCSTR>(NULL));
    EXPECT_STREQ("kept", kept);
}

TEST(CStringBuffer, GetBufferReleaseBuffer)
{
    CString s;
    char* p = s.GetBuffer(10);
    ASSERT_NE(nullptr, p);
    std::strcpy(p, "hello");
    s.ReleaseBuffer();
    EXPECT_STREQ("hello", s);
    EXPECT_EQ(5, s.GetLength());

    p = s.GetBuffer(0);  // keeps the text, room for at least its length
    EXPECT_STREQ("hello", p);
    p[1] = 'a';
    s.ReleaseBuffer(3);
    EXPECT_STREQ("hal", s);
    EXPECT_EQ(3, s.GetLength());

    p = s.GetBuffer(200);
    std::memset(p, 'z', 200);
    p[200] = 0;
    s.ReleaseBuffer(-1);
    EXPECT_EQ(200, s.GetLength());
    EXPECT_EQ(std::string(200, 'z'), Str(s));

    p = s.GetBufferSetLength(4);
    std::memcpy(p, "WXYZ", 4);
    s.ReleaseBuffer(4);
    EXPECT_STREQ("WXYZ", s);

    CString e;
    std::strcpy(e.GetBufferSetLength(2), "ok");
    EXPECT_EQ(2, e.GetLength());
    EXPECT_STREQ("ok", e);

    // A caller that writes no null: the length stops at the buffer's end.
    CString n;
    p = n.GetBuffer(8);
    std::memset(p, 'n', 8);
    n.ReleaseBuffer();
    EXPECT_GE(n.GetLength(), 8);
}

TEST(CStringBuffer, HugeBufferThrowsMemoryExceptionAndKeepsText)
{
    CString s("intact");
    bool caught = false;
    try {
        s.GetBuffer(INT_MAX - 16);
    } catch (CException* e) {
        caught = true;
        EXPECT_NE(nullptr, dynamic_cast<CMemoryException*>(e));
        e->Delete();
    }
    EXPECT_TRUE(caught);
    EXPECT_STREQ("intact", s);
    EXPECT_EQ(6, s.GetLength());
}

TEST(CStringLoadString, ReadsTheProgramsStringTable)
{
    CString s("unchanged");
    EXPECT_FALSE(s.LoadString(9999));
    EXPECT_STREQ("unchanged", s);

    ASSERT_TRUE(s.LoadString(kIdsShort));
    EXPECT_STREQ("Main download queue", s);

    ASSERT_TRUE(s.LoadString(kIdsLong));
    std::string expected;
    for (int i = 0; i < 70; ++i)
        expected += "0123456789";
    EXPECT_EQ(expected, Str(s));
}

} // namespace
