// platform/mfc/CButton.h
#pragma once
#include "platform/mfc/CWnd.h"

// A button control.  An owner-drawn button is drawn by DrawItem, which its parent calls on
// WM_DRAWITEM.
class CButton : public CWnd {
public:
    UINT GetState() const { return static_cast<UINT>(::SendMessageA(m_hWnd, BM_GETSTATE, 0, 0)); }
    void SetButtonStyle(UINT nStyle, BOOL bRedraw = TRUE) { ::SendMessageA(m_hWnd, BM_SETSTYLE, nStyle, bRedraw); }
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
};
