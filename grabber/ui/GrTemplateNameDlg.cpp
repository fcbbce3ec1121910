// grabber/ui/GrTemplateNameDlg.cpp
#include "grabber/ui/GrTemplateNameDlg.h"
#include "grabber/ui/GrDialogLook.h"

BOOL GrTemplateNameDlg::OnInitDialog()
{
    LocalizeGrabberDialog(this, IDD, m_font);
    SetDlgItemText(IDC_GRT_NAME, name);
    return TRUE;
}

void GrTemplateNameDlg::OnOK()
{
    char text[kMaxName];
    GetControlText(m_hWnd, IDC_GRT_NAME, text, kMaxName);
    name = text;
    EndDialog(IDOK);
}
