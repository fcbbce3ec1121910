// options/CEditBrowsersDwnlPanelDlg.h
#pragma once
#include "platform/mfc/CDialog.h"
#include "platform/mfc/CPropertyPage.h"
#include "platform/mfc/CPropertySheet.h"
#include "platform/mfc/CString.h"
#include "resources/OrxApp/BrowserPanelSheetsRes.h"
#include <string>
#include <vector>

// The download panel over web players: its look, whether such downloads are captured, and the
// file types it shows for, kept in "Software\OrvexData\DwnlPanel" and copied for each browser.
class CEditIEDwnlPanelTab : public CPropertyPage {
public:
    enum { IDD = IDD_EDIT_IE_DWNL_PANEL_TAB };
    CEditIEDwnlPanelTab();
    ~CEditIEDwnlPanelTab() override;

    // A type name as it is stored and listed: upper case; false for an empty or over-long name, or
    // one with a character that cannot stand in a value name.
    static bool TypeName(const char* text, std::string& name);

protected:
    BOOL OnInitDialog() override;
    BOOL OnApply() override;
    void OnAdd();
    void OnCheckAll() { CheckAll(true); }
    void OnClearAll() { CheckAll(false); }
    DECLARE_MESSAGE_MAP()

private:
    void FillTypes();
    int InsertType(int at, const std::string& name, bool checked);
    void CheckAll(bool checked);
    void WriteTo(const char* path) const;

    HKEY m_key;
};

// The download panel over selected links: its look, when it shows, and the sites it shows for,
// kept in "Software\OrvexData\DwnlSelPanel" (a deleted site goes at once).
class CTabPanelForSelected : public CPropertyPage {
public:
    enum { IDD = IDD_TAB_PANEL_FOR_SELECTED };
    CTabPanelForSelected();
    ~CTabPanelForSelected() override;

    // The file-hosting sites listed until the user edits the list.
    static const char* const kBuiltInSites[10];

protected:
    BOOL OnInitDialog() override;
    BOOL OnApply() override;
    void OnAny() { EnableSiteButtons(false); }
    void OnNone() { EnableSiteButtons(false); }
    void OnListed();
    void OnAdd();
    void OnDelete();
    DECLARE_MESSAGE_MAP()

private:
    void EnableSiteButtons(bool on);
    void AddSite(const char* name);

    HKEY m_key;
    bool m_edited;
};

// "Add file type": on IDOK the member holds the edit's text.
class CAddFileTypeDlg : public CDialog {
public:
    enum { IDD = IDD_ADD_FILE_TYPE };
    explicit CAddFileTypeDlg(CWnd* parent) : CDialog(IDD, parent) {}
    CString text;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
};

// The sheet of both download-panel pages.
class CEditBrowsersDwnlPanelDlg : public CPropertySheet {
public:
    explicit CEditBrowsersDwnlPanelDlg(const char* caption);

protected:
    void OnInitDialog() override;

private:
    CEditIEDwnlPanelTab m_players;
    CTabPanelForSelected m_selected;
};

// Both option sheets of the browsers: OK where Cancel was, Cancel where Help was.
void MoveSheetButtons(HWND sheet);
