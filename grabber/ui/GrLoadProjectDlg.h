// grabber/ui/GrLoadProjectDlg.h
#pragma once
#include "dialogs/DialogFont.h"
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/GrLoadProjectDlgRes.h"

class GrabberProjectCatalog;

// The saved projects by name; on OK path is the chosen project's file.
class GrLoadProjectDlg : public CDialog {
public:
    enum { IDD = IDD_GR_LOAD_PROJECT };
    explicit GrLoadProjectDlg(const GrabberProjectCatalog& catalog, CWnd* parent = NULL)
        : CDialog(IDD, parent), m_catalog(catalog)
    {
    }

    CString path;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    const GrabberProjectCatalog& m_catalog;
    HWND m_list = NULL;
    DialogFont m_font;
};
