// tests/grabber/engine/GrPagesTest.cpp
// Found links becoming items once, a page's links read and added as one batch through window 1, the
// helper page queue, and levels lowered along a long chain.
#include "dialogs/MainWndPayloads.h"
#include "engine/EngineServices.h"
#include "grabber/engine/GrItem.h"
#include "tests/grabber/engine/GrTestSupport.h"
#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

struct SiteNote {
    WPARAM page;
    LPARAM before;
};
std::vector<SiteNote> g_siteNotes;

LRESULT CALLBACK SiteProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == Gr::PAGE_COMPLETE)
        g_siteNotes.push_back(SiteNote{wParam, lParam});
    return DefWindowProcA(window, message, wParam, lParam);
}

class GrPagesTest : public grtest::GrFixture {
protected:
    void SetUp() override
    {
        grtest::GrFixture::SetUp();
        OpenStore();
        gr->startingPage = "http://h.example/dir/index.html";
        gr->SetBS();
        gr->settings.nLevel = 5;
        gr->settings.nLevelOS = 1;
        gr->settings.allSOMD = 1;
        char start[] = "http://h.example/dir/index.html";
        ASSERT_EQ(0, gr->AddLnk(-1, start, "", "", "", 0, 0));
    }
    long Add(const char* address, long parent = 0, long level = 1, const char* text = "")
    {
        std::string copy = address;
        return gr->AddLnk(parent, &copy[0], "", "", text, level, 0);
    }
    GrItem Item(long index)
    {
        GrItem item;
        EXPECT_TRUE(gr->itemStore.ReadItem(index, item, false));
        return item;
    }
    std::set<std::string> ChildUrls(long page)
    {
        std::set<std::string> urls;
        for (DWORD child : Item(page).children)
            urls.insert(Item(static_cast<long>(child)).url.GetString());
        return urls;
    }
    // The batch goes to window 1 by its key, as the helpers' batches do.
    void SendBatch(long page, const std::vector<std::string>& addresses, const std::string& text = "")
    {
        GrLinkBatch* batch = new GrLinkBatch;
        batch->page = page;
        for (const std::string& address : addresses)
            batch->links.push_back(GrFoundLink{address, text, ""});
        const LPARAM key = GetKeyedRecords()->Put(kRecordGrLinkBatch, batch);
        ASSERT_NE(0, key);
        SendMessageA(gr->asyncWnd, WM_COMMAND, Gr::PAGE_COMPLETE, key);
        EXPECT_EQ(nullptr, GetKeyedRecords()->Take(kRecordGrLinkBatch, key)) << "window 1 took the batch";
    }
};

TEST_F(GrPagesTest, ABatchAddsEachAddressOnceCombinedWithThePage)
{
    struct Case {
        const char* name;
        std::vector<std::string> links;
        std::set<std::string> children;
    };
    const Case cases[] = {
        {"relative in the page's folder", {"a.html"}, {"http://h.example/dir/a.html"}},
        {"found twice on the page", {"b.html", "b.html", "./b.html"}, {"http://h.example/dir/b.html"}},
        {"an absolute address is kept", {"http://h.example/other/c.html"}, {"http://h.example/other/c.html"}},
        {"root-relative", {"/top.html"}, {"http://h.example/top.html"}},
        {"a trailing quote without a query", {"http://h.example/dir/d.html\"", "http://h.example/dir/e.html'"},
         {"http://h.example/dir/d.html", "http://h.example/dir/e.html"}},
        {"a quote before a query stays", {"http://h.example/dir/q.html?a='"}, {"http://h.example/dir/q.html?a='"}},
        {"a fragment is cut", {"f.html#part"}, {"http://h.example/dir/f.html"}},
        {"a mail link is no item", {"mailto:someone@h.example"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gr->itemStore.Reset();
        Add("http://h.example/dir/index.html", -1, 0);
        SendBatch(0, c.links);
        EXPECT_EQ(c.children, ChildUrls(0));
        EXPECT_EQ(static_cast<long>(1 + c.children.size()), gr->itemStore.GetItemCount());
        for (DWORD child : Item(0).children) {
            EXPECT_EQ(1, Item(static_cast<long>(child)).level);
            EXPECT_EQ(0, Item(static_cast<long>(child)).parentIndex);
        }
    }
}

TEST_F(GrPagesTest, ALinkFoundAgainAddsNoItemAndKeepsItsFirstDescription)
{
    const long first = Add("http://h.example/dir/x.zip", 0, 1, "");
    ASSERT_EQ(1, first);
    EXPECT_EQ(first, Add("http://h.example/dir/x.zip#again", 0, 1, "the text"));
    EXPECT_EQ(first, Add("http://h.example/dir/x.zip", 0, 1, "another text"));
    EXPECT_EQ(2, gr->itemStore.GetItemCount());
    EXPECT_STREQ("the text", Item(first).description);
}

TEST_F(GrPagesTest, AddressesThatGiveNoItem)
{
    gr->denyLogout = 1;
    gr->logoutUrl = "http://h.example/dir/logout.html";
    EXPECT_EQ(-2, Add("http://h.example/dir/logout.html#x"));
    EXPECT_EQ(-2, Add("http://h.example:99999/a.html"));
    gr->closing = 1;
    EXPECT_EQ(-1, Add("http://h.example/dir/late.html"));
    gr->closing = 0;
    EXPECT_EQ(1, gr->itemStore.GetItemCount());
}

TEST_F(GrPagesTest, FileNamesOfAddresses)
{
    struct Case {
        const char* address;
        const char* fileName;
    };
    const Case cases[] = {
        {"http://h.example/dir/page.html?x=1", "page.html"},
        {"http://h.example/dir/sub/", "/dir/sub/"},
        {"http://other.example/", "index.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const long index = Add(c.address);
        ASSERT_GT(index, 0);
        EXPECT_STREQ(c.fileName, Item(index).fileName);
    }
}

// The site window hears of a page that gained children, with its earlier number of them; the wizard
// of every batch.
TEST_F(GrPagesTest, TheSiteWindowHearsOfNewChildrenAndTheWizardOfEachBatch)
{
    WNDCLASSA wc = {};
    wc.lpszClassName = "GrPagesTestSite";
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpfnWndProc = &SiteProc;
    RegisterClassA(&wc);
    HWND site = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL);
    HWND wizard = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL);
    ASSERT_NE(nullptr, site);
    gr->siteWnd = site;
    gr->wizardWnd = wizard;
    g_siteNotes.clear();
    SendBatch(0, {"a.html", "b.html"});
    SendBatch(0, {"b.html", "c.html"});
    SendBatch(0, {"a.html", "c.html"});
    ASSERT_EQ(2u, g_siteNotes.size());
    EXPECT_EQ(0u, g_siteNotes[0].page);
    EXPECT_EQ(0, g_siteNotes[0].before);
    EXPECT_EQ(2, g_siteNotes[1].before);
    int steps = 0;
    MSG msg;
    while (PeekMessageA(&msg, wizard, WM_COMMAND, WM_COMMAND, PM_REMOVE))
        steps += msg.wParam == static_cast<WPARAM>(Gr::ID_GR_STEP_DONE) ? 1 : 0;
    EXPECT_EQ(3, steps);
    gr->siteWnd = gr->wizardWnd = NULL;
    DestroyWindow(site);
    DestroyWindow(wizard);
}

TEST_F(GrPagesTest, ABatchAfterClosingIsFreedWithoutEffect)
{
    const int before = PayloadTable::GetCount();
    gr->closing = 1;
    SendBatch(0, {"late.html"});
    gr->closing = 0;
    EXPECT_EQ(before, PayloadTable::GetCount());
    EXPECT_EQ(1, gr->itemStore.GetItemCount());
    EXPECT_TRUE(Item(0).children.empty());
}

TEST_F(GrPagesTest, ALinkTextIsKeptWith255Bytes)
{
    SendBatch(0, {"long.html"}, std::string(300, 'w'));
    const long child = static_cast<long>(Item(0).children.at(0));
    EXPECT_EQ(std::string(255, 'w'), Item(child).description.GetString());
}

TEST_F(GrPagesTest, AShorterWayToAKnownPageLowersItAndMovesIt)
{
    const long deep = Add("http://h.example/dir/deep.html", 0, 4);
    ASSERT_EQ(1, deep);
    const long mid = Add("http://h.example/dir/mid.html", 0, 1);
    EXPECT_EQ(deep, Add("http://h.example/dir/deep.html", mid, 2));
    EXPECT_EQ(2, Item(deep).level);
    EXPECT_EQ(mid, Item(deep).parentIndex);
    EXPECT_EQ(deep, Add("http://h.example/dir/deep.html", 0, 3)) << "a longer way changes nothing";
    EXPECT_EQ(2, Item(deep).level);
    EXPECT_EQ(mid, Item(deep).parentIndex);
}

// A chain of 100,000 pages, each the only child of the one before: lowering the first lowers them
// all, without a stack frame per page.
TEST_F(GrPagesTest, LevelsGoDownAlongAHundredThousandPageChain)
{
    const long kChain = 100000;
    gr->itemStore.Reset();
    for (long i = 0; i < kChain; ++i) {
        GrItem item;
        item.url.Format("http://h.example/p%ld.html", i);
        item.level = i == 0 ? 0 : 1000000;
        item.isHtml = 1;
        item.linksTaken = 1;
        if (i + 1 < kChain)
            item.children.push_back(static_cast<DWORD>(i + 1));
        ASSERT_EQ(i, gr->itemStore.AddItem(i, i, item));
    }
    gr->LowerLevel(0, 1, false);
    EXPECT_EQ(1, Item(1).level);
    EXPECT_EQ(500, Item(500).level);
    EXPECT_EQ(kChain - 1, Item(kChain - 1).level);
}

TEST_F(GrPagesTest, LoweringPutsAPageNotYetReadBackInTheQueue)
{
    const long a = Add("http://h.example/dir/a.html", 0, 3);
    const long b = Add("http://h.example/dir/b.html", a, 4);
    GrItem page = Item(a);
    page.children.push_back(static_cast<DWORD>(b));
    page.isHtml = 1;
    page.linksTaken = 1;
    page.exploreState = kExploreNothing;
    ASSERT_TRUE(gr->itemStore.WriteItem(a, page));
    GrItem child = Item(b);
    child.isHtml = 1;
    child.exploreState = kExploreNothing;
    child.inScope = 0;
    ASSERT_TRUE(gr->itemStore.WriteItem(b, child));
    gr->firstExploreCandidate = 10;
    EXPECT_EQ(a, Add("http://h.example/dir/a.html", 0, 1));
    EXPECT_EQ(2, Item(b).level);
    EXPECT_EQ(kExploreWaiting, Item(b).exploreState);
    EXPECT_EQ(1, Item(b).inScope);
    EXPECT_EQ(b, gr->firstExploreCandidate);
}

TEST_F(GrPagesTest, HelperPagesLeaveInTheOrderTheyWereParsed)
{
    for (long page : {4L, 2L, 9L})
        gr->PushHelperPage(page);
    EXPECT_EQ(4, gr->PopHelperPage());
    EXPECT_EQ(2, gr->PopHelperPage());
    EXPECT_EQ(9, gr->PopHelperPage());
    EXPECT_EQ(-1, gr->PopHelperPage());
}

class GrParsePageTest : public GrPagesTest {
protected:
    void WritePage(const std::string& bytes)
    {
        const std::string path = folder.File("page.html");
        std::ofstream(path, std::ios::binary) << bytes;
        GrItem start = Item(0);
        start.tempFile = path.c_str();
        ASSERT_TRUE(gr->itemStore.WriteItem(0, start));
    }
};

TEST_F(GrParsePageTest, ThePagesLinksAreAddedBeforeItIsQueuedForAHelper)
{
    WritePage("<html><a href=\"one.html\">1</a><img src=\"/img/two.png\"><a href=\"one.html\">again</a></html>");
    gr->SPHtml(0);
    EXPECT_EQ((std::set<std::string>{"http://h.example/dir/one.html", "http://h.example/img/two.png"}), ChildUrls(0));
    EXPECT_EQ(1, gr->fp);
    EXPECT_EQ(0, gr->PopHelperPage());
}

TEST_F(GrParsePageTest, APageWithoutItsFileGetsNoLinks)
{
    GrItem start = Item(0);
    start.tempFile = folder.File("missing.html").c_str();
    ASSERT_TRUE(gr->itemStore.WriteItem(0, start));
    gr->SPHtml(0);
    EXPECT_TRUE(Item(0).children.empty());
    EXPECT_EQ(0, gr->fp);
    EXPECT_EQ(-1, gr->PopHelperPage());
}

TEST_F(GrParsePageTest, APagePastTheBoundIsKeptUnread)
{
    std::string page = "<a href=\"big.html\">x</a>";
    page.resize(33 * 1024 * 1024, ' ');
    WritePage(page);
    gr->SPHtml(0);
    EXPECT_TRUE(Item(0).children.empty());
    EXPECT_EQ(1, gr->itemStore.GetItemCount());
    std::ifstream kept(folder.File("page.html"), std::ios::binary | std::ios::ate);
    EXPECT_EQ(static_cast<std::streamoff>(page.size()), static_cast<std::streamoff>(kept.tellg()));
}

} // namespace
