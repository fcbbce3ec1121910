// app/DownloadInfoLinks.h
#pragma once
#include "dialogs/CDownload.h"

class COrxFoldersTree;
class COrxListCtrl;
class COrxMainDlgTree;

// The main window's side of a Download File Info dialog: its categories and its neighbours.
// Both belong to the main window, which may close while the desktop-owned dialog stays open, so
// each call first checks that the main window they were given for is still the program's.
class DownloadInfoLinks : public DownloadCategories, public DownloadInfoNeighbours {
public:
    DownloadInfoLinks(HWND mainWindow, COrxFoldersTree* categories, COrxListCtrl* list, COrxMainDlgTree* tree);
    // The dialog these links serve: the owner of the category editor.
    void SetDialog(HWND dialog) { m_dialog = dialog; }

    // DownloadCategories over COrxFoldersTree
    bool FindByExtension(const std::wstring& extension, CategoryInfo& out) override;
    bool FindByName(const std::wstring& name, CategoryInfo& out) override;
    bool FindById(int id, CategoryInfo& out) override;
    std::vector<std::wstring> Names() override;
    void UpdateSavePath(int id, bool remember, const std::wstring& folder) override;

    // DownloadInfoNeighbours.  A new category comes from the category editor, the queue from the
    // queue-selection panel, the preview from the zip preview.  The first-catch tip and the address
    // exception list come with their own parts: until then there is no tip and no excepted address.
    void AddToList(SessionManager& download) override;
    bool ChooseQueue(const RECT& button, long& queue, bool& startNow) override;
    bool NewCategory(CategoryInfo& created) override;
    void ShowZipPreview(SessionManager& download) override;
    void ShowFirstCatchTip() override;
    bool IsExcepted(const char* address) override;
    void ClearInterceptedLink() override;
    void OpenUrl(const char* address) override;

private:
    COrxFoldersTree* Categories() const;
    bool MainWindowAlive() const;

    HWND m_mainWindow;
    HWND m_dialog = NULL;
    COrxFoldersTree* m_categories;
    COrxListCtrl* m_list;
    COrxMainDlgTree* m_tree;
};
