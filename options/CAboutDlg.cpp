// options/CAboutDlg.cpp
#include "options/CAboutDlg.h"
#include "foundation/DesktopHelpers.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/LanguageManager.h"
#include "options/CheckUpdate.h"
#include "options/ControlTooltips.h"
#include "options/FirstRunSettingsCheck.h"
#include "options/HelpViewer.h"
#include "options/UpdateSettings.h"
#include "platform/mfc/CException.h"
#include <commctrl.h>
#include <cstdlib>

namespace {

const char kVersionNumber[] = "6.05";
const char kBuildNumber[] = "8";
const char kContactPage[] = "https://www.orvex.com/contact_us.html?v=605b8";
const int kTooltipControls[] = {IDC_ABOUT_UPDATE, IDC_ABOUT_HOME_LINK, IDC_ABOUT_SUPPORT_LINK, IDC_ABOUT_CLOSE,
                                IDC_ABOUT_LOGO};

void LogFailure(const char* where)
{
    CString text;
    text.Format("Unknown error during %s\n", where);
    GlobalErrorLog().Write(text, 1);
}

// A language text that is an address the browser may open: "mailto:" or "https:" and nothing
// a command line could take apart (no blank, quote or control character).
bool IsMailOrWebAddress(const char* text)
{
    if (!text || (_strnicmp(text, "mailto:", 7) != 0 && _strnicmp(text, "https:", 6) != 0))
        return false;
    int length = lstrlenA(text);
    if (length <= 7 || length > 2048)
        return false;
    for (const char* c = text; *c; ++c)
        if (static_cast<unsigned char>(*c) <= 0x20 || *c == '"' || *c == 0x7F)
            return false;
    return true;
}

HFONT MakeFont(HWND window, int points, bool bold, bool underline)
{
    HDC dc = ::GetDC(window);
    int height = -MulDiv(points, dc ? ::GetDeviceCaps(dc, LOGPIXELSY) : 96, 72);
    if (dc)
        ::ReleaseDC(window, dc);
    return ::CreateFontA(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, underline, FALSE, ANSI_CHARSET,
                         OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "MS Sans Serif");
}

} // namespace

CAboutDlg::CAboutDlg(CWnd* parent) : CServiceDialog(IDD, parent) {}

CAboutDlg::~CAboutDlg()
{
    if (m_bold)
        ::DeleteObject(m_bold);
    if (m_link)
        ::DeleteObject(m_link);
    if (m_face)
        ::DeleteObject(m_face);
}

CString CAboutDlg::VersionText(const char* label, const char* buildDate)
{
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    long date = ParseReleaseDate(buildDate);  // yyyymmdd, 0 when no date
    CString text;
    if (date == 0)
        text.Format("%s %s Build %s ", label, kVersionNumber, kBuildNumber);
    else
        text.Format("%s %s Build %s (%s/%02ld/%04ld) ", label, kVersionNumber, kBuildNumber,
                    kMonths[(date / 100) % 100 - 1], date % 100, date / 10000);
    return text;
}

const char* CAboutDlg::ContactPageAddress()
{
    return kContactPage;
}

CString CAboutDlg::SupportMailAddress()
{
    const char* text = GetFixedText(20444);
    return IsMailOrWebAddress(text) ? CString(text) : g_supportMailLink;
}

void CAboutDlg::OpenSupport(HWND owner, int checkResult, const char* mailAddress)
{
    if (checkResult != -1)
        OpenUrlInBrowser(owner, kContactPage);
    else if (mailAddress && _strnicmp(mailAddress, "mailto:", 7) == 0)
        OpenMailAddress(owner, mailAddress);
    else
        OpenUrlInBrowser(owner, mailAddress);
}

BOOL CAboutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    try {
        m_icon = ::LoadIconA(::GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDI_ABOUT_ICON));
        if (m_icon) {
            ::SendDlgItemMessageA(m_hWnd, IDC_ABOUT_LOGO, STM_SETICON, reinterpret_cast<WPARAM>(m_icon), 0);
            ::SendMessageA(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
        }
        AddTooltips();
        InitServiceDialog();
        SetFonts();
        CString label;
        GetDlgItemText(IDC_ABOUT_VERSION, label);
        SetDlgItemText(IDC_ABOUT_VERSION, VersionText(label, kBuildDate));
        SetDlgItemText(IDC_ABOUT_NOTICE, GetFixedText(20385));
        m_face = ::CreateSolidBrush(::GetSysColor(COLOR_BTNFACE));
    } catch (CException* e) {
        e->Delete();
        LogFailure("CAboutDlg::OnInitDialog()");
    } catch (...) {
        LogFailure("CAboutDlg::OnInitDialog()");
    }
    return TRUE;
}

void CAboutDlg::SetFonts()
{
    m_bold = MakeFont(m_hWnd, 14, true, false);
    m_link = MakeFont(m_hWnd, 8, false, true);
    if (m_bold)
        ::SendDlgItemMessageA(m_hWnd, IDC_ABOUT_PRODUCT, WM_SETFONT, reinterpret_cast<WPARAM>(m_bold), TRUE);
    for (int id : {IDC_ABOUT_HOME_LINK, IDC_ABOUT_SUPPORT_LINK})
        if (m_link)
            ::SendDlgItemMessageA(m_hWnd, id, WM_SETFONT, reinterpret_cast<WPARAM>(m_link), TRUE);
}

void CAboutDlg::AddTooltips()
{
    m_tooltips = AddControlTooltips(m_hWnd, kTooltipControls, sizeof(kTooltipControls) / sizeof(kTooltipControls[0]));
}

// The language file's tip for the control, else the string resource of its id.
bool CAboutDlg::OnTooltipText(NMHDR* header)
{
    try {
        return ControlTooltipText(header, m_tip, sizeof(m_tip));
    } catch (...) {
        LogFailure("CAboutDlg::OnTTNNeedText()");
    }
    return false;
}

void CAboutDlg::OnSite()
{
    try {
        OpenUrlInBrowser(m_hWnd, g_homePageLink);
    } catch (...) {
        LogFailure("CAboutDlg::OnSite()");
    }
}

void CAboutDlg::OnEmail()
{
    try {
        OpenSupport(m_hWnd, FirstRunSettingsCheck().CheckConnection(), SupportMailAddress());
    } catch (...) {
        LogFailure("CAboutDlg::OnEmail()");
    }
}

void CAboutDlg::OnUpdate()
{
    try {
        HANDLE thread = ::CreateThread(NULL, 0, &UpdateCheckThreadProc, dialUp, 0, NULL);
        if (thread)
            ::CloseHandle(thread);
    } catch (...) {
        LogFailure("CDownloaderDlg::OnUpdate()");
    }
}

BOOL CAboutDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) > 1 && HIWORD(wParam) != STN_CLICKED)
        return CServiceDialog::OnCommand(wParam, lParam);
    switch (LOWORD(wParam)) {
    case IDC_ABOUT_HOME_LINK:
    case IDC_ABOUT_LOGO:
        OnSite();
        return TRUE;
    case IDC_ABOUT_SUPPORT_LINK:
        OnEmail();
        return TRUE;
    case IDC_ABOUT_UPDATE:
        OnUpdate();
        return TRUE;
    case IDC_ABOUT_CLOSE:
        EndDialog(IDOK);
        return TRUE;
    case IDC_ABOUT_CANCEL:
        EndDialog(IDCANCEL);
        return TRUE;
    }
    return CServiceDialog::OnCommand(wParam, lParam);
}

BOOL CAboutDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_CTLCOLORSTATIC: {
        int id = ::GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
        if ((id == IDC_ABOUT_HOME_LINK || id == IDC_ABOUT_SUPPORT_LINK) && m_face) {
            HDC dc = reinterpret_cast<HDC>(wParam);
            ::SetTextColor(dc, RGB(0, 0, 255));
            ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
            *pResult = reinterpret_cast<LRESULT>(m_face);
            return TRUE;
        }
        break;
    }
    case WM_NOTIFY:
        if (lParam && reinterpret_cast<NMHDR*>(lParam)->code == TTN_NEEDTEXTA &&
            OnTooltipText(reinterpret_cast<NMHDR*>(lParam))) {
            *pResult = 0;
            return TRUE;
        }
        break;
    case WM_HELP:
        HelpViewer(m_hWnd).ShowTopic(10, "AboutD.htm");
        *pResult = TRUE;
        return TRUE;
    }
    return CServiceDialog::OnWndMsg(message, wParam, lParam, pResult);
}
