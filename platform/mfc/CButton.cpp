// platform/mfc/CButton.cpp
#include "platform/mfc/CButton.h"
#include "platform/ErrorReport.h"

namespace {
const char kWrapperProperty[] = "OrxCButton";
}

CButton::~CButton()
{
    if (m_hWnd && m_oldProc && ::IsWindow(m_hWnd)) {
        ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_oldProc));
        ::RemovePropA(m_hWnd, kWrapperProperty);
    }
    Detach();
}

BOOL CButton::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    HWND control = pParent ? ::GetDlgItem(pParent->m_hWnd, nID) : NULL;
    if (!control || !Attach(control))
        return FALSE;
    ::SetPropA(control, kWrapperProperty, this);
    m_oldProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CButton::SubclassProc)));
    return m_oldProc != NULL;
}

void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

LRESULT CButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return Default(message, wParam, lParam);
}

LRESULT CButton::Default(UINT message, WPARAM wParam, LPARAM lParam)
{
    return m_oldProc ? ::CallWindowProcA(m_oldProc, m_hWnd, message, wParam, lParam)
                     : ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

LRESULT CALLBACK CButton::SubclassProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CButton* self = static_cast<CButton*>(::GetPropA(hWnd, kWrapperProperty));
    if (!self)
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    WNDPROC old = self->m_oldProc;
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
        ::RemovePropA(hWnd, kWrapperProperty);
        self->m_oldProc = NULL;
        self->Detach();
        return ::CallWindowProcA(old, hWnd, message, wParam, lParam);
    }
    try {
        return self->WindowProc(message, wParam, lParam);
    } catch (...) {
        ReportError("Unknown error during CButton::WindowProc()\n");
    }
    return 0;
}
