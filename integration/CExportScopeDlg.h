// integration/CExportScopeDlg.h
#pragma once
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/CExportScopeDlgRes.h"

// "Export download list": which downloads the export writes.
class CExportScopeDlg : public CDialog {
public:
    enum { IDD = IDD_EXPORT_SCOPE };
    enum Scope { kScopeQueue = 0, kScopeSelected = 1, kScopeAll = 2 };
    // rowsSelected: "Export selected files" can be chosen.
    CExportScopeDlg(bool rowsSelected, CWnd* parent = NULL);
    ~CExportScopeDlg() override;

    int scope;  // read after IDOK

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    bool m_rowsSelected;
    HFONT m_font;
};
