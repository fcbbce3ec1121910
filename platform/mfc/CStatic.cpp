// platform/mfc/CStatic.cpp
#include "platform/mfc/CStatic.h"
#include "platform/ErrorReport.h"

namespace {
const char kWrapperProperty[] = "OrxCStatic";
}

CStatic::~CStatic()
{
    if (m_hWnd && m_oldProc && ::IsWindow(m_hWnd)) {
        ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_oldProc));
        ::RemovePropA(m_hWnd, kWrapperProperty);
    }
    Detach();
}

BOOL CStatic::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    HWND control = pParent ? ::GetDlgItem(pParent->m_hWnd, nID) : NULL;
    if (!control || !Attach(control))
        return FALSE;
    ::SetPropA(control, kWrapperProperty, this);
    m_oldProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CStatic::SubclassProc)));
    return m_oldProc != NULL;
}

LRESULT CStatic::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return Default(message, wParam, lParam);
}

LRESULT CStatic::Default(UINT message, WPARAM wParam, LPARAM lParam)
{
    return m_oldProc ? ::CallWindowProcA(m_oldProc, m_hWnd, message, wParam, lParam)
                     : ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

LRESULT CALLBACK CStatic::SubclassProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CStatic* self = static_cast<CStatic*>(::GetPropA(hWnd, kWrapperProperty));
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
        ReportError("Unknown error during CStatic::WindowProc()\n");
    }
    return 0;
}
