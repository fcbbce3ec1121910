// dialogs/CPropDlg.h
#pragma once
#include "dialogs/DialogFont.h"
#include "foundation/WideString.h"
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/CPropDlgRes.h"
#include <commdlg.h>
#include <string>

class SessionManager;

// "File Properties" of one download: its name, type, size, status, local path, address, referring
// page, referer, description and login.  Browse... gives it another local name; while it neither
// runs nor is complete the address, login and referer can be edited, the description always.  OK
// applies the changes to the download and ends the dialog with IDC_FP_OK (1092).
class CPropDlg : public CDialog {
public:
    enum { IDD = IDD_FILE_PROPERTIES };
    CPropDlg(SessionManager* download, BYTE refererReadOnly, BYTE addressReadOnly, CWnd* parent = NULL);
    ~CPropDlg() override;

    SessionManager* download;
    HWND helpWindow;   // the window the help viewer is given
    HWND ownerWindow;  // gets ID_DOWNLOAD_CHANGED (5065); its list (1002) shows the download's row
    BYTE editable;
    BYTE refererReadOnly;
    BYTE addressReadOnly;
    BYTE localNameChanged;

    // For tests (test builds only): the save dialog Browse... shows (null: the system's).
    typedef BOOL(WINAPI* SaveDialog)(OPENFILENAMEW* dialog);
    static void SetSaveDialogForTests(SaveDialog dialog);

    HWND PathEdit() const { return m_pathEdit; }
    HWND AddressEdit() const { return m_addressEdit; }
    HWND DescriptionEdit() const { return m_descriptionEdit; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnOK() override;

private:
    HWND ReplaceEdit(int id, bool readOnly, HWND after);
    void ShowFileFacts();
    // Running, complete, assembling, or taken by a run about to start.
    bool IsLocked(int status) const;
    void ShowFields();
    void ShowLastResult();
    void OnBrowse();
    void OnOpen();
    void OnReferringPage();
    bool ApplyDescription(int row);
    std::wstring WideText(HWND window, int limit) const;
    CString Text(int id) const;
    bool LocalFileExists() const;

    HICON m_icon;
    HICON m_typeIcon;
    HWND m_pathEdit;
    HWND m_descriptionEdit;
    HWND m_addressEdit;
    int m_wideControls;
    WideString m_shownAddress;
    CString m_shownAddressNarrow;
    DialogFont m_font;
    HFONT m_linkFont;
};
