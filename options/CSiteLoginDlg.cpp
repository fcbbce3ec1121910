// options/CSiteLoginDlg.cpp
#include "options/CSiteLoginDlg.h"
#include "engine/SessionManager.h"
#include "foundation/FixedText.h"
#include "foundation/LanguageManager.h"
#include "options/DialogFields.h"
#include "options/IdnDisplay.h"
#include "options/TahomaFace.h"
#include "platform/OrxMessageBox.h"
#include "urlmodel/UH.h"
#include <cstring>
#include <vector>

namespace {

const char* const kSchemes[] = {"http://", "https://", "ftp://", "mms://"};
const char* const kKnownSchemes[] = {"http://", "ftp://", "mms://", "https://", "rtmp://"};
const int kMaxServerChars = 1999;
const int kAddressBytes = 2000;

bool StartsWithNoCase(const char* text, const char* prefix)
{
    return _strnicmp(text, prefix, std::strlen(prefix)) == 0;
}

} // namespace

CSiteLoginDlg::CSiteLoginDlg(CWnd* parent) : CDialog(IDD, parent), m_unicodeEdit(NULL), m_font(NULL) {}

CSiteLoginDlg::~CSiteLoginDlg()
{
    if (m_font)
        ::DeleteObject(m_font);
}

CString CSiteLoginDlg::CanonicalKey(const CString& typed, const CString& scheme)
{
    CString text = typed;
    bool named = false;
    for (const char* s : kKnownSchemes)
        named = named || StartsWithNoCase(text, s);
    if (!named)
        text = scheme + text;
    if (text.GetLength() >= kAddressBytes)
        return text;
    std::vector<char> buffer(kAddressBytes + 1, '\0');
    std::memcpy(buffer.data(), static_cast<const char*>(text), static_cast<size_t>(text.GetLength()) + 1);
    UH parsed;
    if (!parsed.CanonicalizeAndParse(buffer.data(), kAddressBytes, CP_ACP))
        return text;
    // Stored as downloads are looked up: a Unicode host in its ASCII form.
    parsed.NHN();
    SessionManager scratch;
    if (parsed.SetSmUrl(&scratch, FALSE) != 0)
        return text;
    CString rebuilt;
    scratch.url.ToString(rebuilt, FALSE);
    const bool typedSlash = typed.GetLength() > 0 && typed[typed.GetLength() - 1] == '/';
    if (!typedSlash && rebuilt.GetLength() > 0 && rebuilt[rebuilt.GetLength() - 1] == '/')
        rebuilt = rebuilt.Left(rebuilt.GetLength() - 1);
    return rebuilt;
}

BOOL CSiteLoginDlg::OnInitDialog()
{
    try {
        CDialog::OnInitDialog();
        m_unicodeEdit = ReplaceWithUnicodeEdit(m_hWnd, IDC_SLG_SERVER, kUnicodeServerId);
        m_font = ApplyTahomaFace(m_hWnd, NULL);
        if (g_languageManager.languageFileInUse)
            g_languageManager.LocalizeDialog(this, IDD);
        schemeText = "http://";
        if (!key.IsEmpty()) {
            CString rest = key;
            schemeText = "ftp://";
            for (const char* s : {"http://", "https://", "mms://"})
                if (StartsWithNoCase(key, s))
                    schemeText = s;
            if (StartsWithNoCase(rest, schemeText))
                rest = rest.Mid(schemeText.GetLength());
            HWND field = m_unicodeEdit ? m_unicodeEdit : ::GetDlgItem(m_hWnd, IDC_SLG_SERVER);
            ::SetWindowTextW(field, DisplayPattern(rest).GetText());
        }
        SetDlgItemText(IDC_SLG_USER, user);
        SetDlgItemText(IDC_SLG_PASSWORD, password);
        SetDlgItemText(IDC_SLG_CONFIRM, password);
        HWND schemes = ::GetDlgItem(m_hWnd, IDC_SLG_SCHEME);
        FillComboBox(schemes, kSchemes, sizeof(kSchemes) / sizeof(kSchemes[0]));
        SelectComboText(schemes, schemeText);
    } catch (...) {
    }
    return TRUE;
}

BOOL CSiteLoginDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_SLG_SCHEME && HIWORD(wParam) == CBN_SELENDOK) {
        try {
            schemeText = ComboText(::GetDlgItem(m_hWnd, IDC_SLG_SCHEME));
        } catch (...) {
        }
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CSiteLoginDlg::Warn(int text)
{
    OrxMessageBox(m_hWnd, GetFixedText(text), GetFixedText(20433), MB_OK | MB_ICONWARNING);
}

bool CSiteLoginDlg::AskYes(int text)
{
    return OrxMessageBox(m_hWnd, GetFixedText(text), GetFixedText(20433), MB_YESNO | MB_ICONWARNING) == IDYES;
}

// The fields' checks in their order; false keeps the editor open.
bool CSiteLoginDlg::CheckFields()
{
    HWND field = m_unicodeEdit ? m_unicodeEdit : ::GetDlgItem(m_hWnd, IDC_SLG_SERVER);
    if (::GetWindowTextLengthW(field) == 0) {
        Warn(20006);
        return false;
    }
    GetDlgItemText(IDC_SLG_USER, user);
    if (user.IsEmpty()) {
        Warn(20005);
        return false;
    }
    GetDlgItemText(IDC_SLG_PASSWORD, password);
    if (password.IsEmpty())
        Warn(20004);
    CString confirm;
    GetDlgItemText(IDC_SLG_CONFIRM, confirm);
    if (password != confirm) {
        Warn(20003);
        return false;
    }
    return true;
}

// Asks before cutting spaces at either end; each question is asked only where a space is.
void CSiteLoginDlg::TrimSpaces(CString& text, int before, int after)
{
    if (!text.IsEmpty() && text[0] == ' ' && AskYes(before))
        text.TrimLeft(' ');
    if (!text.IsEmpty() && text[text.GetLength() - 1] == ' ' && AskYes(after))
        text.TrimRight(' ');
}

void CSiteLoginDlg::OnOK()
{
    try {
        if (!CheckFields())
            return;
        const std::wstring server = ReadFieldText(m_unicodeEdit, m_hWnd, IDC_SLG_SERVER, kMaxServerChars);
        if (server.empty())
            return;
        TrimSpaces(user, 20893, 20894);
        if (user.IsEmpty()) {
            Warn(20005);
            return;
        }
        TrimSpaces(password, 20895, 20896);
        const CString typed = NarrowAddress(server);
        if (typed.IsEmpty())
            return;
        key = CanonicalKey(typed, schemeText);
        EndDialog(IDOK);
    } catch (...) {
    }
}
