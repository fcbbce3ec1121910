// dialogs/CLoginPromptDlg.cpp
#include "dialogs/CLoginPromptDlg.h"
#include "foundation/FixedText.h"
#include "platform/OrxMessageBox.h"
#include "urlmodel/SiteLoginStore.h"
#include <set>
#include <string>
#include <vector>

namespace {

const LangTextId kTextConnectingTo = 20641;
const LangTextId kTextRealm = 20642;
const LangTextId kTextNoUser = 20005;
const LangTextId kTextNoPassword = 20004;
const LangTextId kTextWarning = 20433;

CString WindowText(HWND window)
{
    int length = GetWindowTextLengthA(window);
    std::vector<char> text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    GetWindowTextA(window, text.data(), static_cast<int>(text.size()));
    return CString(text.data());
}

} // namespace

CLoginPromptDlg::CLoginPromptDlg(const char* schemePrefix, const char* site, const char* realm, CWnd* parent)
    : CDialog(IDD, parent), logins(SiteLoginsPtr), m_prefix(schemePrefix ? schemePrefix : ""),
      m_site(site ? site : ""), m_realm(realm ? realm : "")
{
}

BOOL CLoginPromptDlg::OnInitDialog()
{
    LocalizeDownloadDialog(this, IDD, m_font);
    CString caption;
    caption.Format("%s %s", GetFixedText(kTextConnectingTo), static_cast<const char*>(m_site));
    SetWindowText(caption);
    CString realm;
    realm.Format("%s %s", GetFixedText(kTextRealm),
                 m_realm.IsEmpty() ? "Authorization Required" : static_cast<const char*>(m_realm));
    SetDlgItemText(IDC_LOGIN_REALM, realm);
    FillUserNames();
    SiteLogin stored;
    if (logins && logins->Lookup(StoreKey(), stored)) {
        // The stored password is never shown: the field stays empty.
        HWND users = ::GetDlgItem(m_hWnd, IDC_LOGIN_USER);
        int index = static_cast<int>(::SendMessageA(users, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                    reinterpret_cast<LPARAM>(static_cast<const char*>(stored.user))));
        if (index >= 0)
            ::SendMessageA(users, CB_SETCURSEL, index, 0);
        else
            ::SetWindowTextA(users, stored.user);
        CheckDlgButton(IDC_LOGIN_SAVE, BST_CHECKED);
    }
    return TRUE;
}

void CLoginPromptDlg::FillUserNames()
{
    if (!logins)
        return;
    CStringArray patterns;
    logins->GetPatterns(patterns);
    std::set<std::string> listed;
    HWND users = ::GetDlgItem(m_hWnd, IDC_LOGIN_USER);
    for (int i = 0; i < patterns.GetSize(); ++i) {
        SiteLogin login;
        if (!logins->Lookup(patterns[i], login) || login.user.IsEmpty())
            continue;
        if (listed.insert(std::string(login.user)).second)
            ::SendMessageA(users, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<const char*>(login.user)));
    }
}

void CLoginPromptDlg::OnOK()
{
    CString user = WindowText(::GetDlgItem(m_hWnd, IDC_LOGIN_USER));
    CString typed = WindowText(::GetDlgItem(m_hWnd, IDC_LOGIN_PASSWORD));
    if (user.IsEmpty()) {
        OrxMessageBox(m_hWnd, GetFixedText(kTextNoUser), GetFixedText(kTextWarning), MB_OK | MB_ICONWARNING);
        return;
    }
    if (typed.IsEmpty()) {
        OrxMessageBox(m_hWnd, GetFixedText(kTextNoPassword), GetFixedText(kTextWarning), MB_OK | MB_ICONWARNING);
        return;
    }
    userName = user;
    password = typed;
    if (logins && IsDlgButtonChecked(IDC_LOGIN_SAVE) == BST_CHECKED) {
        logins->DeleteLogin(StoreKey());
        logins->SaveLogin(StoreKey(), userName, password);
    }
    EndDialog(IDOK);
}
