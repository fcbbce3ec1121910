// tests/app/COrxMainDlgTreeTest.cpp
#include "app/AppPointers.h"
#include "app/COrxFoldersTree.h"
#include "app/COrxListCtrl.h"
#include "app/COrxMainDlgTree.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include "platform/mfc/COleDataSource.h"
#include "scheduler/CDownloadQueue.h"
#include "scheduler/QueueCollection.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/ProgramSettings.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Node {
    std::string text;
    int image;
    int selected;
    DWORD_PTR data;
};

class TreeTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_registry.IsActive());
        ResetFixedTextsToEnglish();
        ASSERT_NO_FATAL_FAILURE(orxtest::OpenProgramSettings(m_downloads.Path()));
        OleInitialize(NULL);
        INITCOMMONCONTROLSEX init = {sizeof(init), ICC_TREEVIEW_CLASSES | ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&init);
        m_parent = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 700, 500, NULL, NULL, NULL, NULL);
        HWND tree = CreateWindowExA(0, WC_TREEVIEWA, "",
                                    WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                                        TVS_SHOWSELALWAYS,
                                    0, 0, 250, 500, m_parent, NULL, NULL, NULL);
        HWND list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 260, 0, 400, 500,
                                    m_parent, NULL, NULL, NULL);
        ASSERT_TRUE(tree && list);
        m_list.Attach(list);
        m_list.CreateColumns();
        m_list.downloads = &m_array;
        m_tree = std::make_unique<COrxMainDlgTree>();
        m_tree->Attach(tree);
        m_store = std::make_unique<COrxFoldersTree>();
        m_queues = std::make_unique<QueueCollection>();
        m_queues->AddQueue(7, "Nightly");
        m_queues->AddQueue(8, "Once")->schedule.oneTime = 1;
        m_queues->FindQueue(7)->schedule.oneTime = 0;
        m_queues->FindQueue(7)->schedule.isStartEnabled = 1;
        QueueCollectionPtr = m_queues.get();
        m_tree->Initialize(m_store.get());
        m_tree->dropTarget.list = &m_list;
    }
    void TearDown() override
    {
        m_tree.reset();
        m_list.Detach();
        DestroyWindow(m_parent);
        QueueCollectionPtr = nullptr;
        MainWindowHandle = NULL;
        OleUninitialize();
        CloseGlobalOrxRegKeyForTests();
    }
    std::vector<Node> Children(HTREEITEM parent)
    {
        std::vector<Node> nodes;
        for (HTREEITEM c = parent ? m_tree->GetChildItem(parent) : m_tree->GetRootItem(); c;
             c = m_tree->GetNextSiblingItem(c)) {
            Node n;
            n.text = m_tree->GetItemText(c).GetString();
            m_tree->GetItemImage(c, n.image, n.selected);
            n.data = m_tree->GetItemData(c);
            nodes.push_back(n);
        }
        return nodes;
    }
    std::vector<std::string> Texts(HTREEITEM parent)
    {
        std::vector<std::string> texts;
        for (const Node& n : Children(parent))
            texts.push_back(n.text);
        return texts;
    }
    SessionManager* AddRow(long id)
    {
        m_owned.emplace_back(new SessionManager);
        SessionManager* d = m_owned.back().get();
        d->id = id;
        m_array.Add(d);
        int row = m_list.InsertItemW(m_list.GetItemCount(), L"file", id);
        LVITEMA state = {};
        state.stateMask = LVIS_SELECTED;
        state.state = LVIS_SELECTED;
        SendMessageA(m_list.m_hWnd, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&state));
        return d;
    }
    POINTL ScreenPointOf(HTREEITEM node)
    {
        RECT r;
        m_tree->EnsureVisible(node);
        m_tree->GetItemRect(node, &r, TRUE);
        POINT p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(m_tree->m_hWnd, &p);
        return {p.x, p.y};
    }
    // One drag from the list over the node, through the tree's registered drop target.
    DWORD DragTo(HTREEITEM node, bool drop)
    {
        COleDataSource source;
        IDropTarget* target = m_tree->dropTarget.GetInterface();
        POINTL at = ScreenPointOf(node);
        DWORD effect = DROPEFFECT_MOVE;
        target->DragEnter(source.GetDataObject(), MK_LBUTTON, at, &effect);
        effect = DROPEFFECT_MOVE;
        target->DragOver(MK_LBUTTON, at, &effect);
        DWORD over = effect;
        if (drop) {
            effect = DROPEFFECT_MOVE;
            target->Drop(source.GetDataObject(), 0, at, &effect);
            EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_NONE), effect);  // the drop never reports a move
        } else {
            target->DragLeave();
        }
        return over;
    }

    orxtest::ScratchRegistry m_registry;
    orxtest::ScratchFolder m_downloads{"dl"};
    HWND m_parent = NULL;
    COrxListCtrl m_list;
    CSessionsArray m_array;
    std::vector<std::unique_ptr<SessionManager>> m_owned;
    std::unique_ptr<COrxFoldersTree> m_store;
    std::unique_ptr<QueueCollection> m_queues;
    std::unique_ptr<COrxMainDlgTree> m_tree;
};

TEST_F(TreeTest, StartShowsTheBranchesEachCategoryThreeTimesAndTheQueues)
{
    std::vector<Node> roots = Children(NULL);
    ASSERT_EQ(5u, roots.size());
    const char* texts[5] = {"All Downloads", "Unfinished", "Finished", "Grabber projects", "Queues"};
    const int images[5] = {0, 4, 8, 22, 26};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(texts[i], roots[i].text);
        EXPECT_EQ(images[i], roots[i].image);
        EXPECT_EQ(images[i] + 1, roots[i].selected);
        EXPECT_EQ(0u, roots[i].data);
    }
    const std::vector<std::string> names = {"Compressed", "Documents", "Music", "Programs", "Video"};
    const std::vector<DWORD_PTR> ids = {7, 5, 2, 1, 3};
    const std::vector<int> ownImages = {20, 12, 14, 18, 16};
    for (HTREEITEM branch : {m_tree->allDownloadsNode, m_tree->unfinishedNode, m_tree->finishedNode}) {
        std::vector<Node> nodes = Children(branch);
        ASSERT_EQ(5u, nodes.size());
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(names[i], nodes[i].text);
            EXPECT_EQ(ids[i], nodes[i].data);
            EXPECT_EQ(ownImages[i], nodes[i].image);
            EXPECT_EQ(ownImages[i] + 1, nodes[i].selected);
        }
    }
    EXPECT_EQ(m_tree->allDownloadsNode, m_tree->GetSelectedItem());
    EXPECT_TRUE(m_tree->GetItemState(m_tree->allDownloadsNode, TVIS_EXPANDED) & TVIS_EXPANDED);
    EXPECT_FALSE(m_tree->GetItemState(m_tree->unfinishedNode, TVIS_EXPANDED) & TVIS_EXPANDED);
    EXPECT_FALSE(m_tree->GetItemState(m_tree->finishedNode, TVIS_EXPANDED) & TVIS_EXPANDED);

    std::vector<Node> queues = Children(m_tree->queuesNode);
    ASSERT_EQ(4u, queues.size());
    EXPECT_EQ(1u, queues[0].data);
    EXPECT_EQ(26, queues[0].image);
    EXPECT_EQ(30, queues[1].image);
    EXPECT_EQ("Nightly", queues[2].text);
    EXPECT_EQ(40, queues[2].image);  // scheduled start: raised by 2
    EXPECT_EQ(41, queues[2].selected);
    EXPECT_EQ(34, queues[3].image);  // one-time
    m_queues->FindQueue(7)->schedule.isStartEnabled = 0;
    m_tree->RefreshQueueImages();
    EXPECT_EQ(38, Children(m_tree->queuesNode)[2].image);

    // Branches and category folders.
    HTREEITEM musicUnfinished = m_tree->FindChildByData(m_tree->unfinishedNode, 2);
    HTREEITEM musicAll = m_tree->FindChildByData(m_tree->allDownloadsNode, 2);
    HTREEITEM queueOne = m_tree->FindChildByData(m_tree->queuesNode, 1);
    const struct {
        HTREEITEM node;
        int branch;
        bool category;
    } cases[] = {
        {m_tree->allDownloadsNode, 0, false}, {m_tree->unfinishedNode, 1, false}, {musicUnfinished, 1, true},
        {m_tree->finishedNode, 2, false},     {musicAll, 3, true},                {m_tree->queuesNode, 3, false},
        {m_tree->grabberProjectsNode, 3, false},
        // Queue 1 shares its id with the Programs category, but it is no category.
        {queueOne, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(m_tree->GetItemText(c.node).GetString());
        EXPECT_EQ(c.branch, m_tree->GetStatusBranch(c.node));
        WideString folder;
        EXPECT_EQ(c.category, m_tree->GetCategoryFolder(c.node, folder));
        if (c.category) {
            EXPECT_EQ(m_downloads.Path() + "Music", std::string(folder.GetText(), folder.GetText() + folder.GetLength()));
        }
    }
}

TEST_F(TreeTest, AddedCategoriesTakeTheirAlphabeticalPlaceAndEditsKeepTheRegistryInStep)
{
    int id = m_tree->AddCategory("Maps", L"C:\\Maps\\", "kml gpx", 1);
    EXPECT_EQ(100, id);
    for (HTREEITEM branch : {m_tree->allDownloadsNode, m_tree->unfinishedNode, m_tree->finishedNode})
        EXPECT_EQ(std::vector<std::string>({"Compressed", "Documents", "Maps", "Music", "Programs", "Video"}),
                  Texts(branch));
    EXPECT_EQ(4, Children(m_tree->unfinishedNode)[2].image);
    EXPECT_EQ(8, Children(m_tree->finishedNode)[2].image);
    EXPECT_EQ(0, Children(m_tree->allDownloadsNode)[2].image);
    EXPECT_TRUE(orxtest::KeyExists(HKEY_CURRENT_USER, "Software\\OrvexData\\FoldersTree\\Maps"));

    // A new mask under the same name rewrites the same subkey.
    HTREEITEM maps = m_tree->FindChildByData(m_tree->finishedNode, 100);
    EXPECT_EQ(100, m_tree->OnEditItem(maps, "Maps", L"C:\\Maps\\", "kml", 0));
    std::string data;
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData\\FoldersTree\\Maps", "mask", nullptr,
                                      &data));
    EXPECT_EQ(std::string("kml", 4), data);

    // Renaming a built-in deletes its English-named subkey and writes one of the new name.
    HTREEITEM music = m_tree->FindChildByData(m_tree->allDownloadsNode, 2);
    EXPECT_EQ(2, m_tree->OnEditItem(music, "Songs", L"C:\\Songs\\", "mp3 ogg", 0));
    EXPECT_FALSE(orxtest::KeyExists(HKEY_CURRENT_USER, "Software\\OrvexData\\FoldersTree\\Music"));
    EXPECT_TRUE(orxtest::KeyExists(HKEY_CURRENT_USER, "Software\\OrvexData\\FoldersTree\\Songs"));
    for (HTREEITEM branch : {m_tree->allDownloadsNode, m_tree->unfinishedNode, m_tree->finishedNode}) {
        HTREEITEM node = m_tree->FindChildByData(branch, 2);
        EXPECT_STREQ("Songs", m_tree->GetItemText(node));
        int image = 0, selected = 0;
        m_tree->GetItemImage(node, image, selected);
        EXPECT_EQ(14, image);
    }
    COrxFoldersTree reloaded;
    ASSERT_GE(reloaded.FindIndexByID(2), 0);
    EXPECT_STREQ("Songs", reloaded[reloaded.FindIndexByID(2)].displayName);
    EXPECT_EQ(6, reloaded.GetSize());
    // Nodes that are no category nodes are not edited.
    EXPECT_EQ(0, m_tree->OnEditItem(m_tree->FindChildByData(m_tree->queuesNode, 1), "X", L"C:\\", "x", 0));
    EXPECT_EQ(0, m_tree->OnEditItem(m_tree->unfinishedNode, "X", L"C:\\", "x", 0));

    m_tree->DeleteCategory(m_tree->FindChildByData(m_tree->unfinishedNode, 100));
    for (HTREEITEM branch : {m_tree->allDownloadsNode, m_tree->unfinishedNode, m_tree->finishedNode})
        EXPECT_EQ(nullptr, m_tree->FindChildByData(branch, 100));
    EXPECT_FALSE(orxtest::KeyExists(HKEY_CURRENT_USER, "Software\\OrvexData\\FoldersTree\\Maps"));
    EXPECT_LT(m_store->FindIndexByID(100), 0);
}

TEST_F(TreeTest, DropsFromTheListSetCategoriesOrMoveToQueues)
{
    orxtest::MessageRecorder mainWindow;
    MainWindowHandle = mainWindow.Handle();
    m_tree->AddProjectItem(31, "Site");
    SessionManager* first = AddRow(11);
    SessionManager* second = AddRow(12);
    m_tree->Expand(m_tree->finishedNode, TVE_EXPAND);
    m_tree->Expand(m_tree->queuesNode, TVE_EXPAND);
    m_tree->Expand(m_tree->grabberProjectsNode, TVE_EXPAND);
    HTREEITEM videoFinished = m_tree->FindChildByData(m_tree->finishedNode, 3);
    HTREEITEM project = m_tree->FindChildByData(m_tree->grabberProjectsNode, 31);
    HTREEITEM nightly = m_tree->FindChildByData(m_tree->queuesNode, 7);

    // Drags that did not start in the list are refused.
    m_list.dragging = 0;
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_NONE), DragTo(videoFinished, true));
    EXPECT_EQ(0u, first->url.categoryID);

    m_list.dragging = 1;
    // Branch nodes and Queues itself take nothing; a project node is highlighted but refuses.
    for (HTREEITEM node : {m_tree->finishedNode, m_tree->queuesNode, project}) {
        SCOPED_TRACE(m_tree->GetItemText(node).GetString());
        EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_NONE), DragTo(node, true));
    }
    EXPECT_EQ(0u, first->url.categoryID);
    EXPECT_TRUE(mainWindow.Messages().empty());
    DragTo(project, false);
    int image = 0, selected = 0;
    m_tree->GetItemImage(project, image, selected);
    EXPECT_EQ(23, image);
    m_tree->EndDropHighlight();
    m_tree->GetItemImage(project, image, selected);
    EXPECT_EQ(22, image);

    // A category under Finished while All Downloads is shown: the rows stay.
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_MOVE), DragTo(videoFinished, true));
    EXPECT_EQ(3u, first->url.categoryID);
    EXPECT_EQ(3u, second->url.categoryID);
    EXPECT_EQ(1, first->url.CISBU);
    EXPECT_EQ(2, m_list.GetItemCount());
    m_tree->EndDropHighlight();

    // A queue: the main window moves the selection.
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_MOVE), DragTo(nightly, true));
    ASSERT_EQ(1u, mainWindow.Messages().size());
    EXPECT_EQ(static_cast<UINT>(WM_COMMAND), mainWindow.Messages()[0].message);
    EXPECT_EQ(5208u, mainWindow.Messages()[0].wParam);
    EXPECT_EQ(7, mainWindow.Messages()[0].lParam);
    m_tree->EndDropHighlight();

    // While a category is shown, the moved rows leave the list.
    m_tree->SelectItem(m_tree->FindChildByData(m_tree->allDownloadsNode, 5));
    HTREEITEM music = m_tree->FindChildByData(m_tree->allDownloadsNode, 2);
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_MOVE), DragTo(music, true));
    EXPECT_EQ(2u, first->url.categoryID);
    EXPECT_EQ(0, m_list.GetItemCount());
}

} // namespace
