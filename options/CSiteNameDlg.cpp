// options/CSiteNameDlg.cpp
#include "options/CSiteNameDlg.h"

void CSiteNameDlg::OnOK()
{
    try {
        GetDlgItemText(IDC_SN_NAME, text);
        EndDialog(IDOK);
    } catch (...) {
    }
}
