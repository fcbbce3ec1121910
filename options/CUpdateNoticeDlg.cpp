// options/CUpdateNoticeDlg.cpp
#include "options/CUpdateNoticeDlg.h"
#include "foundation/DesktopHelpers.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include "options/UpdateSettings.h"

namespace {

volatile LONG g_noticeDue = 0;

} // namespace

void MarkUpdateNoticeDue()
{
    InterlockedExchange(&g_noticeDue, 1);
}

bool TakeUpdateNoticeDue()
{
    return InterlockedExchange(&g_noticeDue, 0) != 0;
}

void ShowUpdateNoticeDialog()
{
    try {
        CUpdateNoticeDlg notice(NULL);
        notice.DoModal();
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CUpdateNoticeDlg::DoModal()\n", 1);
    }
}

CUpdateNoticeDlg::~CUpdateNoticeDlg()
{
    if (m_linkFont)
        DeleteObject(m_linkFont);
    if (m_face)
        DeleteObject(m_face);
}

CString CUpdateNoticeDlg::ReadMoreAddress()
{
    return UpdateServerAddress() + "/support/updateblocked.html";
}

BOOL CUpdateNoticeDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    try {
        InitServiceDialog();
        HDC screen = ::GetDC(NULL);
        int height = -MulDiv(8, screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96, 72);
        if (screen)
            ::ReleaseDC(NULL, screen);
        m_linkFont = ::CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, TRUE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                   CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "MS Sans Serif");
        if (m_linkFont)
            ::SendDlgItemMessageA(m_hWnd, IDC_UN_READ_MORE, WM_SETFONT, reinterpret_cast<WPARAM>(m_linkFont), TRUE);
        m_face = ::CreateSolidBrush(::GetSysColor(COLOR_BTNFACE));
        ::SetDlgItemTextA(m_hWnd, IDC_UN_TEXT, GetFixedText(20696));
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CUpdateNoticeDlg::OnInitDialog()\n", 1);
    }
    return TRUE;
}

BOOL CUpdateNoticeDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case IDC_UN_CLOSE:
        EndDialog(IDOK);
        return TRUE;
    case IDC_UN_READ_MORE:
        if (HIWORD(wParam) == STN_CLICKED)
            OpenUrlInBrowser(m_hWnd, ReadMoreAddress());
        return TRUE;
    }
    return CServiceDialog::OnCommand(wParam, lParam);
}

BOOL CUpdateNoticeDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_CTLCOLORSTATIC && reinterpret_cast<HWND>(lParam) == ::GetDlgItem(m_hWnd, IDC_UN_READ_MORE)) {
        HDC dc = reinterpret_cast<HDC>(wParam);
        ::SetTextColor(dc, RGB(0, 0, 255));
        ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
        *pResult = reinterpret_cast<LRESULT>(m_face);
        return TRUE;
    }
    return CServiceDialog::OnWndMsg(message, wParam, lParam, pResult);
}
