// integration/CSelectBrowsersDlg.h
#pragma once
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/CSelectBrowsersDlgRes.h"

class CBrowsersIntegrator;

// "Browsers integration": which further browsers get the extension.  Lists the copies that are
// not the default browser, do not take the registered copy and support the extension, all
// checked; OK marks the chosen ones selected and counts them.
class CSelectBrowsersDlg : public CDialog {
public:
    enum { IDD = IDD_SELECT_BROWSERS };
    explicit CSelectBrowsersDlg(CBrowsersIntegrator* integrator, CWnd* parent = NULL);
    ~CSelectBrowsersDlg() override;

    // Read after IDOK: selected copies that support the extension, and those that do not.
    int selectedSupported = 0;
    int selectedUnsupported = 0;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    CBrowsersIntegrator* m_integrator;
    HFONT m_font = NULL;
};
