// options/COptionsPage.h
#pragma once
#include "platform/mfc/CPropertyPage.h"

struct OptionsSheetContext;

// A page of the options sheet.  The sheet lends it the main window's objects before its window
// exists, and asks it to write what waits for OK only when its window was made (its tab opened).
class COptionsPage : public CPropertyPage {
public:
    explicit COptionsPage(UINT nIDTemplate) : CPropertyPage(nIDTemplate) {}

    // The context outlives the page's window; a single-page sheet lends an empty one.
    virtual void Lend(const OptionsSheetContext& context) { (void)context; }
    // Writes the values the sheet's OK stores.  False when a check failed: the page has told the
    // user why, nothing later is written and the sheet stays open at this page.
    virtual bool Apply() { return true; }

    // The options sheet writes its pages itself, in the order of their steps; in a sheet of the
    // system's own each page writes at that sheet's OK.
    void LeaveApplyToSheet() { m_sheetApplies = true; }

    // The page's header static, drawn in the pages' grey.
    void SetHeader(int id) { m_headerId = id; }
    static const COLORREF kHeaderColour = RGB(105, 105, 105);

    // Tool tips on every control.  With a name the page answers them (the language file's tip for
    // the control, else the string resource of its id) and logs a fault under that name.
    void EnableTooltips(const char* answeredBy = NULL);

protected:
    BOOL OnApply() override { return m_sheetApplies || Apply() ? TRUE : FALSE; }
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    bool m_sheetApplies = false;
    int m_headerId = 0;
    const char* m_tipsAnsweredBy = NULL;
    char m_tip[256] = "";
};

// One page of the sheet: how it is made (a row may choose its class by what is lent), the language text of its tab (the template's caption
// without a language file), where its values come in the order of OK (the configuration time is
// stamped after step kConfigTimeStep), and the page number a single-page sheet shows it by (0:
// only in the full sheet).
struct OptionsPageEntry {
    COptionsPage* (*make)(const OptionsSheetContext& context);
    int titleText;
    int applyStep;
    int singlePageNumber;
};
