// tests/foundation/WideStringTest.cpp
#include "foundation/WideString.h"
#include <gtest/gtest.h>
#include <string>
#include <cwchar>

TEST(WideString, EmptyStringHandsOutAValidText)
{
    WideString s;
    ASSERT_NE(s.GetText(), nullptr);
    EXPECT_STREQ(s.GetText(), L"");
    EXPECT_EQ(s.GetLength(), 0);

    WideString fromNull(static_cast<const wchar_t*>(nullptr));
    EXPECT_STREQ(fromNull.GetText(), L"");
}

TEST(WideString, AssigningNothingFreesTheText)
{
    WideString s(L"abc");
    const wchar_t* inlineText = WideString().GetText();
    (void)inlineText;
    s.Assign(L"");
    EXPECT_EQ(s.GetLength(), 0);
    EXPECT_STREQ(s.GetText(), L"");
    s.Assign(L"xyz");
    s.Assign(nullptr);
    EXPECT_EQ(s.GetLength(), 0);
    EXPECT_STREQ(s.GetText(), L"");
}

TEST(WideString, AssignFromItsOwnSuffix)
{
    WideString s(L"C:\\folder\\file.bin");
    s.Assign(s.GetText() + 3);
    EXPECT_STREQ(s.GetText(), L"folder\\file.bin");
    EXPECT_EQ(s.GetLength(), 15);
    s.Assign(s.GetText());  // the whole text onto itself
    EXPECT_STREQ(s.GetText(), L"folder\\file.bin");
}

// The terminator is the first character freed: nothing may be read from it afterwards.  Small
// texts of every length, so that some freed block is reused or overwritten by the heap.
TEST(WideString, AssignFromItsOwnTerminatorGivesTheEmptyText)
{
    for (int length = 1; length <= 64; ++length) {
        SCOPED_TRACE(length);
        WideString s(std::wstring(static_cast<size_t>(length), L'x').c_str());
        s.Assign(s.GetText() + s.GetLength());
        EXPECT_EQ(0, s.GetLength());
        EXPECT_STREQ(L"", s.GetText());
    }
}

TEST(WideString, ReplaceAllWithTextsFromItsOwnBuffer)
{
    WideString grow(L"a-b-c");
    grow.ReplaceAll(grow.GetText() + 1, L"++++++++");  // find "-b-c", freed when the text grows
    EXPECT_STREQ(L"a++++++++", grow.GetText());
    WideString shrink(L"xyzxyz");
    shrink.ReplaceAll(L"z", shrink.GetText() + 4);  // replacement "yz", overwritten in place
    EXPECT_STREQ(L"xyyzxyyz", shrink.GetText());
}

TEST(WideString, MultiByteConversion)
{
    WideString s;
    s.AssignMultiByte("Gr\xC3\xBC\xC3\x9F" "e_\xE4\xB8\xAD.txt", CP_UTF8);
    EXPECT_STREQ(s.GetText(), L"Gr\u00FC\u00DFe_\u4E2D.txt");
    EXPECT_EQ(s.GetLength(), 11);

    s.AssignMultiByte(nullptr, CP_UTF8);
    EXPECT_EQ(s.GetLength(), 0);

    WideString ansi("plain.txt");
    EXPECT_STREQ(ansi.GetText(), L"plain.txt");
}

TEST(WideString, AppendGrowsExactly)
{
    WideString s;
    s.Append(L"C:\\");
    s.Append(nullptr);
    s.Append(L"");
    s.Append(L"dir");
    EXPECT_STREQ(s.GetText(), L"C:\\dir");
    EXPECT_EQ(s.GetLength(), 6);
    s.Append(s.GetText());  // its own text
    EXPECT_STREQ(s.GetText(), L"C:\\dirC:\\dir");
}

TEST(WideString, Format)
{
    WideString s;
    s.Format("%s_%s%s", L"x", L"y", L".z");
    EXPECT_STREQ(s.GetText(), L"x_y.z");
    s.Format("%s%s\\", L"C:\\", L"dir");
    EXPECT_STREQ(s.GetText(), L"C:\\dir\\");

    WideString keep(L"old");
    keep.Format("%s_%s%s", L"x", nullptr, L"z");
    EXPECT_STREQ(keep.GetText(), L"old");
    keep.Format(nullptr, L"x");
    EXPECT_STREQ(keep.GetText(), L"old");

    // An argument may be the string itself.
    WideString self(L"ab");
    self.Format("%s-%s", self.GetText(), self.GetText());
    EXPECT_STREQ(self.GetText(), L"ab-ab");
}

TEST(WideString, FormatThatWouldNotFitLeavesTheText)
{
    // A conversion other than %s could write past the buffer sized for literal text and %s.
    WideString s(L"old");
    s.Format("%s%200d", L"x");
    EXPECT_STREQ(s.GetText(), L"old");
    s.Format("100%%: %s", L"done");
    EXPECT_STREQ(s.GetText(), L"100%: done");
}

TEST(WideString, ReplaceAll)
{
    struct Case { const wchar_t* text; const wchar_t* find; const wchar_t* repl; const wchar_t* expected; };
    const Case cases[] = {
        {L"aaaa", L"aa", L"b", L"bb"},
        {L"aaa", L"aa", L"b", L"ba"},
        {L"a.b.c", L".", L"::", L"a::b::c"},
        {L"abc", L"x", L"yy", L"abc"},
        {L"abc", L"b", L"b", L"abc"},
        {L"aXa", L"a", L"", L"X"},
        {L"aa", L"a", L"", L""},
        {L"%20a%20", L"%20", L" ", L" a "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "text " << static_cast<const void*>(c.text));
        WideString s(c.text);
        s.ReplaceAll(c.find, c.repl);
        EXPECT_STREQ(s.GetText(), c.expected);
        EXPECT_EQ(s.GetLength(), static_cast<int>(wcslen(c.expected)));
    }
    WideString s(L"abc");
    s.ReplaceAll(nullptr, L"x");
    s.ReplaceAll(L"a", nullptr);
    EXPECT_STREQ(s.GetText(), L"abc");
}

TEST(WideString, ReplaceChar)
{
    WideString s(L"a/b/c");
    s.ReplaceChar(L'/', L'\\');
    EXPECT_STREQ(s.GetText(), L"a\\b\\c");
    WideString e;
    e.ReplaceChar(L'a', L'b');
    EXPECT_STREQ(e.GetText(), L"");
}

TEST(WideString, CopiesOwnTheirBuffers)
{
    WideString a(L"one");
    WideString b(a);
    b.ReplaceChar(L'o', L'0');
    EXPECT_STREQ(a.GetText(), L"one");
    EXPECT_STREQ(b.GetText(), L"0ne");
    a = b;
    EXPECT_NE(a.GetText(), b.GetText());
    EXPECT_STREQ(a.GetText(), L"0ne");
}
