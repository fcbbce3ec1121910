// grabber/ui/GrSMDlgTree.cpp
// The site grabber window's tree of views: the four roots, Link View's pages and Folder View's
// folders, each filled only when its node is first expanded.
#include "grabber/ui/GrSMDlg.h"
#include "foundation/FixedText.h"
#include "foundation/WideString.h"
#include "grabber/engine/Gr.h"
#include "grabber/engine/GrItem.h"
#include "grabber/ui/GrDisplayText.h"
#include "grabber/ui/GrFolderView.h"
#include <cstdio>
#include <vector>

namespace {

// Images of the tree's list, in pairs (normal, selected).
enum { kImageFolder = 0, kImageOpenFolder = 2, kImagePage = 4, kImageLinkView = 6, kImageLinkViewOpen = 8,
       kImageThumbnails = 10 };
const int kTreeBitmaps[] = {198, 215, 199, 214, 247, 248, 249, 250, 251, 252, 282, 283};

} // namespace

void GrSMDlg::InitTr()
{
    try {
        m_treeImages = ImageList_Create(16, 13, ILC_COLOR8 | ILC_MASK, 12, 0);
        if (m_treeImages) {
            for (int id : kTreeBitmaps) {
                HBITMAP bitmap = static_cast<HBITMAP>(
                    LoadImageA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, 0));
                if (bitmap) {
                    ImageList_AddMasked(m_treeImages, bitmap, RGB(255, 255, 255));
                    DeleteObject(bitmap);
                }
            }
            m_tree.SetImageList(m_treeImages, TVSIL_NORMAL);
        }
        InsRTIs();
    } catch (...) {
        LogFailure("InitTr");
    }
}

HTREEITEM GrSMDlg::InsertNode(HTREEITEM parent, const char* text, int image, LPARAM data)
{
    const std::wstring wide = WideString(text).GetText();
    TVINSERTSTRUCTW insert = {};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    insert.item.pszText = const_cast<wchar_t*>(wide.c_str());
    insert.item.iImage = image;
    insert.item.iSelectedImage = image + 1;
    insert.item.lParam = data;
    return reinterpret_cast<HTREEITEM>(::SendMessageW(m_tree.m_hWnd, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

void GrSMDlg::AddPlaceholder(HTREEITEM node, int image)
{
    if (node && !m_tree.GetChildItem(node))
        InsertNode(node, "", image, kDataPlaceholder);
}

bool GrSMDlg::HasPlaceholder(HTREEITEM node) const
{
    HTREEITEM child = m_tree.GetChildItem(node);
    return child && static_cast<LPARAM>(m_tree.GetItemData(child)) == kDataPlaceholder;
}

void GrSMDlg::InsRTIs()
{
    try {
        m_roots[0] = InsertNode(TVI_ROOT, GetFixedText(20672), kImageThumbnails, kDataRootPlain);
        m_roots[1] = InsertNode(TVI_ROOT, GetFixedText(20664), kImageFolder, kDataRootPlain);
        m_roots[2] = InsertNode(TVI_ROOT, GetFixedText(20665), kImageLinkView, kDataRootTree);
        m_roots[3] = InsertNode(TVI_ROOT, GetFixedText(20671), kImageFolder, kDataRootTree);
        m_tree.SelectItem(m_roots[1]);
        m_startPageInserted = m_siteNodeInserted = m_otherSitesInserted = false;
        m_siteNodeOpened = m_otherSitesOpened = false;
        m_siteNode = m_otherSitesNode = NULL;
    } catch (...) {
        LogFailure("InsRTIs");
    }
}

void GrSMDlg::ResetTree()
{
    m_visible.clear();
    SetCount();
    ::SendMessageA(m_tree.m_hWnd, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    InsRTIs();
}

void GrSMDlg::SelectNode(HTREEITEM node)
{
    if (m_tree.GetSelectedItem() == node)
        OnSChGT(node);
    else
        m_tree.SelectItem(node);
}

bool GrSMDlg::LoadLinkTree(const char* basePath)
{
    if (!basePath || !m_engine)
        return false;
    const bool loaded = m_linkTree.Load(basePath, m_engine->itemStore.GetItemCount());
    HTREEITEM start = m_tree.GetChildItem(m_roots[2]);
    if (m_linkTree.GetCount() >= 2 && start)
        AddPlaceholder(start, kImagePage);
    return loaded;
}

void GrSMDlg::OnSaveTree(const char* basePath)
{
    if (basePath)
        m_linkTree.Save(basePath);
}

void GrSMDlg::OnInsRP()
{
    try {
        if (!m_engine || m_engine->itemStore.GetItemCount() < 1)
            return;
        InsLnkIfV(0, true, false, NULL);
        if (!m_startPageInserted) {
            m_startPageInserted = true;
            GrItem start;
            if (!m_tree.GetChildItem(m_roots[2]) && ReadItem(0, start)) {
                const char* url = start.url;
                const char* scheme = strstr(url, "://");
                HTREEITEM node = InsertNode(m_roots[2], scheme ? scheme + 3 : url, kImagePage, 0);
                if (m_linkTree.GetCount() > 1)
                    AddPlaceholder(node, kImagePage);
            }
            m_tree.Expand(m_roots[2], TVE_EXPAND);
        }
        if (!m_siteNodeInserted) {
            m_siteNodeInserted = true;
            char text[600];
            snprintf(text, sizeof text, "*.%s %s", (const char*)m_engine->mainDomain, GetFixedText(20668));
            m_siteNode = InsertNode(m_roots[3], text, kImageFolder, kDataSiteNode);
            m_tree.Expand(m_roots[3], TVE_EXPAND);
        }
        if (!m_otherSitesInserted && !m_engine->settings.goTSF) {
            m_otherSitesInserted = true;
            m_otherSitesNode = InsertNode(m_roots[3], GetFixedText(20667), kImageFolder, kDataOtherSites);
        }
        m_holdingSelection = false;
    } catch (...) {
        LogFailure("OnInsRP");
    }
}

HTREEITEM GrSMDlg::RootOf(HTREEITEM node) const
{
    // The tree's depth is bounded by its count: a walk up never goes further.
    for (UINT steps = m_tree.GetCount() + 1; node && steps; --steps) {
        HTREEITEM parent = m_tree.GetParentItem(node);
        if (!parent)
            return node;
        node = parent;
    }
    return node;
}

void GrSMDlg::OnSChGT(HTREEITEM node)
{
    try {
        if (!node)
            return;
        if (node == m_roots[1] && m_holdingSelection)
            return;
        const HTREEITEM root = RootOf(node);
        const long data = static_cast<long>(m_tree.GetItemData(node));
        if (root == m_roots[0]) {
            m_viewMode = kViewThumbnails;
        } else if (root == m_roots[2]) {
            m_viewMode = kViewPageLinks;
            m_selectedPage = node == root ? -1 : data;
        } else if (root == m_roots[3]) {
            m_viewMode = kViewFolderFiles;
            m_selectedFolder = data;
        } else {
            m_viewMode = kViewAllFiles;
        }
        m_visible.clear();
        m_list.DeleteAllItems();
        if (m_holdingSelection)
            return;
        LONG_PTR style = ::GetWindowLongPtrA(m_list.m_hWnd, GWL_STYLE);
        style = (style & ~LVS_TYPEMASK) | (m_viewMode == kViewThumbnails ? LVS_ICON : LVS_REPORT);
        ::SetWindowLongPtrA(m_list.m_hWnd, GWL_STYLE, style);
        RebuildList();
        if (m_viewMode == kViewThumbnails) {
            if (m_visible.empty())
                SetCount();
            else
                StartThumbnailsForAll();
        }
    } catch (...) {
        LogFailure("OnSChGT");
    }
}

void GrSMDlg::OnIExpGT(NMTREEVIEWA* view)
{
    try {
        HTREEITEM node = view->itemNew.hItem;
        const HTREEITEM root = RootOf(node);
        const bool expand = view->action == TVE_EXPAND;
        const long data = static_cast<long>(m_tree.GetItemData(node));
        if (root == m_roots[2]) {
            if (expand) {
                if (node == root)
                    m_tree.SetItemImage(node, kImageLinkViewOpen, kImageLinkViewOpen + 1);
                ExpandPage(node);
            } else if (node == root) {
                m_tree.SetItemImage(node, kImageLinkView, kImageLinkView + 1);
            } else if (data > 0) {
                for (HTREEITEM child = m_tree.GetChildItem(node); child; child = m_tree.GetChildItem(node))
                    m_tree.DeleteItem(child);
                AddPlaceholder(node, kImagePage);
            }
        } else if (root == m_roots[3] && node != root) {
            if (expand) {
                if (node == m_siteNode)
                    m_siteNodeOpened = true;
                if (node == m_otherSitesNode)
                    m_otherSitesOpened = true;
                if (data >= 0 && data < (long)m_engine->folderTable.size())
                    m_engine->folderTable[data].expanded = 1;
                ExpandFolder(node);
                m_tree.SetItemImage(node, kImageOpenFolder, kImageOpenFolder + 1);
            } else {
                m_tree.SetItemImage(node, kImageFolder, kImageFolder + 1);
            }
        }
    } catch (...) {
        LogFailure("OnIExpGT");
    }
}

bool GrSMDlg::PageText(long page, long parent, std::string& text)
{
    GrItem pageItem, parentItem;
    if (!ReadItem(page, pageItem))
        return false;
    if (parent < 0 || !ReadItem(parent, parentItem)) {
        const char* url = pageItem.url;
        const char* scheme = strstr(url, "://");
        text = scheme ? scheme + 3 : url;
        return true;
    }
    std::wstring wide;
    if (!RelativePageText((const char*)pageItem.url, pageItem.otherHost != 0, (const char*)parentItem.url,
                          parentItem.otherHost != 0, &wide))
        return false;
    text = Ansi(wide.c_str());
    return true;
}

void GrSMDlg::ExpandPage(HTREEITEM node)
{
    if (!HasPlaceholder(node))
        return;
    m_tree.DeleteItem(m_tree.GetChildItem(node));
    const long page = static_cast<long>(m_tree.GetItemData(node));
    for (int i = 0; i < m_linkTree.GetCount(); ++i) {
        const LinkTreeRecord& record = m_linkTree.GetAt(i);
        if (record.parent != page || record.page == page)
            continue;
        std::string text;
        if (!PageText(record.page, page, text))
            continue;
        HTREEITEM child = InsertNode(node, text.c_str(), kImagePage, record.page);
        if (record.hasChildren == 1)
            AddPlaceholder(child, kImagePage);
    }
}

void GrSMDlg::ExpandFolder(HTREEITEM node)
{
    if (!HasPlaceholder(node))
        return;
    m_tree.DeleteItem(m_tree.GetChildItem(node));
    const long parent = static_cast<long>(m_tree.GetItemData(node));
    for (long folder : GrChildFolders(m_engine->folderTable, parent)) {
        GrSiteFolder& record = m_engine->folderTable[folder];
        HTREEITEM child = InsertNode(node, GrFolderNodeText(record.path).c_str(), kImageFolder, folder);
        record.inTree = 1;
        if (record.hasSubfolders)
            AddPlaceholder(child, kImageFolder);
    }
}

HTREEITEM GrSMDlg::FindTreeItem(HTREEITEM start, LPARAM data) const
{
    // Depth first without recursion: the start node, then its sub-tree.
    if (!start)
        return NULL;
    if (static_cast<LPARAM>(m_tree.GetItemData(start)) == data)
        return start;
    std::vector<HTREEITEM> pending;
    for (HTREEITEM child = m_tree.GetChildItem(start); child; child = m_tree.GetNextSiblingItem(child))
        pending.push_back(child);
    std::vector<HTREEITEM> stack(pending.rbegin(), pending.rend());
    while (!stack.empty()) {
        HTREEITEM node = stack.back();
        stack.pop_back();
        if (static_cast<LPARAM>(m_tree.GetItemData(node)) == data)
            return node;
        std::vector<HTREEITEM> children;
        for (HTREEITEM child = m_tree.GetChildItem(node); child; child = m_tree.GetNextSiblingItem(child))
            children.push_back(child);
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return NULL;
}

void GrSMDlg::OnFolderAdded(long folder)
{
    if (!m_engine || folder < 0 || folder >= (long)m_engine->folderTable.size())
        return;
    GrSiteFolder& record = m_engine->folderTable[folder];
    HTREEITEM parent = NULL;
    if (record.parent == Gr::kStartSiteRoot) {
        if (m_siteNodeOpened)
            parent = m_siteNode;
    } else if (record.parent == Gr::kOtherSiteRoot) {
        if (m_otherSitesOpened)
            parent = m_otherSitesNode;
    } else if (record.parent >= 0 && record.parent < (long)m_engine->folderTable.size() &&
               m_engine->folderTable[record.parent].expanded) {
        parent = FindTreeItem(record.otherSite ? m_otherSitesNode : m_siteNode, record.parent);
    }
    if (!parent || HasPlaceholder(parent) || FindTreeItem(parent, folder))
        return;
    HTREEITEM node = InsertNode(parent, GrFolderNodeText(record.path).c_str(), kImageFolder, folder);
    record.inTree = 1;
    if (record.hasSubfolders)
        AddPlaceholder(node, kImageFolder);
}

void GrSMDlg::OnFolderHasChildren(long folder)
{
    HTREEITEM node = NULL;
    if (folder == Gr::kStartSiteRoot)
        node = m_siteNode;
    else if (folder == Gr::kOtherSiteRoot)
        node = m_otherSitesNode;
    else if (m_engine && folder >= 0 && folder < (long)m_engine->folderTable.size())
        node = FindTreeItem(m_engine->folderTable[folder].otherSite ? m_otherSitesNode : m_siteNode, folder);
    AddPlaceholder(node, kImageFolder);
}

void GrSMDlg::ChFVsbt2(long folder)
{
    try {
        if (!m_engine)
            return;
        for (long each : GrFoldersToShow(m_engine->folderTable, folder)) {
            if (FindTreeItem(m_roots[3], each))
                continue;
            ::SendMessageA(m_hWnd, WM_COMMAND, Gr::ID_GR_FOLDER_ADDED, each);
            m_engine->folderTable[each].shown = 1;
        }
    } catch (...) {
        LogFailure("ChFVsbt2");
    }
}

void GrSMDlg::InsHtmlITT(long page, bool update)
{
    try {
        const int existing = m_linkTree.Find(page);
        if (!update && existing >= 0)
            return;
        GrItem item;
        if (!ReadItem(page, item))
            return;
        const long parent = page == 0 ? -1 : item.parentIndex;
        if (update && existing >= 0) {
            m_linkTree.GetAt(existing).parent = parent;
        } else {
            LinkTreeRecord record = {page, parent, 1, {0, 0}, 0};
            m_linkTree.Add(record);
        }
        const int parentRecord = parent >= 0 ? m_linkTree.Find(parent) : -1;
        if (parentRecord >= 0)
            m_linkTree.GetAt(parentRecord).hasChildren = 1;
        HTREEITEM parentNode = parent >= 0 ? FindTreeItem(m_tree.GetChildItem(m_roots[2]), parent) : NULL;
        if (!parentNode)
            return;
        if (m_tree.GetItemState(parentNode, TVIS_EXPANDED) & TVIS_EXPANDED) {
            std::string text;
            if (!HasPlaceholder(parentNode) && !FindTreeItem(parentNode, page) && PageText(page, parent, text))
                InsertNode(parentNode, text.c_str(), kImagePage, page);
        } else {
            AddPlaceholder(parentNode, kImagePage);
        }
    } catch (...) {
        LogFailure("InsHtmlITT");
    }
}

void GrSMDlg::OnItemMoved(long page)
{
    HTREEITEM start = m_tree.GetChildItem(m_roots[2]);
    HTREEITEM node = page > 0 ? FindTreeItem(start, page) : NULL;
    const bool selected = node && m_tree.GetSelectedItem() == node;
    if (node)
        m_tree.DeleteItem(node);
    InsHtmlITT(page, true);
    if (selected) {
        HTREEITEM again = FindTreeItem(start, page);
        if (again)
            m_tree.SelectItem(again);
    }
}
