// grabber/ui/GrStartPage.cpp
#include "grabber/ui/GrStartPage.h"
#include "dialogs/AddressText.h"
#include "foundation/FixedText.h"
#include "foundation/WideString.h"
#include "grabber/engine/Gr.h"
#include "grabber/ui/GrDialogLook.h"
#include "options/DialogFields.h"
#include "platform/OrxMessageBox.h"
#include "urlmodel/SiteLoginStore.h"
#include "urlmodel/UH.h"
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The built-in templates after the user's, in the list's order.
const int kBuiltInTemplates[] = {20581, 20582, 20583, 20584, 20585, 20659};

bool BeginsNoCase(const char* text, const char* start)
{
    return _strnicmp(text, start, strlen(start)) == 0;
}

} // namespace

GrStartPage::GrStartPage(Gr* engine, SiteLoginStore* siteLogins, CWnd* parent)
    : CDialog(IDD, parent), engine(engine), siteLogins(siteLogins), startPageEdit(NULL), wideMode(false)
{
}

bool GrStartPage::NormaliseAddress(const char* text, CString& result, CString& refused)
{
    refused.Empty();
    const char* separator = strstr(text, ":/");
    if (!separator || separator - text > 5) {
        result.Format("http://%s", text);
        return true;
    }
    if (BeginsNoCase(text, "http:/") || BeginsNoCase(text, "https:/")) {
        result = text;
        return true;
    }
    refused = CString(text, static_cast<int>(separator - text) + 1);
    return false;
}

BOOL GrStartPage::OnInitDialog()
{
    CreateWideEdit();
    m_font.SetFace(m_hWnd, "Tahoma");
    LocalizeGrabberDialog(this, IDD, m_font);
    m_advanced.Init(m_hWnd, IDC_GRSP_ADVANCED);
    FillTemplates();
    char name[32];
    snprintf(name, sizeof name, "project_%ld", engine ? engine->projectId : 0L);
    SetDlgItemText(IDC_GRSP_NAME, name);
    EnableLoginControls(false);
    Enable(m_hWnd, IDC_GRSP_MANUAL_PAGE, false);
    Enable(m_hWnd, IDC_GRSP_LOGOUT_PAGE, false);
    WideString clipboard;
    if (GetUrlFromClipboardW(clipboard) && startPageEdit) {
        SetWindowTextW(startPageEdit, clipboard.GetText());
        LookUpLogin();
    }
    return TRUE;
}

void GrStartPage::CreateWideEdit()
{
    startPageEdit = GetDlgItem(m_hWnd, IDC_GRSP_START_PAGE);
    HWND wide = ReplaceWithUnicodeEdit(m_hWnd, IDC_GRSP_START_PAGE, 0);
    if (!wide)
        return;
    SendMessageW(wide, WM_SETFONT, SendMessageW(m_hWnd, WM_GETFONT, 0, 0), FALSE);
    startPageEdit = wide;
    wideMode = true;
}

void GrStartPage::FillTemplates()
{
    HWND list = GetDlgItem(m_hWnd, IDC_GRSP_TEMPLATE);
    SendMessageA(list, CB_RESETCONTENT, 0, 0);
    SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(GetFixedText(20580)));
    if (engine)
        for (const TemplateStore::Entry& entry : engine->templates.entries)
            SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<const char*>(entry.name)));
    for (int id : kBuiltInTemplates)
        SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(GetFixedText(id)));
    SendMessageA(list, CB_SETCURSEL, 0, 0);
}

CString GrStartPage::StartPageText() const
{
    char text[2000] = "";
    if (wideMode) {
        wchar_t wide[2000] = L"";
        GetWindowTextW(startPageEdit, wide, 2000);
        WideUrlToAnsi(wide, text, sizeof text);
    } else if (startPageEdit) {
        GetWindowTextA(startPageEdit, text, sizeof text);
    }
    text[sizeof text - 1] = 0;
    return text;
}

void GrStartPage::SetStartPageText(const CString& text)
{
    if (!wideMode) {
        ::SetWindowTextA(startPageEdit, text);
        return;
    }
    WideString wide;
    wide.AssignMultiByte(text, CP_ACP);
    SetWindowTextW(startPageEdit, wide.GetText());
}

BOOL GrStartPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (id == IDOK || id == IDCANCEL)
        return TRUE;
    if (wideMode && reinterpret_cast<HWND>(lParam) == startPageEdit) {
        if (code == EN_CHANGE)
            LookUpLogin();
        return TRUE;
    }
    switch (id) {
    case IDC_GRSP_START_PAGE:
        if (!wideMode && code == EN_CHANGE)
            LookUpLogin();
        return TRUE;
    case IDC_GRSP_USE_LOGIN:
        if (code == BN_CLICKED)
            EnableLoginControls(Checked(m_hWnd, IDC_GRSP_USE_LOGIN));
        return TRUE;
    case IDC_GRSP_USE_MANUAL:
        if (code == BN_CLICKED)
            Enable(m_hWnd, IDC_GRSP_MANUAL_PAGE, Checked(m_hWnd, IDC_GRSP_USE_MANUAL));
        return TRUE;
    case IDC_GRSP_NO_LOGOUT:
        if (code == BN_CLICKED)
            Enable(m_hWnd, IDC_GRSP_LOGOUT_PAGE, Checked(m_hWnd, IDC_GRSP_NO_LOGOUT));
        return TRUE;
    case IDC_GRSP_TEMPLATE:
        if ((code == CBN_SELCHANGE || code == CBN_SELENDOK) && GetParent(m_hWnd))
            SendMessageA(GetParent(m_hWnd), WM_COMMAND, ID_GR_TEMPLATE_CHOSEN, 0);
        return TRUE;
    case IDC_GRSP_ADVANCED:
        if (code == BN_CLICKED)
            m_advanced.Toggle();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void GrStartPage::EnableLoginControls(bool enable)
{
    for (int id : {IDC_GRSP_LOGIN, IDC_GRSP_PASSWORD, IDC_GRSP_LOGIN_LABEL, IDC_GRSP_PASSWORD_LABEL})
        Enable(m_hWnd, id, enable);
}

void GrStartPage::LookUpLogin()
{
    try {
        const CString text = StartPageText();
        if (text.IsEmpty())
            return;
        CString address, refused;
        SiteLogin login;
        bool found = false;
        if (NormaliseAddress(text, address, refused) && siteLogins) {
            char buffer[2001] = "";
            lstrcpynA(buffer, address, sizeof buffer);
            UH parsed;
            found = parsed.CanonicalizeAndParse(buffer, 2000, 0) &&
                    siteLogins->FindLogin(LoginSchemeCode(parsed.schemeName), parsed.host, parsed.components.nPort,
                                          parsed.path, login, false);
        }
        if (found) {
            if (!Checked(m_hWnd, IDC_GRSP_USE_LOGIN)) {
                CheckBox(m_hWnd, IDC_GRSP_USE_LOGIN, true);
                EnableLoginControls(true);
            }
            SetDlgItemText(IDC_GRSP_LOGIN, login.user);
            SetDlgItemText(IDC_GRSP_PASSWORD, login.password);
        } else if (Checked(m_hWnd, IDC_GRSP_USE_LOGIN)) {
            CheckBox(m_hWnd, IDC_GRSP_USE_LOGIN, false);
            EnableLoginControls(false);
        }
    } catch (...) {
    }
}

bool GrStartPage::Refuse(int textId, int captionId, const char* argument)
{
    CString text;
    if (argument)
        text.Format(GetFixedText(textId), argument);
    else
        text = GetFixedText(textId);
    OrxMessageBox(m_hWnd, text, GetFixedText(captionId), MB_OK | MB_ICONINFORMATION);
    return false;
}

// A page address of the page (start, manual login): normalised and parsed, else refused under
// the caption.
bool GrStartPage::CheckOne(const CString& text, int captionId, CString& normalised)
{
    CString refused;
    if (!NormaliseAddress(text, normalised, refused))
        return Refuse(20516, captionId, refused);
    char buffer[2001] = "";
    lstrcpynA(buffer, normalised, 2000);
    UH parsed;
    if (!parsed.CanonicalizeAndParse(buffer, 2000, 0))
        return Refuse(20331, captionId);
    return true;
}

bool GrStartPage::CheckInput()
{
    try {
        const CString start = StartPageText();
        if (start.IsEmpty())
            return Refuse(20593, 20592);
        if (!CheckOne(start, 20594, normalisedStartPage))
            return false;
        char buffer[2001] = "";
        lstrcpynA(buffer, normalisedStartPage, 2000);
        UH parsed;
        parsed.CanonicalizeAndParse(buffer, 2000, 0);
        const std::string after = std::string(parsed.path) + parsed.extraInfo;
        const char* rest = after.c_str() + (after[0] == '/' ? 1 : 0);
        const char* first = strpbrk(rest, "?/");
        const bool folder = *rest && first && *first == '/';
        if (Checked(m_hWnd, IDC_GRSP_USE_LOGIN) &&
            (EditText(m_hWnd, IDC_GRSP_LOGIN).IsEmpty() || EditText(m_hWnd, IDC_GRSP_PASSWORD).IsEmpty()))
            return Refuse(20595, 20592);
        if (Checked(m_hWnd, IDC_GRSP_USE_MANUAL)) {
            const CString manual = EditText(m_hWnd, IDC_GRSP_MANUAL_PAGE);
            if (manual.IsEmpty())
                return Refuse(20596, 20592);
            if (!CheckOne(manual, 20597, normalisedManualPage))
                return false;
        }
        if (Checked(m_hWnd, IDC_GRSP_NO_LOGOUT) && EditText(m_hWnd, IDC_GRSP_LOGOUT_PAGE).IsEmpty())
            return Refuse(20649, 20592);
        if (HWND wizard = GetParent(m_hWnd))
            SendMessageA(wizard, WM_COMMAND, ID_GR_ENABLE_CONTROL, folder ? 1 : 0);
        return true;
    } catch (...) {
        return true;
    }
}

void GrStartPage::PageToSettings()
{
    if (!engine)
        return;
    Gr& g = *engine;
    g.name = EditText(m_hWnd, IDC_GRSP_NAME);
    g.startingPage = normalisedStartPage;
    g.useManualLogin = Checked(m_hWnd, IDC_GRSP_USE_MANUAL);
    g.denyLogout = Checked(m_hWnd, IDC_GRSP_NO_LOGOUT);
    if (g.useManualLogin) {
        const CString raw = EditText(m_hWnd, IDC_GRSP_MANUAL_PAGE);
        g.manualLoginUrl = normalisedManualPage.IsEmpty() ? raw : normalisedManualPage;
        if (g.manualLoginUrl.IsEmpty())
            g.useManualLogin = 0;
    }
    if (g.denyLogout) {
        CString pattern = EditText(m_hWnd, IDC_GRSP_LOGOUT_PAGE);
        CString normalised, refused;
        if (!pattern.IsEmpty() && NormaliseAddress(pattern, normalised, refused))
            pattern = normalised;
        const int hash = pattern.Find('#');
        if (hash >= 0)
            pattern = pattern.Left(hash);
        g.logoutUrl = pattern;
        normalisedLogoutPage = pattern;
        g.logoutUrlHasWildcard = pattern.Find('*') >= 0;
        if (pattern.IsEmpty())
            g.denyLogout = 0;
    }
    g.useAuthorization = Checked(m_hWnd, IDC_GRSP_USE_LOGIN);
    if (g.useAuthorization) {
        g.login = EditText(m_hWnd, IDC_GRSP_LOGIN);
        g.password = EditText(m_hWnd, IDC_GRSP_PASSWORD);
        if (g.login.IsEmpty())
            g.useAuthorization = 0;
    }
    char name[256] = "";
    ::GetDlgItemTextA(m_hWnd, IDC_GRSP_TEMPLATE, name, sizeof name);
    g.templateName = name;
}

void GrStartPage::SettingsToPage()
{
    if (!engine)
        return;
    const Gr& g = *engine;
    SetDlgItemText(IDC_GRSP_NAME, g.name);
    SetStartPageText(g.startingPage);
    CheckBox(m_hWnd, IDC_GRSP_USE_MANUAL, g.useManualLogin);
    SetDlgItemText(IDC_GRSP_MANUAL_PAGE, g.manualLoginUrl);
    CheckBox(m_hWnd, IDC_GRSP_NO_LOGOUT, g.denyLogout);
    SetDlgItemText(IDC_GRSP_LOGOUT_PAGE, g.logoutUrl);
    Enable(m_hWnd, IDC_GRSP_MANUAL_PAGE, g.useManualLogin);
    Enable(m_hWnd, IDC_GRSP_LOGOUT_PAGE, g.denyLogout);
    // The stored login wins over the store's, which the text's change looked up.
    CheckBox(m_hWnd, IDC_GRSP_USE_LOGIN, g.useAuthorization);
    SetDlgItemText(IDC_GRSP_LOGIN, g.login);
    SetDlgItemText(IDC_GRSP_PASSWORD, g.password);
    EnableLoginControls(g.useAuthorization);
    SendDlgItemMessageA(m_hWnd, IDC_GRSP_TEMPLATE, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                        reinterpret_cast<LPARAM>(static_cast<const char*>(g.templateName)));
}

void GrStartPage::SetReadOnly()
{
    SendMessageA(startPageEdit, EM_SETREADONLY, engine && engine->isSPC ? TRUE : FALSE, 0);
}
