// dialogs/CDuplicateLinkDlg.cpp
#include "dialogs/CDuplicateLinkDlg.h"
#include "foundation/FixedText.h"
#include "foundation/LanguageManager.h"
#include "foundation/SettingsKey.h"

CDuplicateLinkDlg::CDuplicateLinkDlg(const char* text, CWnd* parent)
    : CDialog(IDD, parent), address(text ? text : ""), choice(kResumeOrComplete)
{
}

BOOL CDuplicateLinkDlg::OnInitDialog()
{
    LocalizeDownloadDialog(this, IDD, m_font);
    if (g_languageManager.languageFileInUse) {
        SetDlgItemText(IDC_DUPL_NUMBERED, GetFixedText(20743));
        SetDlgItemText(IDC_DUPL_OVERWRITE, GetFixedText(20744));
        SetDlgItemText(IDC_DUPL_RESUME, GetFixedText(20745));
    }
    SetDlgItemText(IDC_DUPL_ADDRESS, address);
    choice = static_cast<int>(ReadSettingDword("DuplLinksA", static_cast<DWORD>(choice)));
    int button = choice == kNumbered ? IDC_DUPL_NUMBERED : choice == kOverwrite ? IDC_DUPL_OVERWRITE : IDC_DUPL_RESUME;
    CheckDlgButton(button, BST_CHECKED);
    return TRUE;
}

void CDuplicateLinkDlg::OnOK()
{
    if (IsDlgButtonChecked(IDC_DUPL_NUMBERED) == BST_CHECKED)
        choice = kNumbered;
    else if (IsDlgButtonChecked(IDC_DUPL_OVERWRITE) == BST_CHECKED)
        choice = kOverwrite;
    else
        choice = kResumeOrComplete;
    WriteSettingDword("DuplLinksA", static_cast<DWORD>(choice));
    if (IsDlgButtonChecked(IDC_DUPL_REMEMBER) == BST_CHECKED)
        WriteSettingDword("RememberDuplLinksA", 1);
    EndDialog(IDOK);
}
