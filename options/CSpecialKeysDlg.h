// options/CSpecialKeysDlg.h
#pragma once
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/CSpecialKeysDlgRes.h"

class SpecialKeysSettings;

// "Using special keys": OK changes and saves the settings unless one key set is contained in the
// other; Cancel changes nothing.
class CSpecialKeysDlg : public CDialog {
public:
    enum { IDD = IDD_SPECIAL_KEYS };
    CSpecialKeysDlg(SpecialKeysSettings* settings, CWnd* parent = NULL);
    ~CSpecialKeysDlg() override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    DECLARE_MESSAGE_MAP()

private:
    void OnPreventOn();
    void OnForceOn();
    void EnableSets();
    bool Checked(int id) const { return IsDlgButtonChecked(id) == BST_CHECKED; }

    SpecialKeysSettings* m_settings;
    HFONT m_font;
};
