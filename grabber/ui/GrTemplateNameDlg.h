// grabber/ui/GrTemplateNameDlg.h
#pragma once
#include "dialogs/DialogFont.h"
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/GrTemplateNameDlgRes.h"

// The name of a new template; on OK name holds the edit's text, empty or not (the caller checks it).
class GrTemplateNameDlg : public CDialog {
public:
    enum { IDD = IDD_GR_TEMPLATE_NAME, kMaxName = 260 };
    explicit GrTemplateNameDlg(const char* initial, CWnd* parent = NULL) : CDialog(IDD, parent), name(initial) {}

    CString name;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    DialogFont m_font;
};
