// options/COptDialUp.h
#pragma once
#include <windows.h>
#include "options/OptionsPageLook.h"
#include "options/COptionsPage.h"
#include "options/OptionsSheet.h"
#include "platform/mfc/CString.h"

class CDUP;

// The "Dial Up" tab of the options sheet: the phone-book entry is written by its Apply button or
// at OK while a change is pending, the redial settings at OK.
class COptDialUp : public COptionsPage {
public:
    COptDialUp();

    // Only before the page's window is made; without a manager the page works as without RAS.
    void SetDialUpManager(CDUP* dup) { m_dup = dup; }
    void Lend(const OptionsSheetContext& context) override { m_dup = context.dialUp; }

    bool Apply() override;
    void ApplyEntry();

protected:
    BOOL OnInitDialog() override;

private:
    bool RasUsable() const;
    bool HasEntries() const;
    bool FillEntries();
    void ShowDialParams(bool storedPasswordFallback);
    void EnableEntryControls(BOOL enable);
    void OnUseDialUp();
    void OnEntryChosen();
    void OnEdited();

    CDUP* m_dup = nullptr;
    CString m_chosenEntry;
    OptionsPageLook m_look;

    DECLARE_MESSAGE_MAP()
};
