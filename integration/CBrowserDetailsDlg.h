// integration/CBrowserDetailsDlg.h
#pragma once
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/CBrowserDetailsDlgRes.h"

class CBrowsersIntegrator;
struct DetectedBrowser;

// "Browser details": the installed copies of one browser with their kind of integration; "Add
// version..." locates another copy's program and offers it the extension.
class CBrowserDetailsDlg : public CDialog {
public:
    enum { IDD = IDD_BROWSER_DETAILS };
    CBrowserDetailsDlg(DetectedBrowser* record, CBrowsersIntegrator* integrator, CWnd* parent = NULL);
    ~CBrowserDetailsDlg() override;

    // Read after the dialog closed: a copy was added and integrated.
    bool changed = false;

protected:
    BOOL OnInitDialog() override;
    DECLARE_MESSAGE_MAP()

private:
    void Fill();
    void OnAddVersion();
    void OnClose();

    DetectedBrowser* m_record;
    CBrowsersIntegrator* m_integrator;
    HFONT m_font = NULL;
};
