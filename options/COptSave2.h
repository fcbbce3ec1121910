// options/COptSave2.h
#pragma once
#include <windows.h>
#include "options/OptionsPageLook.h"
#include "options/COptionsPage.h"
#include "options/OptionsSheet.h"
#include "platform/mfc/CString.h"

// The start-immediately switch of the "Download File Info" dialog, as the program keeps it; the
// program lends it to the "Downloads" page.
class StartImmediatelySwitch {
public:
    virtual ~StartImmediatelySwitch() {}
    virtual bool IsOn() const = 0;
    virtual void Set(BYTE on) = 0;  // stores it at once
};

// The "Downloads" tab of the options sheet: its values are written at OK (Apply), the
// start-immediately switch at once.
class COptSave2 : public COptionsPage {
public:
    COptSave2();

    // Only before the page's window is made; null leaves the box disabled.
    void SetStartImmediately(StartImmediatelySwitch* setting) { m_startImmediately = setting; }
    void Lend(const OptionsSheetContext& context) override { m_startImmediately = context.startImmediately; }

    // Writes every value of the page; the duplicate choice last.
    bool Apply() override;
    void ApplyDuplicates();

    // The parameters of a known virus scanner for its program path, empty for any other program.
    static CString KnownScannerParameters(const char* programPath);
    // The entry of the duplicate list for the stored values (a missing one passed as -1): 0 asks,
    // 1-3 are the stored choices.
    static int DuplicateChoiceOf(__int64 rememberDuplLinks, __int64 duplLinks);

protected:
    BOOL OnInitDialog() override;

private:
    void OnScannerChange();
    void OnScannerBrowse();
    void OnStartImmediately();

    StartImmediatelySwitch* m_startImmediately = nullptr;
    OptionsPageLook m_look;

    DECLARE_MESSAGE_MAP()
};
