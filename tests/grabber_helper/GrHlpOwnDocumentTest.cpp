// tests/grabber_helper/GrHlpOwnDocumentTest.cpp
#include "grabber_helper/GrHlpOwnDocument.h"
#include "grabber_helper/PageLinkExtraction.h"
#include "tests/grabber_helper/GrHlpFixturePages.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(GrHlpOwnDocument, FixturePagesGiveTheAddressesAnIndependentParserFinds)
{
    struct Case {
        const char* page;
        bool anything;
    } cases[] = {{"plain.html", true}, {"frameset.html", true}, {"messy.html", true}, {"nothing.html", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        std::vector<std::string> elements;
        std::vector<std::string> expected = ListingOf(c.page, &elements);
        const std::string page = FixturePage(c.page);
        ASSERT_FALSE(page.empty());
        GrHlpOwnDocument document;
        ASSERT_TRUE(document.Parse(page.data(), static_cast<__int64>(page.size())));
        ScriptLinkScanner scanner;
        std::vector<GrHlpLinkPair> pairs;
        EXPECT_EQ(c.anything, CollectPageLinks(document, scanner, true, &pairs));
        std::vector<std::string> found = PairsOf(pairs);
        EXPECT_EQ(expected, found);
        for (size_t n = 0; n < expected.size() && n < found.size(); ++n) {
            if (expected[n] != found[n])
                ADD_FAILURE() << "pair " << n << " of element " << elements[n];
        }
    }
}

TEST(GrHlpOwnDocument, ScriptsAndHandlersAreScannedAfterTheElements)
{
    const std::string page = "<html><body onclick=\"window.open('pop.html')\">"
                             "<script>location.href = 'moved.html'; var a = 'rel.html';</script>"
                             "<a href=\"javascript:go()\" onclick=\"x='http://h/click'\">go</a></body></html>";
    GrHlpOwnDocument document;
    ASSERT_TRUE(document.Parse(page.data(), static_cast<__int64>(page.size())));
    ScriptLinkScanner scanner;
    std::vector<GrHlpLinkPair> pairs;
    ASSERT_TRUE(CollectPageLinks(document, scanner, true, &pairs));
    std::vector<std::string> expected = {"javascript:go()\tgo", "pop.html\t", "http://h/click\t",
                                         "moved.html\t"};
    EXPECT_EQ(expected, PairsOf(pairs));
}

TEST(GrHlpOwnDocument, HostilePagesAreBoundedAndWalkedWithoutRecursion)
{
    struct Case {
        const char* why;
        std::string page;
        bool parsed;
        std::vector<std::string> found;
    } cases[] = {
        {"100,000 nested elements: what stands before the depth bound is kept",
         [] {
             std::string p = "<html><body><a href=\"before.html\">b</a>";
             for (int n = 0; n < 100000; ++n)
                 p += "<div>";
             return p + "<a href=\"deep.html\">d</a></body></html>";
         }(),
         true, {"before.html\tb"}},
        {"nesting within the depth bound",
         [] {
             std::string p;
             for (int n = 0; n < 250; ++n)
                 p += "<div>";
             return p + "<a href=\"deep.html\">d</a>";
         }(),
         true, {"deep.html\td"}},
        {"NULs inside the page and inside an address",
         std::string("<a href=\"a\0b.html\">x</a>\0\0<a href=\"after.html\">y</a>", 48), true,
         {"a b.html\tx", "after.html\ty"}},
        {"over the bound of a page", std::string(GrHlpOwnDocument::kMaxPageBytes + 1, 'a'), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        GrHlpOwnDocument document;
        EXPECT_EQ(c.parsed, document.Parse(c.page.data(), static_cast<__int64>(c.page.size())));
        ScriptLinkScanner scanner;
        std::vector<GrHlpLinkPair> pairs;
        CollectPageLinks(document, scanner, true, &pairs);
        if (!c.found.empty()) {
            EXPECT_EQ(c.found, PairsOf(pairs));
        }
    }
}

TEST(GrHlpOwnDocument, TextsArriveInTheSystemCodePageOrAsThePagesOwnBytes)
{
    ASSERT_EQ(1252u, ::GetACP());
    struct Case {
        const char* why;
        std::string page;
        std::string pair;
    } cases[] = {
        {"a UTF-8 page: its texts in the system code page", "<a href=\"m\xC3\xBCller.html\">Gr\xC3\xBC\xC3\x9F""e</a>",
         "m\xFCller.html\tGr\xFC\xDF""e"},
        {"another page: its own bytes", "<a href=\"m\xFCller.html\">\x80 \x9F</a>", "m\xFCller.html\t\x80 \x9F"},
        {"a page that names another encoding is read the same way",
         "<meta charset=\"windows-1251\"><a href=\"x.html\">\xC0\xC1</a>", "x.html\t\xC0\xC1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        GrHlpOwnDocument document;
        ASSERT_TRUE(document.Parse(c.page.data(), static_cast<__int64>(c.page.size())));
        ScriptLinkScanner scanner;
        std::vector<GrHlpLinkPair> pairs;
        CollectPageLinks(document, scanner, false, &pairs);
        EXPECT_EQ(std::vector<std::string>{c.pair}, PairsOf(pairs));
    }
}

TEST(GrHlpOwnDocument, ElementsPastTheBoundAreNotLookedAt)
{
    std::string page;
    for (size_t n = 0; n < GrHlpOwnDocument::kMaxElements + 10; ++n)
        page += "<a href=\"x\">";
    GrHlpOwnDocument document;
    ASSERT_TRUE(document.Parse(page.data(), static_cast<__int64>(page.size())));
    EXPECT_EQ(static_cast<long>(GrHlpOwnDocument::kMaxElements), document.Count(kGrHlpAll));
}

} // namespace
