// platform/mfc/CStatic.h
#pragma once
#include "platform/mfc/CWnd.h"

// A static control.  SubclassDlgItem routes the window's own messages through WindowProc.
class CStatic : public CWnd {
public:
    CStatic() : m_oldProc(NULL) {}
    ~CStatic() override;

    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);

protected:
    // Every message of the window; the default hands it to the control's own procedure.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam);

private:
    static LRESULT CALLBACK SubclassProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    WNDPROC m_oldProc;
};
