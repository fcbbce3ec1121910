// grabber/ui/GrFilterEditDlg.cpp
#include "grabber/ui/GrFilterEditDlg.h"
#include "foundation/FixedText.h"
#include "grabber/ui/GrDialogLook.h"

BOOL GrFilterEditDlg::OnInitDialog()
{
    LocalizeGrabberDialog(this, IDD, m_font);
    if (!name.IsEmpty())
        SetDlgItemText(IDC_GRFE_NAME, name);
    if (!mask.IsEmpty())
        SetDlgItemText(IDC_GRFE_MASK, mask);
    return TRUE;
}

void GrFilterEditDlg::OnOK()
{
    char typedName[kMaxText], typedMask[kMaxText];
    GetControlText(m_hWnd, IDC_GRFE_NAME, typedName, kMaxText);
    GetControlText(m_hWnd, IDC_GRFE_MASK, typedMask, kMaxText);
    if (!typedName[0]) {
        GrabberWarning(m_hWnd, GetFixedText(20566), "Orvex");
        return;
    }
    if (!typedMask[0]) {
        GrabberWarning(m_hWnd, GetFixedText(20567), "Orvex");
        return;
    }
    name = typedName;
    mask = typedMask;
    EndDialog(IDOK);
}
