// options/COptGeneral.cpp
#include "options/COptGeneral.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "foundation/WideString.h"
#include "options/BrowserSettingsSheets.h"
#include "options/CSpecialKeysDlg.h"
#include "options/GeneralPageBrowsers.h"
#include "options/OptionsValues.h"
#include "platform/OrxMessageBox.h"
#include "resources/OrxApp/COptGeneralRes.h"
#include <commctrl.h>
#include <string>

namespace {

const char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const int kListWidth = 330;

CString ControlText(HWND page, int id)
{
    char text[512] = "";
    ::GetDlgItemTextA(page, id, text, sizeof(text));
    return CString(text);
}

// A stored DWORD shown as a box: another type or size counts as missing.
UINT StoredBox(const char* name, DWORD whenMissing)
{
    DWORD value = whenMissing;
    ReadOptionDword(name, value);
    return value ? BST_CHECKED : BST_UNCHECKED;
}

// The state image of a list row: 2 checked, 1 unchecked, 0 none yet.
UINT StateImage(UINT state)
{
    return (state & LVIS_STATEIMAGEMASK) >> 12;
}

} // namespace

void COptGeneralBase::Lend(const OptionsSheetContext& context)
{
    m_browsers = context.browsers;
    m_keys = context.specialKeys;
}

void COptGeneralBase::StoreLaunchOnStart(bool on)
{
    HKEY run = NULL;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, kRunKey, 0, NULL, 0, KEY_SET_VALUE, NULL, &run, NULL) == ERROR_SUCCESS) {
        if (on) {
            // Quoted, so that a path with blanks is never taken as a shorter program's.
            std::wstring line = L"\"" + std::wstring(g_exePathW.GetText()) + L"\" /onboot";
            ::RegSetValueExW(run, L"OrxApp", 0, REG_SZ, reinterpret_cast<const BYTE*>(line.c_str()),
                             static_cast<DWORD>((line.size() + 1) * sizeof(wchar_t)));
        } else {
            ::RegDeleteValueA(run, "OrxApp");
            ::RegDeleteValueA(run, "Orx");
        }
        ::RegCloseKey(run);
    }
    WriteSettingDword("LaunchOnStart", on ? 1 : 0);
}

HWND COptGeneralBase::List() const
{
    return ::GetDlgItem(m_hWnd, IDC_OGN_BROWSERS);
}

BOOL COptGeneralBase::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    m_look.Apply(this, m_dialogId, IDC_OGN_HEADER, 20300);
    // Both editor buttons show the one (translated) word.
    SetDlgItemText(IDC_OGN_PANEL, ControlText(m_hWnd, IDC_OGN_MENU));
    CheckDlgButton(IDC_OGN_LAUNCH, StoredBox("LaunchOnStart", 0));
    CheckDlgButton(IDC_OGN_CLIPBOARD, StoredBox("MonitorUrlClipboard", 0));
    CheckDlgButton(IDC_OGN_CLICK_AGENT, StoredBox("RunClickAgent", 1));
    ListView_SetExtendedListViewStyle(List(), LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    LVCOLUMNA column = {};
    column.mask = LVCF_WIDTH;
    column.cx = kListWidth;
    ::SendMessageA(List(), LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
    if (!m_keys)
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_OGN_KEYS), FALSE);
    if (!m_browsers)
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_OGN_ADD_BROWSER), FALSE);
    return TRUE;
}

void COptGeneralBase::AddRow(const GeneralBrowserRow& row)
{
    LVITEMA item = {};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = ListView_GetItemCount(List());
    item.pszText = const_cast<char*>(static_cast<const char*>(row.name));
    item.lParam = row.data;
    const BYTE was = m_initialising;
    m_initialising = 1;
    int at = static_cast<int>(::SendMessageA(List(), LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    if (at >= 0)
        ListView_SetCheckState(List(), at, row.checked);
    m_initialising = was;
}

// From code: the list's handler does not take it for the user's.
void COptGeneralBase::SetRowChecked(int row, bool on)
{
    const BYTE was = m_initialising;
    m_initialising = 1;
    ListView_SetCheckState(List(), row, on);
    m_initialising = was;
}

int COptGeneralBase::RowData(int row) const
{
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    return ::SendMessageA(List(), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)) ? static_cast<int>(item.lParam)
                                                                                     : -1;
}

BOOL COptGeneralBase::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) != BN_CLICKED)
        return COptionsPage::OnCommand(wParam, lParam);
    try {
        switch (LOWORD(wParam)) {
        case IDC_OGN_LAUNCH: OnLaunch(); return TRUE;
        case IDC_OGN_CLIPBOARD: OnClipboard(); return TRUE;
        case IDC_OGN_CLICK_AGENT: OnClickAgent(); return TRUE;
        case IDC_OGN_KEYS: OnKeys(); return TRUE;
        case IDC_OGN_MENU: OnEditMenu(); return TRUE;
        case IDC_OGN_PANEL: OnEditPanel(); return TRUE;
        case IDC_OGN_ADVANCED: OnAdvanced(); return TRUE;
        case IDC_OGN_ADD_BROWSER: OnAddBrowser(); return TRUE;
        }
    } catch (...) {
        return TRUE;
    }
    return COptionsPage::OnCommand(wParam, lParam);
}

// The three switches write the box's state, creating a missing value: a box and its setting never
// drift apart.
void COptGeneralBase::OnLaunch()
{
    StoreLaunchOnStart(Checked(IDC_OGN_LAUNCH));
}

void COptGeneralBase::OnClipboard()
{
    WriteSettingDword("MonitorUrlClipboard", Checked(IDC_OGN_CLIPBOARD) ? 1 : 0);
}

void COptGeneralBase::OnClickAgent()
{
    const bool on = Checked(IDC_OGN_CLICK_AGENT);
    WriteSettingDword("RunClickAgent", on ? 1 : 0);
    if (m_browsers)
        m_browsers->RunClickAgent(on);
}

void COptGeneralBase::OnKeys()
{
    if (!m_keys)
        return;
    CSpecialKeysDlg dialog(m_keys, this);
    dialog.DoModal();
}

void COptGeneralBase::OnEditMenu()
{
    RunBrowserMenuSheet(m_hWnd, ControlText(m_hWnd, IDC_OGN_MENU_LABEL));
}

void COptGeneralBase::OnEditPanel()
{
    RunDownloadPanelSheet(m_hWnd, ControlText(m_hWnd, IDC_OGN_PANEL_LABEL));
}

void COptGeneralBase::AskSheetToSwitch(int on)
{
    HWND sheet = ::GetParent(m_hWnd);
    if (!sheet)
        return;
    m_asking = true;
    ::SendMessageA(sheet, WM_COMMAND, ID_SWITCH_ADV_INTEGRATION, on);
    m_asking = false;
}

// --- The advanced page ---

COptGeneral::COptGeneral() : COptGeneralBase(IDD_OPT_GENERAL) {}

BOOL COptGeneral::OnInitDialog()
{
    try {
        COptGeneralBase::OnInitDialog();
        EnableTooltips("COptGeneral::OnTTNNeedText()");
        CheckDlgButton(IDC_OGN_ADVANCED, BST_CHECKED);
        if (m_browsers)
            for (const GeneralBrowserRow& row : m_browsers->ListedBrowsers())
                AddRow(row);
    } catch (...) {
    }
    m_initialising = 0;
    return TRUE;
}

void COptGeneral::OnAdvanced()
{
    OrxMessageBox(m_hWnd, GetFixedText(20913), GetFixedText(20245), MB_OK);
    AskSheetToSwitch(0);
}

void COptGeneral::OnAddBrowser()
{
    if (!m_browsers)
        return;
    OrxMessageBox(m_hWnd, GetFixedText(20719), GetFixedText(20713), MB_OK);
    GeneralBrowserRow added;
    if (m_browsers->AddListedBrowser(m_hWnd, added)) {
        added.checked = true;
        AddRow(added);
    }
}

bool COptGeneral::Apply()
{
    if (!m_browsers)
        return true;
    std::vector<int> integrate;
    const int rows = ListView_GetItemCount(List());
    for (int row = 0; row < rows; ++row) {
        const int index = RowData(row);
        if (index < 0 || index >= rows)
            continue;
        if (integrate.size() <= static_cast<size_t>(index))
            integrate.resize(static_cast<size_t>(index) + 1, -1);
        integrate[static_cast<size_t>(index)] = ListView_GetCheckState(List(), row) ? 1 : 0;
    }
    m_browsers->StoreListedBrowsers(integrate);
    return true;
}

// --- The basic page ---

COptGeneralOld::COptGeneralOld() : COptGeneralBase(IDD_OPT_GENERAL_OLD) {}

BOOL COptGeneralOld::OnInitDialog()
{
    try {
        COptGeneralBase::OnInitDialog();
        EnableTooltips();
        CheckDlgButton(IDC_OGN_ADVANCED, BST_UNCHECKED);
        if (m_browsers) {
            for (const GeneralBrowserRow& row : m_browsers->DetectedBrowsers())
                AddRow(row);
        } else {
            ::EnableWindow(::GetDlgItem(m_hWnd, IDC_OGN_REINTEGRATE), FALSE);
        }
    } catch (...) {
    }
    m_initialising = 0;
    return TRUE;
}

BOOL COptGeneralOld::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED && (LOWORD(wParam) == IDC_OGN_DETAILS || LOWORD(wParam) == IDC_OGN_REINTEGRATE)) {
        try {
            if (LOWORD(wParam) == IDC_OGN_DETAILS)
                OnDetails();
            else
                OnReintegrate();
        } catch (...) {
        }
        return TRUE;
    }
    return COptGeneralBase::OnCommand(wParam, lParam);
}

BOOL COptGeneralOld::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // Only the page's own list notifies it; a notification sent from another thread is not read.
    if (message == WM_NOTIFY && lParam && !::InSendMessage()) {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->idFrom == IDC_OGN_BROWSERS && header->code == LVN_ITEMCHANGED) {
            if (!m_initialising) {
                try {
                    OnRowChanged(*reinterpret_cast<const NMLISTVIEW*>(lParam));
                } catch (...) {
                }
            }
            *pResult = 0;
            return TRUE;
        }
    }
    return COptGeneralBase::OnWndMsg(message, wParam, lParam, pResult);
}

void COptGeneralOld::OnRowChanged(const NMLISTVIEW& change)
{
    if (!(change.uChanged & LVIF_STATE) || change.iItem < 0)
        return;
    const int type = RowData(change.iItem);
    const UINT both = LVIS_SELECTED | LVIS_FOCUSED;
    if ((change.uNewState & both) == both)
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_OGN_DETAILS), type != 1);
    const UINT was = StateImage(change.uOldState), now = StateImage(change.uNewState);
    if (!m_browsers || was == 0 || now == 0 || was == now)
        return;
    const bool on = now == 2;
    const bool shown = m_browsers->SwitchBrowser(m_hWnd, type, on);
    if (shown != on)
        SetRowChecked(change.iItem, shown);
}

void COptGeneralOld::CheckRowOfType(int type)
{
    LVFINDINFOA find = {};
    find.flags = LVFI_PARAM;
    find.lParam = type;
    const int row = static_cast<int>(::SendMessageA(List(), LVM_FINDITEMA, static_cast<WPARAM>(-1),
                                                    reinterpret_cast<LPARAM>(&find)));
    if (row >= 0)
        SetRowChecked(row, true);
}

void COptGeneralOld::OnDetails()
{
    const int row = ListView_GetNextItem(List(), -1, LVNI_SELECTED);
    if (!m_browsers || row < 0)
        return;
    const int type = RowData(row);
    if (m_browsers->ShowDetails(m_hWnd, type))
        SetRowChecked(row, true);
}

void COptGeneralOld::OnAddBrowser()
{
    if (!m_browsers)
        return;
    OrxMessageBox(m_hWnd, GetFixedText(20719), GetFixedText(20713), MB_OK);
    if (const int type = m_browsers->AddDetectedBrowser(m_hWnd))
        CheckRowOfType(type);
}

void COptGeneralOld::OnReintegrate()
{
    if (!m_browsers)
        return;
    m_browsers->ReintegrateAll();
    // The rows as the records say now: integrated and found.
    std::vector<GeneralBrowserRow> rows = m_browsers->DetectedBrowsers();
    for (const GeneralBrowserRow& shown : rows)
        if (shown.checked)
            CheckRowOfType(shown.data);
}

void COptGeneralOld::OnAdvanced()
{
    AskSheetToSwitch(1);
}
