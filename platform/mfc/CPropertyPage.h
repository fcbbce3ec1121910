// platform/mfc/CPropertyPage.h
#pragma once
#include "platform/mfc/CDialog.h"
#include <prsht.h>

// A page of a property sheet: a dialog that the sheet makes from the page's template the first
// time the page is shown, and destroys with itself.  Until then the page has no window.
class CPropertyPage : public CDialog {
public:
    explicit CPropertyPage(UINT nIDTemplate);

    // The tab's text in place of the template's caption; null or empty keeps the caption.  Only
    // before the sheet is made.
    void SetCaption(const char* caption);

    // What the sheet is given; valid while the object lives.
    PROPSHEETPAGEA m_psp;

protected:
    // The sheet asks before another page or OK takes over: FALSE keeps this page shown.
    virtual BOOL OnKillActive() { return TRUE; }
    // OK of the sheet, for each page that has a window: FALSE keeps the sheet open and shows this
    // page.
    virtual BOOL OnApply() { return TRUE; }
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    static INT_PTR CALLBACK PageProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

    CString m_caption;
};
