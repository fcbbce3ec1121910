// app/CCategoryDlg.h
#pragma once
#include "foundation/WideString.h"
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/CCategoryDlgRes.h"

struct CategoryRecord;
class COrxFoldersTree;

// The editor of one category: its name, extension mask, folder and remember flag.  The fields
// are read after IDOK.
class CCategoryDlg : public CDialog {
public:
    enum { IDD = IDD_CATEGORY };

    // A new category: empty name and mask, the default download folder.
    explicit CCategoryDlg(CWnd* pParent = NULL);
    CCategoryDlg(const CategoryRecord& record, CWnd* pParent = NULL);
    ~CCategoryDlg() override;

    CString name;
    CString mask;
    WideString folder;
    int rememberLastPath;
    // When set, a name that would nest or share a registry key with another category (the one at
    // editedIndex aside) is refused.
    const COrxFoldersTree* store;
    int editedIndex;

    // Index of the first folder level that may have to be created: past "C:\" or past the server
    // and share of a network path.
    static size_t FirstCreatableLevel(const wchar_t* path);

private:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnBrowse();
    void ReplaceFolderEdit();
    void UseTahoma();
    bool CreateFolderLevels(WideString& path);
    CString Caption() const;

    CString m_caption;
    HWND m_folderEdit;
    HFONT m_font;

    DECLARE_MESSAGE_MAP()
};
