// integration/CAddExceptionDlg.cpp
#include "integration/CAddExceptionDlg.h"
#include "dialogs/AddressText.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/LocalizedDialog.h"
#include <vector>

namespace {

// Longer addresses are not masks anyone types; the edit keeps the list's lines short.
const int kMaxAddressChars = 2047;

} // namespace

CAddExceptionDlg::CAddExceptionDlg(CWnd* parent) : CDialog(IDD, parent), m_font(NULL) {}

CAddExceptionDlg::~CAddExceptionDlg()
{
    if (m_font)
        DeleteObject(m_font);
}

BOOL CAddExceptionDlg::OnInitDialog()
{
    try {
        m_font = LocalizeDialogWithFont(m_hWnd, this, IDD);
        SendDlgItemMessageA(m_hWnd, IDC_ADDEXC_EDIT, EM_LIMITTEXT, kMaxAddressChars, 0);
        CString offered;
        if (GetUrlFromClipboard(offered) && offered.GetLength() <= kMaxAddressChars)
            SetDlgItemText(IDC_ADDEXC_EDIT, offered);
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CAddExceptionDlg::OnInitDialog()\n", 1);
    }
    return TRUE;
}

void CAddExceptionDlg::OnOK()
{
    std::vector<char> text(kMaxAddressChars + 2, '\0');
    ::GetDlgItemTextA(m_hWnd, IDC_ADDEXC_EDIT, text.data(), static_cast<int>(text.size()));
    address = text.data();
    EndDialog(IDOK);
}
