// grabber/ui/GrStDlg.h
#pragma once
#include "dialogs/DialogFont.h"
#include "grabber/ui/GrWizardPageParts.h"
#include "platform/mfc/CDialog.h"
#include "resources/OrxApp/GrStDlgRes.h"

class Gr;
class GrabberSettings;
struct GrFilter;

// Step 4 of the grabber wizard: which found files are matched and downloaded.  The include and
// exclude choices live in the engine's settings and change as the lists' selections do.
class GrStDlg : public CDialog {
public:
    enum { IDD = IDD_GR_FILE_FILTERS_PAGE };
    GrStDlg(Gr* engine, CWnd* parent = NULL);

    // Page to settings and settings to page.
    void AMTS();
    void ASTM();
    void ResetToDefaults();
    void ToggleAdvanced();

    // Filter selection, also used by the templates.
    void IncludeChosen();
    void ExcludeChosen();
    // Selects the entry carrying the filter id; false when the list has none.
    bool SelectById(int listId, long id);
    void EnableExcludeGroup(bool enable);

    // "%s  ( %s )", or for an exclude filter without mask its name alone.
    static CString EntryText(const GrFilter& filter, bool include);

    GrabberSettings* settings;  // the engine's, not owned
    Gr* engine;                 // not owned

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void FillList(bool include);
    void AddFilter(bool include);
    void TakeChoice(bool include, const GrFilter& filter);
    void UpdateExcludeActive();
    void EnableSizeAndPaths();

    GrAdvancedPart m_advanced;
    DialogFont m_font;
};
