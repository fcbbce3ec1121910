// options/CAllControlsSheet.h
#pragma once
#include "options/COptionsPage.h"
#include "options/OptionsSheet.h"
#include "platform/mfc/CPropertySheet.h"
#include <memory>
#include <vector>

class COptGeneralBase;

// The modal options sheet: its pages, in the order of the page table, are made by the sheet and
// live as long as it does.  OK writes the opened pages in the order of their steps; a failed
// check keeps the sheet open at its page.
class CAllControlsSheet : public CPropertySheet {
public:
    enum { kProxyPage = 3, kDialUpPage = 5, kConfigTimeStep = 9 };

    // singlePage: only the table's page of that page number (none for another number), nothing
    // lent but the Dial Up page's manager, no configuration time.
    CAllControlsSheet(const char* caption, const OptionsSheetContext& context, bool singlePage, int pageNumber,
                      const OptionsPageEntry* table, size_t tableSize);
    ~CAllControlsSheet() override;

    // False when a page's check failed; that page is then the shown one.
    bool ApplyAll();
    COptionsPage* Page(int index) const;

protected:
    void OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void AddPages(const OptionsPageEntry* table, size_t tableSize);
    void PutOkInCancelsPlace();
    void SwitchAdvancedIntegration(int on);
    void PutAdvancedBoxBack();
    // The main window's wait window: opened (sent) or closed (posted).
    void TellWaitWindow(UINT command, bool post);

    struct Added {
        std::unique_ptr<COptionsPage> page;
        int applyStep;
    };
    std::vector<Added> m_added;
    OptionsSheetContext m_context;
    bool m_singlePage;
    bool m_runningOnNt = true;
    COptGeneralBase* m_general = nullptr;
    bool m_advancedGeneral = false;
};

// The pages of the program's sheet, in the order of their tabs.
extern const OptionsPageEntry kOptionsPages[];
extern const size_t kOptionsPageCount;

// Stores the time of a settings change where the program's other processes look for it.
void StampConfigTime();
