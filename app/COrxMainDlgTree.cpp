// app/COrxMainDlgTree.cpp
#include "app/COrxMainDlgTree.h"
#include "app/AppPointers.h"
#include "app/COrxFoldersTree.h"
#include "app/COrxListCtrl.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include "platform/mfc/CException.h"
#include "scheduler/CDownloadQueue.h"
#include "scheduler/QueueCollection.h"

namespace {

const UINT kTreeBitmaps[COrxMainDlgTree::kImageCount] = {
    198, 215, 199, 214, 200, 218, 201, 219, 202, 216, 203, 217, 210, 223, 211, 220, 212, 221, 213, 222, 224,
    225, 249, 250, 251, 252, 311, 313, 312, 314, 315, 317, 316, 318, 319, 321, 320, 322, 323, 325, 324, 326};

// Sent to the main window: move the selected downloads to the queue in lParam.
const WPARAM ID_MOVE_TO_QUEUE = 5208;

const int kBranchImages[3] = {0, 4, 8};

} // namespace

COrxMainDlgTree::COrxMainDlgTree()
    : allDownloadsNode(NULL), unfinishedNode(NULL), finishedNode(NULL), grabberProjectsNode(NULL), queuesNode(NULL),
      contextCategoryNode(NULL), contextProjectNode(NULL), contextQueueNode(NULL), categories(nullptr),
      dropHighlightNode(NULL), imageList(NULL)
{
    dropTarget.tree = this;
}

COrxMainDlgTree::~COrxMainDlgTree()
{
    dropTarget.Revoke();
    if (m_hWnd)
        SetImageList(NULL, TVSIL_NORMAL);
    if (imageList)
        ImageList_Destroy(imageList);
    Detach();
}

int COrxMainDlgTree::CategoryImage(int categoryId, int branch)
{
    switch (categoryId) {
    case kCategoryPrograms:
        return 18;
    case kCategoryMusic:
        return 14;
    case kCategoryVideo:
        return 16;
    case kCategoryDocuments:
        return 12;
    case kCategoryCompressed:
        return 20;
    }
    return kBranchImages[branch >= 0 && branch < 3 ? branch : 0];
}

void COrxMainDlgTree::GetQueueImages(const CDownloadQueue* queue, int& image, int& selectedImage)
{
    image = 38;
    if (queue) {
        if (queue->id == 1)
            image = 26;
        else if (queue->id == 2)
            image = 30;
        else if (queue->schedule.oneTime)
            image = 34;
        if (queue->schedule.isStartEnabled)
            image += 2;
    }
    selectedImage = image + 1;
}

void COrxMainDlgTree::BuildImageList()
{
    imageList = ImageList_Create(16, 13, ILC_COLOR8 | ILC_MASK, kImageCount, 2);
    if (!imageList)
        return;
    HINSTANCE program = GetModuleHandleA(NULL);
    for (UINT id : kTreeBitmaps) {
        HBITMAP bitmap = static_cast<HBITMAP>(LoadImageA(program, MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, 0));
        ImageList_AddMasked(imageList, bitmap, RGB(255, 255, 255));
        if (bitmap)
            DeleteObject(bitmap);
    }
    SetImageList(imageList, TVSIL_NORMAL);
}

HTREEITEM COrxMainDlgTree::AppendNode(HTREEITEM parent, const char* text, int image, LPARAM data, HTREEITEM after)
{
    return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, text, image, image + 1, 0, 0, data,
                      parent, after);
}

void COrxMainDlgTree::Initialize(COrxFoldersTree* store)
{
    categories = store;
    dropTarget.Register(this);
    BuildImageList();
    allDownloadsNode = AppendNode(TVI_ROOT, GetFixedText(20258), 0, 0);
    unfinishedNode = AppendNode(TVI_ROOT, GetFixedText(20259), 4, 0);
    finishedNode = AppendNode(TVI_ROOT, GetFixedText(20260), 8, 0);
    grabberProjectsNode = AppendNode(TVI_ROOT, GetFixedText(20591), 22, 0);
    queuesNode = AppendNode(TVI_ROOT, GetFixedText(20783), 26, 0);
    if (categories) {
        for (INT_PTR i = 0; i < categories->GetSize(); ++i) {
            const CategoryRecord& r = categories->GetAt(i);
            AppendNode(unfinishedNode, r.displayName, CategoryImage(r.ID, 1), r.ID);
            AppendNode(finishedNode, r.displayName, CategoryImage(r.ID, 2), r.ID);
            AppendNode(allDownloadsNode, r.displayName, CategoryImage(r.ID, 0), r.ID);
        }
    }
    Expand(allDownloadsNode, TVE_EXPAND);
    SelectItem(allDownloadsNode);
    if (QueueCollectionPtr)
        for (INT_PTR i = 0; i < QueueCollectionPtr->GetCount(); ++i)
            if (CDownloadQueue* queue = QueueCollectionPtr->GetAt(i))
                AddQueueItem(queue->id);
}

int COrxMainDlgTree::GetStatusBranch(HTREEITEM node) const
{
    if (!node)
        return 3;
    if (node == allDownloadsNode)
        return 0;
    HTREEITEM parent = GetParentItem(node);
    if (node == unfinishedNode || parent == unfinishedNode)
        return 1;
    if (node == finishedNode || parent == finishedNode)
        return 2;
    return 3;
}

// Queue and project nodes carry ids of their own kind, which may equal a category id: only the
// children of the three status branches are category nodes.
bool COrxMainDlgTree::IsCategoryNode(HTREEITEM node) const
{
    if (!node || !categories)
        return false;
    HTREEITEM parent = GetParentItem(node);
    if (parent != allDownloadsNode && parent != unfinishedNode && parent != finishedNode)
        return false;
    return categories->FindIndexByID(static_cast<int>(GetItemData(node))) >= 0;
}

bool COrxMainDlgTree::GetCategoryFolder(HTREEITEM node, WideString& folder) const
{
    if (node == allDownloadsNode || !IsCategoryNode(node))
        return false;
    folder = categories->GetAt(categories->FindIndexByID(static_cast<int>(GetItemData(node)))).folder;
    return true;
}

int COrxMainDlgTree::AddCategory(const char* displayName, const wchar_t* folder, const char* mask,
                                 BYTE rememberLastPath)
{
    if (!categories)
        return 0;
    CategoryRecord record;
    record.ID = categories->GetNewID();
    record.displayName = displayName;
    record.mask = mask;
    record.folder = folder;
    record.rememberLastPath = rememberLastPath ? 1 : 0;
    categories->Add(record);
    AppendNode(unfinishedNode, displayName, 4, record.ID, TVI_SORT);
    AppendNode(finishedNode, displayName, 8, record.ID, TVI_SORT);
    AppendNode(allDownloadsNode, displayName, 0, record.ID, TVI_SORT);
    categories->Save();
    return record.ID;
}

HTREEITEM COrxMainDlgTree::FindChildByData(HTREEITEM parent, DWORD_PTR data) const
{
    for (HTREEITEM child = GetChildItem(parent); child; child = GetNextSiblingItem(child))
        if (GetItemData(child) == data)
            return child;
    return NULL;
}

int COrxMainDlgTree::OnEditItem(HTREEITEM node, const char* displayName, const wchar_t* folder, const char* mask,
                                BYTE rememberLastPath)
{
    if (!IsCategoryNode(node))
        return 0;
    const int id = static_cast<int>(GetItemData(node));
    const int index = categories->FindIndexByID(id);
    for (HTREEITEM branch : {allDownloadsNode, unfinishedNode, finishedNode})
        if (HTREEITEM child = FindChildByData(branch, static_cast<DWORD_PTR>(id)))
            SetItemText(child, displayName);
    CategoryRecord& record = categories->ElementAt(index);
    const CString oldName = record.displayName;
    const CString oldKey = record.keyName;
    const bool renamed = oldName != displayName;
    record.displayName = displayName;
    record.keyName = renamed ? CString(displayName) : oldKey;
    record.mask = mask;
    record.folder = folder;
    record.rememberLastPath = rememberLastPath ? 1 : 0;
    if (renamed) {
        HKEY store = NULL;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, kFoldersTreeKey, 0, NULL, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            NULL, &store, NULL) != ERROR_SUCCESS) {
            GlobalErrorLog().Write("Cannot open(/create) registry key during COrxMainDlgTree::OnEditItem().\r\n", 1);
            return 0;
        }
        RegDeleteKeyA(store, oldName);
        if (!oldKey.IsEmpty())
            RegDeleteKeyA(store, oldKey);
        RegCloseKey(store);
    }
    categories->Save();
    return id;
}

void COrxMainDlgTree::DeleteChildWithData(HTREEITEM parent, DWORD_PTR data)
{
    if (HTREEITEM child = FindChildByData(parent, data))
        DeleteItem(child);
}

void COrxMainDlgTree::DeleteCategory(HTREEITEM node)
{
    if (!IsCategoryNode(node))
        return;
    const DWORD_PTR id = GetItemData(node);
    DeleteChildWithData(allDownloadsNode, id);
    DeleteChildWithData(unfinishedNode, id);
    DeleteChildWithData(finishedNode, id);
    categories->DeleteItem(static_cast<int>(id));
}

void COrxMainDlgTree::AddQueueItem(long queueId)
{
    CDownloadQueue* queue = QueueCollectionPtr ? QueueCollectionPtr->FindQueue(queueId) : nullptr;
    if (!queue)
        return;
    int image = 0, selected = 0;
    GetQueueImages(queue, image, selected);
    InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, queue->schedule.queueName, image, selected,
               0, 0, queueId, queuesNode, TVI_LAST);
}

void COrxMainDlgTree::AddProjectItem(long projectId, const char* name)
{
    AppendNode(grabberProjectsNode, name, 22, projectId);
}

void COrxMainDlgTree::RefreshQueueImages()
{
    if (!QueueCollectionPtr)
        return;
    for (HTREEITEM child = GetChildItem(queuesNode); child; child = GetNextSiblingItem(child)) {
        CDownloadQueue* queue = QueueCollectionPtr->FindQueue(static_cast<long>(GetItemData(child)));
        if (!queue)
            continue;
        int image = 0, selected = 0;
        GetQueueImages(queue, image, selected);
        SetItemImage(child, image, selected);
    }
}

void COrxMainDlgTree::EndDropHighlight()
{
    if (!dropHighlightNode)
        return;
    int image = 0, selected = 0;
    if (GetItemImage(dropHighlightNode, image, selected))
        SetItemImage(dropHighlightNode, selected - 1, selected);
    dropHighlightNode = NULL;
}

// ---- Drop target ----

DROPEFFECT COrxTreeCtrlDropTarget::OnDragEnter(CWnd*, COleDataObject*, DWORD, POINT point)
{
    try {
        effect = DROPEFFECT_NONE;
        if (list && tree && list->dragging) {
            HTREEITEM node = tree->HitTest(point);
            if (node && tree->GetItemData(node))
                effect = DROPEFFECT_MOVE;
        }
        return effect;
    } catch (...) {
    }
    GlobalErrorLog().Write("Unknown error during COrxTreeCtrlDropTarget::OnDragEnter()\n", 1);
    return effect = DROPEFFECT_NONE;
}

DROPEFFECT COrxTreeCtrlDropTarget::OnDragOver(CWnd*, COleDataObject*, DWORD, POINT point)
{
    try {
        effect = DROPEFFECT_NONE;
        if (!tree)
            return effect;
        HTREEITEM node = NULL;
        if (list && list->dragging) {
            node = tree->HitTest(point);
            if (node && tree->GetParentItem(node) != tree->grabberProjectsNode && tree->GetItemData(node))
                effect = DROPEFFECT_MOVE;
        }
        if (node != tree->dropHighlightNode) {
            tree->EndDropHighlight();
            int image = 0, selected = 0;
            if (node && tree->GetItemImage(node, image, selected)) {
                tree->SetItemImage(node, selected, selected);
                tree->dropHighlightNode = node;
            }
        }
        return effect;
    } catch (...) {
    }
    GlobalErrorLog().Write("Unknown error during COrxTreeCtrlDropTarget::OnDragOver()\n", 1);
    return effect = DROPEFFECT_NONE;
}

void COrxTreeCtrlDropTarget::OnDragLeave(CWnd* pWnd)
{
    COleDropTarget::OnDragLeave(pWnd);
    effect = DROPEFFECT_NONE;
}

BOOL COrxTreeCtrlDropTarget::OnDrop(CWnd*, COleDataObject*, DROPEFFECT, POINT point)
{
    try {
        if (!list || !tree || !list->dragging)
            return FALSE;
        HTREEITEM node = tree->HitTest(point);
        if (!node)
            return FALSE;
        HTREEITEM parent = tree->GetParentItem(node);
        const DWORD_PTR data = tree->GetItemData(node);
        if (parent == tree->grabberProjectsNode || !data)
            return FALSE;
        if (parent == tree->queuesNode) {
            if (MainWindowHandle)
                SendMessageA(MainWindowHandle, WM_COMMAND, ID_MOVE_TO_QUEUE, static_cast<LPARAM>(data));
            return FALSE;
        }
        if (tree->IsCategoryNode(node))
            DropOnCategory(static_cast<int>(data));
        return FALSE;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    GlobalErrorLog().Write("Unknown error during COrxTreeCtrlDropTarget::OnDrop()\n", 1);
    effect = DROPEFFECT_NONE;
    return FALSE;
}

void COrxTreeCtrlDropTarget::DropOnCategory(int categoryId)
{
    CSessionsArray* array = downloads ? downloads : list->downloads;
    HTREEITEM shown = tree->GetSelectedItem();
    const bool filtered = shown && tree->GetItemData(shown) != 0;
    const int count = list->GetItemCount();
    // From the last row up, so that removing rows keeps the indexes still to come.
    for (int row = count - 1; row >= 0; --row) {
        if (!(::SendMessageA(list->m_hWnd, LVM_GETITEMSTATE, row, LVIS_SELECTED) & LVIS_SELECTED))
            continue;
        const long id = static_cast<long>(list->GetItemData(row));
        if (array) {
            for (int i = 0; i < array->GetSize(); ++i) {
                SessionManager* d = array->GetDownload(i);
                if (d && d->id == id) {
                    d->url.CISBU = 1;
                    d->SetCategory(static_cast<DWORD>(categoryId));
                    break;
                }
            }
        }
        if (filtered)
            ::SendMessageA(list->m_hWnd, LVM_DELETEITEM, row, 0);
    }
}
