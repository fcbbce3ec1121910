// grabber/ui/GrLevelsPage.h
#pragma once
#include "dialogs/DialogFont.h"
#include "grabber/ui/GrWizardPageParts.h"
#include "grabber/ui/HyperlinkStatic.h"
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/GrLevelsPageRes.h"

class Gr;

// Step 3 of the grabber wizard: which pages are explored, how deep, and whether scripts run.  A
// child of the wizard, which moves the engine's settings through it; nothing is checked on Next.
class GrLevelsPage : public CDialog {
public:
    enum { IDD = IDD_GR_LEVELS_PAGE };
    explicit GrLevelsPage(Gr* engine, CWnd* parent = NULL);

    void SettingsToPage();
    void PageToSettings();
    void ResetToDefaults();
    void ToggleAdvanced() { m_advanced.Toggle(); }
    // The wizard's ID_GR_ENABLE_CONTROL: "Don't explore parent directories" only inside a folder.
    void EnableParentCheck(bool enable);

    Gr* engine;  // not owned
    // Set by the wizard on entering step 3 with "Process JavaScript" unchecked, cleared on leaving.
    bool javaWarningArmed;
    bool javaWarningNotShown;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void CheckJavaScript();
    void EnableLevelGroup(bool enable);
    void EnablePathEdits();

    GrAdvancedPart m_advanced;
    GrLinkLook m_linkLook;
    HyperlinkStatic m_riskLink;
    HyperlinkStatic m_levelsLink;
    DialogFont m_font;
};
