// dialogs/DragFileList.cpp
#include "dialogs/DragFileList.h"
#include "platform/mfc/COleDataSource.h"
#include "resources/OrxApp/CDownloadCompleteDlgRes.h"
#include <shlobj.h>
#include <cstring>

HGLOBAL BuildDropFilesBlock(const wchar_t* path)
{
    const size_t length = path ? wcslen(path) : 0;
    const SIZE_T size = 2 * length + 26;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE | GMEM_ZEROINIT, size);
    if (!block)
        return NULL;
    BYTE* data = static_cast<BYTE*>(GlobalLock(block));
    if (!data) {
        GlobalFree(block);
        return NULL;
    }
    DROPFILES* header = reinterpret_cast<DROPFILES*>(data);
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    std::memcpy(data + sizeof(DROPFILES), path, length * sizeof(wchar_t));
    GlobalUnlock(block);
    return block;
}

DragFileList::DragFileList() : dragsStarted(0), m_images(NULL), m_ole(OleInitialize(NULL)) {}

DragFileList::~DragFileList()
{
    if (m_images)
        ImageList_Destroy(m_images);
    if (SUCCEEDED(m_ole))
        OleUninitialize();
}

void DragFileList::Setup(const wchar_t* file)
{
    SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_ONECLICKACTIVATE);
    m_images = ImageList_Create(23, 16, ILC_COLOR8 | ILC_MASK, 1, 1);
    if (m_images) {
        HBITMAP bitmap = LoadBitmapA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDB_DRAG_HANDLE));
        if (bitmap) {
            ImageList_AddMasked(m_images, bitmap, RGB(255, 255, 255));
            DeleteObject(bitmap);
        }
        SetImageList(m_images, LVSIL_SMALL);
    }
    path = file;
}

DWORD DragFileList::OnBeginDrag()
{
    if (GetNextItem(-1, LVNI_SELECTED) < 0)
        return DROPEFFECT_NONE;
    HGLOBAL block = BuildDropFilesBlock(path.GetText());
    if (!block)
        return DROPEFFECT_NONE;
    COleDataSource source;
    source.CacheGlobalData(CF_HDROP, block);
    ++dragsStarted;
    return source.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE);
}
