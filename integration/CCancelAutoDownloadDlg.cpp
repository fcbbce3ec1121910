// integration/CCancelAutoDownloadDlg.cpp
#include "integration/CCancelAutoDownloadDlg.h"
#include "dialogs/CancelledAutoDownload.h"
#include "dialogs/MainWndPayloads.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/LocalizedDialog.h"
#include "foundation/SettingsKey.h"
#include "integration/UrlExceptionList.h"
#include "urlmodel/HostPatternList.h"

namespace {

const COLORREF kMaskColour = 0xFF0000;

} // namespace

CCancelAutoDownloadDlg::CCancelAutoDownloadDlg(const char* site, const char* address,
                                               const CancelledAutoDownload& download, int mode, HWND notify,
                                               CWnd* parent)
    : CDialog(IDD, parent), m_site(site ? site : ""), m_address(address ? address : ""), m_mode(mode),
      m_notify(notify), m_font(NULL)
{
    m_report.texts[1] = m_address;
    m_report.texts[2] = download.referrer;
    // The cookie is a login to the site: it stays out of a report that leaves the computer, its
    // place kept empty.
    m_report.texts[4] = download.sourceProgram;
    m_report.texts[5] = download.handOverText;
    m_report.texts[6] = download.contentType;
    m_report.texts[7] = download.userAgent;
    m_report.numbers[0] = static_cast<DWORD>(download.handOverValues[0]);
    m_report.numbers[1] = static_cast<DWORD>(download.handOverValues[1]);
    m_report.numbers[2] = static_cast<DWORD>(download.fileSize & 0xFFFFFFFF);
    m_report.numbers[3] = static_cast<DWORD>((download.fileSize >> 32) & 0xFFFFFFFF);
}

CCancelAutoDownloadDlg::~CCancelAutoDownloadDlg()
{
    if (m_font)
        DeleteObject(m_font);
}

bool CCancelAutoDownloadDlg::IsListableSite(const char* site)
{
    if (!site || !*site)
        return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(site); *p; ++p)
        if (*p <= ' ' || *p == 0x7F)
            return false;
    return true;
}

BOOL CCancelAutoDownloadDlg::OnInitDialog()
{
    try {
        m_font = LocalizeDialogWithFont(m_hWnd, this, IDD);
        SetDlgItemText(IDC_CAD_SITE, m_site);
        SetDlgItemText(IDC_CAD_ADDRESS, m_address);
        CheckDlgButton(IDC_CAD_ADDRESS_CHECK, BST_CHECKED);
        if (m_mode == 1) {
            SetDlgItemText(IDC_CAD_TEXT, GetFixedText(20823));
            SetDlgItemText(IDC_CAD_ADDRESS_CHECK, GetFixedText(20824));
        }
        // A site that is no single pattern cannot be offered.
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_CAD_SITE_CHECK), IsListableSite(m_site));
        ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CCancelAutoDownloadDlg::OnInitDialog()\n", 1);
    }
    return TRUE;
}

BOOL CCancelAutoDownloadDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_CAD_DONT_SHOW && HIWORD(wParam) == BN_CLICKED) {
        WriteSettingDword("DontShowDlgOnCancel", IsDlgButtonChecked(IDC_CAD_DONT_SHOW) == BST_CHECKED ? 1 : 0);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CCancelAutoDownloadDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_CTLCOLORSTATIC) {
        const int id = ::GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
        if (id == IDC_CAD_SITE || id == IDC_CAD_ADDRESS) {
            HDC dc = reinterpret_cast<HDC>(wParam);
            ::SetTextColor(dc, kMaskColour);
            ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
            *pResult = reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
            return TRUE;
        }
    }
    return CDialog::OnWndMsg(message, wParam, lParam, pResult);
}

void CCancelAutoDownloadDlg::OnOK()
{
    try {
        if (IsDlgButtonChecked(IDC_CAD_SITE_CHECK) == BST_CHECKED && IsListableSite(m_site)) {
            HostPatternList servers("ExceptionServers");
            CString text = servers.GetText();
            text += " ";
            text += m_site;
            servers.Set(text);
        }
        UrlExceptionList* exceptions = GetUrlExceptionList();
        if (IsDlgButtonChecked(IDC_CAD_ADDRESS_CHECK) == BST_CHECKED && exceptions && !m_address.IsEmpty())
            exceptions->Add(m_address);
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CCancelAutoDownloadDlg::OnOK()\n", 1);
    }
    EndDialog(IDOK);
    PostReport();
}

void CCancelAutoDownloadDlg::PostReport()
{
    if (!m_notify)
        return;
    TakeOverReportRecord* record = new TakeOverReportRecord(m_report);
    const LPARAM key = PayloadTable::Put(kPayloadTakeOverReport, record);
    if (!key) {
        delete record;
        return;
    }
    if (!::PostMessageA(m_notify, WM_COMMAND, ID_SEND_TAKEOVER_REPORT, key))
        delete static_cast<TakeOverReportRecord*>(PayloadTable::Take(kPayloadTakeOverReport, key));
}

void RunCancelAutoDownloadDialog(const char* site, const char* address, const CancelledAutoDownload& download,
                                 int mode, HWND notify)
{
    CCancelAutoDownloadDlg dialog(site, address, download, mode, notify);
    g_autoDownloadExceptionServer = site ? site : "";
    dialog.DoModal();
    g_autoDownloadExceptionServer.Empty();
}
