// app/CListColumnsDlg.cpp
#include "app/CListColumnsDlg.h"
#include "foundation/LanguageManager.h"
#include "resources/OrxApp/CListColumnsDlgRes.h"
#include <cstdio>
#include <cstring>

namespace {

const int kRows = COrxListCtrl::kColumnCount;
// Wider than any screen; the list's settings take nothing wider either.
const long kMaxWidth = 32767;

} // namespace

CListColumnsDlg::CListColumnsDlg(COrxListCtrl* list, CWnd* parent)
    : CDialog(IDD_LIST_COLUMNS, parent), m_list(list), m_rows(NULL), m_filling(false), m_settingWidth(false)
{
    for (int c = 0; c < kRows; ++c)
        widths[c] = list->columns[c].width;
}

BOOL CListColumnsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (g_languageManager.languageFileInUse)
        g_languageManager.LocalizeDialog(this, IDD_LIST_COLUMNS);
    m_rows = GetDlgItem(m_hWnd, IDC_COLUMNS_LIST);
    m_filling = true;
    SendMessageA(m_rows, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    LVCOLUMNA column = {};
    column.mask = LVCF_WIDTH;
    column.cx = 180;
    SendMessageA(m_rows, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
    INT32 shown[kRows];
    if (m_list->m_hWnd && m_list->GetColumnOrderArray(shown, kRows) && COrxListCtrl::IsColumnOrder(shown))
        std::memcpy(m_list->order, shown, sizeof(shown));
    for (int p = 0; p < kRows; ++p) {
        const int c = m_list->order[p];
        AddRow(p, c, m_list->columns[c].visible != 0);
        widths[c] = m_list->columns[c].visible && m_list->m_hWnd ? m_list->GetColumnWidth(c) : m_list->columns[c].width;
    }
    for (int id : {IDC_COLUMN_HIDE, IDC_COLUMN_SHOW, IDC_COLUMN_DOWN, IDC_COLUMN_UP})
        Enable(id, false);
    m_filling = false;
    return TRUE;
}

void CListColumnsDlg::AddRow(int position, int column, bool checked)
{
    LVITEMA item = {};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = position;
    item.pszText = const_cast<char*>(COrxListCtrl::ColumnTitle(column));
    item.lParam = column;
    const int row = static_cast<int>(SendMessageA(m_rows, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    SetChecked(row, checked);
}

bool CListColumnsDlg::IsChecked(int row) const
{
    const UINT state = static_cast<UINT>(SendMessageA(m_rows, LVM_GETITEMSTATE, row, LVIS_STATEIMAGEMASK));
    return (state >> 12) == 2;
}

void CListColumnsDlg::SetChecked(int row, bool checked)
{
    LVITEMA item = {};
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = INDEXTOSTATEIMAGEMASK(checked ? 2 : 1);
    SendMessageA(m_rows, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
}

int CListColumnsDlg::Mark() const
{
    return static_cast<int>(SendMessageA(m_rows, LVM_GETSELECTIONMARK, 0, 0));
}

void CListColumnsDlg::Enable(int id, bool enable)
{
    EnableWindow(GetDlgItem(m_hWnd, id), enable ? TRUE : FALSE);
}

// The buttons follow the selected row; without one they are greyed and the width is empty.
void CListColumnsDlg::UpdateButtons()
{
    const int row = static_cast<int>(SendMessageA(m_rows, LVM_GETNEXTITEM, -1, LVNI_SELECTED));
    m_settingWidth = true;
    if (row < 0 || row >= kRows) {
        for (int id : {IDC_COLUMN_HIDE, IDC_COLUMN_SHOW, IDC_COLUMN_DOWN, IDC_COLUMN_UP})
            Enable(id, false);
        ::SetDlgItemTextA(m_hWnd, IDC_COLUMN_WIDTH, "");
    } else {
        const bool checked = IsChecked(row);
        Enable(IDC_COLUMN_SHOW, !checked);
        Enable(IDC_COLUMN_HIDE, checked);
        Enable(IDC_COLUMN_UP, row != 0);
        Enable(IDC_COLUMN_DOWN, row != kRows - 1);
        LVITEMA item = {};
        item.mask = LVIF_PARAM;
        item.iItem = row;
        SendMessageA(m_rows, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
        char text[16];
        std::snprintf(text, sizeof(text), "%d", static_cast<int>(widths[item.lParam]));
        ::SetDlgItemTextA(m_hWnd, IDC_COLUMN_WIDTH, text);
    }
    m_settingWidth = false;
}

void CListColumnsDlg::MoveRow(int from, int to)
{
    char text[128] = "";
    LVITEMA item = {};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = from;
    item.pszText = text;
    item.cchTextMax = sizeof(text);
    SendMessageA(m_rows, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    const bool checked = IsChecked(from);
    const bool filling = m_filling;
    m_filling = true;
    SendMessageA(m_rows, LVM_DELETEITEM, from, 0);
    AddRow(to, static_cast<int>(item.lParam), checked);
    m_filling = filling;
}

void CListColumnsDlg::OnMoveUp()
{
    const int m = Mark();
    if (m <= 0 || m >= kRows)
        return;
    // The row above goes below the selected one, which thus moves up one place.
    MoveRow(m - 1, m);
    SendMessageA(m_rows, LVM_SETSELECTIONMARK, 0, m - 1);
    if (m == 1)
        Enable(IDC_COLUMN_UP, false);
    if (m == kRows - 1)
        Enable(IDC_COLUMN_DOWN, true);
}

void CListColumnsDlg::OnMoveDown()
{
    const int m = Mark();
    if (m < 0 || m > kRows - 2)
        return;
    MoveRow(m + 1, m);
    SendMessageA(m_rows, LVM_SETSELECTIONMARK, 0, m + 1);
    if (m == 0)
        Enable(IDC_COLUMN_UP, true);
    if (m == kRows - 2)
        Enable(IDC_COLUMN_DOWN, false);
}

void CListColumnsDlg::OnReset()
{
    m_filling = true;
    SendMessageA(m_rows, LVM_DELETEALLITEMS, 0, 0);
    for (int c = 0; c < kRows; ++c) {
        const COrxListCtrl::ColumnSetting d = COrxListCtrl::DefaultColumn(c);
        AddRow(c, c, d.visible != 0);
        widths[c] = m_list->FittedDefaultWidth(c);
    }
    m_filling = false;
    UpdateButtons();
}

// Only a positive decimal number up to the widest width the list keeps is taken.
void CListColumnsDlg::OnWidthChanged()
{
    if (m_settingWidth || m_filling)
        return;
    char text[16] = "";
    ::GetDlgItemTextA(m_hWnd, IDC_COLUMN_WIDTH, text, sizeof(text));
    long value = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9' || value > kMaxWidth)
            return;
        value = value * 10 + (*c - '0');
    }
    const int m = Mark();
    if (value <= 0 || value > kMaxWidth || m < 0 || m >= kRows)
        return;
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = m;
    if (SendMessageA(m_rows, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)) && item.lParam >= 0 &&
        item.lParam < kRows)
        widths[item.lParam] = value;
}

void CListColumnsDlg::OnOK()
{
    for (int r = 0; r < kRows; ++r) {
        LVITEMA item = {};
        item.mask = LVIF_PARAM;
        item.iItem = r;
        SendMessageA(m_rows, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
        const int c = static_cast<int>(item.lParam);
        if (c < 0 || c >= kRows)
            continue;
        m_list->columns[c].visible = IsChecked(r) ? 1 : 0;
        m_list->order[r] = c;
    }
    for (int c = 0; c < kRows; ++c)
        m_list->columns[c].width = widths[c];
    if (m_list->m_hWnd && COrxListCtrl::IsColumnOrder(m_list->order)) {
        m_list->updating = 1;
        for (int c = 0; c < kRows; ++c)
            m_list->SetColumnWidth(c, m_list->columns[c].visible ? m_list->columns[c].width : 0);
        m_list->SetColumnOrderArray(kRows, m_list->order);
        m_list->MoveHiddenColumnsLast();
        InvalidateRect(m_list->m_hWnd, NULL, TRUE);
        m_list->updating = 0;
    }
    m_list->SaveSettings();
    EndDialog(IDOK);
}

BOOL CListColumnsDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int mark = Mark();
    switch (LOWORD(wParam)) {
    case IDC_COLUMN_UP:
        OnMoveUp();
        return TRUE;
    case IDC_COLUMN_DOWN:
        OnMoveDown();
        return TRUE;
    case IDC_COLUMN_SHOW:
    case IDC_COLUMN_HIDE:
        if (mark >= 0 && mark < kRows)
            SetChecked(mark, LOWORD(wParam) == IDC_COLUMN_SHOW);
        return TRUE;
    case IDC_COLUMNS_RESET:
        OnReset();
        return TRUE;
    case IDC_COLUMN_WIDTH:
        if (HIWORD(wParam) == EN_CHANGE)
            OnWidthChanged();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CListColumnsDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_NOTIFY && wParam == IDC_COLUMNS_LIST &&
        reinterpret_cast<NMHDR*>(lParam)->code == LVN_ITEMCHANGED) {
        if (!m_filling)
            UpdateButtons();
        *pResult = 0;
        return TRUE;
    }
    return CDialog::OnWndMsg(message, wParam, lParam, pResult);
}
