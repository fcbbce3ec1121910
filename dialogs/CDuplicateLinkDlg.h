// dialogs/CDuplicateLinkDlg.h
#pragma once
#include "dialogs/DialogFont.h"
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/CDuplicateLinkDlgRes.h"

// "Duplicate download link": what to do with an address already in the list.
class CDuplicateLinkDlg : public CDialog {
public:
    enum { IDD = IDD_DUPLICATE_LINK };
    enum Choice { kNumbered = 1, kOverwrite = 2, kResumeOrComplete = 3 };

    CDuplicateLinkDlg(const char* address, CWnd* parent = NULL);

    CString address;
    int choice;  // Choice, after IDOK

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    DialogFont m_font;
};
