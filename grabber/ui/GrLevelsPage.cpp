// grabber/ui/GrLevelsPage.cpp
#include "grabber/ui/GrLevelsPage.h"
#include "foundation/FixedText.h"
#include "grabber/engine/Gr.h"
#include "grabber/ui/GrDialogLook.h"
#include "options/HelpViewer.h"
#include "platform/OrxMessageBox.h"
#include <cstdio>

namespace {

void ShowNumber(HWND page, int id, long value)
{
    char text[16];
    snprintf(text, sizeof text, "%ld", value);
    SetDlgItemTextA(page, id, text);
}

} // namespace

GrLevelsPage::GrLevelsPage(Gr* engine, CWnd* parent)
    : CDialog(IDD, parent), engine(engine), javaWarningArmed(false), javaWarningNotShown(true)
{
}

BOOL GrLevelsPage::OnInitDialog()
{
    try {
        LocalizeGrabberDialog(this, IDD, m_font);
        m_advanced.Init(m_hWnd, IDC_GRL_ADVANCED);
        m_riskLink.SubclassDlgItem(IDC_GRL_RISK_LINK, this);
        m_levelsLink.SubclassDlgItem(IDC_GRL_LEVELS_LINK, this);
        m_linkLook.Apply(m_hWnd, IDC_GRL_RISK_LINK);
        m_linkLook.Apply(m_hWnd, IDC_GRL_LEVELS_LINK);
        CheckRadioButton(m_hWnd, IDC_GRL_WHOLE_SITE, IDC_GRL_SOME_LEVELS, IDC_GRL_SOME_LEVELS);
        SetDlgItemText(IDC_GRL_LEVELS_OTHER, "0");
        SetDlgItemText(IDC_GRL_LEVELS, "2");
        const GrabberSettings* s = engine ? &engine->settings : nullptr;
        CheckBox(m_hWnd, IDC_GRL_IGNORE_POPUPS, s && s->igPp);
        CheckBox(m_hWnd, IDC_GRL_MAIN_DOMAIN, s && s->allSOMD);
        CheckBox(m_hWnd, IDC_GRL_JAVASCRIPT, s && s->prJava);
        Enable(m_hWnd, IDC_GRL_RISK_LINK, s && s->prJava);
        EnablePathEdits();
    } catch (...) {
    }
    return TRUE;
}

BOOL GrLevelsPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    // Enter and Escape belong to the wizard.
    if (id == IDOK || id == IDCANCEL)
        return TRUE;
    try {
        switch (id) {
        case IDC_GRL_WHOLE_SITE:
        case IDC_GRL_SOME_LEVELS:
            if (code == BN_CLICKED)
                EnableLevelGroup(Checked(m_hWnd, IDC_GRL_SOME_LEVELS));
            return TRUE;
        case IDC_GRL_USE_INCLUDE:
        case IDC_GRL_USE_EXCLUDE:
            if (code == BN_CLICKED)
                EnablePathEdits();
            return TRUE;
        case IDC_GRL_ADVANCED:
            if (code == BN_CLICKED)
                m_advanced.Toggle();
            return TRUE;
        case IDC_GRL_JAVASCRIPT:
            if (code == BN_CLICKED)
                CheckJavaScript();
            return TRUE;
        case IDC_GRL_LEVELS_LINK:
        case IDC_GRL_RISK_LINK:
            if (code == STN_CLICKED)
                HelpViewer(m_hWnd).ShowGrabberTopic(id == IDC_GRL_RISK_LINK ? "prJava.html" : "nlevels.html");
            return TRUE;
        }
    } catch (...) {
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL GrLevelsPage::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message != WM_CTLCOLORSTATIC)
        return FALSE;
    HBRUSH brush = m_linkLook.Colour(reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam));
    if (!brush)
        return FALSE;
    *pResult = reinterpret_cast<LRESULT>(brush);
    return TRUE;
}

void GrLevelsPage::CheckJavaScript()
{
    const bool on = Checked(m_hWnd, IDC_GRL_JAVASCRIPT);
    Enable(m_hWnd, IDC_GRL_RISK_LINK, on);
    if (!on || !engine || engine->sp <= 0 || !javaWarningNotShown || !javaWarningArmed || engine->scheduledRun)
        return;
    javaWarningNotShown = false;
    OrxMessageBox(NULL, GetFixedText(20681), GetFixedText(20592), MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
}

void GrLevelsPage::EnableLevelGroup(bool enable)
{
    for (int id : {IDC_GRL_LEVELS, IDC_GRL_LEVELS_LABEL, IDC_GRL_OTHER_LABEL, IDC_GRL_LEVELS_OTHER, IDC_GRL_LEVELS_LINK})
        Enable(m_hWnd, id, enable);
}

void GrLevelsPage::EnablePathEdits()
{
    Enable(m_hWnd, IDC_GRL_PATHS_INCLUDE, Checked(m_hWnd, IDC_GRL_USE_INCLUDE));
    Enable(m_hWnd, IDC_GRL_PATHS_EXCLUDE, Checked(m_hWnd, IDC_GRL_USE_EXCLUDE));
}

void GrLevelsPage::EnableParentCheck(bool enable)
{
    Enable(m_hWnd, IDC_GRL_NO_PARENT, enable);
}

void GrLevelsPage::PageToSettings()
{
    if (!engine || !m_hWnd)
        return;
    try {
        GrabberSettings& s = engine->settings;
        s.wholeSite = Checked(m_hWnd, IDC_GRL_WHOLE_SITE);
        s.nLevel = PageNumber(m_hWnd, IDC_GRL_LEVELS);
        s.nLevelOS = PageNumber(m_hWnd, IDC_GRL_LEVELS_OTHER);
        s.dnp = Checked(m_hWnd, IDC_GRL_NO_PARENT);
        s.prJava = Checked(m_hWnd, IDC_GRL_JAVASCRIPT);
        s.igPp = Checked(m_hWnd, IDC_GRL_IGNORE_POPUPS);
        s.allSOMD = Checked(m_hWnd, IDC_GRL_MAIN_DOMAIN);
        s.useIncSP = Checked(m_hWnd, IDC_GRL_USE_INCLUDE);
        s.incSP.Parse(EditText(m_hWnd, IDC_GRL_PATHS_INCLUDE));
        s.useExcSP = Checked(m_hWnd, IDC_GRL_USE_EXCLUDE);
        s.excSP.Parse(EditText(m_hWnd, IDC_GRL_PATHS_EXCLUDE));
    } catch (...) {
    }
}

void GrLevelsPage::SettingsToPage()
{
    if (!engine || !m_hWnd)
        return;
    try {
        const GrabberSettings& s = engine->settings;
        CheckRadioButton(m_hWnd, IDC_GRL_WHOLE_SITE, IDC_GRL_SOME_LEVELS,
                         s.wholeSite ? IDC_GRL_WHOLE_SITE : IDC_GRL_SOME_LEVELS);
        EnableLevelGroup(!s.wholeSite);
        ShowNumber(m_hWnd, IDC_GRL_LEVELS, s.nLevel);
        ShowNumber(m_hWnd, IDC_GRL_LEVELS_OTHER, s.nLevelOS);
        CheckBox(m_hWnd, IDC_GRL_NO_PARENT, s.dnp);
        CheckBox(m_hWnd, IDC_GRL_IGNORE_POPUPS, s.igPp);
        CheckBox(m_hWnd, IDC_GRL_JAVASCRIPT, s.prJava);
        CheckJavaScript();
        CheckBox(m_hWnd, IDC_GRL_MAIN_DOMAIN, s.allSOMD);
        CheckBox(m_hWnd, IDC_GRL_USE_INCLUDE, s.useIncSP);
        CheckBox(m_hWnd, IDC_GRL_USE_EXCLUDE, s.useExcSP);
        SetDlgItemText(IDC_GRL_PATHS_INCLUDE, s.incSP.sourceText);
        SetDlgItemText(IDC_GRL_PATHS_EXCLUDE, s.excSP.sourceText);
        EnablePathEdits();
    } catch (...) {
    }
}

void GrLevelsPage::ResetToDefaults()
{
    if (!m_hWnd)
        return;
    try {
        SetDlgItemText(IDC_GRL_LEVELS_OTHER, "0");
        SetDlgItemText(IDC_GRL_LEVELS, "2");
        CheckRadioButton(m_hWnd, IDC_GRL_WHOLE_SITE, IDC_GRL_SOME_LEVELS, IDC_GRL_SOME_LEVELS);
        EnableLevelGroup(true);
        CheckBox(m_hWnd, IDC_GRL_NO_PARENT, false);
        CheckBox(m_hWnd, IDC_GRL_JAVASCRIPT, false);
        CheckJavaScript();
        CheckBox(m_hWnd, IDC_GRL_MAIN_DOMAIN, false);
    } catch (...) {
    }
}
