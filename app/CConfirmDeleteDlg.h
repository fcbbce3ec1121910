// app/CConfirmDeleteDlg.h
#pragma once
#include "dialogs/DialogFont.h"
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/CConfirmDeleteDlgRes.h"

// The question before completed downloads leave the list, with the choice to delete their files
// too.  DoModal gives IDOK for Yes and IDCANCEL for No.
class CConfirmDeleteDlg : public CDialog {
public:
    enum { IDD = IDD_CONFIRM_DELETE };
    explicit CConfirmDeleteDlg(CWnd* parent = NULL);

    bool deleteFiles;  // 1713 was checked at Yes

protected:
    BOOL OnInitDialog() override;
    DECLARE_MESSAGE_MAP()

private:
    void OnYes();
    void OnNo();
    void OnDeleteFilesClicked();
    void StoreDontShow();
    DialogFont m_font;
};
