// app/COrxListCtrlRows.cpp
// Which downloads the tree's selected view shows, and the file-type icon of a new row.
#include "app/COrxListCtrl.h"
#include "app/COrxMainDlgTree.h"
#include "app/MainWndCommands.h"
#include "engine/SessionManager.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/WideString.h"
#include "foundation/WindowsVersion.h"
#include <objbase.h>
#include <shellapi.h>
#include <string>

bool COrxListCtrl::IsShownInTree(SessionManager* download) const
{
    if (!tree || !tree->m_hWnd || !download)
        return true;
    HTREEITEM selected = tree->GetSelectedItem();
    if (!selected)
        return true;
    HTREEITEM parent = tree->GetParentItem(selected);
    const DWORD_PTR data = tree->GetItemData(selected);
    auto isStatusBranch = [this](HTREEITEM n) {
        return n && (n == tree->allDownloadsNode || n == tree->unfinishedNode || n == tree->finishedNode);
    };
    const bool statusBranch = isStatusBranch(selected) || isStatusBranch(parent);
    if (statusBranch) {
        const bool category = tree->IsCategoryNode(selected);
        const bool matches = category && static_cast<DWORD>(data) == download->url.categoryID;
        const bool complete = download->status == kStatusComplete;
        switch (tree->GetStatusBranch(selected)) {
        case 0:
            return true;
        case 1:
            return !complete && (!category || matches);
        case 2:
            return complete && (!category || matches);
        default:
            return matches;
        }
    }
    if (selected == tree->grabberProjectsNode)
        return download->grabberProject >= 1;
    if (parent && parent == tree->grabberProjectsNode)
        return download->grabberProject == static_cast<long>(data);
    if (selected == tree->queuesNode)
        return download->queueId >= 1;
    if (parent && parent == tree->queuesNode)
        return download->queueId == static_cast<long>(data);
    return true;
}

namespace {

// What the icon thread needs, copied on the window's thread: the download itself may be removed
// while the thread asks the shell.
struct IconRequest {
    std::wstring name;
    HWND list;
    HWND mainWindow;
    long id;
};

DWORD WINAPI SetIconOnListItemProc(void* data)
{
    IconRequest* request = static_cast<IconRequest*>(data);
    HRESULT com = CoInitialize(NULL);
    try {
        SHFILEINFOW info = {};
        int icon = -1;
        if (g_isNtFamily) {
            if (SHGetFileInfoW(request->name.c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof(info),
                               SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES | SHGFI_SMALLICON))
                icon = info.iIcon;
        } else {
            char narrow[MAX_PATH * 2] = "";
            WideCharToMultiByte(CP_ACP, 0, request->name.c_str(), -1, narrow, sizeof(narrow) - 1, NULL, NULL);
            SHFILEINFOA infoA = {};
            if (SHGetFileInfoA(narrow, FILE_ATTRIBUTE_NORMAL, &infoA, sizeof(infoA),
                               SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES | SHGFI_SMALLICON | SHGFI_TYPENAME))
                icon = infoA.iIcon;
        }
        if (icon >= 0 && IsWindow(request->list))
            PostMessageA(request->mainWindow, WM_SET_ITEM_ICON, static_cast<WPARAM>(icon), request->id);
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during SetIconOnListItemProc()\r\n", 1);
    }
    delete request;
    if (SUCCEEDED(com))
        CoUninitialize();
    return 1;
}

} // namespace

std::wstring COrxListCtrl::IconQueryName(SessionManager* download)
{
    const wchar_t* local = download->url.localFileNameW.GetText();
    if (local && *local)
        return local;
    WideString display;
    download->GetDisplayFileName(display);
    std::wstring name = display.GetText() ? display.GetText() : L"";
    if (download->url.serverName) {
        WideString host;
        host.AssignMultiByte(download->url.serverName, CP_ACP);
        if (host.GetText() && name == host.GetText())
            return L"index.htm";
    }
    return name;
}

void COrxListCtrl::StartIconThread(SessionManager* download)
{
    IconRequest* request = new IconRequest{IconQueryName(download), m_hWnd, mainWindow, download->id};
    HANDLE thread = CreateThread(NULL, 0, SetIconOnListItemProc, request, CREATE_SUSPENDED, NULL);
    if (!thread) {
        delete request;
        return;
    }
    SetThreadPriority(thread, THREAD_PRIORITY_LOWEST);
    ResumeThread(thread);
    CloseHandle(thread);
}
