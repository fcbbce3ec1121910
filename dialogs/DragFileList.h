// dialogs/DragFileList.h
#pragma once
#include "foundation/WideString.h"
#include "platform/mfc/CListCtrl.h"

// The CF_HDROP block of one file: a DROPFILES header (the names at offset 20, no point, wide
// names), the path in UTF-16 and a double null, in movable, shared, zero-filled memory of
// 2 x length + 26 bytes.  Null when it cannot be made.
HGLOBAL BuildDropFilesBlock(const wchar_t* path);

// The completion dialog's drag handle: one item that drags the finished file out as a file drop.
class DragFileList : public CListCtrl {
public:
    DragFileList();
    ~DragFileList() override;

    // One-click full-row list with the handle's image; the path is kept for the drag.
    void Setup(const wchar_t* path);
    // LVN_BEGINDRAG: nothing without a selected item; otherwise the drag with copy and move
    // allowed.  The effect, DROPEFFECT_NONE when none ran.
    DWORD OnBeginDrag();

    WideString path;
    int dragsStarted;  // drags handed to the system's drag loop

private:
    HIMAGELIST m_images;
    HRESULT m_ole;
};
