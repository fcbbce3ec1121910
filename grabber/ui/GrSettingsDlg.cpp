// grabber/ui/GrSettingsDlg.cpp
#include "grabber/ui/GrSettingsDlg.h"
#include "foundation/FixedText.h"
#include "grabber/engine/GrabberSettings.h"
#include "grabber/ui/GrDialogLook.h"
#include "options/HelpViewer.h"
#include <cstdio>

bool GrSettingsDlg::ParseCount(const char* text, long max, long* count)
{
    if (!text)
        return false;
    while (*text == ' ' || *text == '\t')
        ++text;
    long value = 0;
    int digits = 0;
    for (; *text >= '0' && *text <= '9'; ++text, ++digits) {
        value = value * 10 + (*text - '0');
        if (value > max)
            return false;
    }
    while (*text == ' ' || *text == '\t')
        ++text;
    if (!digits || *text || value < 1)
        return false;
    *count = value;
    return true;
}

BOOL GrSettingsDlg::OnInitDialog()
{
    LocalizeGrabberDialog(this, IDD, m_font);
    if (!m_settings)
        return TRUE;
    char text[16];
    snprintf(text, sizeof text, "%ld", m_settings->nEATSTF);
    SetDlgItemText(IDC_GRS_EXPLORE_COUNT, text);
    snprintf(text, sizeof text, "%ld", m_settings->nDATSTF);
    SetDlgItemText(IDC_GRS_DOWNLOAD_COUNT, text);
    CheckDlgButton(IDC_GRS_USE_LINK_TEXTS, m_settings->useDescr ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_GRS_USE_IE_CACHE, m_settings->useIEC ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

BOOL GrSettingsDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_GRS_HELP) {
        HelpViewer(m_hWnd).ShowGrabberTopic("settings.html");
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void GrSettingsDlg::OnOK()
{
    if (!m_settings) {
        EndDialog(IDCANCEL);
        return;
    }
    char text[32];
    long explore = 0, download = 0;
    GetControlText(m_hWnd, IDC_GRS_EXPLORE_COUNT, text, sizeof text);
    if (!ParseCount(text, kMaxExplore, &explore)) {
        GrabberWarning(m_hWnd, GetFixedText(20619), "Orx Grabber");
        return;
    }
    GetControlText(m_hWnd, IDC_GRS_DOWNLOAD_COUNT, text, sizeof text);
    if (!ParseCount(text, kMaxDownload, &download)) {
        GrabberWarning(m_hWnd, GetFixedText(20620), "Orx Grabber");
        return;
    }
    m_settings->nEATSTF = explore;
    m_settings->nDATSTF = download;
    m_settings->useDescr = IsDlgButtonChecked(IDC_GRS_USE_LINK_TEXTS) == BST_CHECKED;
    m_settings->useIEC = IsDlgButtonChecked(IDC_GRS_USE_IE_CACHE) == BST_CHECKED;
    WriteGrabberStsDword("nATSTFiles", (DWORD)explore);
    WriteGrabberStsDword("nDwnlATSTFiles", (DWORD)download);
    WriteGrabberStsDword("bUseTL", m_settings->useDescr);
    WriteGrabberStsDword("bUseIEC", m_settings->useIEC);
    EndDialog(IDOK);
}
