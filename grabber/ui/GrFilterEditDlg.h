// grabber/ui/GrFilterEditDlg.h
#pragma once
#include "dialogs/DialogFont.h"
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/GrFilterEditDlgRes.h"

// One filter's name and mask; on OK both are filled in.
class GrFilterEditDlg : public CDialog {
public:
    enum { IDD = IDD_GR_FILTER_EDIT, kMaxText = 1024 };
    explicit GrFilterEditDlg(CWnd* parent = NULL) : CDialog(IDD, parent) {}

    CString name;
    CString mask;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    DialogFont m_font;
};
