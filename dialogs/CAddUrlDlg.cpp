// dialogs/CAddUrlDlg.cpp
#include "dialogs/CAddUrlDlg.h"
#include "dialogs/AddressText.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "foundation/LanguageManager.h"
#include "foundation/WindowsVersion.h"
#include "platform/OrxMessageBox.h"
#include "platform/mfc/CException.h"
#include "urlmodel/SiteLoginStore.h"
#include "urlmodel/UH.h"
#include <cstring>

namespace {

const int kMaxAddressText = 1999;
const int kMainIcon = 128;
const char kCaption[] = "Orvex";

bool BeginsNoCase(const char* text, const char* prefix)
{
    return _strnicmp(text, prefix, std::strlen(prefix)) == 0;
}

// The colon of a "scheme://" that opens the text (a letter, then letters, digits, "+", "-" or
// "."), -1 when none: a scheme of any length is a scheme, never a host to put "http://" before.
int LeadingSchemeColon(const char* text)
{
    const char* end = std::strstr(text, "://");
    if (!end || end == text || !IsCharAlphaA(*text))
        return -1;
    for (const char* p = text; p < end; ++p)
        if (!(IsCharAlphaNumericA(*p) && static_cast<unsigned char>(*p) < 0x80) && *p != '+' && *p != '-' &&
            *p != '.')
            return -1;
    return static_cast<int>(end - text);
}

} // namespace

CAddUrlDlg::CAddUrlDlg(CWnd* parent)
    : CDialog(IDD, parent), useLogin(BST_UNCHECKED), siteLogins(NULL), hasPresetAddress(0), m_icon(NULL),
      m_wideAddressBox(0)
{
    try {
        m_icon = LoadIconA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(kMainIcon));
        m_wideAddressBox = g_isNtFamily ? 1 : 0;
    } catch (...) {
        m_errorLog.Write("Unknown error during CAddUrlDlg::CAddUrlDlg()\n", 1);
    }
}

BOOL CAddUrlDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    try {
        if (m_icon) {
            SendMessageA(m_hWnd, WM_SETICON, ICON_BIG, (LPARAM)m_icon);
            SendMessageA(m_hWnd, WM_SETICON, ICON_SMALL, (LPARAM)m_icon);
        }
        SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
        m_address.Create(m_hWnd, IDC_AU_ADDRESS, m_wideAddressBox != 0, false);
        m_wideAddressBox = m_address.IsWide() ? 1 : 0;
        m_font.SetFace(m_hWnd, "Tahoma");
        LocalizeWideningBox(this, IDD, IDC_AU_USE_LOGIN);
        if (hasPresetAddress && !presetAddress.IsEmpty()) {
            SetWindowText(GetFixedText(20342));
            m_address.SetText(presetAddress);
            CheckStoredLogin(presetAddress);
        } else if (m_address.IsWide()) {
            WideString found;
            if (GetUrlFromClipboardW(found)) {
                SetWindowTextW(m_address.Handle(), found.GetText());
                CheckStoredLogin(m_address.Text());
            }
        } else {
            CString found;
            if (GetUrlFromClipboard(found)) {
                m_address.SetText(found);
                CheckStoredLogin(found);
            }
        }
        m_address.AppendHistory(history);
        ::SetFocus(m_address.Handle());
        return FALSE;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    m_errorLog.Write("Unknown error during CAddUrlDlg::OnInitDialog()\n", 1);
    return TRUE;
}

void CAddUrlDlg::EnableLoginControls(bool enable)
{
    const int ids[] = {IDC_AU_USER, IDC_AU_PASSWORD, IDC_AU_USER_LABEL, IDC_AU_PASSWORD_LABEL};
    for (int id : ids)
        ::EnableWindow(::GetDlgItem(m_hWnd, id), enable);
}

void CAddUrlDlg::CheckStoredLogin(const CString& text)
{
    if (!text.IsEmpty() && siteLogins) {
        char buffer[2001] = "";
        lstrcpynA(buffer, text, sizeof(buffer));
        UH parsed;
        SiteLogin login;
        if (parsed.CanonicalizeAndParse(buffer, 2000, 0) &&
            siteLogins->FindLogin(LoginSchemeCode(parsed.schemeName), parsed.host, parsed.components.nPort,
                                  parsed.path, login, true)) {
            if (IsDlgButtonChecked(IDC_AU_USE_LOGIN) != BST_CHECKED) {
                CheckDlgButton(IDC_AU_USE_LOGIN, BST_CHECKED);
                EnableLoginControls(true);
            }
            SetDlgItemText(IDC_AU_USER, login.user);
            SetDlgItemText(IDC_AU_PASSWORD, login.password);
            return;
        }
    }
    if (IsDlgButtonChecked(IDC_AU_USE_LOGIN) == BST_CHECKED) {
        CheckDlgButton(IDC_AU_USE_LOGIN, BST_UNCHECKED);
        EnableLoginControls(false);
    }
}

BOOL CAddUrlDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    // The wide box is no template control: it is known by its window.
    if (m_address.IsFrom(lParam)) {
        if (code == CBN_EDITCHANGE)
            OnEditchangeUrl();
        else if (code == CBN_SELENDOK)
            OnSelendokUrl();
        return TRUE;
    }
    switch (id) {
    case IDC_AU_OK:
        if (code == BN_CLICKED)
            OnOK();
        return TRUE;
    case IDC_AU_CANCEL:
        if (code == BN_CLICKED)
            OnCancel();
        return TRUE;
    case IDC_AU_USE_LOGIN:
        if (code == BN_CLICKED)
            OnVerify();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CAddUrlDlg::OnVerify()
{
    try {
        EnableLoginControls(IsDlgButtonChecked(IDC_AU_USE_LOGIN) == BST_CHECKED);
    } catch (...) {
        m_errorLog.Write("Unknown error during CAddUrlDlg::OnVerify()\n", 1);
    }
}

void CAddUrlDlg::OnEditchangeUrl()
{
    try {
        CheckStoredLogin(m_address.Text());
    } catch (...) {
        m_errorLog.Write("Unknown error during CAddUrlDlg::OnEditchangeUrl()\n", 1);
    }
}

void CAddUrlDlg::OnSelendokUrl()
{
    try {
        CString text;
        if (m_address.SelectedText(text))
            CheckStoredLogin(text);
    } catch (...) {
        m_errorLog.Write("Unknown error during CAddUrlDlg::OnEditchangeUrl()\n", 1);
    }
}

void CAddUrlDlg::OnOK()
{
    try {
        CString text = m_address.Text();
        if (text.IsEmpty()) {
            OrxMessageBox(m_hWnd, GetFixedText(20331), kCaption, MB_OK | MB_ICONINFORMATION);
            return;
        }
        int colon = text.Find(":/");
        const int scheme = LeadingSchemeColon(text);
        if (scheme >= 0)
            colon = scheme;
        if (scheme < 0 && (colon < 0 || colon > 5)) {
            text = (CString("http://") + text).Left(kMaxAddressText);
        } else if (!BeginsNoCase(text, "http://") && !BeginsNoCase(text, "ftp://") && !BeginsNoCase(text, "mms://") &&
                   !BeginsNoCase(text, "https://") && !BeginsNoCase(text, "rtmp://")) {
            CString message;
            message.Format(GetFixedText(20516), text.Left(colon + 1).GetString());
            OrxMessageBox(m_hWnd, message, kCaption, MB_OK | MB_ICONINFORMATION);
            return;
        }
        char buffer[2001] = "";
        lstrcpynA(buffer, text, sizeof(buffer));
        UH parsed;
        if (!parsed.CanonicalizeAndParse(buffer, 2000, 0)) {
            OrxMessageBox(m_hWnd, GetFixedText(20331), kCaption, MB_OK | MB_ICONINFORMATION);
            return;
        }
        address = buffer;
        CString entry = address;
        if (parsed.hostConverted) {
            SessionManager scratch;
            if (parsed.SetSmUrl(&scratch, FALSE) == 0)
                scratch.url.ToString(entry, FALSE);
        }
        // The history keeps no login (CUrlHistory takes it out of any address it is given).
        history.OnAddUrl(entry);
        useLogin = BST_UNCHECKED;
        if (IsDlgButtonChecked(IDC_AU_USE_LOGIN) == BST_CHECKED) {
            useLogin = BST_CHECKED;
            GetDlgItemText(IDC_AU_USER, user);
            GetDlgItemText(IDC_AU_PASSWORD, password);
        }
        EndDialog(IDOK);
    } catch (CException* e) {
        e->Delete();
        m_errorLog.Write("UnkErr in AddUrl 299", 1);
    } catch (...) {
        m_errorLog.Write("UnkErr in AddUrl 299", 1);
    }
}

void CAddUrlDlg::OnCancel()
{
    EndDialog(0);
}
