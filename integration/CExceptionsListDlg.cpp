// integration/CExceptionsListDlg.cpp
#include "integration/CExceptionsListDlg.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/LocalizedDialog.h"
#include "foundation/SettingsKey.h"
#include "integration/CAddExceptionDlg.h"
#include "integration/UrlExceptionList.h"
#include <commctrl.h>
#include <vector>

namespace {

const int kColumnWidth = 350;
const int kMaxMaskChars = 2047;

CString RowText(HWND rows, int row)
{
    std::vector<char> text(kMaxMaskChars + 2, '\0');
    ListView_GetItemText(rows, row, 0, text.data(), static_cast<int>(text.size()));
    return CString(text.data());
}

} // namespace

CExceptionsListDlg::CExceptionsListDlg(UrlExceptionList* list, CWnd* parent)
    : CDialog(IDD, parent), m_list(list), m_rows(NULL), m_font(NULL)
{
}

CExceptionsListDlg::~CExceptionsListDlg()
{
    if (m_font)
        DeleteObject(m_font);
}

BOOL CExceptionsListDlg::OnInitDialog()
{
    try {
        m_font = LocalizeDialogWithFont(m_hWnd, this, IDD);
        m_rows = ::GetDlgItem(m_hWnd, IDC_EXL_LIST);
        ListView_SetExtendedListViewStyle(m_rows, LVS_EX_FULLROWSELECT);
        LVCOLUMNA column = {};
        column.mask = LVCF_WIDTH | LVCF_TEXT;
        column.cx = kColumnWidth;
        column.pszText = const_cast<char*>("");
        ListView_InsertColumn(m_rows, 0, &column);
        if (m_list)
            for (POSITION at = m_list->GetStartPosition(); at;)
                AppendRow(m_list->GetNextMask(at));
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_EXL_DELETE), FALSE);
        const bool shown = ReadSettingDword("DontShowDlgOnCancel", 0) == 0;
        CheckDlgButton(IDC_EXL_SHOW_DIALOG, shown ? BST_CHECKED : BST_UNCHECKED);
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CExceptionsListDlg::OnInitDialog()\n", 1);
    }
    return TRUE;
}

void CExceptionsListDlg::AppendRow(const char* mask)
{
    LVITEMA item = {};
    item.mask = LVIF_TEXT;
    item.iItem = ListView_GetItemCount(m_rows);
    item.pszText = const_cast<char*>(mask);
    ListView_InsertItem(m_rows, &item);
}

BOOL CExceptionsListDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_EXL_ADD:
            OnAdd();
            return TRUE;
        case IDC_EXL_DELETE:
            OnDelete();
            return TRUE;
        case IDC_EXL_SHOW_DIALOG:
            WriteSettingDword("DontShowDlgOnCancel", IsDlgButtonChecked(IDC_EXL_SHOW_DIALOG) == BST_CHECKED ? 0 : 1);
            return TRUE;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CExceptionsListDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_NOTIFY && lParam && reinterpret_cast<NMHDR*>(lParam)->idFrom == IDC_EXL_LIST &&
        reinterpret_cast<NMHDR*>(lParam)->code == LVN_ITEMCHANGED) {
        EnableDelete();
        *pResult = 0;
        return TRUE;
    }
    return CDialog::OnWndMsg(message, wParam, lParam, pResult);
}

void CExceptionsListDlg::EnableDelete()
{
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_EXL_DELETE), ListView_GetSelectedCount(m_rows) > 0);
}

void CExceptionsListDlg::OnDelete()
{
    // Bounded by the rows: each turn deletes one.
    for (int left = ListView_GetItemCount(m_rows); left > 0; --left) {
        const int row = ListView_GetNextItem(m_rows, -1, LVNI_SELECTED);
        if (row < 0)
            break;
        if (m_list)
            m_list->Remove(RowText(m_rows, row));
        ListView_DeleteItem(m_rows, row);
    }
    EnableDelete();
}

void CExceptionsListDlg::OnAdd()
{
    CAddExceptionDlg add(this);
    if (add.DoModal() != IDOK || add.address.GetLength() <= kShortestRefused)
        return;
    DWORD unused = 0;
    // A mask already listed keeps its one row.
    if (m_list && m_list->masks.Lookup(add.address, unused))
        return;
    if (m_list)
        m_list->Add(add.address);
    AppendRow(add.address);
}

void EditAddressExceptions(HWND owner)
{
    UrlExceptionList* list = GetUrlExceptionList();
    if (!list)
        return;
    CExceptionsListDlg dialog(list, owner ? CWnd::FromHandle(owner) : NULL);
    dialog.DoModal();
}
