// grabber_helper/CManualLoginDlg.h
#pragma once
#include "grabber_helper/GrHlpDialogGuard.h"

// "Manual login page": the browser fills the area of edit 1000; OK reports 1 to the engine,
// Cancel and the close box 2, and the dialog hides.  Without its report flag it is the container
// of a hidden browser and can never be shown.
class CManualLoginDlg : public CGrHlpDialog {
public:
    explicit CManualLoginDlg(bool report);
    ~CManualLoginDlg() override;

    // Modeless on the desktop; hidden until shown.
    BOOL Create();
    // The caption, then the OK, label and Cancel texts, each only when given; nothing without a caption.
    void SetTexts(const CString& caption, const CString& label, const CString& ok, const CString& cancel);
    HWND BrowserArea() const { return ::GetDlgItem(m_hWnd, 1000); }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void Finish(LPARAM result);

    bool m_report;
    HICON m_icon = NULL;
};
