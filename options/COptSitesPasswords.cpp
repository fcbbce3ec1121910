// options/COptSitesPasswords.cpp
#include "options/COptSitesPasswords.h"
#include "foundation/FixedText.h"
#include "options/CSiteLoginDlg.h"
#include "options/DialogFields.h"
#include "options/IdnDisplay.h"
#include "options/OptionsSheet.h"
#include "options/TahomaFace.h"
#include "platform/OrxMessageBox.h"
#include "urlmodel/SiteLoginStore.h"
#include <commctrl.h>

namespace {

const int kMinPasswordColumn = 40;

} // namespace

const char COptSitesPasswords::kPasswordMask[] = "********";

BEGIN_MESSAGE_MAP(COptSitesPasswords, COptionsPage)
ON_BN_CLICKED(IDC_OSP_NEW, OnNew)
ON_BN_CLICKED(IDC_OSP_EDIT, OnEdit)
ON_BN_CLICKED(IDC_OSP_REMOVE, OnRemove)
END_MESSAGE_MAP()

COptSitesPasswords::COptSitesPasswords() : COptionsPage(IDD), m_tahoma(NULL), m_store(NULL), m_nextId(1) {}

COptSitesPasswords::~COptSitesPasswords()
{
    if (m_tahoma)
        ::DeleteObject(m_tahoma);
}

void COptSitesPasswords::Lend(const OptionsSheetContext& context)
{
    m_store = context.siteLogins ? context.siteLogins : SiteLoginsPtr;
}

BOOL COptSitesPasswords::OnInitDialog()
{
    try {
        COptionsPage::OnInitDialog();
        m_look.Apply(this, IDD, IDC_OSP_HEADER, 20304);
        m_tahoma = ApplyTahomaFace(m_hWnd, ::GetDlgItem(m_hWnd, IDC_OSP_HEADER));
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_OSP_EDIT), FALSE);
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_OSP_REMOVE), FALSE);
        AddColumns();
        if (!m_store)
            return TRUE;
        CStringArray keys;
        m_store->GetPatterns(keys);
        for (INT_PTR i = 0; i < keys.GetSize(); ++i) {
            SiteLogin login;
            if (m_store->Lookup(keys[i], login))
                AddRow(keys[i], login.user);
        }
    } catch (...) {
    }
    return TRUE;
}

void COptSitesPasswords::AddColumns()
{
    HWND list = ::GetDlgItem(m_hWnd, IDC_OSP_LIST);
    RECT r = {};
    ::GetWindowRect(list, &r);
    const int rest = static_cast<int>(r.right - r.left) - 318;
    const struct {
        LangTextId text;
        int width;
    } columns[] = {{20436, 250}, {20437, 50}, {20438, rest > kMinPasswordColumn ? rest : kMinPasswordColumn}};
    for (int i = 0; i < 3; ++i) {
        LVCOLUMNA column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = const_cast<char*>(GetFixedText(columns[i].text));
        column.cx = columns[i].width;
        ::SendMessageA(list, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
    }
}

void COptSitesPasswords::AddRow(const CString& key, const CString& user)
{
    HWND list = ::GetDlgItem(m_hWnd, IDC_OSP_LIST);
    const LPARAM id = m_nextId++;
    WideString shown = DisplayPattern(key);
    LVITEMW item = {};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = 0;
    item.pszText = const_cast<wchar_t*>(shown.GetText());
    item.lParam = id;
    const int row = static_cast<int>(::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    if (row < 0)
        return;
    m_rowKeys[id] = key;
    LVITEMA sub = {};
    sub.iSubItem = 1;
    sub.pszText = const_cast<char*>(static_cast<const char*>(user));
    ::SendMessageA(list, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&sub));
    sub.iSubItem = 2;
    sub.pszText = const_cast<char*>(kPasswordMask);
    ::SendMessageA(list, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&sub));
}

void COptSitesPasswords::DeleteRow(LPARAM id)
{
    const int row = RowOf(id);
    if (row >= 0)
        ::SendDlgItemMessageA(m_hWnd, IDC_OSP_LIST, LVM_DELETEITEM, row, 0);
    m_rowKeys.erase(id);
}

int COptSitesPasswords::RowOf(LPARAM id) const
{
    return ListRowOfData(::GetDlgItem(m_hWnd, IDC_OSP_LIST), id);
}

LPARAM COptSitesPasswords::SelectedId() const
{
    const LPARAM id = ListMarkedData(::GetDlgItem(m_hWnd, IDC_OSP_LIST));
    return m_rowKeys.count(id) ? id : 0;
}

bool COptSitesPasswords::Has(const CString& key) const
{
    SiteLogin login;
    return m_store->Lookup(key, login);
}

bool COptSitesPasswords::SaveAndList(const CString& key, const CString& user, const CString& password)
{
    const int saved = m_store->SaveLogin(key, user, password);
    if (saved != kLoginSaved && saved != kLoginNotStored)
        return false;  // refused by the store: nothing changed
    AddRow(key, user);
    m_store->ApplyLoginToDownloads(key, m_hWnd);
    return true;
}

void COptSitesPasswords::OnNew()
{
    try {
        if (!m_store)
            return;
        CSiteLoginDlg dialog(this);
        if (dialog.DoModal() != IDOK)
            return;
        if (Has(dialog.key)) {
            OrxMessageBox(m_hWnd, GetFixedText(20011), dialog.key, MB_OK);
            return;
        }
        SaveAndList(dialog.key, dialog.user, dialog.password);
    } catch (...) {
    }
}

void COptSitesPasswords::OnEdit()
{
    try {
        const LPARAM id = SelectedId();
        if (!m_store || !id)
            return;
        const CString oldKey = m_rowKeys[id];
        SiteLogin login;
        m_store->Lookup(oldKey, login);
        CSiteLoginDlg dialog(this);
        dialog.key = oldKey;
        dialog.user = login.user;
        dialog.password = login.password;
        if (dialog.DoModal() != IDOK)
            return;
        const bool changed = dialog.key != oldKey;
        if (changed && Has(dialog.key)) {
            OrxMessageBox(m_hWnd, GetFixedText(20012), dialog.key, MB_OK);
            return;
        }
        if (changed)
            m_store->ResetLoginOfDownloads(oldKey, m_hWnd);
        m_store->DeleteLogin(oldKey);
        DeleteRow(id);
        if (!SaveAndList(dialog.key, dialog.user, dialog.password)) {
            // Refused by the store: the old login stays.
            m_store->SaveLogin(oldKey, login.user, login.password);
            AddRow(oldKey, login.user);
        }
    } catch (...) {
    }
}

void COptSitesPasswords::OnRemove()
{
    try {
        const LPARAM id = SelectedId();
        if (!m_store || !id)
            return;
        const CString key = m_rowKeys[id];
        const WideString shown = DisplayPattern(key);
        WideString question;
        question.AssignMultiByte(GetFixedText(20007), CP_ACP);
        if (OrxMessageBoxW(NULL, shown.GetText(), question.GetText(), MB_ICONQUESTION | MB_YESNO) == IDNO)
            return;
        DeleteRow(id);
        if (Has(key))
            m_store->ResetLoginOfDownloads(key, m_hWnd);
        m_store->DeleteLogin(key);
    } catch (...) {
    }
}

BOOL COptSitesPasswords::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_NOTIFY && lParam) {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->idFrom == IDC_OSP_LIST && header->code == LVN_ITEMCHANGED) {
            const NMLISTVIEW* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
            const UINT both = LVIS_SELECTED | LVIS_FOCUSED;
            const BOOL on = (change->uNewState & both) == both;
            ::EnableWindow(::GetDlgItem(m_hWnd, IDC_OSP_EDIT), on);
            ::EnableWindow(::GetDlgItem(m_hWnd, IDC_OSP_REMOVE), on);
        }
    }
    return COptionsPage::OnWndMsg(message, wParam, lParam, pResult);
}
