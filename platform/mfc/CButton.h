// platform/mfc/CButton.h
#pragma once
#include "platform/mfc/CWnd.h"

// A button control.  SubclassDlgItem routes the window's own messages through WindowProc; an
// owner-drawn button is drawn by DrawItem, which its parent calls on WM_DRAWITEM.
class CButton : public CWnd {
public:
    CButton() : m_oldProc(NULL) {}
    ~CButton() override;

    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
    UINT GetState() const { return static_cast<UINT>(::SendMessageA(m_hWnd, BM_GETSTATE, 0, 0)); }
    void SetButtonStyle(UINT nStyle, BOOL bRedraw = TRUE) { ::SendMessageA(m_hWnd, BM_SETSTYLE, nStyle, bRedraw); }
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);

protected:
    // Every message of the window; the default hands it to the control's own procedure.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam);

private:
    static LRESULT CALLBACK SubclassProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    WNDPROC m_oldProc;
};
