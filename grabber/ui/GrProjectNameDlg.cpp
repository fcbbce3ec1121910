// grabber/ui/GrProjectNameDlg.cpp
#include "grabber/ui/GrProjectNameDlg.h"
#include "foundation/FixedText.h"
#include "grabber/engine/GrabberProjectCatalog.h"
#include "grabber/ui/GrDialogLook.h"

bool GrProjectNameDlg::CheckName(HWND owner, const GrabberProjectCatalog& catalog, const char* name)
{
    if (!name || !*name) {
        GrabberWarning(owner, "Please enter project name", "Orx Grabber");
        return false;
    }
    for (int i = 0; i < catalog.GetCount(); ++i) {
        if (catalog.GetAt(i).name.CompareNoCase(name) == 0) {
            CString text;
            text.Format(GetFixedText(20615), name);
            GrabberWarning(owner, text, "Orx Grabber");
            return false;
        }
    }
    return true;
}

BOOL GrProjectNameDlg::OnInitDialog()
{
    LocalizeGrabberDialog(this, IDD, m_font);
    SetDlgItemText(IDC_GRP_NAME, name);
    CheckDlgButton(IDC_GRP_DONT_SHOW, dontShow ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

void GrProjectNameDlg::OnOK()
{
    char text[kMaxName];
    GetControlText(m_hWnd, IDC_GRP_NAME, text, kMaxName);
    if (!CheckName(m_hWnd, m_catalog, text))
        return;
    name = text;
    dontShow = IsDlgButtonChecked(IDC_GRP_DONT_SHOW) == BST_CHECKED;
    EndDialog(IDOK);
}
