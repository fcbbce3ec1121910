// app/CDownloaderDlgTree.cpp
// The main window's category tree, toolbar and sort order at start and end, and their commands.
#include "app/CDownloaderDlg.h"
#include "app/ListSortOrders.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "platform/mfc/CException.h"
#include "resources/OrxApp/CDownloaderDlgRes.h"

namespace {

const UINT ID_CUSTOMIZE_TOOLBAR = 33001;
const UINT ID_TOGGLE_CATEGORIES = 32825;
const char kToolbarStateValue[] = "ToolbarState_v5.11";
const char kToolbarStateKey[] = "Software\\OrvexData\\";

} // namespace

void CDownloaderDlg::BuildToolbarMenu()
{
    if (toolbarMenu)
        return;
    toolbarMenu = CreatePopupMenu();
    if (!toolbarMenu)
        return;
    AppendMenuA(toolbarMenu, MF_STRING, ID_SMALL_BUTTONS, GetFixedText(20570));
    AppendMenuA(toolbarMenu, MF_STRING, ID_LARGE_BUTTONS, GetFixedText(20571));
    AppendMenuA(toolbarMenu, MF_SEPARATOR, 0, NULL);
    AppendMenuA(toolbarMenu, MF_STRING, ID_TOOLBAR_CLASSIC, GetFixedText(20572));
    for (INT_PTR k = 0; k < toolbarSets.sets.GetSize(); ++k)
        AppendMenuA(toolbarMenu, MF_STRING, ID_TOOLBAR_CLASSIC + 1 + k, toolbarSets.sets[k].name);
    AppendMenuA(toolbarMenu, MF_STRING, ID_LOOK_FOR_NEW_TOOLBARS, GetFixedText(20573));
    AppendMenuA(toolbarMenu, MF_SEPARATOR, 0, NULL);
    AppendMenuA(toolbarMenu, MF_STRING, ID_CUSTOMIZE_TOOLBAR, "&Customize...");
}

void CDownloaderDlg::InitMainWindowParts()
{
    try {
        CreateToolbar();
        mainMenu = ::GetMenu(m_hWnd);
        toolbarSets.AddToMenu(mainMenu);
        if (mainMenu)
            CheckMenuRadioItem(mainMenu, ID_SMALL_BUTTONS, ID_LARGE_BUTTONS, ID_LARGE_BUTTONS, MF_BYCOMMAND);
        BuildToolbarMenu();
        if (toolbar.m_hWnd) {
            toolbar.RestoreState(HKEY_CURRENT_USER, kToolbarStateKey, kToolbarStateValue);
            for (UINT id : {32790u, 32791u, 32793u, 32792u})
                toolbar.EnableButton(static_cast<int>(id), FALSE);
        }
        if (closePaneButton.SubclassDlgItem(IDC_CLOSE_PANE, this))
            closePaneButton.SetButtonStyle(BS_OWNERDRAW, FALSE);
        if (HWND treeWindow = GetDlgItem(m_hWnd, IDC_CATEGORIES_TREE)) {
            tree.Attach(treeWindow);
            tree.dropTarget.list = &list;
            list.tree = &tree;
            tree.dropTarget.downloads = downloads;
            tree.Initialize(&categories);
        }
        FindQueueMenus(mainMenu);
        SortUrlList(static_cast<int>(ReadSettingDword("sortOrder", 0)));
        SelectToolbarImageSet(toolbarSets.selected);
        SetQueueButtonArrows();
    } catch (CException* e) {
        e->Delete();
        errorLog.Write("Unknown error during CDownloaderDlg::InitMainWindowParts()\n", 1);
    } catch (...) {
        errorLog.Write("Unknown error during CDownloaderDlg::InitMainWindowParts()\n", 1);
    }
}

void CDownloaderDlg::SaveMainWindowParts()
{
    WriteSettingDword("sortOrder", static_cast<DWORD>(sortOrder));
    toolbarSets.Save();
    tree.dropTarget.Revoke();
    if (toolbarMenu) {
        DestroyMenu(toolbarMenu);
        toolbarMenu = NULL;
    }
}

bool CDownloaderDlg::OnDrawItemMainWindowParts(WPARAM wParam, LPARAM lParam)
{
    if (wParam != IDC_CLOSE_PANE || !closePaneButton.m_hWnd || !lParam)
        return false;
    closePaneButton.DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    return true;
}

int CDownloaderDlg::ListTop() const
{
    if (!toolbar.m_hWnd || !(GetWindowLongA(toolbar.m_hWnd, GWL_STYLE) & WS_VISIBLE))
        return 4;
    RECT bar;
    GetWindowRect(toolbar.m_hWnd, &bar);
    MapWindowPoints(NULL, m_hWnd, reinterpret_cast<POINT*>(&bar), 2);
    return bar.bottom + 2;
}

bool CDownloaderDlg::OnMainWindowPartsCommand(UINT id)
{
    if (id >= ID_TOOLBAR_CLASSIC && id <= ID_TOOLBAR_LAST_SET) {
        SelectToolbarImageSet(static_cast<int>(id - ID_TOOLBAR_CLASSIC));
        return true;
    }
    const int column = ColumnOfSortCommand(id);
    if (column >= 0) {
        OnColumnClick(column);
        return true;
    }
    switch (id) {
    case ID_SMALL_BUTTONS:
        OnSmallButtons();
        return true;
    case ID_LARGE_BUTTONS:
        OnLargeButtons();
        return true;
    case ID_LOOK_FOR_NEW_TOOLBARS:
        OnLookForNewToolbars();
        return true;
    case ID_CUSTOMIZE_TOOLBAR:
        OnCustomizeToolbar();
        return true;
    case IDC_CLOSE_PANE:
        OnClosePane();
        return true;
    case ID_TOGGLE_CATEGORIES:
        ShowCategoryPane(!IsCategoryPaneShown(), true);
        return true;
    }
    return false;
}

bool CDownloaderDlg::IsCategoryPaneShown() const
{
    HWND frame = GetDlgItem(m_hWnd, IDC_PANE_FRAME);
    return frame && (GetWindowLongA(frame, GWL_STYLE) & WS_VISIBLE);
}

void CDownloaderDlg::OnClosePane()
{
    ShowCategoryPane(false, true);
}

// The pane's parts shown or hidden together; the list takes the pane's place or gives it back.
void CDownloaderDlg::ShowCategoryPane(bool show, bool reselect)
{
    for (int id : {IDC_PANE_FRAME, IDC_PANE_CAPTION_FRAME, IDC_CATEGORIES_TEXT, IDC_CLOSE_PANE, IDC_CATEGORIES_TREE})
        if (HWND part = GetDlgItem(m_hWnd, id))
            ::ShowWindow(part, show ? SW_SHOWNA : SW_HIDE);
    categories.SetVisiblity(show ? 1 : 0);
    RECT client;
    GetClientRect(m_hWnd, &client);
    LayOut(client.right, client.bottom);
    InvalidateRect(m_hWnd, NULL, TRUE);
    if (mainMenu)
        ModifyMenuA(mainMenu, ID_TOGGLE_CATEGORIES, MF_BYCOMMAND | MF_STRING, ID_TOGGLE_CATEGORIES,
                    GetFixedText(show ? 20276 : 20277));
    // Hidden, the tree can no longer choose a view: the list shows every download.
    if (!show && reselect && tree.GetSafeHwnd() && tree.allDownloadsNode) {
        tree.SelectItem(tree.allDownloadsNode);
        SortUrlList(sortOrder);
    }
}
