// app/CConfirmDeleteIncompleteDlg.h
#pragma once
#include "dialogs/DialogFont.h"
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/CConfirmDeleteIncompleteDlgRes.h"

// The question before incomplete downloads leave the list, with the caller's text.  The selector
// chooses the value its "Don't show" box writes: bNShConfDelComplDlg when set, else
// bNShConfDelUncDlg.  DoModal gives IDOK for Yes and IDCANCEL for No.
class CConfirmDeleteIncompleteDlg : public CDialog {
public:
    enum { IDD = IDD_CONFIRM_DELETE_INCOMPLETE };
    CConfirmDeleteIncompleteDlg(const char* text, bool selector, CWnd* parent = NULL);

protected:
    BOOL OnInitDialog() override;
    DECLARE_MESSAGE_MAP()

private:
    void OnYes();
    void OnNo();
    void StoreDontShow();
    CString m_text;
    bool m_selector;
    DialogFont m_font;
};
