// scheduler/CSpeedLimiterDlg.h
#pragma once
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/CSpeedLimiterDlgRes.h"

class SpeedLimiterSettings;

// "Speed Limiter settings": the maximum speed of one file and the three flags.  OK stores and
// saves them, and tells the main window when the progress windows' box is to show or hide.
class CSpeedLimiterDlg : public CDialog {
public:
    enum { IDD = IDD_SPEED_LIMITER };

    CSpeedLimiterDlg(SpeedLimiterSettings& settings, CWnd* pParent = NULL);

private:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* pDX) override;

    SpeedLimiterSettings& m_settings;
    CString m_maxSpeedText;
    int m_turnOnAtStart;
    int m_showCheckbox;
    int m_rememberExceptions;
};
