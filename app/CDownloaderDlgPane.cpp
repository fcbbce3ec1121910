// app/CDownloaderDlgPane.cpp
// The category pane at the left of the list: the layout when the window is resized, showing and
// hiding the pane, the splitter between pane and list, the tree's double click and expand
// notifications, and the category commands of the tree's menu.
#include "app/CDownloaderDlg.h"
#include "app/CCategoryDlg.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "foundation/WindowsVersion.h"
#include "platform/OrxMessageBox.h"
#include "platform/mfc/CException.h"
#include "resources/OrxApp/CDownloaderDlgRes.h"
#include <shellapi.h>
#include <string>
#include <vector>

namespace {

const int kPaneControls[] = {IDC_PANE_FRAME, IDC_PANE_CAPTION_FRAME, IDC_CATEGORIES_TEXT, IDC_CLOSE_PANE,
                             IDC_CATEGORIES_TREE};
const UINT ID_TOGGLE_CATEGORIES = 32825;
const UINT ID_QUEUE_SCHEDULE = 10243;
const UINT ID_OPEN_PROJECT = 10025;
// The tree's width in pixels as the user left it; wider than any screen is damage.
const char kTreeWidthValue[] = "treeWidth";
const DWORD kMaxTreeWidth = 32767;

RECT ChildRect(HWND parent, int id)
{
    RECT r = {};
    HWND child = GetDlgItem(parent, id);
    if (child) {
        GetWindowRect(child, &r);
        MapWindowPoints(NULL, parent, reinterpret_cast<POINT*>(&r), 2);
    }
    return r;
}

void MoveChild(HWND parent, int id, const RECT& r)
{
    if (HWND child = GetDlgItem(parent, id))
        MoveWindow(child, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

std::string NarrowOf(const wchar_t* text)
{
    char narrow[MAX_PATH * 2] = "";
    WideCharToMultiByte(CP_ACP, 0, text ? text : L"", -1, narrow, sizeof(narrow) - 1, NULL, NULL);
    return narrow;
}

} // namespace

bool CDownloaderDlg::IsPaneVisible() const
{
    HWND treeWindow = GetDlgItem(m_hWnd, IDC_CATEGORIES_TREE);
    return treeWindow && (GetWindowLongA(treeWindow, GWL_STYLE) & WS_VISIBLE);
}

void CDownloaderDlg::RecordLayout()
{
    RECT client, listRect = ChildRect(m_hWnd, IDC_DOWNLOAD_LIST), treeRect = ChildRect(m_hWnd, IDC_CATEGORIES_TREE);
    RECT frame = ChildRect(m_hWnd, IDC_PANE_FRAME), closeRect = ChildRect(m_hWnd, IDC_CLOSE_PANE);
    if (!GetClientRect(m_hWnd, &client) || listRect.right <= listRect.left)
        return;
    layout.listRight = client.right - (listRect.right - listRect.left);
    layout.listBottom = client.bottom - listRect.bottom;
    layout.treeBottom = client.bottom - treeRect.bottom;
    layout.frameBottom = client.bottom - frame.bottom;
    layout.treeWidth = treeRect.right - treeRect.left;
    layout.known = true;
    paneWidth = listRect.left - treeRect.left;
    listSpare = layout.listRight;
    closeButtonOffset = listRect.left - closeRect.left;
    splitterMin = frame.left + 50;
    splitterMax = listRect.right - 90;
}

void CDownloaderDlg::KeepClientHeight(int height)
{
    RECT client, window;
    if (height <= 0 || !GetClientRect(m_hWnd, &client) || !GetWindowRect(m_hWnd, &window))
        return;
    const int d = height - client.bottom;
    if (d > 0)
        SetWindowPos(m_hWnd, NULL, 0, 0, window.right - window.left, window.bottom - window.top + d,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CDownloaderDlg::RestoreTreeWidth()
{
    const DWORD stored = ReadSettingDword(kTreeWidthValue, 0);
    const RECT treeRect = ChildRect(m_hWnd, IDC_CATEGORIES_TREE);
    RECT strip;
    if (!layout.known || stored == 0 || stored > kMaxTreeWidth || (int)stored == treeRect.right - treeRect.left ||
        !GetSplitterStrip(strip))
        return;
    // As a drag that ends there: the strip starts 2 pixels right of the tree.
    const int half = (strip.right - strip.left) / 2;
    int centre = treeRect.left + (int)stored + 2 + half;
    centre = centre < splitterMin ? splitterMin : centre > splitterMax ? splitterMax : centre;
    splitterRect = strip;
    splitterRect.left = centre - half;
    splitterRect.right = splitterRect.left + 2 * half;
    if (!EqualRect(&strip, &splitterRect))
        ApplySplitter();
}

void CDownloaderDlg::SaveTreeWidth()
{
    const RECT treeRect = ChildRect(m_hWnd, IDC_CATEGORIES_TREE);
    if (layout.known && treeRect.right > treeRect.left)
        WriteSettingDword(kTreeWidthValue, (DWORD)(treeRect.right - treeRect.left));
}

void CDownloaderDlg::OnSize(UINT type, int width, int height)
{
    try {
        if (!layout.known)
            return;
        if (toolbar.GetSafeHwnd()) {
            RECT bar;
            GetWindowRect(toolbar.GetSafeHwnd(), &bar);
            SetWindowPos(toolbar.GetSafeHwnd(), NULL, 0, 0, width, bar.bottom - bar.top,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        RECT listRect = ChildRect(m_hWnd, IDC_DOWNLOAD_LIST);
        int listWidth = width - listSpare + (IsPaneVisible() ? 0 : paneWidth);
        if (listRect.left + listWidth > width)
            listWidth = width - listRect.left - 3;
        if (listWidth < 0)
            listWidth = 0;
        int listHeight = height - layout.listBottom - listRect.top;
        MoveWindow(list.GetSafeHwnd(), listRect.left, listRect.top, listWidth, listHeight > 0 ? listHeight : 0, TRUE);
        for (int id : {IDC_CATEGORIES_TREE, IDC_PANE_FRAME}) {
            RECT r = ChildRect(m_hWnd, id);
            if (r.right <= r.left)
                continue;
            int bottom = height - (id == IDC_CATEGORIES_TREE ? layout.treeBottom : layout.frameBottom);
            r.bottom = bottom > r.top ? bottom : r.top;
            MoveChild(m_hWnd, id, r);
        }
        if (initializing)
            return;
        if (type == SIZE_MINIMIZED)
            CloseQueueBalloon();
        else
            PlaceQueueBalloon();
        savedPlacement.length = sizeof(savedPlacement);
        GetWindowPlacement(m_hWnd, &savedPlacement);
    } catch (...) {
        errorLog.Write("Unknown error during CDownloaderDlg::OnSize()\n", 1);
    }
}

void CDownloaderDlg::ShowCategoryPane(int show, bool reselect)
{
    const bool wasVisible = IsPaneVisible();
    const bool visible = show != SW_HIDE;
    for (int id : kPaneControls)
        if (HWND child = GetDlgItem(m_hWnd, id))
            ShowWindow(child, visible ? SW_SHOW : SW_HIDE);
    categories.SetVisiblity(visible ? 1 : 0);
    // The list takes the pane's place, and gives it back.
    if (wasVisible != visible && list.GetSafeHwnd()) {
        int d = visible ? -paneWidth : paneWidth;
        RECT r = ChildRect(m_hWnd, IDC_DOWNLOAD_LIST);
        MoveWindow(list.GetSafeHwnd(), r.left - d, r.top, r.right - r.left + d, r.bottom - r.top, TRUE);
        // Moved, the list keeps parts of its old picture (seen under Wine): every row and the
        // header are drawn again.
        RedrawWindow(list.GetSafeHwnd(), NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    }
    if (mainMenu && *GetFixedText(visible ? 20276 : 20277)) {
        MENUITEMINFOA info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_STRING;
        info.dwTypeData = const_cast<char*>(GetFixedText(visible ? 20276 : 20277));
        SetMenuItemInfoA(mainMenu, ID_TOGGLE_CATEGORIES, FALSE, &info);
    }
    if (!visible && reselect && tree.GetSafeHwnd()) {
        tree.SelectItem(tree.allDownloadsNode);
        SortUrlList(sortOrder);
    }
}

void CDownloaderDlg::OnClosePane()
{
    ShowCategoryPane(SW_HIDE, true);
}

void CDownloaderDlg::OnToggleCategories()
{
    ShowCategoryPane(IsPaneVisible() ? SW_HIDE : SW_SHOW, true);
}

bool CDownloaderDlg::GetSplitterStrip(RECT& strip) const
{
    if (!IsPaneVisible())
        return false;
    RECT frame = ChildRect(m_hWnd, IDC_PANE_FRAME), listRect = ChildRect(m_hWnd, IDC_DOWNLOAD_LIST);
    strip.left = frame.right;
    strip.right = listRect.left;
    strip.top = listRect.top;
    strip.bottom = listRect.bottom;
    return strip.right > strip.left;
}

// The list starts at the strip's right edge, the pane ends at its left edge.
void CDownloaderDlg::ApplySplitter()
{
    RECT listRect = ChildRect(m_hWnd, IDC_DOWNLOAD_LIST), treeRect = ChildRect(m_hWnd, IDC_CATEGORIES_TREE);
    listRect.left = splitterRect.right;
    MoveChild(m_hWnd, IDC_DOWNLOAD_LIST, listRect);
    treeRect.right = splitterRect.left - 2;
    MoveChild(m_hWnd, IDC_CATEGORIES_TREE, treeRect);
    paneWidth = splitterRect.right - treeRect.left + 2;
    for (int id : {IDC_PANE_CAPTION_FRAME, IDC_PANE_FRAME}) {
        RECT r = ChildRect(m_hWnd, id);
        r.right = splitterRect.left;
        MoveChild(m_hWnd, id, r);
    }
    RECT closeRect = ChildRect(m_hWnd, IDC_CLOSE_PANE);
    int closeWidth = closeRect.right - closeRect.left;
    closeRect.left = splitterRect.right - closeButtonOffset;
    closeRect.right = closeRect.left + closeWidth;
    MoveChild(m_hWnd, IDC_CLOSE_PANE, closeRect);
    RECT caption = ChildRect(m_hWnd, IDC_CATEGORIES_TEXT);
    caption.right = closeRect.left - 2;
    MoveChild(m_hWnd, IDC_CATEGORIES_TEXT, caption);
    RECT client;
    GetClientRect(m_hWnd, &client);
    RECT moved = ChildRect(m_hWnd, IDC_DOWNLOAD_LIST);
    listSpare = client.right - (moved.right - moved.left);
    InvalidateRect(m_hWnd, NULL, TRUE);
}

bool CDownloaderDlg::OnSplitterMouse(UINT message, LPARAM lParam)
{
    POINT at = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
    RECT strip;
    switch (message) {
    case WM_LBUTTONDOWN:
        try {
            if (splitterDC) {
                if (GetCapture() == m_hWnd)
                    ReleaseCapture();
                ReleaseDC(m_hWnd, splitterDC);
                splitterDC = NULL;
            }
            if (!GetSplitterStrip(strip) || !PtInRect(&strip, at))
                return false;
            splitterDC = GetDC(m_hWnd);
            splitterRect = strip;
            DrawFocusRect(splitterDC, &splitterRect);
            SetCapture(m_hWnd);
            return true;
        } catch (...) {
            if (splitterDC)
                ReleaseDC(m_hWnd, splitterDC);
            splitterDC = NULL;
            errorLog.Write("Unknown error during CDownloaderDlg::OnLButtonDown(), step1\n", 1);
        }
        return false;
    case WM_MOUSEMOVE: {
        if (!splitterDC)
            return false;
        int x = at.x < splitterMin ? splitterMin : at.x > splitterMax ? splitterMax : at.x;
        int half = (splitterRect.right - splitterRect.left) / 2;
        int centre = (splitterRect.left + splitterRect.right) / 2;
        if (x != centre) {
            DrawFocusRect(splitterDC, &splitterRect);
            splitterRect.left = x - half;
            splitterRect.right = splitterRect.left + 2 * half;
            DrawFocusRect(splitterDC, &splitterRect);
        }
        return false;
    }
    case WM_LBUTTONUP:
        if (!splitterDC)
            return false;
        DrawFocusRect(splitterDC, &splitterRect);
        ReleaseCapture();
        if (GetSplitterStrip(strip) && !EqualRect(&strip, &splitterRect))
            ApplySplitter();
        ReleaseDC(m_hWnd, splitterDC);
        splitterDC = NULL;
        return false;
    }
    return false;
}

bool CDownloaderDlg::OnPaneMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
        if (OnSplitterMouse(message, lParam)) {
            *pResult = 0;
            return true;
        }
        return false;
    case WM_SETCURSOR: {
        RECT strip;
        POINT at;
        GetCursorPos(&at);
        ScreenToClient(m_hWnd, &at);
        if (reinterpret_cast<HWND>(wParam) == m_hWnd && LOWORD(lParam) == HTCLIENT && GetSplitterStrip(strip) &&
            PtInRect(&strip, at)) {
            SetCursor(LoadCursorA(NULL, IDC_SIZEWE));
            *pResult = TRUE;
            return true;
        }
        return false;
    }
    case WM_NOTIFY: {
        NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
        if (!header || header->idFrom != IDC_CATEGORIES_TREE)
            return false;
        if (header->code == NM_DBLCLK) {
            OnTreeDblClick();
            *pResult = 0;
            return true;
        }
        if (header->code == TVN_ITEMEXPANDEDA || header->code == TVN_ITEMEXPANDEDW) {
            OnTreeItemExpanded(reinterpret_cast<NMTREEVIEWA*>(lParam));
            *pResult = 0;
            return true;
        }
        if (header->code == NM_RCLICK) {
            // The tree's own processing sends WM_CONTEXTMENU.
            return false;
        }
        return false;
    }
    }
    return false;
}

void CDownloaderDlg::OnTreeDblClick()
{
    HTREEITEM node = tree.GetSafeHwnd() ? tree.GetSelectedItem() : NULL;
    if (!node)
        return;
    tree.contextCategoryNode = tree.contextProjectNode = tree.contextQueueNode = NULL;
    HTREEITEM parent = tree.GetParentItem(node);
    if (parent && parent == tree.grabberProjectsNode) {
        tree.contextProjectNode = node;
        if (IsCommandBuilt(ID_OPEN_PROJECT))
            SendMessageA(m_hWnd, WM_COMMAND, ID_OPEN_PROJECT, 0);
        return;
    }
    if (parent && parent == tree.queuesNode) {
        tree.contextQueueNode = node;
        if (IsCommandBuilt(ID_QUEUE_SCHEDULE))
            SendMessageA(m_hWnd, WM_COMMAND, ID_QUEUE_SCHEDULE, 0);
        return;
    }
    if (tree.IsCategoryNode(node))
        tree.contextCategoryNode = node;
    OnCategoryProperties();
}

void CDownloaderDlg::OnTreeItemExpanded(const NMTREEVIEWA* change)
{
    HTREEITEM node = change->itemNew.hItem;
    int image = change->action == TVE_COLLAPSE ? 22 : 24;
    if (node == tree.allDownloadsNode)
        image -= 22;
    else if (node == tree.unfinishedNode)
        image -= 18;
    else if (node == tree.finishedNode)
        image -= 14;
    else if (node != tree.grabberProjectsNode)
        return;
    TVITEMA item = {};
    item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    item.hItem = node;
    item.iImage = image;
    item.iSelectedImage = image + 1;
    SendMessageA(tree.GetSafeHwnd(), TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

void CDownloaderDlg::OnBrowseCategory()
{
    if (!tree.contextCategoryNode)
        return;
    int index = categories.FindIndexByID((int)tree.GetItemData(tree.contextCategoryNode));
    if (index < 0)
        return;
    const wchar_t* folder = categories[index].folder.GetText();
    if (!folder || !*folder)
        return;
    if ((INT_PTR)ShellExecuteW(m_hWnd, L"open", folder, NULL, NULL, SW_SHOWNORMAL) > 32 || g_isNtFamily)
        return;
    std::string narrow = NarrowOf(folder);
    ShellExecuteA(GetDesktopWindow(), "open", narrow.c_str(), NULL, NULL, SW_SHOWNORMAL);
}

// Downloads without a category whose file names fit the category are offered to it once.
void CDownloaderDlg::OfferCategoryForOldDownloads(int categoryId, const CString& mask)
{
    if (mask.IsEmpty() || !downloads)
        return;
    std::vector<long> fitting;
    for (int i = 0; i < downloads->GetSize(); ++i) {
        SessionManager* d = downloads->GetDownload(i);
        CString name;
        int found = 0;
        if (d->url.categoryID != (DWORD)categoryId && d->url.localFileNameW.GetText() &&
            categories.FindByFileName(d->url.localFileNameW.GetText(), name, found) && found == categoryId)
            fitting.push_back(d->id);
    }
    if (fitting.empty())
        return;
    CString text;
    text.Format(GetFixedText(20281), (const char*)mask);
    if (OrxMessageBox(m_hWnd, text, GetFixedText(20282), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    for (long id : fitting) {
        int index = FindDownloadIndex(id);
        if (index >= 0)
            downloads->GetDownload(index)->SetCategory((DWORD)categoryId);
    }
}

void CDownloaderDlg::OnCategoryProperties()
{
    try {
        if (!tree.contextCategoryNode)
            return;
        int index = categories.FindIndexByID((int)tree.GetItemData(tree.contextCategoryNode));
        if (index < 0)
            return;
        const int id = categories[index].ID;
        CCategoryDlg editor(categories[index], this);
        editor.store = &categories;
        editor.editedIndex = index;
        if (editor.DoModal() != IDOK)
            return;
        tree.OnEditItem(tree.contextCategoryNode, editor.name, editor.folder.GetText(), editor.mask,
                        (BYTE)editor.rememberLastPath);
        OfferCategoryForOldDownloads(id, editor.mask);
    } catch (...) {
    }
}

void CDownloaderDlg::OnAddCategory()
{
    try {
        CCategoryDlg editor(this);
        editor.store = &categories;
        editor.editedIndex = -1;
        if (editor.DoModal() != IDOK)
            return;
        int id = tree.AddCategory(editor.name, editor.folder.GetText(), editor.mask, (BYTE)editor.rememberLastPath);
        if (id > 0)
            OfferCategoryForOldDownloads(id, editor.mask);
    } catch (...) {
    }
}

void CDownloaderDlg::OnDeleteCategory()
{
    try {
        HTREEITEM node = tree.contextCategoryNode;
        if (!node)
            return;
        char name[260] = "";
        TVITEMA item = {};
        item.mask = TVIF_TEXT;
        item.hItem = node;
        item.pszText = name;
        item.cchTextMax = sizeof(name);
        SendMessageA(tree.GetSafeHwnd(), TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
        CString text;
        text.Format(GetFixedText(20269), name);
        if (OrxMessageBox(m_hWnd, text, GetFixedText(20270), MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        const DWORD id = (DWORD)tree.GetItemData(node);
        for (int i = 0; downloads && i < downloads->GetSize(); ++i)
            if (downloads->GetDownload(i)->url.categoryID == id)
                downloads->GetDownload(i)->SetCategory(0);
        tree.DeleteCategory(node);
        tree.contextCategoryNode = NULL;
    } catch (...) {
    }
}

// After an upgrade: downloads that have no category are offered to the categories their file
// types belong to, once.
void CDownloaderDlg::OfferCategoriesOfOldDownloads()
{
    if (!categories.upgradeOffer || !downloads)
        return;
    std::vector<std::pair<long, int>> fitting;
    for (int i = 0; i < downloads->GetSize(); ++i) {
        SessionManager* d = downloads->GetDownload(i);
        CString name;
        int found = 0;
        if (d->url.categoryID == 0 && d->url.localFileNameW.GetText() &&
            categories.FindByFileName(d->url.localFileNameW.GetText(), name, found) && found > 0)
            fitting.emplace_back(d->id, found);
    }
    if (!fitting.empty() &&
        OrxMessageBox(m_hWnd, GetFixedText(20280), GetFixedText(20282), MB_YESNO | MB_ICONQUESTION) == IDYES)
        for (const auto& f : fitting) {
            int index = FindDownloadIndex(f.first);
            if (index >= 0)
                downloads->GetDownload(index)->SetCategory((DWORD)f.second);
        }
    categories.DeleteQAU();
    categories.upgradeOffer = false;
}
