// grabber/ui/GrSettingsDlg.h
#pragma once
#include "dialogs/DialogFont.h"
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/GrSettingsDlgRes.h"

class GrabberSettings;

// The grabber's run settings: how many files are explored and downloaded at once, the IE cache
// and the link texts.  On OK the settings and the registry hold the new values.
class GrSettingsDlg : public CDialog {
public:
    enum { IDD = IDD_GR_SETTINGS, kMaxExplore = 20, kMaxDownload = 10 };
    explicit GrSettingsDlg(GrabberSettings* settings, CWnd* parent = NULL) : CDialog(IDD, parent), m_settings(settings) {}

    // A count as typed: the whole text (blanks around it aside) a decimal number within 1 to max.
    static bool ParseCount(const char* text, long max, long* count);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

private:
    GrabberSettings* m_settings;
    DialogFont m_font;
};
