// platform/FolderBrowser.h
#pragma once
#include <windows.h>
#include <functional>
#include <string>

// The system's folder browser (SHBrowseForFolder), opened on the initial folder; true with the
// chosen folder's path, false when the user cancelled or the choice has no path.
bool BrowseForFolder(HWND owner, const wchar_t* title, const wchar_t* initialFolder, std::wstring* chosen);

// For tests: a handler that answers BrowseForFolder in place of the user (test builds only).  Install
// before the browser can open (read without a lock); an empty handler restores the system's browser.
typedef std::function<bool(HWND owner, const wchar_t* title, const wchar_t* initialFolder, std::wstring* chosen)>
    FolderBrowserHandler;
FolderBrowserHandler SetFolderBrowserHandler(FolderBrowserHandler handler);

class ScopedFolderBrowserHandler {
public:
    explicit ScopedFolderBrowserHandler(FolderBrowserHandler handler) : m_previous(SetFolderBrowserHandler(handler)) {}
    ~ScopedFolderBrowserHandler() { SetFolderBrowserHandler(m_previous); }
    ScopedFolderBrowserHandler(const ScopedFolderBrowserHandler&) = delete;
    ScopedFolderBrowserHandler& operator=(const ScopedFolderBrowserHandler&) = delete;

private:
    FolderBrowserHandler m_previous;
};
