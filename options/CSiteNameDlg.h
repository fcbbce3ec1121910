// options/CSiteNameDlg.h
#pragma once
#include "platform/mfc/CDialog.h"
#include "platform/mfc/CString.h"
#include "resources/OrxApp/CSiteNameDlgRes.h"

// Asks for one site name; on IDOK the member holds the edit's text.
class CSiteNameDlg : public CDialog {
public:
    enum { IDD = IDD_SITE_NAME };
    explicit CSiteNameDlg(CWnd* parent) : CDialog(IDD, parent) {}

    CString text;

protected:
    void OnOK() override;
};
