// tests/app/CDownloaderDlgToolbarTest.cpp
// The main window's toolbar, driven by its messages in a real window.
#include "app/AppPointers.h"
#include "app/CDownloaderDlg.h"
#include "app/MainWndCommands.h"
#include "dialogs/MainWndPayloads.h"
#include "engine/DownloadMessages.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include "resources/OrxApp/CDownloaderDlgRes.h"
#include "scheduler/CDownloadQueue.h"
#include "scheduler/QueueCollection.h"
#include "tests/support/ProgramSettings.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A 24-bit bitmap file of the size, one colour per twelfth.
std::string BitmapFile(int width, int height)
{
    const int stride = (width * 3 + 3) & ~3;
    std::string pixels;
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x) {
            BYTE c = static_cast<BYTE>(20 * (x * 12 / width) + 10);
            row += static_cast<char>(c);
            row += static_cast<char>(255 - c);
            row += static_cast<char>(100);
        }
        row.resize(stride, '\0');
        pixels += row;
    }
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
    std::string file = "BM" + u32(static_cast<uint32_t>(54 + pixels.size())) + u32(0) + u32(54);
    file += u32(40) + u32(static_cast<uint32_t>(width)) + u32(static_cast<uint32_t>(height)) + u16(1) + u16(24) +
            u32(0) + u32(static_cast<uint32_t>(pixels.size())) + u32(2835) + u32(2835) + u32(0) + u32(0);
    return file + pixels;
}

const UINT kCommands[12] = {32789, 32790, 32791, 32792, 32793, 32794, 32795, 32798, 34030, 34031, 33010, 32788};
const char* const kTexts[12] = {"Add URL",    "Resume",     "Stop",        "Stop All",
                                "Delete",     "Delete Co...", "Options",   "Scheduler",
                                "Start Queue", "Stop Queue", "Grabber",    "Tell a Friend"};

class ToolbarTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_registry.IsActive());
        ResetFixedTextsToEnglish();
        ASSERT_NO_FATAL_FAILURE(orxtest::OpenProgramSettings(m_downloads.Path()));
        const std::string tb = m_program.Path() + "Toolbar\\";
        CreateDirectoryA(tb.c_str(), NULL);
        orxtest::WriteWholeFile(tb + "l.bmp", BitmapFile(480, 30));
        orxtest::WriteWholeFile(tb + "lh.bmp", BitmapFile(480, 30));
        orxtest::WriteWholeFile(tb + "s.bmp", BitmapFile(240, 20));
        orxtest::WriteWholeFile(tb + "sh.bmp", BitmapFile(240, 20));
        orxtest::WriteWholeFile(tb + "bad.bmp", BitmapFile(250, 20));  // no twelve images
        orxtest::WriteWholeFile(tb + "3d.tbi",
                                "v=3\nname=3D Style\nlarge=l.bmp\nlargeHot=lh.bmp\nsmall=s.bmp\nsmallHot=sh.bmp\n");
        orxtest::WriteWholeFile(tb + "broken.tbi",
                                "v=3\nname=Broken\nlarge=l.bmp\nlargeHot=lh.bmp\nsmall=bad.bmp\nsmallHot=sh.bmp\n");
    }
    void TearDown() override
    {
        Close();
        QueueCollectionPtr = nullptr;
        CloseGlobalOrxRegKeyForTests();
    }
    void Open()
    {
        m_dlg = std::make_unique<CDownloaderDlg>();
        m_dlg->downloads = &m_array;
        m_dlg->toolbarSets.folder.AssignMultiByte(m_program.Path().c_str(), CP_ACP);
        m_dlg->toolbarSets.Scan();
        ASSERT_TRUE(m_dlg->Create(IDD_MAIN_DIALOG));
        m_bar = m_dlg->toolbar.m_hWnd;
        ASSERT_TRUE(m_bar != NULL);
    }
    void Close()
    {
        if (m_dlg && m_dlg->m_hWnd)
            m_dlg->DestroyWindow();
        m_dlg.reset();
    }
    std::vector<UINT> Commands()
    {
        std::vector<UINT> ids;
        for (int i = 0; i < m_dlg->toolbar.GetButtonCount(); ++i) {
            TBBUTTON b = {};
            m_dlg->toolbar.GetButton(i, &b);
            ids.push_back(static_cast<UINT>(b.idCommand));
        }
        return ids;
    }
    std::string Text(UINT command)
    {
        char text[128] = "";
        SendMessageA(m_bar, TB_GETBUTTONTEXTA, command, reinterpret_cast<LPARAM>(text));
        return text;
    }
    BYTE Style(UINT command)
    {
        TBBUTTONINFOA info = {sizeof(info), TBIF_STYLE};
        m_dlg->toolbar.GetButtonInfo(command, &info);
        return info.fsStyle;
    }
    SIZE ButtonSize()
    {
        DWORD size = m_dlg->toolbar.GetButtonSize();
        return {LOWORD(size), HIWORD(size)};
    }
    RECT ChildRect(int id)
    {
        RECT r;
        GetWindowRect(GetDlgItem(m_dlg->m_hWnd, id), &r);
        MapWindowPoints(NULL, m_dlg->m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    LRESULT Notify(UINT code, NMTOOLBARA* bar = nullptr)
    {
        NMTOOLBARA local = {};
        NMTOOLBARA& n = bar ? *bar : local;
        n.hdr.hwndFrom = m_bar;
        n.hdr.idFrom = 0xE800;
        n.hdr.code = code;
        return SendMessageA(m_dlg->m_hWnd, WM_NOTIFY, 0xE800, reinterpret_cast<LPARAM>(&n));
    }
    std::string StoredState()
    {
        std::string own, order;
        bool hasOwn = orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData", "ToolbarState_v5.11", nullptr, &own);
        bool hasOrder = orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData", "ToolbarState_v5.11 order",
                                              nullptr, &order);
        return hasOwn ? "own:" + own : hasOrder ? "order:" + order : "";
    }

    orxtest::ScratchRegistry m_registry;
    orxtest::ScratchFolder m_downloads{"dl"};
    orxtest::ScratchFolder m_program{"prog"};
    CSessionsArray m_array;
    std::unique_ptr<CDownloaderDlg> m_dlg;
    HWND m_bar = NULL;
};

TEST_F(ToolbarTest, StartShowsTwelveLabelledButtonsWithTheStoredSet)
{
    Open();
    EXPECT_EQ(std::vector<UINT>(kCommands, kCommands + 12), Commands());
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(kTexts[i]);
        EXPECT_EQ(kTexts[i], Text(kCommands[i]));
        EXPECT_EQ(i, static_cast<int>(m_dlg->savedButtons[i].iString));
        EXPECT_EQ(static_cast<int>(kCommands[i]), m_dlg->savedButtons[i].idCommand);
    }
    for (UINT id : {34030u, 34031u}) {
        EXPECT_TRUE(Style(id) & BTNS_DROPDOWN) << id;
        EXPECT_TRUE(m_dlg->savedButtons[id == 34030u ? 8 : 9].fsStyle & BTNS_DROPDOWN);
    }
    EXPECT_FALSE(Style(32789) & BTNS_DROPDOWN);
    for (UINT id : {32790u, 32791u, 32792u, 32793u})
        EXPECT_FALSE(m_dlg->toolbar.IsButtonEnabled(id)) << id;
    EXPECT_TRUE(m_dlg->toolbar.IsButtonEnabled(32789));
    // "3D Style" is the default set: its large strips.
    ASSERT_GT(m_dlg->toolbarSets.selected, 0);
    EXPECT_STREQ("3D Style", m_dlg->toolbarSets.sets[m_dlg->toolbarSets.selected - 1].name);
    EXPECT_EQ(40, m_dlg->toolbarImageSize.cx);
    EXPECT_EQ(30, m_dlg->toolbarImageSize.cy);
    // 66 pixels, or what the widest caption needs (the next test).
    EXPECT_GE(m_dlg->labelledButtonWidth, 66);
    EXPECT_EQ(m_dlg->labelledButtonWidth, ButtonSize().cx);
    EXPECT_EQ(30 + m_dlg->buttonTextHeight, ButtonSize().cy);
    EXPECT_GT(m_dlg->buttonTextHeight, 0);
    EXPECT_EQ(12, ImageList_GetImageCount(m_dlg->toolbarImages[0]));
    // The list and the tree start below the toolbar.
    RECT bar;
    GetWindowRect(m_bar, &bar);
    MapWindowPoints(NULL, m_dlg->m_hWnd, reinterpret_cast<POINT*>(&bar), 2);
    EXPECT_GE(ChildRect(IDC_DOWNLOAD_LIST).top, bar.bottom);
    EXPECT_GE(ChildRect(IDC_CATEGORIES_TREE).top, bar.bottom - 2);
}

TEST_F(ToolbarTest, SmallButtonsHideTheTextsAndMoveTheWindowUp)
{
    Open();
    const RECT treeBefore = ChildRect(IDC_CATEGORIES_TREE), textBefore = ChildRect(1281);
    RECT barBefore;
    GetWindowRect(m_bar, &barBefore);
    SendMessageA(m_dlg->m_hWnd, WM_COMMAND, ID_SMALL_BUTTONS, 0);
    RECT barAfter;
    GetWindowRect(m_bar, &barAfter);
    const int d = (barAfter.bottom - barAfter.top) - (barBefore.bottom - barBefore.top);
    EXPECT_LT(d, 0);
    EXPECT_EQ(28, ButtonSize().cx);
    EXPECT_EQ(27, ButtonSize().cy);
    for (UINT id : kCommands)
        EXPECT_EQ("", Text(id)) << id;
    EXPECT_TRUE(Style(34030) & BTNS_DROPDOWN);
    EXPECT_TRUE(Style(34031) & BTNS_DROPDOWN);
    const RECT treeAfter = ChildRect(IDC_CATEGORIES_TREE), textAfter = ChildRect(1281);
    EXPECT_EQ(treeBefore.top + d, treeAfter.top);
    EXPECT_EQ(treeBefore.bottom, treeAfter.bottom);  // the tree grows by as much
    EXPECT_EQ(textBefore.top + d, textAfter.top);
    EXPECT_EQ(textBefore.bottom + d, textAfter.bottom);  // the caption moves whole
    EXPECT_EQ(0u, ReadSettingDword("LargeButtons", 1));

    SendMessageA(m_dlg->m_hWnd, WM_COMMAND, ID_LARGE_BUTTONS, 0);
    EXPECT_EQ("Add URL", Text(32789));
    EXPECT_EQ(m_dlg->labelledButtonWidth, ButtonSize().cx);
    EXPECT_EQ(treeBefore.top, ChildRect(IDC_CATEGORIES_TREE).top);
    EXPECT_EQ(1u, ReadSettingDword("LargeButtons", 0));
    EXPECT_TRUE(Style(34030) & BTNS_DROPDOWN);
}

TEST_F(ToolbarTest, ImageSetsSwitchAndABrokenSetIsNeverHalfApplied)
{
    Open();
    SendMessageA(m_dlg->m_hWnd, WM_COMMAND, ID_TOOLBAR_CLASSIC, 0);
    EXPECT_EQ(0, m_dlg->toolbarSets.selected);
    EXPECT_EQ(56, m_dlg->toolbarImageSize.cx);
    EXPECT_EQ(42, m_dlg->toolbarImageSize.cy);
    EXPECT_FALSE(orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData", "ToolbarStyle", nullptr, nullptr));
    SendMessageA(m_dlg->m_hWnd, WM_COMMAND, ID_SMALL_BUTTONS, 0);
    EXPECT_EQ(32, m_dlg->toolbarImageSize.cx);
    int broken = 0;
    for (int k = 1; k <= m_dlg->toolbarSets.sets.GetSize(); ++k)
        if (m_dlg->toolbarSets.sets[k - 1].name == "Broken")
            broken = k;
    ASSERT_GT(broken, 0);
    HIMAGELIST before = m_dlg->toolbarImages[0];
    EXPECT_FALSE(m_dlg->AttachToolbarImages(0, m_dlg->toolbarSets.sets[broken - 1].small.GetText(), 0,
                                            m_dlg->toolbarSets.sets[broken - 1].smallHot.GetText(), TRUE));
    EXPECT_EQ(before, m_dlg->toolbarImages[0]);
    EXPECT_EQ(32, m_dlg->toolbarImageSize.cx);
    // Choosing it shows the built-in small images instead.
    SendMessageA(m_dlg->m_hWnd, WM_COMMAND, ID_TOOLBAR_CLASSIC + broken, 0);
    EXPECT_EQ(32, m_dlg->toolbarImageSize.cx);
    EXPECT_EQ(12, ImageList_GetImageCount(m_dlg->toolbarImages[1]));
    std::string style;
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData", "ToolbarStyle", nullptr, &style));
    EXPECT_EQ(std::string("Broken", 7), style);
}

// The image drawn into a bitmap of our own (the list keeps its own bitmap selected).
COLORREF ImagePixel(HIMAGELIST list, int image)
{
    HDC screen = GetDC(NULL);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP target = CreateCompatibleBitmap(screen, 8, 8);
    ReleaseDC(NULL, screen);
    HGDIOBJ old = SelectObject(dc, target);
    RECT all = {0, 0, 8, 8};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    COLORREF colour = ImageList_Draw(list, image, dc, 0, 0, ILD_NORMAL) ? GetPixel(dc, 0, 0) : CLR_INVALID;
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
    return colour;
}

TEST_F(ToolbarTest, TheDisabledImagesAreTheStripGreyed)
{
    Open();
    // Twelve images of 2 by 2 pixels, all (R 200, G 100, B 50).
    std::string file = BitmapFile(24, 2);
    // Rows of 72 bytes: no padding.
    for (size_t i = 54; i + 2 < file.size(); i += 3) {
        file[i] = 50;
        file[i + 1] = 100;
        file[i + 2] = static_cast<char>(200);
    }
    const std::string path = m_program.Path() + "Toolbar\\grey.bmp";
    orxtest::WriteWholeFile(path, file);
    const std::wstring wide(path.begin(), path.end());
    ASSERT_TRUE(m_dlg->AttachToolbarImages(0, wide.c_str(), 0, wide.c_str(), TRUE));
    EXPECT_EQ(2, m_dlg->toolbarImageSize.cx);
    EXPECT_EQ(2, m_dlg->toolbarImageSize.cy);
    // L = 0.299 * 200 + 0.587 * 100 + 0.114 * 50 = 124.2; v = trunc(255 * sqrt(124.2 / 255)) = 177.
    EXPECT_EQ(RGB(177, 177, 177), ImagePixel(m_dlg->toolbarImages[1], 0));
    EXPECT_EQ(RGB(200, 100, 50), ImagePixel(m_dlg->toolbarImages[0], 0));
    EXPECT_EQ(RGB(200, 100, 50), ImagePixel(m_dlg->toolbarImages[2], 11));
}

TEST_F(ToolbarTest, TheCustomiseDialogIsFedFromTheSavedButtons)
{
    Open();
    char text[64];
    NMTOOLBARA bar = {};
    bar.pszText = text;
    bar.cchText = sizeof(text);
    bar.iItem = 3;
    EXPECT_EQ(1, Notify(TBN_GETBUTTONINFOA, &bar));
    EXPECT_EQ(32792, bar.tbButton.idCommand);
    EXPECT_STREQ("Stop All", text);
    bar.iItem = 12;
    EXPECT_EQ(0, Notify(TBN_GETBUTTONINFOA, &bar));
    // A short buffer takes what fits.
    bar.iItem = 11;
    bar.cchText = 5;
    EXPECT_EQ(1, Notify(TBN_GETBUTTONINFOA, &bar));
    EXPECT_STREQ("Tell", text);
    SendMessageA(m_dlg->m_hWnd, WM_COMMAND, ID_SMALL_BUTTONS, 0);
    text[0] = '\0';
    bar.iItem = 0;
    bar.cchText = sizeof(text);
    EXPECT_EQ(1, Notify(TBN_GETBUTTONINFOA, &bar));
    EXPECT_STREQ("", text);
    EXPECT_EQ(1, Notify(TBN_QUERYDELETE));
    EXPECT_EQ(1, Notify(TBN_QUERYINSERT));
    EXPECT_EQ(TBNRF_HIDEHELP, Notify(TBN_INITCUSTOMIZE));

    // A reset brings back the twelve buttons of the start, still without texts and with arrows.
    m_dlg->toolbar.DeleteButton(0);
    m_dlg->toolbar.DeleteButton(4);
    Notify(TBN_RESET);
    EXPECT_EQ(std::vector<UINT>(kCommands, kCommands + 12), Commands());
    EXPECT_EQ("", Text(32789));
    EXPECT_TRUE(Style(34030) & BTNS_DROPDOWN);
}

TEST_F(ToolbarTest, ACustomisedToolbarIsKeptAcrossStarts)
{
    Open();
    // Changes while the window initialises are not saved.
    m_dlg->initializing = 1;
    m_dlg->toolbar.DeleteButton(1);
    Notify(TBN_TOOLBARCHANGE);
    Notify(TBN_ENDADJUST);
    EXPECT_EQ("", StoredState());
    m_dlg->initializing = 0;
    // Resume removed, Options moved to the front.
    TBBUTTON options = {};
    int index = m_dlg->toolbar.CommandToIndex(32795);
    m_dlg->toolbar.GetButton(index, &options);
    m_dlg->toolbar.DeleteButton(index);
    SendMessageA(m_bar, TB_INSERTBUTTONA, 0, reinterpret_cast<LPARAM>(&options));
    Notify(TBN_ENDADJUST);
    const std::string saved = StoredState();
    EXPECT_FALSE(saved.empty());
    std::vector<UINT> customised = Commands();
    ASSERT_EQ(11u, customised.size());
    EXPECT_EQ(32795u, customised[0]);
    Close();

    Open();
    EXPECT_EQ(customised, Commands());
    EXPECT_EQ("Options", Text(32795));
    RecordProperty("saved_state_kind", saved.substr(0, saved.find(':')));
}

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > timeoutMs)
            return false;
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        MsgWaitForMultipleObjects(0, NULL, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

bool HasColour(HWND window, COLORREF colour)
{
    RECT client;
    GetClientRect(window, &client);
    HDC dc = GetDC(window);
    bool found = false;
    for (int y = client.top; y < client.bottom && !found; ++y)
        for (int x = client.left; x < client.right && !found; ++x)
            found = GetPixel(dc, x, y) == colour;
    ReleaseDC(window, dc);
    return found;
}

TEST_F(ToolbarTest, TheCloseButtonLightsUpUnderTheCursor)
{
    Open();
    HWND button = GetDlgItem(m_dlg->m_hWnd, IDC_CLOSE_PANE);
    EXPECT_EQ(static_cast<LONG>(BS_OWNERDRAW), GetWindowLongA(button, GWL_STYLE) & BS_TYPEMASK);
    ShowWindow(m_dlg->m_hWnd, SW_SHOWNORMAL);
    UpdateWindow(m_dlg->m_hWnd);
    RECT r;
    GetWindowRect(button, &r);
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    FlatButton::hover = false;
    SendMessageA(button, WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
    ASSERT_TRUE(PumpUntil([] { return FlatButton::hover; }, 3000));
    EXPECT_TRUE(HasColour(button, RGB(0, 0, 255)));
    SetCursorPos(r.right + 300, r.bottom + 300);
    ASSERT_TRUE(PumpUntil([] { return !FlatButton::hover; }, 3000));
    PumpUntil([&] { return !HasColour(button, RGB(0, 0, 255)); }, 3000);
    EXPECT_FALSE(HasColour(button, RGB(0, 0, 255)));
}

TEST_F(ToolbarTest, WithoutTheControlsOwnValueTheStoredOrderIsUsed)
{
    // The order value: Stop All, a separator, Add URL, a command the toolbar does not have, Options.
    const DWORD order[5] = {32792, 0, 32789, 4242, 32795};
    HKEY key = NULL;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\OrvexData", 0, KEY_ALL_ACCESS, &key));
    RegSetValueExA(key, "ToolbarState_v5.11 order", 0, REG_BINARY, reinterpret_cast<const BYTE*>(order), sizeof(order));
    RegCloseKey(key);
    Open();
    EXPECT_EQ(std::vector<UINT>({32792, 0, 32789, 32795}), Commands());
    Close();
    // A damaged order value (not whole commands) is not used.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\OrvexData", 0, KEY_ALL_ACCESS, &key));
    RegSetValueExA(key, "ToolbarState_v5.11 order", 0, REG_BINARY, reinterpret_cast<const BYTE*>(order), 7);
    RegCloseKey(key);
    Open();
    EXPECT_EQ(std::vector<UINT>(kCommands, kCommands + 12), Commands());
}

TEST_F(ToolbarTest, AfterACustomisationTheButtonsFollowTheDownloads)
{
    SessionManager running, stopped;
    running.id = 5;
    running.status = kStatusDownloading;
    stopped.id = 6;
    stopped.status = kStatusStopped;
    m_array.Add(&stopped);
    Open();
    m_dlg->list.InsertItemW(0, L"a", 6);
    Notify(TBN_ENDADJUST);
    EXPECT_FALSE(m_dlg->toolbar.IsButtonEnabled(32792));
    EXPECT_FALSE(m_dlg->toolbar.IsButtonEnabled(32790));
    EXPECT_FALSE(m_dlg->toolbar.IsButtonEnabled(32793));
    m_array.Add(&running);
    SendMessageA(m_dlg->list.m_hWnd, LVM_SETSELECTIONMARK, 0, 0);
    Notify(TBN_ENDDRAG);
    EXPECT_TRUE(m_dlg->toolbar.IsButtonEnabled(32792));
    EXPECT_TRUE(m_dlg->toolbar.IsButtonEnabled(32790));
    EXPECT_TRUE(m_dlg->toolbar.IsButtonEnabled(32793));
    EXPECT_FALSE(m_dlg->toolbar.IsButtonEnabled(32791));
    Close();
    m_array.RemoveAt(1);
    m_array.RemoveAt(0);
}

TEST_F(ToolbarTest, QueueMenusListTheFirst200QueuesWithTheirStates)
{
    QueueCollection queues;
    for (long id = 3; id < 208; ++id) {
        CString name;
        name.Format("Queue %ld", id);
        queues.AddQueue(id, name);
    }
    QueueCollectionPtr = &queues;
    Open();
    HMENU bar = CreateMenu(), downloadsMenu = CreatePopupMenu(), start = CreatePopupMenu(), stop = CreatePopupMenu();
    AppendMenuA(start, MF_STRING, 34026, "Start");
    AppendMenuA(stop, MF_STRING, 34028, "Stop");
    AppendMenuA(downloadsMenu, MF_POPUP, reinterpret_cast<UINT_PTR>(start), "Start &queue");
    AppendMenuA(downloadsMenu, MF_POPUP, reinterpret_cast<UINT_PTR>(stop), "S&top queue");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(downloadsMenu), "&Downloads");
    SetMenu(m_dlg->m_hWnd, bar);
    queues.FindQueue(3)->running = 1;
    m_dlg->FindQueueMenus(bar);
    EXPECT_EQ(start, m_dlg->startQueueMenu);
    EXPECT_EQ(stop, m_dlg->stopQueueMenu);
    ASSERT_EQ(200, GetMenuItemCount(start));
    ASSERT_EQ(200, GetMenuItemCount(stop));
    char text[64];
    GetMenuStringA(start, 2, text, sizeof(text), MF_BYPOSITION);
    EXPECT_STREQ("Start Queue 3", text);
    GetMenuStringA(stop, 199, text, sizeof(text), MF_BYPOSITION);
    EXPECT_STREQ("Stop Queue 200", text);
    EXPECT_EQ(10247u + 2, GetMenuItemID(start, 2));
    EXPECT_EQ(10450u + 199, GetMenuItemID(stop, 199));
    EXPECT_TRUE(GetMenuState(start, 10249, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_FALSE(GetMenuState(stop, 10452, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_TRUE(GetMenuState(stop, 10453, MF_BYCOMMAND) & MF_GRAYED);
    queues.FindQueue(3)->running = 0;
    m_dlg->EnableQueueMenuItems(3);
    EXPECT_FALSE(GetMenuState(start, 10249, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_TRUE(GetMenuState(stop, 10452, MF_BYCOMMAND) & MF_GRAYED);
    // Moving through the menu bar rebuilds both from the collection.
    queues.FindQueue(4)->running = 1;
    SendMessageA(m_dlg->m_hWnd, WM_MENUSELECT, MAKEWPARAM(0, MF_POPUP), reinterpret_cast<LPARAM>(bar));
    EXPECT_TRUE(GetMenuState(start, 10250, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_EQ(200, GetMenuItemCount(start));

    // The drop-down opens below its button, or at the cursor when the button is gone.
    RECT button;
    m_dlg->toolbar.GetItemRect(m_dlg->toolbar.CommandToIndex(34031), &button);
    MapWindowPoints(m_bar, NULL, reinterpret_cast<POINT*>(&button), 2);
    POINT at = m_dlg->QueueMenuPoint(34031);
    EXPECT_EQ(button.left, at.x);
    EXPECT_EQ(button.bottom + 1, at.y);
    m_dlg->toolbar.DeleteButton(m_dlg->toolbar.CommandToIndex(34031));
    POINT cursor;
    GetCursorPos(&cursor);
    at = m_dlg->QueueMenuPoint(34031);
    EXPECT_EQ(cursor.x, at.x);
    EXPECT_EQ(cursor.y, at.y);
    SetMenu(m_dlg->m_hWnd, NULL);
    DestroyMenu(bar);
    Close();
}

TEST_F(ToolbarTest, LookForNewToolbarsOpensTheVendorsToolbarPageInTheBrowser)
{
    struct Launch {
        HWND owner;
        std::string verb, file, parameters;
    };
    std::vector<Launch> launches;
    SetBrowserShellFunctionsForTests(
        [](const char*, char* executable) {
            lstrcpyA(executable, "C:\\Browsers\\web.exe");
            return reinterpret_cast<HINSTANCE>(42);
        },
        [&launches](HWND owner, const char* verb, const char* file, const char* parameters) {
            launches.push_back({owner, verb ? verb : "", file ? file : "", parameters ? parameters : ""});
            return reinterpret_cast<HINSTANCE>(42);
        });
    Open();
    char text[64] = "";
    GetMenuStringA(m_dlg->toolbarMenu, ID_LOOK_FOR_NEW_TOOLBARS, text, sizeof(text), MF_BYCOMMAND);
    SendMessageA(m_dlg->m_hWnd, WM_COMMAND, ID_LOOK_FOR_NEW_TOOLBARS, 0);
    SetBrowserShellFunctionsForTests(nullptr, nullptr);
    EXPECT_STREQ("Look for new toolbars", text);
    ASSERT_EQ(1u, launches.size());
    EXPECT_EQ(m_dlg->m_hWnd, launches[0].owner);
    EXPECT_EQ("open", launches[0].verb);
    EXPECT_EQ("C:\\Browsers\\web.exe", launches[0].file);
    EXPECT_EQ("\"https://www.orvex.com/support/toolbar2.html\"", launches[0].parameters);
}

} // namespace

// A status report: the Stop All button follows whether anything downloads, and the selected
// download's buttons follow its new status.
TEST_F(ToolbarTest, StatusReportsSetTheButtons)
{
    SessionManager d;
    d.id = 7;
    d.status = kStatusStopped;
    m_array.Add(&d);
    Open();
    m_dlg->list.InsertItemW(0, L"a", 7);
    LVITEMA selected = {};
    selected.stateMask = selected.state = LVIS_SELECTED;
    SendMessageA(m_dlg->list.m_hWnd, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&selected));
    SendMessageA(m_dlg->list.m_hWnd, LVM_SETSELECTIONMARK, 0, 0);
    const struct {
        int status;
        bool stopAll, stop, resume;
    } cases[] = {
        {kStatusDownloading, true, true, false},
        {kStatusStopped, false, false, true},
        {kStatusComplete, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        d.status = c.status;
        StatusChange change = {7, c.status};
        ScopedPayload record(kPayloadStatusChange, &change);
        SendMessageA(m_dlg->m_hWnd, WM_COMMAND, ID_STATUS_CHANGED, record.Key());
        EXPECT_EQ(c.stopAll, m_dlg->toolbar.IsButtonEnabled(32792) != FALSE);
        EXPECT_EQ(c.stop, m_dlg->toolbar.IsButtonEnabled(32791) != FALSE);
        EXPECT_EQ(c.resume, m_dlg->toolbar.IsButtonEnabled(32790) != FALSE);
    }
    Close();
    m_array.RemoveAt(0);
}

// The Download File Info dialog's note that a download runs (10017) enables Stop All on the
// toolbar as well as in the menu.
TEST_F(ToolbarTest, TheRunningDownloadsNoteEnablesStopAll)
{
    Open();
    m_dlg->toolbar.EnableButton(32792, FALSE);
    ASSERT_FALSE(m_dlg->toolbar.IsButtonEnabled(32792));
    SendMessageA(m_dlg->m_hWnd, WM_COMMAND, ID_ENABLE_STOP_ALL, 0);
    EXPECT_TRUE(m_dlg->toolbar.IsButtonEnabled(32792));
    Close();
}

// Each button has its tip (the program's string of the command); an id without one gets none.
TEST_F(ToolbarTest, EveryButtonHasItsTip)
{
    Open();
    for (UINT id : Commands()) {
        SCOPED_TRACE(id);
        NMTTDISPINFOA info = {};
        info.hdr.hwndFrom = m_bar;
        info.hdr.idFrom = id;
        info.hdr.code = TTN_NEEDTEXTA;
        SendMessageA(m_dlg->m_hWnd, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&info));
        ASSERT_TRUE(info.lpszText != NULL && !IS_INTRESOURCE(info.lpszText));
        EXPECT_GT(strlen(info.lpszText), 4u);
    }
    NMTTDISPINFOW wide = {};
    wide.hdr.hwndFrom = m_bar;
    wide.hdr.idFrom = 32789;
    wide.hdr.code = TTN_NEEDTEXTW;
    SendMessageA(m_dlg->m_hWnd, WM_NOTIFY, 32789, reinterpret_cast<LPARAM>(&wide));
    ASSERT_TRUE(wide.lpszText != NULL);
    EXPECT_STREQ(L"Add a new download", wide.lpszText);
    for (UINT_PTR id : {(UINT_PTR)0, (UINT_PTR)1}) {
        NMTTDISPINFOA none = {};
        none.hdr.idFrom = id;
        none.hdr.code = TTN_NEEDTEXTA;
        SendMessageA(m_dlg->m_hWnd, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&none));
        EXPECT_TRUE(none.lpszText == NULL) << id;
    }
    Close();
}

// A labelled button has room for its image and a line of its caption, whatever the control itself
// measured.
TEST_F(ToolbarTest, TheButtonsHaveRoomForTheirCaptions)
{
    Open();
    HDC dc = GetDC(m_bar);
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageA(m_bar, WM_GETFONT, 0, 0));
    HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICA metrics = {};
    GetTextMetricsA(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(m_bar, dc);
    for (int set : {0, 1}) {
        SCOPED_TRACE(set);
        m_dlg->SelectToolbarImageSet(set);
        RECT item = {};
        m_dlg->toolbar.GetItemRect(0, &item);
        EXPECT_GE(item.bottom - item.top, m_dlg->toolbarImageSize.cy + metrics.tmHeight);
        RECT bar;
        GetWindowRect(m_bar, &bar);
        EXPECT_GE(bar.bottom - bar.top, item.bottom - item.top);
    }
    Close();
}

// The pane (its frame, the caption's frame, the caption, the "x" and the tree) sits below the
// toolbar, whatever the toolbar's height; the tree, the frame and the list take the window's height.
TEST_F(ToolbarTest, ThePaneSitsBelowTheToolbarAndFollowsTheWindowsHeight)
{
    Open();
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        RECT bar;
        GetWindowRect(m_bar, &bar);
        MapWindowPoints(NULL, m_dlg->m_hWnd, reinterpret_cast<POINT*>(&bar), 2);
        const RECT frame = ChildRect(IDC_PANE_FRAME), caption = ChildRect(IDC_PANE_CAPTION_FRAME);
        const RECT text = ChildRect(IDC_CATEGORIES_TEXT), close = ChildRect(IDC_CLOSE_PANE);
        const RECT tree = ChildRect(IDC_CATEGORIES_TREE), list = ChildRect(IDC_DOWNLOAD_LIST);
        EXPECT_GE(caption.top, bar.bottom);
        EXPECT_EQ(frame.top, caption.top);
        for (const RECT& inside : {text, close}) {
            EXPECT_GT(inside.top, caption.top);
            EXPECT_LT(inside.bottom, caption.bottom);
            EXPECT_GE(inside.left, caption.left);
            EXPECT_LE(inside.right, caption.right);
        }
        EXPECT_LE(text.right, close.left);
        EXPECT_GE(tree.top, caption.bottom - 2);
        EXPECT_GT(tree.left, frame.left);
        EXPECT_LT(tree.right, frame.right);
        EXPECT_LT(tree.bottom, frame.bottom);
        EXPECT_EQ(list.bottom, frame.bottom);
        EXPECT_GE(list.top, bar.bottom);
        EXPECT_GE(list.left, frame.right);
    };
    check("at start");
    SendMessageA(m_dlg->m_hWnd, WM_COMMAND, ID_SMALL_BUTTONS, 0);
    check("with small buttons");
    SendMessageA(m_dlg->m_hWnd, WM_COMMAND, ID_LARGE_BUTTONS, 0);
    check("with large buttons again");
    const RECT treeBefore = ChildRect(IDC_CATEGORIES_TREE), frameBefore = ChildRect(IDC_PANE_FRAME);
    RECT window;
    GetWindowRect(m_dlg->m_hWnd, &window);
    SetWindowPos(m_dlg->m_hWnd, NULL, 0, 0, window.right - window.left, window.bottom - window.top + 150,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    check("taller");
    EXPECT_EQ(treeBefore.bottom + 150, ChildRect(IDC_CATEGORIES_TREE).bottom);
    EXPECT_EQ(frameBefore.bottom + 150, ChildRect(IDC_PANE_FRAME).bottom);
    EXPECT_EQ(treeBefore.top, ChildRect(IDC_CATEGORIES_TREE).top);
    Close();
}

// The built-in strips show twelve different images, none of them blank.
TEST_F(ToolbarTest, TheBuiltInImagesShowEachCommandDifferently)
{
    for (UINT id : {171u, 169u, 254u, 253u}) {
        SCOPED_TRACE(id);
        HBITMAP strip = static_cast<HBITMAP>(
            LoadImageA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
        ASSERT_TRUE(strip != NULL);
        BITMAP info = {};
        GetObjectA(strip, sizeof(info), &info);
        const int w = info.bmWidth / 12, h = info.bmHeight;
        std::vector<std::string> images(12);
        HDC dc = CreateCompatibleDC(NULL);
        HGDIOBJ old = SelectObject(dc, strip);
        for (int i = 0; i < 12; ++i) {
            int drawn = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // The shape in light and dark, so that colour alone tells no two apart.
                    COLORREF c = GetPixel(dc, i * w + x, y);
                    int light = (299 * GetRValue(c) + 587 * GetGValue(c) + 114 * GetBValue(c)) / 1000;
                    images[i] += c == RGB(192, 192, 192) ? '.' : light < 128 ? '#' : '+';
                    drawn += c != RGB(192, 192, 192);
                }
            EXPECT_GT(drawn, w * h / 10) << "image " << i;
        }
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(strip);
        for (int i = 0; i < 12; ++i)
            for (int j = i + 1; j < 12; ++j)
                EXPECT_NE(images[i], images[j]) << i << " and " << j;
    }
}


// The pane's "x" hides the pane and the list takes its place; the choice is kept for the next start.
TEST_F(ToolbarTest, TheCloseButtonHidesThePaneForThisAndTheNextStart)
{
    Open();
    const RECT listBefore = ChildRect(IDC_DOWNLOAD_LIST), tree = ChildRect(IDC_CATEGORIES_TREE);
    SendMessageA(m_dlg->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_CLOSE_PANE, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(m_dlg->m_hWnd, IDC_CLOSE_PANE)));
    for (int id : {IDC_PANE_FRAME, IDC_PANE_CAPTION_FRAME, IDC_CATEGORIES_TEXT, IDC_CLOSE_PANE, IDC_CATEGORIES_TREE})
        EXPECT_FALSE(GetWindowLongA(GetDlgItem(m_dlg->m_hWnd, id), GWL_STYLE) & WS_VISIBLE) << id;
    const RECT listAfter = ChildRect(IDC_DOWNLOAD_LIST);
    EXPECT_EQ(tree.left, listAfter.left);
    EXPECT_EQ(listBefore.right, listAfter.right);
    Close();
    Open();
    EXPECT_FALSE(GetWindowLongA(GetDlgItem(m_dlg->m_hWnd, IDC_CATEGORIES_TREE), GWL_STYLE) & WS_VISIBLE);
    EXPECT_EQ(tree.left, ChildRect(IDC_DOWNLOAD_LIST).left);
    // Shown again (the menu's toggle), it gives the place back.
    SendMessageA(m_dlg->m_hWnd, WM_COMMAND, 32825, 0);
    EXPECT_TRUE(GetWindowLongA(GetDlgItem(m_dlg->m_hWnd, IDC_CATEGORIES_TREE), GWL_STYLE) & WS_VISIBLE);
    EXPECT_EQ(listBefore.left, ChildRect(IDC_DOWNLOAD_LIST).left);
    Close();
}

// A command whose work is not built is greyed on the toolbar and in every menu that holds it,
// also in the buttons a reset and the customise dialog bring back; a built one is enabled in both.
TEST_F(ToolbarTest, UnbuiltCommandsAreGreyedInTheMenusAndTheToolbarAlike)
{
    Open();
    ASSERT_TRUE(m_dlg->mainMenu != NULL);
    ASSERT_TRUE(m_dlg->trayMenu != NULL);
    auto menuEnabled = [&](HMENU menu, UINT id) {
        UINT state = GetMenuState(menu, id, MF_BYCOMMAND);
        return state != static_cast<UINT>(-1) && !(state & MF_GRAYED);
    };
    auto inMenu = [&](HMENU menu, UINT id) { return GetMenuState(menu, id, MF_BYCOMMAND) != static_cast<UINT>(-1); };
    const struct {
        const char* what;
        UINT menuCommand;     // 0: none in the menus
        UINT toolbarCommand;  // 0: none on the toolbar
        bool built;
    } cases[] = {
        {"options sheet", 32781, 32795, true},
        {"site grabber", 33010, 33010, false},
        {"drop-target window", 32809, 0, true},
        {"scheduler", 32801, 32798, true},
        {"add address", 32771, 32789, true},
        {"delete all completed", 32794, 32794, true},
    };
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            if (c.menuCommand) {
                ASSERT_TRUE(inMenu(m_dlg->mainMenu, c.menuCommand));
                EXPECT_EQ(c.built, menuEnabled(m_dlg->mainMenu, c.menuCommand));
                if (inMenu(m_dlg->trayMenu, c.menuCommand))
                    EXPECT_EQ(c.built, menuEnabled(m_dlg->trayMenu, c.menuCommand)) << "tray menu";
            }
            if (c.toolbarCommand) {
                ASSERT_GE(m_dlg->toolbar.CommandToIndex(c.toolbarCommand), 0);
                EXPECT_EQ(c.built, m_dlg->toolbar.IsButtonEnabled(c.toolbarCommand) != FALSE) << "toolbar";
                for (const TBBUTTON& saved : m_dlg->savedButtons)
                    if (saved.idCommand == static_cast<int>(c.toolbarCommand))
                        EXPECT_EQ(c.built, (saved.fsState & TBSTATE_ENABLED) != 0) << "the customise dialog's";
            }
        }
    };
    check("at start");
    EXPECT_TRUE(inMenu(m_dlg->trayMenu, 32809)) << "the tray menu's drop target";
    Notify(TBN_RESET);
    check("after a reset");
    SendMessageA(m_dlg->m_hWnd, WM_COMMAND, ID_SMALL_BUTTONS, 0);
    check("with small buttons");
    Close();
}

// Every caption fits its button in the toolbar's font (the control keeps an edge on either side,
// and the queue buttons' arrows take their own part), with the twelve buttons inside the window:
// "Start Queue" and "Tell a Friend" are not cut short.  "Delete Co..." is that button's own text.
TEST_F(ToolbarTest, TheCaptionsFitTheirButtons)
{
    Open();
    HDC dc = GetDC(m_bar);
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageA(m_bar, WM_GETFONT, 0, 0));
    HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
    const int edges = 2 * GetSystemMetrics(SM_CXEDGE);
    for (int i = 0; i < m_dlg->toolbar.GetButtonCount(); ++i) {
        TBBUTTON b = {};
        m_dlg->toolbar.GetButton(i, &b);
        const std::string text = Text(static_cast<UINT>(b.idCommand));
        SCOPED_TRACE(text);
        SIZE extent = {};
        ASSERT_TRUE(GetTextExtentPoint32A(dc, text.c_str(), (int)text.size(), &extent));
        RECT item = {};
        m_dlg->toolbar.GetItemRect(i, &item);
        // The arrow's part: what a drop-down button is wider than the others.
        const int arrow = (b.fsStyle & BTNS_DROPDOWN) ? (item.right - item.left) - m_dlg->labelledButtonWidth : 0;
        EXPECT_LE(extent.cx + edges, item.right - item.left - arrow);
    }
    SelectObject(dc, old);
    ReleaseDC(m_bar, dc);
    RECT last = {}, client;
    m_dlg->toolbar.GetItemRect(m_dlg->toolbar.GetButtonCount() - 1, &last);
    GetClientRect(m_dlg->m_hWnd, &client);
    EXPECT_LE(last.right, client.right) << "the last button inside the window";
    RECT list = ChildRect(IDC_DOWNLOAD_LIST);
    EXPECT_LE(list.right, client.right);
    EXPECT_GT(list.right, client.right - 20) << "the list takes the window's width";
    Close();
}

// Widened for its twelve buttons, the window stays within the screen's work area; it is never
// made narrower than its template.
TEST_F(ToolbarTest, TheWindowWidensNoFurtherThanTheWorkArea)
{
    RECT screen = {};
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &screen, 0));
    auto widthWithin = [&](int workWidth) {
        RECT work = {screen.left, screen.top, screen.left + workWidth, screen.bottom};
        EXPECT_TRUE(SystemParametersInfoA(SPI_SETWORKAREA, 0, &work, 0));
        Open();
        RECT window = {};
        GetWindowRect(m_dlg->m_hWnd, &window);
        Close();
        return static_cast<int>(window.right - window.left);
    };
    const int templateWidth = widthWithin(100);
    const int widened = widthWithin(screen.right - screen.left);
    ASSERT_GT(widened, templateWidth) << "the buttons need more than the template's width";
    ASSERT_LE(widened, screen.right - screen.left);
    const struct {
        const char* why;
        int workWidth, expected;
    } cases[] = {
        {"between", (templateWidth + widened) / 2, (templateWidth + widened) / 2},
        {"the template's width", templateWidth, templateWidth},
        {"narrower than the template", templateWidth - 50, templateWidth},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(c.expected, widthWithin(c.workWidth));
    }
    SystemParametersInfoA(SPI_SETWORKAREA, 0, &screen, 0);
    RECT back = {};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &back, 0);
    EXPECT_TRUE(EqualRect(&screen, &back));
}
