// grabber/ui/GrbFsDlg.cpp
#include "grabber/ui/GrbFsDlg.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include "grabber/ui/GrDialogLook.h"
#include "grabber/ui/GrFilterEditDlg.h"
#include <commctrl.h>
#include <cstdio>

namespace {

const DWORD kFirstFilterId = 100;

void AddColumn(HWND list, int column, int textId, int width)
{
    LVCOLUMNA info = {};
    info.mask = LVCF_TEXT | LVCF_WIDTH;
    info.pszText = const_cast<char*>(GetFixedText(textId));
    info.cx = width;
    SendMessageA(list, LVM_INSERTCOLUMNA, column, (LPARAM)&info);
}

void SetCell(HWND list, int row, int column, const char* text)
{
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = const_cast<char*>(text);
    SendMessageA(list, LVM_SETITEMTEXTA, row, (LPARAM)&item);
}

void LogError(const char* format, long error)
{
    char line[128];
    snprintf(line, sizeof line, format, error);
    GlobalErrorLog().Write(line, 1);
}

} // namespace

bool GrbFsDlg::AllocateFilterId(long* id)
{
    HKEY key;
    LONG result = RegCreateKeyExA(HKEY_CURRENT_USER, kGrabberStsKey, 0, NULL, 0, KEY_READ | KEY_WRITE, NULL, &key, NULL);
    if (result != ERROR_SUCCESS) {
        LogError("GrbFsDlg::OnAddF:RegCrKey failed, err=%ld\n", result);
        return false;
    }
    DWORD type = 0, stored = 0, size = sizeof stored;
    result = RegQueryValueExA(key, "nextFilterID", NULL, &type, reinterpret_cast<BYTE*>(&stored), &size);
    DWORD next = kFirstFilterId;
    if (result == ERROR_SUCCESS && type == REG_DWORD && size == sizeof stored && stored + 1 > stored &&
        (long)(stored + 1) > 0)
        next = stored + 1;
    else if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND)
        LogError("GrbFsDlg::OnAddF:RegQVE failed, err=%ld\n", result);
    RegSetValueExA(key, "nextFilterID", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&next), sizeof next);
    RegCloseKey(key);
    *id = (long)next;
    return true;
}

int GrbFsDlg::FindByName(const std::vector<GrFilter>& list, const char* name, int skip)
{
    for (size_t i = 0; i < list.size(); ++i)
        if ((int)i != skip && list[i].description.CompareNoCase(name) == 0)
            return (int)i;
    return -1;
}

BOOL GrbFsDlg::OnInitDialog()
{
    LocalizeGrabberDialog(this, IDD, m_font);
    m_list = ::GetDlgItem(m_hWnd, IDC_GRF_LIST);
    if (!filters)
        return TRUE;
    SetWindowText(caption);
    SendMessageA(m_list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    AddColumn(m_list, 0, 20564, 150);
    AddColumn(m_list, 1, 20565, 220);
    for (size_t i = 0; i < filters->size(); ++i)
        InsertRow((int)i, (*filters)[i]);
    EnableRowButtons(false);
    return TRUE;
}

void GrbFsDlg::InsertRow(int row, const GrFilter& filter)
{
    LVITEMA item = {};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.pszText = const_cast<char*>(filter.description.GetString());
    int at = (int)SendMessageA(m_list, LVM_INSERTITEMA, 0, (LPARAM)&item);
    if (at >= 0)
        SetCell(m_list, at, 1, filter.mask);
}

int GrbFsDlg::SelectedRow() const
{
    return (int)SendMessageA(m_list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED);
}

CString GrbFsDlg::RowText(int row, int column) const
{
    char text[GrFilterEditDlg::kMaxText] = "";
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(m_list, LVM_GETITEMTEXTA, row, (LPARAM)&item);
    text[sizeof text - 1] = 0;
    return CString(text);
}

void GrbFsDlg::EnableRowButtons(bool enable)
{
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_GRF_EDIT), enable);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_GRF_DELETE), enable);
}

void GrbFsDlg::SayNameTaken(const char* name)
{
    CString text;
    text.Format(GetFixedText(20568), name);
    GrabberWarning(m_hWnd, text, "Orvex");
}

BOOL GrbFsDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED && filters) {
        switch (LOWORD(wParam)) {
        case IDC_GRF_ADD:
            OnAdd();
            return TRUE;
        case IDC_GRF_EDIT:
            OnEdit();
            return TRUE;
        case IDC_GRF_DELETE:
            OnDelete();
            return TRUE;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL GrbFsDlg::OnWndMsg(UINT message, WPARAM, LPARAM lParam, LRESULT*)
{
    if (message != WM_NOTIFY)
        return FALSE;
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->hwndFrom != m_list || header->code != LVN_ITEMCHANGED)
        return FALSE;
    const NMLISTVIEW* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
    const UINT both = LVIS_FOCUSED | LVIS_SELECTED;
    EnableRowButtons((change->uNewState & both) == both);
    return FALSE;
}

void GrbFsDlg::OnAdd()
{
    GrFilterEditDlg editor(this);
    for (;;) {
        if (editor.DoModal() != IDOK)
            return;
        if (FindByName(*filters, editor.name) < 0)
            break;
        SayNameTaken(editor.name);
        editor.name.Empty();
    }
    GrFilter filter;
    if (!AllocateFilterId(&filter.id))
        return;
    filter.description = editor.name;
    filter.mask = editor.mask;
    filter.stored = true;
    filters->push_back(filter);
    InsertRow((int)SendMessageA(m_list, LVM_GETITEMCOUNT, 0, 0), filter);
}

void GrbFsDlg::OnEdit()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    const CString oldName = RowText(row, 0);
    const int index = FindByName(*filters, oldName);
    GrFilterEditDlg editor(this);
    editor.mask = RowText(row, 1);
    for (;;) {
        editor.name = oldName;
        if (editor.DoModal() != IDOK)
            return;
        if (editor.name.CompareNoCase(oldName) == 0 || FindByName(*filters, editor.name, index) < 0)
            break;
        SayNameTaken(editor.name);
    }
    SetCell(m_list, row, 0, editor.name);
    SetCell(m_list, row, 1, editor.mask);
    if (index >= 0) {
        (*filters)[index].description = editor.name;
        (*filters)[index].mask = editor.mask;
    }
}

void GrbFsDlg::OnDelete()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    const CString name = RowText(row, 0);
    SendMessageA(m_list, LVM_DELETEITEM, row, 0);
    const int index = FindByName(*filters, name);
    if (index >= 0)
        filters->erase(filters->begin() + index);
    EnableRowButtons(false);
}
