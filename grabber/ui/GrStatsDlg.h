// grabber/ui/GrStatsDlg.h
#pragma once
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/GrStatsDlgRes.h"

// Commands of the statistics window: each sets one counter to its lParam.
enum {
    ID_GR_STAT_TOTAL = 5161,
    ID_GR_STAT_EXPLORED = 5162,
    ID_GR_STAT_MATCHED = 5163,
    ID_GR_STAT_DOWNLOADED = 5164,
    ID_GR_STAT_SIMPLE_PAGES = 5165,
    ID_GR_STAT_ADVANCED_PAGES = 5166,
    ID_GR_STATS_CLOSED = 5167,  // to the site grabber window, after the user closed the window
};

// The floating statistics window beside the site grabber window: six counters and a status line.
// Modeless, owned by the desktop; the user's close only hides it.
class GrStatsDlg : public CDialog {
public:
    enum { IDD = IDD_GR_STATS };
    GrStatsDlg() : CDialog(IDD, NULL), m_grabberWindow(NULL) {}

    BOOL Create() { return CDialog::Create(IDD, NULL); }
    // The window told when the user closes this one; null tells nobody.
    void SetGrabberWindow(HWND window) { m_grabberWindow = window; }
    void SetStatusText(const wchar_t* text);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void OnUserClose();

    HWND m_grabberWindow;
};
