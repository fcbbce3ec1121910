// platform/FolderBrowser.cpp
#include "platform/FolderBrowser.h"
#include <shlobj.h>
#include <utility>

namespace {

#ifdef ORX_TEST_SEAMS
FolderBrowserHandler& Handler()
{
    static FolderBrowserHandler handler;
    return handler;
}
#endif

// Pre-selects the initial folder once the browser has built its tree, and once more when its
// initialisation has ended: Wine's browser may still be filling its tree at the first and then
// keeps its own selection.  The folder's text lives until SHBrowseForFolder returns.
int CALLBACK BrowseCallback(HWND window, UINT message, LPARAM, LPARAM data)
{
    if (message == BFFM_INITIALIZED && data) {
        SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
        PostMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
    }
    return 0;
}

} // namespace

bool BrowseForFolder(HWND owner, const wchar_t* title, const wchar_t* initialFolder, std::wstring* chosen)
{
#ifdef ORX_TEST_SEAMS
    if (const FolderBrowserHandler& handler = Handler())
        return handler(owner, title, initialFolder, chosen);
#endif
    BROWSEINFOW browse = {};
    browse.hwndOwner = owner;
    browse.lpszTitle = title;
    browse.lpfn = BrowseCallback;
    browse.lParam = reinterpret_cast<LPARAM>(initialFolder && *initialFolder ? initialFolder : NULL);
    LPITEMIDLIST item = SHBrowseForFolderW(&browse);
    if (!item)
        return false;
    wchar_t path[MAX_PATH] = L"";
    const bool found = SHGetPathFromIDListW(item, path) && path[0];
    CoTaskMemFree(item);
    if (found)
        *chosen = path;
    return found;
}

#ifdef ORX_TEST_SEAMS
FolderBrowserHandler SetFolderBrowserHandler(FolderBrowserHandler handler)
{
    std::swap(Handler(), handler);
    return handler;
}
#endif
