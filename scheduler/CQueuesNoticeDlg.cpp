// scheduler/CQueuesNoticeDlg.cpp
#include "scheduler/CQueuesNoticeDlg.h"
#include "foundation/FixedText.h"
#include "foundation/LanguageManager.h"

BOOL CQueuesNoticeDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (g_languageManager.languageFileInUse)
        g_languageManager.LocalizeDialog(this, IDD);
    SetWindowText(GetFixedText(20780));
    return TRUE;
}
