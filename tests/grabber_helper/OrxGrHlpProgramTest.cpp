// tests/grabber_helper/OrxGrHlpProgramTest.cpp
// OrxGrHlp.exe against a window of this test standing in for the engine's window 2.
#include "tests/grabber_helper/GrHlpEngineStandIn.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/UnixProgram.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Under Wine the control gives no document: its 51 waits of 50 ms come before the page.
const DWORD kPageMs = 30000;
const DWORD kEndMs = 15000;

std::string PageParameters(const GrHlpEngineStandIn& engine, const std::string& file, const std::string& url,
                           long id = 17)
{
    return "/a 2 /w " + engine.Handle() + " /fl 0 /i " + std::to_string(id) + " /fn \"" + file +
           "\" /ct \"text/html\" /u \"" + url + "\"";
}

// The helper on a page file of this content, run until its page done (false when none came).
bool RunPage(GrHlpEngineStandIn& engine, GrHlpProcess& helper, const orxtest::ScratchFolder& folder,
             const std::string& content, const std::string& url, long id = 17)
{
    const std::string page = folder.File("page.htm");
    if (!orxtest::WriteWholeFile(page, content))
        return false;
    helper.process = StartGrHlp(PageParameters(engine, page, url, id));
    return helper.process &&
           engine.PumpUntil([&] { return engine.Count(WM_COMMAND, ID_GRHLP_PAGE_DONE) > 0; }, kPageMs);
}

std::string ReadFixture(const char* name)
{
    std::string page;
    orxtest::ReadWholeFile(std::string("Z:") + ORX_GRHLP_PAGES + "/" + name, &page);
    return page;
}

std::vector<std::string> LinksOf(const GrHlpEngineStandIn::Event* event)
{
    std::vector<std::string> links;
    GrHlpFoundLinksRecord record;
    if (event && GrHlpReadFoundLinks(event->data.data(), static_cast<__int64>(event->data.size()), record)) {
        for (const GrHlpFoundLink& link : record.links)
            links.push_back(link.url + "|" + link.text);
    }
    return links;
}

TEST(OrxGrHlpProgram, AStartAddressOfThreeCharactersSendsNothingAndEnds)
{
    GrHlpEngineStandIn engine;
    GrHlpProcess helper;
    helper.process = StartGrHlp(PageParameters(engine, "C:\\none.htm", "abc"));
    ASSERT_TRUE(helper.process);
    ASSERT_TRUE(engine.PumpUntil([&] { return helper.Ended(); }, kEndMs));
    EXPECT_EQ(0u, helper.ExitCode());
    EXPECT_TRUE(engine.events.empty());
}

TEST(OrxGrHlpProgram, HelloThenTheLinksThenPageDoneThenQuitTwice)
{
    orxtest::ScratchFolder folder("grhlp");
    const std::string page = folder.File("page.htm"), frame = folder.File("frame.htm");
    ASSERT_TRUE(orxtest::WriteWholeFile(page, "<a href=\"one.html\">One</a><iframe src=\"inner.html\"></iframe>"
                                              "<img src=\"p.gif\" alt=\"P\">"));
    ASSERT_TRUE(orxtest::WriteWholeFile(frame, "<p>frame</p>"));
    GrHlpEngineStandIn engine;
    engine.answer = [&](const GrHlpFetchRequest&, std::string* file, std::string* type) {
        *file = frame;
        *type = "text/html";
        return true;
    };
    GrHlpProcess helper;
    helper.process = StartGrHlp(PageParameters(engine, page, "http://grhlp.test/dir/page.htm"));
    ASSERT_TRUE(helper.process);
    ASSERT_TRUE(engine.PumpUntil([&] { return engine.Count(WM_COMMAND, ID_GRHLP_PAGE_DONE) > 0; }, kPageMs));

    ASSERT_FALSE(engine.events.empty());
    const GrHlpEngineStandIn::Event& hello = engine.events.front();
    EXPECT_EQ(WM_GRHLP_HELLO, hello.message);
    EXPECT_EQ(17, hello.lParam);
    HWND helperWindow = reinterpret_cast<HWND>(hello.wParam);
    char name[64] = "";
    ::GetClassNameA(helperWindow, name, sizeof name);
    EXPECT_STREQ(kGrHlpHelperClass, name);
    // The page came from its file; only the frame went to the engine.
    std::vector<GrHlpFetchRequest> requests = engine.Requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("http://grhlp.test/dir/inner.html", requests[0].url);
    EXPECT_EQ(17, requests[0].requestId);
    EXPECT_EQ(0, requests[0].requestIndex);
    EXPECT_TRUE(requests[0].async);
    std::vector<std::string> expected = {"one.html|One", "inner.html|", "p.gif|P"};
    EXPECT_EQ(expected, LinksOf(engine.Last(WM_COPYDATA, kGrHlpFoundLinks)));
    EXPECT_EQ(17, engine.Last(WM_COMMAND, ID_GRHLP_PAGE_DONE)->lParam);
    EXPECT_EQ(1u, engine.Count(WM_COMMAND, ID_GRHLP_PAGE_DONE));

    EXPECT_EQ(1u, SendHelperCommand(engine, ID_GRHLP_QUIT));
    // The second quit finds no host; the window may already be gone.
    if (::IsWindow(helperWindow)) {
        EXPECT_EQ(1u, SendHelperCommand(engine, ID_GRHLP_QUIT));
    }
    ASSERT_TRUE(engine.PumpUntil([&] { return helper.Ended(); }, kEndMs));
    EXPECT_EQ(0u, helper.ExitCode());
}

TEST(OrxGrHlpProgram, AQuitWhileThePageLoadsEndsWithoutPageDone)
{
    orxtest::ScratchFolder folder("grhlp");
    const std::string page = folder.File("page.htm");
    ASSERT_TRUE(orxtest::WriteWholeFile(page, "<a href=\"x.html\">x</a>"));
    GrHlpEngineStandIn engine;
    GrHlpProcess helper;
    helper.process = StartGrHlp(PageParameters(engine, page, "http://grhlp.test/q"));
    ASSERT_TRUE(engine.PumpUntil([&] { return engine.Count(WM_GRHLP_HELLO) > 0; }, kPageMs));
    // The host is still waiting for the control's document.
    ASSERT_EQ(1u, SendHelperCommand(engine, ID_GRHLP_QUIT));
    ASSERT_TRUE(engine.PumpUntil([&] { return helper.Ended(); }, kEndMs));
    EXPECT_EQ(0u, helper.ExitCode());
    EXPECT_EQ(0u, engine.Count(WM_COMMAND, ID_GRHLP_PAGE_DONE));
    EXPECT_EQ(0u, engine.Count(WM_COPYDATA, kGrHlpFoundLinks));
}

TEST(OrxGrHlpProgram, RestartRunsThePageAgainFromItsFile)
{
    orxtest::ScratchFolder folder("grhlp");
    GrHlpEngineStandIn engine;
    GrHlpProcess helper;
    ASSERT_TRUE(RunPage(engine, helper, folder, "<a href=\"again.html\">A</a>", "http://grhlp.test/p"));
    EXPECT_EQ(1u, SendHelperCommand(engine, ID_GRHLP_RESTART));
    ASSERT_TRUE(engine.PumpUntil([&] { return engine.Count(WM_COMMAND, ID_GRHLP_PAGE_DONE) > 1; }, kPageMs));
    EXPECT_EQ(2u, engine.Count(WM_COPYDATA, kGrHlpFoundLinks));
    EXPECT_EQ(std::vector<std::string>{"again.html|A"}, LinksOf(engine.Last(WM_COPYDATA, kGrHlpFoundLinks)));
    // Served from its file both times: nothing was asked of the engine.
    EXPECT_TRUE(engine.Requests().empty());
    EXPECT_EQ(1u, engine.Count(WM_GRHLP_HELLO));
}

TEST(OrxGrHlpProgram, PagesWithNothingToLookAtOrHostileEndInPageDone)
{
    struct Case {
        const char* why;
        std::string page;
        std::vector<std::string> links;  // empty: no found-links record at all
    } cases[] = {
        {"nothing to look at", ReadFixture("nothing.html"), {}},
        {"an empty page file", "", {}},
        {"a page over the bound", std::string(40 * 1024 * 1024, 'x'), {}},
        {"100,000 nested elements", "<a href=\"top.html\">t</a>" + [] {
             std::string nested;
             for (int n = 0; n < 100000; ++n)
                 nested += "<div>";
             return nested;
         }(), {"top.html|t"}},
        {"NULs", std::string("<a href=\"n.html\">\0n</a>\0", 24), {"n.html| n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        orxtest::ScratchFolder folder("grhlp");
        GrHlpEngineStandIn engine;
        GrHlpProcess helper;
        ASSERT_TRUE(RunPage(engine, helper, folder, c.page, "http://grhlp.test/h.htm", 5));
        EXPECT_EQ(c.links, LinksOf(engine.Last(WM_COPYDATA, kGrHlpFoundLinks)));
        EXPECT_EQ(c.links.empty() ? 0u : 1u, engine.Count(WM_COPYDATA, kGrHlpFoundLinks));
    }
}

} // namespace
