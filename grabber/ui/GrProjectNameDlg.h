// grabber/ui/GrProjectNameDlg.h
#pragma once
#include "dialogs/DialogFont.h"
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/GrProjectNameDlgRes.h"

class GrabberProjectCatalog;

// The name a project is saved under and the "don't show" flag; on OK both are the results.
class GrProjectNameDlg : public CDialog {
public:
    enum { IDD = IDD_GR_PROJECT_NAME, kMaxName = 260 };
    GrProjectNameDlg(const GrabberProjectCatalog& catalog, const char* initial, bool dontShowFlag, CWnd* parent = NULL)
        : CDialog(IDD, parent), name(initial), dontShow(dontShowFlag), m_catalog(catalog)
    {
    }

    // False, after telling the user why, for an empty name or one a saved project has (case folded).
    static bool CheckName(HWND owner, const GrabberProjectCatalog& catalog, const char* name);

    CString name;
    bool dontShow;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    const GrabberProjectCatalog& m_catalog;
    DialogFont m_font;
};
