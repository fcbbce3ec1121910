// tests/app/CDownloaderDlgMenusTest.cpp
// The main window's menus from their scripts (the bar translated by a language file, the tray,
// list, tree and header menus), the list menu's queue submenu and the tree's menus for each kind of
// node, the tray icon's styles, the category pane's "x" and toggle, and the layout on resize.
#include "app/CDownloaderDlg.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/LanguageManager.h"
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include "options/HelpViewer.h"
#include "resources/OrxApp/CDownloaderDlgRes.h"
#include "scheduler/CDownloadQueue.h"
#include "scheduler/QueueCollection.h"
#include "tests/support/MainWindowTest.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::string ItemText(HMENU menu, UINT item, bool byPosition)
{
    char text[256] = "";
    GetMenuStringA(menu, item, text, sizeof(text), byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
    return text;
}

bool Enabled(HMENU menu, UINT id)
{
    return !(GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED);
}

std::vector<UINT> Commands(HMENU menu)
{
    std::vector<UINT> ids;
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
        ids.push_back(GetMenuItemID(menu, i));
    return ids;
}

class MenusTest : public testing::Test {
protected:
    virtual void BeforeOpen() {}
    void SetUp() override
    {
        BeforeOpen();
        icons.clear();
        SetShellNotifyIconFunctionForTests([this](DWORD action, NOTIFYICONDATAA* data) {
            if (data->uID == 10002)
                icons.push_back(action);
            return TRUE;
        });
        ASSERT_NO_FATAL_FAILURE(orxtest::OpenMainWindowForTest(dlg, array, folder.Path(), &dialogs, &ui));
        listWnd = dlg.list.GetSafeHwnd();
    }
    void TearDown() override
    {
        orxtest::CloseMainWindowForTest(dlg, array);
        SetShellNotifyIconFunctionForTests(nullptr);
    }
    SessionManager* Add(const char* name, int status, long queue)
    {
        std::string url = std::string("http://127.0.0.1:1/") + name;
        int index = array.AddUrl(url.c_str(), NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL);
        SessionManager* d = array.GetDownload(index);
        d->CreateNewId(0, 1);
        std::string path = folder.Path() + name;
        d->url.localFileNameW = std::wstring(path.begin(), path.end()).c_str();
        d->status = status;
        if (queue && QueueCollectionPtr)
            QueueCollectionPtr->AddDownloadToQueue(queue, d->id);
        d->queueId = queue;
        dlg.list.AddItem(d, FALSE, FALSE);
        return d;
    }
    void Select(std::vector<SessionManager*> rows)
    {
        LVITEMA none = {};
        none.stateMask = LVIS_SELECTED;
        SendMessageA(listWnd, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&none);
        for (SessionManager* d : rows) {
            LVITEMA item = {};
            item.stateMask = item.state = LVIS_SELECTED;
            SendMessageA(listWnd, LVM_SETITEMSTATE, dlg.FindRow(d->id), (LPARAM)&item);
        }
    }

    orxtest::ScratchRegistry registry;
    orxtest::ScratchFolder folder{"menus"};
    orxtest::NoIntakeDialogs dialogs;
    orxtest::QuietDownloadUi ui;
    CSessionsArray array;
    CDownloaderDlg dlg;
    HWND listWnd = NULL;
    std::vector<DWORD> icons;
};

// The bar comes from resource 129: its five menus, the Downloads menu's queue submenus filled from
// the queues, the languages submenu, and the commands whose work is not built greyed.
TEST_F(MenusTest, TheMenuBarFromItsScript)
{
    ASSERT_EQ(GetMenu(dlg.m_hWnd), dlg.mainMenu);
    ASSERT_EQ(5, GetMenuItemCount(dlg.mainMenu));
    const char* titles[] = {"&Tasks", "&File", "&Downloads", "&View", "&Help"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(titles[i], ItemText(dlg.mainMenu, i, true));
    EXPECT_TRUE(dlg.startQueueMenu != NULL);
    EXPECT_TRUE(dlg.stopQueueMenu != NULL);
    ASSERT_TRUE(QueueCollectionPtr);
    EXPECT_EQ(10247u, GetMenuItemID(dlg.startQueueMenu, 0)) << "the placeholder replaced by queue 1";
    EXPECT_FALSE(Enabled(dlg.mainMenu, 33010u)) << "the site grabber is not built";
    for (UINT id : {32771u, 34024u, 32772u, 32794u, 33002u, 32825u, 32801u, 32787u, 106u, 32786u, 32784u})
        EXPECT_TRUE(Enabled(dlg.mainMenu, id)) << id;
    // Tray icon style: the mode's radio item.
    EXPECT_TRUE(GetMenuState(dlg.mainMenu, 34037, MF_BYCOMMAND) & MF_CHECKED);
    // Each sort command marks its own item, and only that one.
    const UINT sorts[] = {32828, 32830, 32832, 32834, 32836, 32838, 32840, 33004, 33005, 33006};
    for (UINT id : {33005u, 32830u, 33006u}) {
        SCOPED_TRACE(id);
        SendMessageA(dlg.m_hWnd, WM_COMMAND, id, 0);
        for (UINT other : sorts)
            EXPECT_EQ(other == id, (GetMenuState(dlg.mainMenu, other, MF_BYCOMMAND) & MF_CHECKED) != 0) << other;
    }
}

// The popup menus in their order, with their language texts.
TEST_F(MenusTest, ThePopupMenus)
{
    EXPECT_EQ((std::vector<UINT>{10019, 10034, 10024, 0, 33009, 0, 10013, 10011, 0, 11072, 0, 10012, 0,
                                 (UINT)-1, 10020, 0, 10014}),
              Commands(dlg.listMenu));
    EXPECT_EQ(GetFixedText(20356), ItemText(dlg.listMenu, 13, true));
    EXPECT_EQ(GetFixedText(20329), ItemText(dlg.listMenu, 10013, false));
    EXPECT_EQ((std::vector<UINT>{57670, 10005, 0, 10008, 0, (UINT)-1, 0, 32809, 10004, 0, 10003}),
              Commands(dlg.trayMenu));
    EXPECT_EQ(GetFixedPopupText(34033), ItemText(dlg.trayMenu, 5, true));
    EXPECT_EQ((std::vector<UINT>{34033, 34034, 0, 34035}), Commands(dlg.traySpeedLimiterMenu));
    EXPECT_EQ((std::vector<UINT>{10033, 10023, 0, 10021, 10022}), Commands(dlg.categoryMenu));
    EXPECT_EQ((std::vector<UINT>{10025, 10026, 10032, 10028}), Commands(dlg.projectMenu));
    EXPECT_EQ((std::vector<UINT>{10240, 10241, 0, 10242, 10243, 0, 10244, 0, 10245}), Commands(dlg.queueMenu));
    EXPECT_EQ((std::vector<UINT>{33002}), Commands(dlg.columnsMenu));
    std::vector<UINT> toolbar = Commands(dlg.toolbarMenu);
    ASSERT_GE(toolbar.size(), 8u);
    EXPECT_EQ((std::vector<UINT>{33001, 0, 34010, 34011, 0, 34012, 0, 33510}),
              std::vector<UINT>(toolbar.begin(), toolbar.begin() + 8));
}

// The list menu's queue part follows the selection: "Move to queue" for a queued one, no one-time
// queue for a complete one, not the queue they all share; "Open with" goes for a program file.
TEST_F(MenusTest, TheListMenusQueuePart)
{
    ASSERT_TRUE(QueueCollectionPtr);
    CDownloadQueue* once = QueueCollectionPtr->AddQueue(QueueCollectionPtr->GetNewQueueId(), "Once");
    ASSERT_TRUE(once);
    once->schedule.oneTime = 1;
    CDownloadQueue* four = QueueCollectionPtr->AddQueue(QueueCollectionPtr->GetNewQueueId(), "Four");
    ASSERT_TRUE(four);
    four->schedule.oneTime = 0;
    SessionManager* plain = Add("plain.zip", kStatusStopped, 0);
    SessionManager* done = Add("setup.EXE", kStatusComplete, 0);
    SessionManager* queued = Add("q.zip", kStatusStopped, four->id);
    SessionManager* queued2 = Add("q2.zip", kStatusStopped, four->id);
    auto queueItems = [&] {
        std::vector<std::string> names;
        for (int i = 0; i < GetMenuItemCount(dlg.listQueueMenu); ++i)
            names.push_back(ItemText(dlg.listQueueMenu, i, true));
        return names;
    };
    const std::string main = QueueCollectionPtr->GetAt(0)->schedule.queueName.GetString();
    const std::string sync = QueueCollectionPtr->GetAt(1)->schedule.queueName.GetString();
    const std::string create = GetFixedText(20770);

    Select({plain});
    ASSERT_TRUE(dlg.PrepareListContextMenu());
    EXPECT_EQ(GetFixedText(20772), ItemText(dlg.listMenu, 13, true));
    EXPECT_EQ((std::vector<std::string>{main, sync, "Once", "Four", create}), queueItems());
    EXPECT_FALSE(Enabled(dlg.listMenu, 10020));

    // A complete one: no one-time queue (a new one, like the main queue, runs once).
    Select({done, queued});
    ASSERT_TRUE(dlg.PrepareListContextMenu());
    EXPECT_EQ(GetFixedText(20771), ItemText(dlg.listMenu, 13, true));
    std::vector<std::string> periodic;
    for (INT_PTR n = 0; n < QueueCollectionPtr->GetCount(); ++n)
        if (!QueueCollectionPtr->GetAt(n)->schedule.oneTime)
            periodic.push_back(QueueCollectionPtr->GetAt(n)->schedule.queueName.GetString());
    periodic.push_back(create);
    EXPECT_EQ(periodic, queueItems());
    EXPECT_TRUE(Enabled(dlg.listMenu, 10020));
    EXPECT_FALSE(Enabled(dlg.listMenu, 10034)) << "a program file";

    Select({queued, queued2});
    ASSERT_TRUE(dlg.PrepareListContextMenu());
    EXPECT_EQ((std::vector<std::string>{main, sync, "Once", create}), queueItems()) << "not their own queue";
    EXPECT_EQ(10036u + 2, GetMenuItemID(dlg.listQueueMenu, 2));

    // The submenu's item moves the selection.
    SendMessageA(dlg.m_hWnd, WM_COMMAND, 10036, 0);
    EXPECT_TRUE(QueueCollectionPtr->FindQueue(1)->Contains(queued->id));
    EXPECT_FALSE(four->Contains(queued->id));
}

// The tree's menu for each kind of node.
TEST_F(MenusTest, TheTreesMenus)
{
    ASSERT_TRUE(QueueCollectionPtr);
    CDownloadQueue* user = QueueCollectionPtr->AddQueue(QueueCollectionPtr->GetNewQueueId(), "Mine");
    ASSERT_TRUE(user);
    COrxMainDlgTree& tree = dlg.tree;
    EXPECT_EQ(NULL, dlg.PrepareTreeMenu(tree.grabberProjectsNode));
    // A status branch: only "Add category".
    EXPECT_EQ(dlg.categoryMenu, dlg.PrepareTreeMenu(tree.unfinishedNode));
    EXPECT_EQ(NULL, tree.contextCategoryNode);
    EXPECT_FALSE(Enabled(dlg.categoryMenu, 10033));
    EXPECT_FALSE(Enabled(dlg.categoryMenu, 10022));
    EXPECT_TRUE(Enabled(dlg.categoryMenu, 10021));
    HTREEITEM category = tree.GetChildItem(tree.allDownloadsNode);
    ASSERT_TRUE(category != NULL);
    EXPECT_EQ(dlg.categoryMenu, dlg.PrepareTreeMenu(category));
    EXPECT_EQ(category, tree.contextCategoryNode);
    for (UINT id : {10033u, 10023u, 10022u})
        EXPECT_TRUE(Enabled(dlg.categoryMenu, id)) << id;
    // The Queues node: only "Create new queue".
    EXPECT_EQ(dlg.queueMenu, dlg.PrepareTreeMenu(tree.queuesNode));
    for (UINT id : {10240u, 10241u, 10242u, 10243u, 10244u})
        EXPECT_FALSE(Enabled(dlg.queueMenu, id)) << id;
    EXPECT_TRUE(Enabled(dlg.queueMenu, 10245));
    // Queue 2 cannot be deleted; a queue of the user can.
    HTREEITEM second = tree.FindChildByData(tree.queuesNode, 2);
    ASSERT_TRUE(second != NULL);
    dlg.PrepareTreeMenu(second);
    EXPECT_EQ(second, tree.contextQueueNode);
    EXPECT_FALSE(Enabled(dlg.queueMenu, 10244));
    HTREEITEM mine = tree.FindChildByData(tree.queuesNode, (DWORD_PTR)user->id);
    ASSERT_TRUE(mine != NULL);
    dlg.PrepareTreeMenu(mine);
    EXPECT_TRUE(Enabled(dlg.queueMenu, 10244));
    // Delete: the queue and its node go.
    SendMessageA(dlg.m_hWnd, WM_COMMAND, 10244, 0);
    EXPECT_EQ(nullptr, QueueCollectionPtr->FindQueue(user->id));
    EXPECT_EQ(NULL, tree.FindChildByData(tree.queuesNode, (DWORD_PTR)user->id));
    EXPECT_EQ(NULL, tree.contextQueueNode);
}

// "C&lassic style" twice changes the icon once; "Do&n't show" removes it and stores 3.
TEST_F(MenusTest, TheTrayIconStyles)
{
    icons.clear();
    SendMessageA(dlg.m_hWnd, WM_COMMAND, 34038, 0);
    SendMessageA(dlg.m_hWnd, WM_COMMAND, 34038, 0);
    EXPECT_EQ((std::vector<DWORD>{NIM_DELETE, NIM_ADD}), icons);
    EXPECT_EQ(2u, ReadSettingDword("TrayIcon", 0));
    EXPECT_TRUE(GetMenuState(dlg.mainMenu, 34038, MF_BYCOMMAND) & MF_CHECKED);
    icons.clear();
    SendMessageA(dlg.m_hWnd, WM_COMMAND, 34039, 0);
    EXPECT_EQ((std::vector<DWORD>{NIM_DELETE}), icons);
    EXPECT_EQ(3u, ReadSettingDword("TrayIcon", 0));
    EXPECT_TRUE(GetMenuState(dlg.mainMenu, 34039, MF_BYCOMMAND) & MF_CHECKED);
}

RECT ChildRect(HWND parent, int id)
{
    RECT r = {};
    GetWindowRect(GetDlgItem(parent, id), &r);
    MapWindowPoints(NULL, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The pane's "x" hides it, the list takes its place and All Downloads is shown; the View menu's
// item shows it again and gives the place back; the menu item's text follows.
TEST_F(MenusTest, ThePanesCloseButtonAndToggle)
{
    HTREEITEM finished = dlg.tree.finishedNode;
    dlg.tree.SelectItem(finished);
    const RECT before = ChildRect(dlg.m_hWnd, IDC_DOWNLOAD_LIST);
    SendMessageA(dlg.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_CLOSE_PANE, BN_CLICKED),
                 (LPARAM)GetDlgItem(dlg.m_hWnd, IDC_CLOSE_PANE));
    EXPECT_FALSE(GetWindowLongA(GetDlgItem(dlg.m_hWnd, IDC_CATEGORIES_TREE), GWL_STYLE) & WS_VISIBLE);
    EXPECT_EQ(dlg.tree.allDownloadsNode, dlg.tree.GetSelectedItem());
    RECT hidden = ChildRect(dlg.m_hWnd, IDC_DOWNLOAD_LIST);
    EXPECT_EQ(before.left - dlg.paneWidth, hidden.left);
    EXPECT_EQ(before.right, hidden.right);
    EXPECT_EQ(GetFixedText(20277), ItemText(dlg.mainMenu, 32825, false));
    EXPECT_EQ(0, dlg.categories.Visiblity);
    // A second hide moves nothing.
    dlg.ShowCategoryPane(SW_HIDE, false);
    EXPECT_EQ(hidden.left, ChildRect(dlg.m_hWnd, IDC_DOWNLOAD_LIST).left);

    SendMessageA(dlg.m_hWnd, WM_COMMAND, 32825, 0);
    EXPECT_TRUE(GetWindowLongA(GetDlgItem(dlg.m_hWnd, IDC_CATEGORIES_TREE), GWL_STYLE) & WS_VISIBLE);
    RECT shown = ChildRect(dlg.m_hWnd, IDC_DOWNLOAD_LIST);
    EXPECT_EQ(before.left, shown.left);
    EXPECT_EQ(GetFixedText(20276), ItemText(dlg.mainMenu, 32825, false));
    EXPECT_EQ(dlg.tree.allDownloadsNode, dlg.tree.GetSelectedItem()) << "showing changes no selection";
}

// A taller window gives the tree and the list its height; a narrow one keeps the list inside, at
// no negative width.
TEST_F(MenusTest, TheLayoutFollowsTheWindowsSize)
{
    RECT client;
    GetClientRect(dlg.m_hWnd, &client);
    const RECT tree = ChildRect(dlg.m_hWnd, IDC_CATEGORIES_TREE), list = ChildRect(dlg.m_hWnd, IDC_DOWNLOAD_LIST);
    SendMessageA(dlg.m_hWnd, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(client.right + 300, client.bottom + 200));
    const RECT tallTree = ChildRect(dlg.m_hWnd, IDC_CATEGORIES_TREE);
    const RECT tallList = ChildRect(dlg.m_hWnd, IDC_DOWNLOAD_LIST);
    EXPECT_EQ(tree.top, tallTree.top);
    EXPECT_EQ(tree.bottom + 200, tallTree.bottom);
    EXPECT_EQ(tree.right - tree.left, tallTree.right - tallTree.left);
    EXPECT_EQ(list.bottom + 200, tallList.bottom);
    EXPECT_EQ(list.right - list.left + 300, tallList.right - tallList.left);
    SendMessageA(dlg.m_hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(list.left + 10, client.bottom));
    const RECT narrow = ChildRect(dlg.m_hWnd, IDC_DOWNLOAD_LIST);
    EXPECT_EQ(list.left, narrow.left);
    EXPECT_EQ(list.left + 10 - (client.right - list.right), narrow.right) << "its right margin kept";
    SendMessageA(dlg.m_hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(list.left - 40, client.bottom));
    EXPECT_EQ(0, ChildRect(dlg.m_hWnd, IDC_DOWNLOAD_LIST).right - ChildRect(dlg.m_hWnd, IDC_DOWNLOAD_LIST).left);
}

// The splitter: dragged far to the left it stops 50 pixels right of the pane's frame; released
// without a move it changes nothing.
TEST_F(MenusTest, TheSplitter)
{
    RECT strip;
    ASSERT_TRUE(dlg.GetSplitterStrip(strip));
    const RECT list = ChildRect(dlg.m_hWnd, IDC_DOWNLOAD_LIST);
    const RECT frame = ChildRect(dlg.m_hWnd, IDC_PANE_FRAME);
    const int y = (strip.top + strip.bottom) / 2, x = (strip.left + strip.right) / 2;
    SendMessageA(dlg.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(dlg.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    EXPECT_EQ(list.left, ChildRect(dlg.m_hWnd, IDC_DOWNLOAD_LIST).left) << "no move, no change";

    SendMessageA(dlg.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(dlg.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(0, y));
    SendMessageA(dlg.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(0, y));
    const RECT moved = ChildRect(dlg.m_hWnd, IDC_DOWNLOAD_LIST);
    const int half = (strip.right - strip.left) / 2;
    EXPECT_EQ(frame.left + 50 - half + 2 * half, moved.left);
    EXPECT_EQ(list.right, moved.right);
    const RECT tree = ChildRect(dlg.m_hWnd, IDC_CATEGORIES_TREE);
    EXPECT_EQ(frame.left + 50 - half - 2, tree.right);
}

bool FetchNothing(HWND, const char*, const char*, const char*, const char*)
{
    return false;
}

// The help commands are offered only while what they show is there, or can be fetched: a help
// file that is missing and cannot be downloaded greys them, in the Help menu and the tray menu as
// each opens; the recommendation mail needs its link.
TEST_F(MenusTest, HelpAndMailCommandsOnlyWhileTheyShowSomething)
{
    orxtest::ScratchFolder program{"helpmenus"};
    const CString previousFolder = g_programFolder, previousLink = g_tellFriendLink;
    const bool previousKnown = g_programFolderKnown;
    g_programFolder = program.Path().c_str();
    g_programFolderKnown = true;
    HMENU help = GetSubMenu(dlg.mainMenu, 4);
    ASSERT_EQ(57670u, GetMenuItemID(help, 0));
    const struct {
        const char* why;
        std::vector<const char*> files;
        bool downloader;
        const char* link;
        bool contents, tutorials, queues, mail;
    } cases[] = {
        {"no file, nothing to fetch one", {}, false, "mailto:?subject=x", false, false, false, true},
        {"the help file", {"orxapp.chm"}, false, "mailto:?subject=x", true, false, false, true},
        {"the old help file", {"orxapp.hlp"}, false, "mailto:?subject=x", true, false, false, true},
        {"the tutorial and the scheduler's", {"tutor.chm", "scheduler.chm"}, false, "", false, true, true, false},
        {"a way to fetch them", {}, true, "mailto:?subject=x", true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        for (const char* name : {"orxapp.chm", "orxapp.hlp", "tutor.chm", "scheduler.chm"})
            DeleteFileA(program.File(name).c_str());
        for (const char* name : c.files)
            ASSERT_TRUE(orxtest::WriteWholeFile(program.File(name), "help"));
        HelpViewer::SetHelpFileDownloader(c.downloader ? &FetchNothing : nullptr);
        g_tellFriendLink = c.link;
        SendMessageA(dlg.m_hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(help), 4);
        SendMessageA(dlg.m_hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(dlg.trayMenu), 0);
        EXPECT_EQ(c.contents, Enabled(help, 57670)) << "Help contents";
        EXPECT_EQ(c.contents, Enabled(dlg.trayMenu, 57670)) << "the tray's Help";
        EXPECT_EQ(c.tutorials, Enabled(help, 32811)) << "Tutorials";
        EXPECT_EQ(c.queues, Enabled(help, 34029)) << "Scheduler and queues";
        EXPECT_EQ(c.mail, Enabled(help, 32788)) << "Tell a friend";
    }
    HelpViewer::SetHelpFileDownloader(nullptr);
    g_tellFriendLink = previousLink;
    g_programFolder = previousFolder;
    g_programFolderKnown = previousKnown;
}

// A language file in use translates the bar by its command ids and popup titles.
class TranslatedMenusTest : public MenusTest {
protected:
    void BeforeOpen() override
    {
        g_programFolder = program.Path().c_str();
        CreateDirectoryA(program.File("Languages").c_str(), NULL);
        ASSERT_TRUE(orxtest::WriteWholeFile(program.File("Languages\\orx_de.lng"),
                                            "lang=7 Deutsch\n32776=&Jetzt laden\nm32776=&Datei\n"));
        g_languageManager.EnumLanguageFiles();
        g_languageManager.SelectLanguage(7, FALSE);
    }
    void TearDown() override
    {
        MenusTest::TearDown();
        g_languageManager.SelectLanguage(LanguageManager::kEnglish, FALSE);
        g_programFolder.Empty();
        g_languageManager.EnumLanguageFiles();
    }
    orxtest::ScratchFolder program{"program"};
};

TEST_F(TranslatedMenusTest, TheBarIsTranslated)
{
    ASSERT_TRUE(g_languageManager.languageFileInUse);
    EXPECT_EQ("&Jetzt laden", ItemText(dlg.mainMenu, 32776, false));
    EXPECT_EQ("&Datei", ItemText(dlg.mainMenu, 1, true));
    EXPECT_EQ("&Stop Download", ItemText(dlg.mainMenu, 32774, false)) << "untranslated items keep theirs";
    HMENU view = GetSubMenu(dlg.mainMenu, 3);
    HMENU languages = NULL;
    for (int i = 0; i < GetMenuItemCount(view); ++i)
        if (HMENU sub = GetSubMenu(view, i))
            if (GetMenuItemID(sub, 0) == LanguageManager::kEnglishMenuCommand)
                languages = sub;
    ASSERT_TRUE(languages != NULL);
    EXPECT_EQ("Deutsch", ItemText(languages, 1, true));
    EXPECT_TRUE(GetMenuState(languages, LanguageManager::kEnglishMenuCommand + 1, MF_BYCOMMAND) & MF_CHECKED);
}

} // namespace
