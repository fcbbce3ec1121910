// options/CEditBrowsersMenuDlg.cpp
#include "options/CEditBrowsersMenuDlg.h"
#include "foundation/LanguageManager.h"
#include "options/BrowserSettingsSheets.h"
#include "options/CEditBrowsersDwnlPanelDlg.h"
#include "options/DialogFields.h"
#include "platform/OrxMessageBox.h"

namespace {

const char kMenuKey[] = "Software\\OrvexData\\menuExt";
const int kBoxes[4] = {IDC_BM_ONE, IDC_BM_ALL, IDC_BM_FLV, IDC_BM_TEN_FLV};
const UINT kProgramIcon = 128;
const DWORD kMissing = 0xFFFFFFFF;

const CBrowserMenuTab::Entry kIEEntries[4] = {
    {"iedownl1_v", 20810, "Download with Orx"},
    {"iedownlAll_v", 20816, "Download all links with Orx"},
    {"iedownlFLV_v", 20817, "Download FLV video content with Orx"},
    {"iedownl10FLV_v", 20815, "Download FLV videos with Orx from 10 last requested"},
};
const CBrowserMenuTab::Entry kMozillaEntries[4] = {
    {"ffdownl1_v", 20810, "Download with Orx"},
    {"ffdownlAll_v", 20816, "Download all links with Orx"},
    {"ffdownlFLV_v", 20814, "Download last requested FLV video with Orx"},
    {"ffdownl10FLV_v", 20815, "Download FLV videos with Orx from 10 last requested"},
};

IEMenuRegistrar g_registrar = NULL;

DWORD ReadValue(const char* name)
{
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kMenuKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return kMissing;
    DWORD value = 0, type = 0, size = sizeof(value);
    const bool read = RegQueryValueExA(key, name, NULL, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                          ERROR_SUCCESS &&
                      type == REG_DWORD && size == sizeof(value);
    RegCloseKey(key);
    return read ? value : kMissing;
}

} // namespace

void SetIEMenuRegistrar(IEMenuRegistrar registrar)
{
    g_registrar = registrar;
}

CBrowserMenuTab::CBrowserMenuTab(UINT id, const Entry* entries, bool ieFamily)
    : CPropertyPage(id), m_entries(entries), m_ie(ieFamily), m_read{1, 1, 1, 2}
{
}

BOOL CBrowserMenuTab::OnInitDialog()
{
    try {
        CPropertyPage::OnInitDialog();
        if (g_languageManager.languageFileInUse)
            g_languageManager.LocalizeDialog(this, m_ie ? IDD_EDIT_IE_MENU_TAB : IDD_EDIT_MOZILLA_MENU_TAB);
        for (int i = 0; i < 4; ++i) {
            SetDlgItemText(kBoxes[i], LanguageTextOr(m_entries[i].text, m_entries[i].english));
            const DWORD stored = ReadValue(m_entries[i].value);
            bool checked = stored != 2;
            // Internet Explorer's last entry is off until a value says otherwise.
            if (m_ie && i == 3)
                checked = stored != kMissing && stored != 2;
            if (stored != kMissing)
                m_read[i] = stored;
            CheckDlgButton(kBoxes[i], checked ? BST_CHECKED : BST_UNCHECKED);
        }
    } catch (...) {
    }
    return TRUE;
}

BOOL CBrowserMenuTab::OnApply()
{
    try {
        DWORD values[4];
        bool changed = false;
        for (int i = 0; i < 4; ++i) {
            values[i] = IsDlgButtonChecked(kBoxes[i]) == BST_CHECKED ? 1 : 2;
            changed = changed || values[i] != m_read[i];
        }
        // The first page is made with the sheet: unchanged, Internet Explorer's entries stay as
        // they are, registration included.
        if (m_ie && !changed)
            return TRUE;
        HKEY key = NULL;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, kMenuKey, 0, NULL, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, NULL, &key,
                            NULL) != ERROR_SUCCESS)
            return TRUE;
        for (int i = 0; i < 4; ++i)
            RegSetValueExA(key, m_entries[i].value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&values[i]),
                           sizeof(values[i]));
        RegCloseKey(key);
        if (!m_ie)
            return TRUE;
        if (g_registrar)
            g_registrar();
        OrxMessageBox(m_hWnd, LanguageTextOr(20818, "Please restart Internet Explorer to apply changes"),
                          LanguageTextOr(20819, "Changing IE context menu"), MB_OK | MB_ICONINFORMATION);
    } catch (...) {
    }
    return TRUE;
}

CEditBrowsersMenuDlg::CEditBrowsersMenuDlg(const char* caption)
    : m_ie(IDD_EDIT_IE_MENU_TAB, kIEEntries, true), m_mozilla(IDD_EDIT_MOZILLA_MENU_TAB, kMozillaEntries, false)
{
    SetTitle(caption);
    SetIcon(::LoadIconA(::GetModuleHandleA(NULL), MAKEINTRESOURCEA(kProgramIcon)));
    if (g_languageManager.languageFileInUse) {
        m_ie.SetCaption(LanguageTextOr(334, "Internet Explorer and IE based"));
        m_mozilla.SetCaption(LanguageTextOr(335, "Firefox and other Mozilla based"));
    }
    AddPage(&m_ie);
    AddPage(&m_mozilla);
}

void CEditBrowsersMenuDlg::OnInitDialog()
{
    MoveSheetButtons(m_hWnd);
}

void RunDownloadPanelSheet(HWND parent, const char* caption)
{
    try {
        CEditBrowsersDwnlPanelDlg sheet(caption);
        sheet.DoModal(parent);
    } catch (...) {
    }
}

void RunBrowserMenuSheet(HWND parent, const char* caption)
{
    try {
        CEditBrowsersMenuDlg sheet(caption);
        sheet.DoModal(parent);
    } catch (...) {
    }
}
