// grabber_helper/CManualLoginDlg.cpp
#include "grabber_helper/CManualLoginDlg.h"
#include "grabber_helper/GrHlpChannelEnd.h"
#include "resources/OrxGrHlp/CManualLoginDlgRes.h"

CManualLoginDlg::CManualLoginDlg(bool report) : CGrHlpDialog(IDD_MANUAL_LOGIN), m_report(report) {}

CManualLoginDlg::~CManualLoginDlg()
{
    if (m_hWnd)
        DestroyWindow();
    if (m_icon)
        ::DestroyIcon(m_icon);
}

BOOL CManualLoginDlg::Create()
{
    return CGrHlpDialog::Create(IDD_MANUAL_LOGIN, NULL);
}

void CManualLoginDlg::SetTexts(const CString& caption, const CString& label, const CString& ok,
                               const CString& cancel)
{
    if (caption.IsEmpty())
        return;
    SetWindowText(caption);
    if (!ok.IsEmpty())
        SetDlgItemText(IDC_LOGIN_OK, ok);
    if (!label.IsEmpty())
        SetDlgItemText(IDC_LOGIN_LABEL, label);
    if (!cancel.IsEmpty())
        SetDlgItemText(IDC_LOGIN_CANCEL, cancel);
}

BOOL CManualLoginDlg::OnInitDialog()
{
    CGrHlpDialog::OnInitDialog();
    if (m_report) {
        m_icon = static_cast<HICON>(::LoadImageA(::GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDI_GRHLP), IMAGE_ICON,
                                                 0, 0, LR_DEFAULTSIZE));
        ::SendMessageA(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
        ::SendMessageA(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon));
    }
    return TRUE;
}

void CManualLoginDlg::Finish(LPARAM result)
{
    if (m_report)
        SendLoginResult(result);
    EndDialog(static_cast<int>(result));
}

// Escape is the Cancel button: the engine hears of it as well.
void CManualLoginDlg::OnCancel()
{
    Finish(kGrHlpLoginCancel);
}

BOOL CManualLoginDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_LOGIN_OK) {
        Finish(kGrHlpLoginOk);
        return TRUE;
    }
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_LOGIN_CANCEL) {
        Finish(kGrHlpLoginCancel);
        return TRUE;
    }
    return CGrHlpDialog::OnCommand(wParam, lParam);
}

BOOL CManualLoginDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_CLOSE:
        Finish(kGrHlpLoginCancel);
        *pResult = 0;
        return TRUE;
    case WM_WINDOWPOSCHANGING:
        if (!m_report && lParam)
            reinterpret_cast<WINDOWPOS*>(lParam)->flags &= ~SWP_SHOWWINDOW;
        return FALSE;
    case WM_QUERYDRAGICON:
        *pResult = reinterpret_cast<LRESULT>(m_icon);
        return TRUE;
    case WM_PAINT:
        if (::IsIconic(m_hWnd) && m_icon) {
            PAINTSTRUCT paint;
            HDC dc = ::BeginPaint(m_hWnd, &paint);
            RECT area;
            ::GetClientRect(m_hWnd, &area);
            ::DrawIcon(dc, (area.right - ::GetSystemMetrics(SM_CXICON) + 1) / 2,
                       (area.bottom - ::GetSystemMetrics(SM_CYICON) + 1) / 2, m_icon);
            ::EndPaint(m_hWnd, &paint);
            *pResult = 0;
            return TRUE;
        }
        return FALSE;
    }
    return CGrHlpDialog::OnWndMsg(message, wParam, lParam, pResult);
}
