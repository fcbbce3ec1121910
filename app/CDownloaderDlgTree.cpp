// app/CDownloaderDlgTree.cpp
// The main window's category tree, toolbar and sort order at start and end, and their commands.
#include "app/CDownloaderDlg.h"
#include "app/ListSortOrders.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "platform/mfc/CException.h"
#include "resources/OrxApp/CDownloaderDlgRes.h"
#include "resources/OrxApp/MainWindowMenusRes.h"

namespace {

const UINT ID_CUSTOMIZE_TOOLBAR = 33001;
const char kToolbarStateValue[] = "ToolbarState_v5.11";
const char kToolbarStateKey[] = "Software\\OrvexData\\";

} // namespace

// The toolbar's menu from its script, the image sets after "Classic Buttons".
void CDownloaderDlg::BuildToolbarMenu()
{
    if (toolbarMenu)
        return;
    HMENU bar = LoadMenuA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDR_TOOLBAR_MENU));
    if (!bar)
        return;
    toolbarMenu = GetSubMenu(bar, 0);
    if (toolbarMenu)
        RemoveMenu(bar, 0, MF_BYPOSITION);
    DestroyMenu(bar);
    if (!toolbarMenu)
        return;
    const struct {
        UINT command;
        LangTextId text;
    } texts[] = {{ID_CUSTOMIZE_TOOLBAR, 20502}, {ID_SMALL_BUTTONS, 20570}, {ID_LARGE_BUTTONS, 20571},
                 {ID_LOOK_FOR_NEW_TOOLBARS, 20573}, {ID_TOOLBAR_CLASSIC, 20572}};
    for (const auto& t : texts) {
        if (!*GetFixedText(t.text))
            continue;
        MENUITEMINFOA info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_STRING;
        info.dwTypeData = const_cast<char*>(GetFixedText(t.text));
        SetMenuItemInfoA(toolbarMenu, t.command, FALSE, &info);
    }
    for (INT_PTR k = 0; k < toolbarSets.sets.GetSize(); ++k)
        AppendMenuA(toolbarMenu, MF_STRING, ID_TOOLBAR_CLASSIC + 1 + k, toolbarSets.sets[k].name);
    CheckMenuRadioItem(toolbarMenu, ID_TOOLBAR_CLASSIC, ID_TOOLBAR_CLASSIC + (UINT)toolbarSets.sets.GetSize(),
                       ID_TOOLBAR_CLASSIC + (UINT)toolbarSets.selected, MF_BYCOMMAND);
    CheckMenuRadioItem(toolbarMenu, ID_SMALL_BUTTONS, ID_LARGE_BUTTONS,
                       toolbarSets.largeButtons ? ID_LARGE_BUTTONS : ID_SMALL_BUTTONS, MF_BYCOMMAND);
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
            GreyUnavailableButtons();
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
        FitWindowToToolbar();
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
    }
    return false;
}
