// grabber/ui/GrStartPage.h
#pragma once
#include "dialogs/DialogFont.h"
#include "grabber/ui/GrWizardPageParts.h"
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/GrStartPageRes.h"

class Gr;
class SiteLoginStore;

enum { ID_GR_TEMPLATE_CHOSEN = 5145, ID_GR_ENABLE_CONTROL = 5146 };

// Step 1 of the grabber wizard: project name, start page, template, site login, manual login page
// and logout page.  The start page is edited in a wide edit where the system allows.
class GrStartPage : public CDialog {
public:
    enum { IDD = IDD_GR_START_PAGE };
    GrStartPage(Gr* engine, SiteLoginStore* siteLogins, CWnd* parent = NULL);

    // The address as the grabber takes it: "http://" added without a scheme; false for a scheme
    // other than http and https, with refused the text up to and including its colon.
    static bool NormaliseAddress(const char* text, CString& result, CString& refused);

    // Next from step 1: false keeps the step (after its message).
    bool CheckInput();
    void PageToSettings();
    void SettingsToPage();
    void SetReadOnly();
    void ToggleAdvanced() { m_advanced.Toggle(); }
    // The start page's text in narrow form (at most 1999 characters).
    CString StartPageText() const;
    void SetStartPageText(const CString& text);

    Gr* engine;                   // not owned
    SiteLoginStore* siteLogins;  // not owned
    CString normalisedStartPage;
    CString normalisedManualPage;
    CString normalisedLogoutPage;
    HWND startPageEdit;
    bool wideMode;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void CreateWideEdit();
    void FillTemplates();
    void LookUpLogin();
    void EnableLoginControls(bool enable);
    bool CheckOne(const CString& text, int captionId, CString& normalised);
    bool Refuse(int textId, int captionId, const char* argument = nullptr);

    GrAdvancedPart m_advanced;
    DialogFont m_font;
};
