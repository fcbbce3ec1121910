// app/COrxMainDlgTree.h
#pragma once
#include <windows.h>
#include "foundation/WideString.h"
#include "platform/mfc/COleDropTarget.h"
#include "platform/mfc/CTreeCtrl.h"

class COrxFoldersTree;
class COrxListCtrl;
class COrxMainDlgTree;
class CDownloadQueue;
class CSessionsArray;

// Takes downloads dragged from the list and moves them to a category or a queue.
class COrxTreeCtrlDropTarget : public COleDropTarget {
public:
    COrxTreeCtrlDropTarget() : list(nullptr), tree(nullptr), downloads(nullptr), effect(DROPEFFECT_NONE) {}

    DROPEFFECT OnDragEnter(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, POINT point) override;
    DROPEFFECT OnDragOver(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, POINT point) override;
    void OnDragLeave(CWnd* pWnd) override;
    BOOL OnDrop(CWnd* pWnd, COleDataObject* pDataObject, DROPEFFECT dropEffect, POINT point) override;

    COrxListCtrl* list;
    COrxMainDlgTree* tree;
    CSessionsArray* downloads;
    DROPEFFECT effect;

private:
    void DropOnCategory(int categoryId);
};

// The tree of views at the left of the main window: all, unfinished and finished downloads by
// category, grabber projects and queues.  A node's item data is its category, project or queue id;
// branch nodes carry 0.
class COrxMainDlgTree : public CTreeCtrl {
public:
    enum { kImageCount = 42 };

    COrxMainDlgTree();
    ~COrxMainDlgTree() override;

    // Needs the tree window attached and, for the drop target, OLE on this thread.
    void Initialize(COrxFoldersTree* store);
    // 0 All Downloads, 1 Unfinished or a child, 2 Finished or a child, 3 anything else.
    int GetStatusBranch(HTREEITEM node) const;
    // True with the folder for a category node (a child of one of the three status branches).
    bool GetCategoryFolder(HTREEITEM node, WideString& folder) const;
    bool IsCategoryNode(HTREEITEM node) const;
    int AddCategory(const char* displayName, const wchar_t* folder, const char* mask, BYTE rememberLastPath);
    int OnEditItem(HTREEITEM node, const char* displayName, const wchar_t* folder, const char* mask,
                   BYTE rememberLastPath);
    void DeleteCategory(HTREEITEM node);
    void AddQueueItem(long queueId);
    // A grabber project under Grabber projects (at start and when the grabber saves one).
    void AddProjectItem(long projectId, const char* name);
    void RefreshQueueImages();
    void EndDropHighlight();
    // The child of the parent whose item data is the value, or null.
    HTREEITEM FindChildByData(HTREEITEM parent, DWORD_PTR data) const;

    static void GetQueueImages(const CDownloadQueue* queue, int& image, int& selectedImage);
    // The normal image of a category node in a branch (0 All Downloads, 1 Unfinished, 2 Finished).
    static int CategoryImage(int categoryId, int branch);

    HTREEITEM allDownloadsNode;
    HTREEITEM unfinishedNode;
    HTREEITEM finishedNode;
    HTREEITEM grabberProjectsNode;
    HTREEITEM queuesNode;
    HTREEITEM contextCategoryNode;
    HTREEITEM contextProjectNode;
    HTREEITEM contextQueueNode;
    COrxFoldersTree* categories;
    COrxTreeCtrlDropTarget dropTarget;
    HTREEITEM dropHighlightNode;
    HIMAGELIST imageList;

private:
    void BuildImageList();
    HTREEITEM AppendNode(HTREEITEM parent, const char* text, int image, LPARAM data, HTREEITEM after = TVI_LAST);
    void DeleteChildWithData(HTREEITEM parent, DWORD_PTR data);
};
