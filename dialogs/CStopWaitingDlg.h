// dialogs/CStopWaitingDlg.h
#pragma once
#include "dialogs/DialogFont.h"
#include "foundation/WideString.h"
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/CStopWaitingDlgRes.h"

enum { ID_STOP_WAITING = 5220, ID_PLACE_WAIT_DLG = 5222 };

// The modeless notice shown while the program waits for the new address of an expired download.
// Made with new; it deletes itself when its window is gone.
class CStopWaitingDlg : public CDialog {
public:
    enum { IDD = IDD_STOP_WAITING };
    CStopWaitingDlg(HWND notify, const wchar_t* fileName, CWnd* parent = NULL);

    BOOL Create() { return CDialog::Create(IDD, m_pParentWnd); }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void PostNcDestroy() override { delete this; }

private:
    void PlaceAbove(const RECT& other);

    HWND m_notify;
    WideString m_text;
    DialogFont m_font;
};
