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
#include <vector>

namespace {

const int kMaxAddressText = 1999;
const int kMainIcon = 128;
const char kCaption[] = "Orvex";

bool BeginsNoCase(const char* text, const char* prefix)
{
    return _strnicmp(text, prefix, std::strlen(prefix)) == 0;
}

} // namespace

CAddUrlDlg::CAddUrlDlg(CWnd* parent)
    : CDialog(IDD, parent), useLogin(BST_UNCHECKED), siteLogins(NULL), hasPresetAddress(0), m_icon(NULL),
      m_addressBox(NULL), m_wideAddressBox(0)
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
        CreateWideAddressBox();
        m_font.SetFace(m_hWnd, "Tahoma");
        if (m_addressBox != ::GetDlgItem(m_hWnd, IDC_AU_ADDRESS) && m_font.Get())
            SendMessageW(m_addressBox, WM_SETFONT, (WPARAM)m_font.Get(), TRUE);
        WidenLoginBox();
        if (hasPresetAddress && !presetAddress.IsEmpty()) {
            SetWindowText(GetFixedText(20342));
            SetAddressText(presetAddress);
            CheckStoredLogin(presetAddress);
        } else if (m_wideAddressBox) {
            WideString found;
            if (GetUrlFromClipboardW(found)) {
                SetWindowTextW(m_addressBox, found.GetText());
                CheckStoredLogin(ReadAddressText());
            }
        } else {
            CString found;
            if (GetUrlFromClipboard(found)) {
                SetAddressText(found);
                CheckStoredLogin(found);
            }
        }
        for (POSITION pos = history.entries.GetHeadPosition(); pos;) {
            const CString& entry = history.entries.GetNext(pos);
            if (m_wideAddressBox) {
                WideString wide(entry.GetString());
                SendMessageW(m_addressBox, CB_INSERTSTRING, (WPARAM)-1, (LPARAM)wide.GetText());
            } else {
                SendMessageA(m_addressBox, CB_INSERTSTRING, (WPARAM)-1, (LPARAM)entry.GetString());
            }
        }
        ::SetFocus(m_addressBox);
        return FALSE;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    m_errorLog.Write("Unknown error during CAddUrlDlg::OnInitDialog()\n", 1);
    return TRUE;
}

// A UTF-16 combo box over the template's, which is hidden; the template's stays in use when it
// cannot be made.
void CAddUrlDlg::CreateWideAddressBox()
{
    HWND original = ::GetDlgItem(m_hWnd, IDC_AU_ADDRESS);
    m_addressBox = original;
    if (!m_wideAddressBox)
        return;
    RECT r = {};
    ::GetWindowRect(original, &r);
    ::MapWindowPoints(NULL, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    r.bottom += (LONG)SendMessageA(original, CB_GETDROPPEDWIDTH, 0, 0);
    ::ShowWindow(original, SW_HIDE);
    DWORD style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWN | CBS_SORT | CBS_AUTOHSCROLL;
    HWND box = CreateWindowExW(WS_EX_CLIENTEDGE, L"COMBOBOX", L"", style, r.left, r.top, r.right - r.left,
                               r.bottom - r.top, m_hWnd, NULL, GetModuleHandleA(NULL), NULL);
    if (!box) {
        ::ShowWindow(original, SW_SHOW);
        m_wideAddressBox = 0;
        return;
    }
    ::SetWindowPos(box, original, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    m_addressBox = box;
}

// A translated "Use authorization" may be longer than the English text the template fits.
void CAddUrlDlg::WidenLoginBox()
{
    if (!g_languageManager.languageFileInUse)
        return;
    HWND box = ::GetDlgItem(m_hWnd, IDC_AU_USE_LOGIN);
    int before = GetWindowTextLengthA(box);
    g_languageManager.LocalizeDialog(this, IDD);
    int after = GetWindowTextLengthA(box);
    if (before <= 0 || after <= 0)
        return;
    RECT r = {};
    ::GetWindowRect(box, &r);
    ::MapWindowPoints(NULL, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    int width = (r.right - r.left) * (after + 5) / before;
    ::SetWindowPos(box, NULL, r.left, r.top, width, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

CString CAddUrlDlg::ReadAddressText() const
{
    if (m_wideAddressBox) {
        wchar_t wide[kMaxAddressText + 1] = L"";
        GetWindowTextW(m_addressBox, wide, kMaxAddressText + 1);
        char narrow[2000] = "";
        WideUrlToAnsi(wide, narrow, sizeof(narrow));
        return CString(narrow);
    }
    char narrow[kMaxAddressText + 1] = "";
    GetWindowTextA(m_addressBox, narrow, sizeof(narrow));
    return CString(narrow);
}

void CAddUrlDlg::SetAddressText(const CString& text)
{
    if (m_wideAddressBox) {
        WideString wide(text.GetString());
        SetWindowTextW(m_addressBox, wide.GetText());
    } else {
        ::SetWindowTextA(m_addressBox, text);
    }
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
    if (lParam && (HWND)lParam == m_addressBox) {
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
        CheckStoredLogin(ReadAddressText());
    } catch (...) {
        m_errorLog.Write("Unknown error during CAddUrlDlg::OnEditchangeUrl()\n", 1);
    }
}

void CAddUrlDlg::OnSelendokUrl()
{
    try {
        int selected = (int)SendMessageA(m_addressBox, CB_GETCURSEL, 0, 0);
        if (selected < 0)
            return;
        CString text;
        if (m_wideAddressBox) {
            int length = (int)SendMessageW(m_addressBox, CB_GETLBTEXTLEN, selected, 0);
            if (length < 0 || length > kMaxAddressText)
                return;
            std::vector<wchar_t> wide(length + 1, L'\0');
            SendMessageW(m_addressBox, CB_GETLBTEXT, selected, (LPARAM)wide.data());
            char narrow[2000] = "";
            WideUrlToAnsi(wide.data(), narrow, sizeof(narrow));
            text = narrow;
        } else {
            int length = (int)SendMessageA(m_addressBox, CB_GETLBTEXTLEN, selected, 0);
            if (length < 0 || length > kMaxAddressText)
                return;
            std::vector<char> narrow(length + 1, '\0');
            SendMessageA(m_addressBox, CB_GETLBTEXT, selected, (LPARAM)narrow.data());
            text = narrow.data();
        }
        CheckStoredLogin(text);
    } catch (...) {
        m_errorLog.Write("Unknown error during CAddUrlDlg::OnEditchangeUrl()\n", 1);
    }
}

void CAddUrlDlg::OnOK()
{
    try {
        CString text = ReadAddressText();
        if (text.IsEmpty()) {
            OrxMessageBox(m_hWnd, GetFixedText(20331), kCaption, MB_OK | MB_ICONINFORMATION);
            return;
        }
        int colon = text.Find(":/");
        if (colon < 0 || colon > 5) {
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
