// integration/CConfirmImport.h
#pragma once
#include <windows.h>
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/CConfirmImportRes.h"

class CategoryFolders;
class CSessionsArray;
class SessionManager;

// "Import links to Orx ": the links read from a list file with the local names they will get.
// Delete drops the selected links (their downloads are deleted); Edit opens the properties of one.
// OK leaves the remaining links in the array for the import.
class CConfirmImport : public CDialog {
public:
    enum { IDD = IDD_CONFIRM_IMPORT };
    // links: the read links, owned by the caller; downloads: the user's list, whose names count.
    CConfirmImport(CSessionsArray* links, CSessionsArray* downloads, CategoryFolders* folders, CWnd* parent = NULL);
    ~CConfirmImport() override;

protected:
    BOOL OnInitDialog() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    DECLARE_MESSAGE_MAP()

private:
    void OnIlDelete();
    void OnIlEdit();
    void NameLinks();
    void SetRowTexts(int row, SessionManager* download);
    void EnableButtons();
    int SelectedCount() const;

    CSessionsArray* m_links;
    CSessionsArray* m_downloads;
    CategoryFolders* m_folders;
    HWND m_list;
    HFONT m_font;
};
