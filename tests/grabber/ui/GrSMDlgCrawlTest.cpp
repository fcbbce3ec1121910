// tests/grabber/ui/GrSMDlgCrawlTest.cpp
// The site grabber window fed by a real crawl of a small site from nginx on loopback: its sorted list
// stays a fresh sort after every batch the engine reports, and Link View and Folder View fill as
// their nodes are expanded.
#include "grabber/ui/GrSMDlg.h"
#include "foundation/SettingsKey.h"
#include "grabber/engine/GrItem.h"
#include "tests/grabber/engine/GrCrawlTestSupport.h"
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// The window with a check after each notification that changes the list.
class CheckedWindow : public GrSMDlg {
public:
    std::function<void(UINT)> afterChange;

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override
    {
        const BOOL handled = GrSMDlg::OnWndMsg(message, wParam, lParam, pResult);
        if (message == Gr::PAGE_COMPLETE && afterChange)
            afterChange(message);
        return handled;
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        const BOOL handled = GrSMDlg::OnCommand(wParam, lParam);
        const UINT id = LOWORD(wParam);
        if ((id == Gr::ID_GR_ITEM_CHANGED || id == Gr::ID_GR_ITEM_STATE) && afterChange)
            afterChange(id);
        return handled;
    }
};

struct Page {
    const char* path;
    const char* body;
};

// index -> a, b/b, z.zip, c/deep/d; a -> a2, index; b/b -> a, b/b2.
const Page kSite[] = {
    {"index.html", "<a href=\"a.html\">A</a><a href=\"b/b.html\">B</a><a href=\"z.zip\">Z</a>"
                   "<a href=\"c/deep/d.html\">D</a>"},
    {"a.html", "<a href=\"a2.html\">A2</a><a href=\"index.html\">home</a>"},
    {"b/b.html", "<a href=\"../a.html\">again</a><a href=\"b2.html\"></a>"},
    {"a2.html", "<p>end</p>"},
    {"b/b2.html", "<p>end</p>"},
    {"c/deep/d.html", "<p>end</p>"},
};

class GrSMDlgCrawlTest : public grtest::CrawlFixture {
protected:
    void SetUp() override
    {
        grtest::CrawlFixture::SetUp();
        ASSERT_TRUE(OpenGlobalOrxRegKey());
        for (const Page& page : kSite)
            ASSERT_TRUE(nginx.PutFile(page.path, std::string("<html><body>") + page.body + "</body></html>"));
        ASSERT_TRUE(nginx.PutFile("z.zip", std::string(3000, 'z')));
        std::string error;
        ASSERT_TRUE(nginx.Start(&error)) << error;
        site = "http://127.0.0.1:" + std::to_string(nginx.Port()) + "/";
        gr->settings.nLevel = 3;
        ASSERT_TRUE(window.Create(gr.get(), NULL));
        gr->siteWnd = window.m_hWnd;
        ShowWindow(window.m_hWnd, SW_SHOWNOACTIVATE);
    }
    void TearDown() override
    {
        gr->StopCrawl();
        gr->siteWnd = NULL;
        window.DestroyWindow();
        grtest::CrawlFixture::TearDown();
    }
    // The start page added and shown as the wizard does, then the site explored.
    void CrawlSite(const std::function<void()>& beforeRun = nullptr)
    {
        gr->startingPage = (site + "index.html").c_str();
        gr->SetBS();
        std::string start = site + "index.html";
        std::vector<char> address(start.begin(), start.end());
        address.push_back(0);
        ASSERT_EQ(0, gr->AddLnk(-1, address.data(), "", "", "", 0, 0));
        window.OnInsRP();
        if (beforeRun)
            beforeRun();
        ASSERT_TRUE(RunExplore());
    }
    std::vector<std::string> ChildTexts(HTREEITEM node)
    {
        std::vector<std::string> texts;
        HWND tree = window.TreeWindow();
        for (HTREEITEM child = TreeView_GetChild(tree, node); child; child = TreeView_GetNextSibling(tree, child)) {
            char text[512] = "";
            TVITEMA item = {};
            item.mask = TVIF_TEXT | TVIF_HANDLE;
            item.hItem = child;
            item.pszText = text;
            item.cchTextMax = sizeof text;
            TreeView_GetItem(tree, &item);
            texts.push_back(text);
        }
        return texts;
    }
    HTREEITEM ChildNamed(HTREEITEM node, const std::string& name)
    {
        HWND tree = window.TreeWindow();
        std::vector<std::string> texts = ChildTexts(node);
        HTREEITEM child = TreeView_GetChild(tree, node);
        for (size_t i = 0; i < texts.size(); ++i, child = TreeView_GetNextSibling(tree, child))
            if (texts[i] == name)
                return child;
        return NULL;
    }
    std::string Path(long index)
    {
        const std::string url = Item(index).url.GetString();
        return url.compare(0, site.size(), site) == 0 ? url.substr(site.size()) : url;
    }

    orxtest::NginxPeer nginx{folder.Path()};
    std::string site;
    CheckedWindow window;
};

TEST_F(GrSMDlgCrawlTest, TheSortedListIsAFreshSortAfterEveryBatchWithTheSelectionKept)
{
    for (int column : {kColFileName, kColUrl, kColSize}) {
        SCOPED_TRACE(column);
        gr->Clear();
        ASSERT_EQ(0, gr->CrTmpF());
        window.ResetTree();
        window.SortList(-1);
        NMLISTVIEW click = {};
        click.hdr.hwndFrom = window.ListWindow();
        click.hdr.code = LVN_COLUMNCLICK;
        click.iSubItem = column;
        while (window.SortColumn() != column || !window.SortForward())
            SendMessageA(window.m_hWnd, WM_NOTIFY, IDC_GRS_LIST, reinterpret_cast<LPARAM>(&click));
        int checks = 0;
        auto sorted = [&] {
            const std::vector<long>& visible = window.VisibleItems();
            GrItemOrder order(column, true, &gr->itemStore.fileTypes);
            for (size_t i = 1; i < visible.size(); ++i) {
                const GrItem a = Item(visible[i - 1]), b = Item(visible[i]);
                EXPECT_TRUE(order.GoesFirst(a) || order.Compare(a, b) <= 0)
                    << Path(visible[i - 1]) << " before " << Path(visible[i]);
            }
        };
        window.afterChange = [&](UINT) {
            ++checks;
            const std::vector<long>& visible = window.VisibleItems();
            // A size comes with the fetch's end, and its notification is posted: sizes are checked
            // once the run has ended, the texts that come with the link after every batch.
            GrItemOrder order(column, true, &gr->itemStore.fileTypes);
            for (size_t i = 1; i < visible.size() && column != kColSize; ++i) {
                const GrItem a = Item(visible[i - 1]), b = Item(visible[i]);
                EXPECT_TRUE(order.GoesFirst(a) || order.Compare(a, b) <= 0)
                    << Path(visible[i - 1]) << " before " << Path(visible[i]);
            }
            // The start page, selected at the start, stays selected and the top row stays.
            const int selected = ListView_GetNextItem(window.ListWindow(), -1, LVNI_SELECTED);
            ASSERT_GE(selected, 0);
            EXPECT_EQ(0, visible[selected]);
            EXPECT_EQ(0, ListView_GetTopIndex(window.ListWindow()));
            EXPECT_EQ((int)visible.size(), ListView_GetItemCount(window.ListWindow()));
        };
        CrawlSite([&] { ListView_SetItemState(window.ListWindow(), 0, LVIS_SELECTED, LVIS_SELECTED); });
        if (HasFatalFailure())
            return;
        window.afterChange = nullptr;
        EXPECT_GE(checks, 3);
        sorted();
        // Every item the crawl found is listed, once.
        std::set<std::string> listed;
        for (long index : window.VisibleItems())
            listed.insert(Path(index));
        EXPECT_EQ(std::set<std::string>({"index.html", "a.html", "b/b.html", "z.zip", "c/deep/d.html", "a2.html",
                                         "b/b2.html"}),
                  listed);
        EXPECT_EQ(window.VisibleItems().size(), listed.size());
    }
}

TEST_F(GrSMDlgCrawlTest, LinkViewAndFolderViewFillWhenExpandedAndAMovedPageFollowsItsParent)
{
    CrawlSite();
    HWND tree = window.TreeWindow();
    const std::string host = site.substr(7, site.size() - 8);
    HTREEITEM start = TreeView_GetChild(tree, window.Root(2));
    ASSERT_NE((HTREEITEM)NULL, start);
    EXPECT_EQ(std::vector<std::string>({host + "/index.html"}), ChildTexts(window.Root(2)));
    // Pages found on the start page show once it is opened, relative to it.
    ASSERT_EQ(std::vector<std::string>({""}), ChildTexts(start));
    TreeView_Expand(tree, start, TVE_EXPAND);
    const std::vector<std::string> pages = ChildTexts(start);
    EXPECT_EQ(std::set<std::string>({"a.html", "b/b.html"}), std::set<std::string>(pages.begin(), pages.end()));
    // Selecting a page lists its links.
    HTREEITEM b = ChildNamed(start, "b/b.html");
    ASSERT_NE((HTREEITEM)NULL, b);
    TreeView_SelectItem(tree, b);
    std::set<std::string> links;
    for (long index : window.VisibleItems())
        links.insert(Path(index));
    // Only the links first found there: a.html was found on the start page.
    EXPECT_EQ(std::set<std::string>({"b/b2.html"}), links);
    // Folder View: nothing under the site node until it is opened, then one level at a time.
    HTREEITEM siteNode = window.SiteNode();
    ASSERT_NE((HTREEITEM)NULL, siteNode);
    ASSERT_EQ(std::vector<std::string>({""}), ChildTexts(siteNode));
    TreeView_Expand(tree, siteNode, TVE_EXPAND);
    ASSERT_EQ(std::vector<std::string>({host}), ChildTexts(siteNode));
    HTREEITEM hostNode = TreeView_GetChild(tree, siteNode);
    TreeView_Expand(tree, hostNode, TVE_EXPAND);
    const std::vector<std::string> folders = ChildTexts(hostNode);
    EXPECT_EQ(std::set<std::string>({"b", "c"}), std::set<std::string>(folders.begin(), folders.end()));
    HTREEITEM c = ChildNamed(hostNode, "c");
    ASSERT_NE((HTREEITEM)NULL, c);
    EXPECT_EQ(std::vector<std::string>({""}), ChildTexts(c));
    TreeView_SelectItem(tree, ChildNamed(hostNode, "b"));
    links.clear();
    for (long index : window.VisibleItems())
        links.insert(Path(index));
    EXPECT_EQ(std::set<std::string>({"b/b.html", "b/b2.html"}), links);
    // a.html found again under b/b.html: its node moves there.
    const long a = Find(site, "a.html"), bPage = Find(site, "b/b.html");
    ASSERT_GT(a, 0);
    GrItem moved = Item(a);
    moved.parentIndex = bPage;
    ASSERT_TRUE(gr->itemStore.WriteItem(a, moved));
    SendMessageA(window.m_hWnd, WM_COMMAND, Gr::ID_GR_ITEM_MOVED, a);
    EXPECT_EQ(std::vector<std::string>({"b/b.html"}), ChildTexts(start));
    b = ChildNamed(start, "b/b.html");
    ASSERT_EQ(std::vector<std::string>({""}), ChildTexts(b));
    TreeView_Expand(tree, b, TVE_EXPAND);
    EXPECT_EQ(std::vector<std::string>({"../a.html"}), ChildTexts(b));
}

} // namespace
