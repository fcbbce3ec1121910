// tests/grabber/ui/GrDisplayTextTest.cpp
#include "grabber/ui/GrDisplayText.h"
#include "foundation/FixedText.h"
#include <gtest/gtest.h>
#include <string>

namespace {

class GrDisplayTextTest : public testing::Test {
protected:
    void SetUp() override { ResetFixedTextsToEnglish(); }
};

TEST_F(GrDisplayTextTest, SizesInTheLargestUnitThatApplies)
{
    struct Case {
        __int64 size;
        const wchar_t* text;
    };
    const Case cases[] = {
        {0, L""},
        {-5, L""},
        {1, L"1  Bytes"},
        {1000, L"1000  Bytes"},
        {1023, L"1023  Bytes"},
        {1024, L"1,00  KB"},
        {1536, L"1,50  KB"},
        {1000 * 1024, L"0,97  MB"},
        {1023 * 1024, L"0,99  MB"},
        {1024 * 1024, L"1,00  MB"},
        {999LL * 1024 * 1024, L"999,00  MB"},
        {1000LL * 1024 * 1024, L"0,97  GB"},
        {5LL << 30, L"5,00  GB"},
        {(5LL << 30) + (512LL << 20), L"5,50  GB"},
        {3LL << 40, L"3072,00  GB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(c.text, GrSizeText(c.size, L","));
    }
    EXPECT_EQ(L"1.50  KB", GrSizeText(1536, L"."));
}

TEST_F(GrDisplayTextTest, StatusTextsAndTheReceivedPercentage)
{
    struct Case {
        int status;
        __int64 received, size;
        const wchar_t* text;
    };
    const Case cases[] = {
        {0, 1, 3, L""},
        {1, 0, 0, L"Complete"},
        {2, 0, 0, L"Not Found"},
        {3, 0, 0, L"Forbidden"},
        {4, 0, 0, L"Error"},
        {5, 1, 3, L"33,33%"},
        {5, 2, 3, L"66,66%"},
        {5, 0, 0, L""},
        {5, 0, 10, L"0,00%"},
        {5, 10, 10, L"100,00%"},
        {5, 1LL << 40, 3LL << 40, L"33,33%"},
        {5, 50, 10, L"100,00%"},  // a lying count shows the bound
        {5, -4, 10, L"0,00%"},
        {6, 1, 3, L""},
        {-1, 1, 3, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.status << " " << c.received << "/" << c.size);
        EXPECT_EQ(c.text, GrStatusText(c.status, c.received, c.size, L","));
    }
}

TEST_F(GrDisplayTextTest, RelativePageTexts)
{
    struct Case {
        const char* page;
        bool pageOther;
        const char* parent;
        bool parentOther;
        const wchar_t* text;  // null: no node
    };
    const Case cases[] = {
        {"http://site.com/a/b.html", false, "HTTP://SITE.COM/a/b.html", false, nullptr},
        {"http://site.com/a/c.html", false, "http://site.com/a/b.html", false, L"c.html"},
        {"http://site.com/a/d/c.html", false, "http://site.com/a/b.html", false, L"d/c.html"},
        {"http://site.com/c.html", false, "http://site.com/a/b.html", false, L"../c.html"},
        {"http://site.com/x/c.html", false, "http://site.com/a/b.html", false, L"../x/c.html"},
        {"http://site.com/c.html", false, "http://site.com/a/b/p.html", false, L"site.com/c.html"},
        {"http://site.com/a/", false, "http://site.com/a/b.html", false, L"/"},
        {"http://other.com/a/c.html", false, "http://site.com/a/b.html", false, L"other.com/a/c.html"},
        {"http://site.com/a/c.html", true, "http://site.com/a/b.html", false, L"site.com/a/c.html"},
        {"https://Site.com/a/c.html", false, "http://site.com/a/b.html", false, L"c.html"},
        {"site.com/a/c.html", false, "site.com/a/b.html", false, L"c.html"},
        {"", false, "http://site.com/", false, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " from " + c.parent);
        std::wstring text = L"unchanged";
        EXPECT_EQ(c.text != nullptr, RelativePageText(c.page, c.pageOther, c.parent, c.parentOther, &text));
        if (c.text)
            EXPECT_EQ(c.text, text);
    }
}

} // namespace
