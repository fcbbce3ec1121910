// scheduler/CDialUpOptionsDlg.h
#pragma once
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/CDialUpOptionsDlgRes.h"

// "Dial Up Options": the user name and password to dial an entry with; the caption is the entry's
// name.  "Dial" closes with IDOK and the fields hold what was typed.
class CDialUpOptionsDlg : public CDialog {
public:
    enum { IDD = IDD_DIAL_UP_OPTIONS };
    CDialUpOptionsDlg(const char* entryName, const char* userName, CWnd* pParent = NULL);
    ~CDialUpOptionsDlg() override;

    CString entryName;
    CString userName;
    CString password;
    BOOL savePassword;

protected:
    BOOL OnInitDialog() override;

private:
    void OnDial();

    DECLARE_MESSAGE_MAP()
};
