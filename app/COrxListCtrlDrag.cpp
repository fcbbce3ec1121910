// app/COrxListCtrlDrag.cpp
// Dragging rows out of the download list.
#include "app/COrxListCtrl.h"
#include "app/COrxMainDlgTree.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "foundation/GlobalErrorLog.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/COleDataSource.h"
#include <shlobj.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

// DROPFILES with wide paths, each with its NUL, and a closing NUL; NULL when it cannot be made.
HGLOBAL MakeFileDrop(const std::vector<std::wstring>& paths)
{
    SIZE_T chars = 1;
    for (const std::wstring& p : paths)
        chars += p.size() + 1;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_SHARE, sizeof(DROPFILES) + 2 * chars);
    if (!block)
        return NULL;
    DROPFILES* drop = static_cast<DROPFILES*>(GlobalLock(block));
    if (!drop) {
        GlobalFree(block);
        return NULL;
    }
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    wchar_t* out = reinterpret_cast<wchar_t*>(drop + 1);
    for (const std::wstring& p : paths) {
        std::memcpy(out, p.c_str(), 2 * (p.size() + 1));
        out += p.size() + 1;
    }
    GlobalUnlock(block);
    return block;
}

} // namespace

SessionManager* COrxListCtrl::FindDownload(long id) const
{
    const int index = downloads ? downloads->FindIndexById(id) : -1;
    return index >= 0 ? downloads->GetDownload(index) : nullptr;
}

void COrxListCtrl::OnBegindrag()
{
    try {
        std::vector<std::wstring> paths;
        bool selected = false;
        for (int row = GetNextItem(-1, LVNI_SELECTED); row >= 0; row = GetNextItem(row, LVNI_SELECTED)) {
            selected = true;
            SessionManager* d = FindDownload(static_cast<long>(GetItemData(row)));
            const wchar_t* local = d ? d->url.localFileNameW.GetText() : nullptr;
            if (d && d->status == kStatusComplete && local && *local &&
                GetFileAttributesW(local) != INVALID_FILE_ATTRIBUTES)
                paths.push_back(local);
        }
        dragging = 1;
        COleDataSource source;
        if (!paths.empty()) {
            HGLOBAL block = MakeFileDrop(paths);
            if (!block) {
                dragging = 0;
                return;
            }
            source.CacheGlobalData(CF_HDROP, block);
        }
        if (!paths.empty() || selected)
            source.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE);
        dragging = 0;
        if (tree)
            tree->EndDropHighlight();
        return;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    dragging = 0;
    GlobalErrorLog().Write("Unknown error during COrxListCtrl::OnBegindrag()\n", 1);
}
