// options/FirstRunSettingsCheck.h
#pragma once
#include <windows.h>

// Set once before the integration's start-up pass: the stored program version ("orxvers") is
// not this build's (a new installation or an update).
extern int ProgramVersionChanged;

// The first start's questions: Internet Explorer's proxy and Windows dial-up, each taken over
// through the options sheet's one page on Yes; and the connection check for the start-up pass,
// the Contact command and the About box.  Made on the stack; `FSSettingsChecked` remembers that
// the questions were asked.
class FirstRunSettingsCheck {
public:
    virtual ~FirstRunSettingsCheck() {}

    // `FSSettingsChecked` (a DWORD; anything else counts as missing), 0 when missing.
    int IsDone();
    // Writes `FSSettingsChecked` = 1; a quiet start asked nothing and writes nothing, so that the
    // next start the user sees asks.
    void SetDone();
    void OfferIEProxy();
    void OfferDialUpOptions();
    // The check dialog with its first-run flag = mode; its two results.  A quiet start shows no
    // dialog: both results 0 (not known).
    void RunConnectionCheck(int mode, int* first, int* second);
    // The check on its own (automatic, no messages); -1 when the test page did not arrive whole.
    int CheckConnection();

    // The start's /n or /q: every question takes its quiet answer (No) and no dialog opens.
    static void SetQuietStart(bool quiet);
    static bool IsQuietStart();
};
