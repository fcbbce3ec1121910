// options/SpecialKeysSettings.h
#pragma once
#include <windows.h>

// The keys held while clicking a link that force or prevent a take-over, and the switch that
// skips web pages while a key is held: eleven DWORDs of the subkey SpecialKeys of the settings
// key, which the click agent reads too.  One object in the program (GetSpecialKeysSettings).
class SpecialKeysSettings {
public:
    // Key bits of the two sets.
    enum { kAlt = 1, kShift = 2, kCtrl = 4, kIns = 8 };

    // The defaults, then the stored values (a profile without SpecialKeys takes the two old
    // switches of the settings key and gets the subkey written).
    SpecialKeysSettings();
    virtual ~SpecialKeysSettings() {}

    void Load();
    // Creates or opens SpecialKeys and writes all eleven values; nothing when it cannot.
    void Save();
    int PreventKeys() const;
    int ForceKeys() const;
    // Both sets in use, one may not be contained in the other (the empty set is contained in every
    // set).
    static bool IsChoiceAllowed(bool forceOn, bool preventOn, int preventKeys, int forceKeys);

    int useKeyToForce;    // UseKeyToForce
    int useKeyToPrevent;  // UseKeyToPrevent
    int altP;             // AltP
    int shiftP;           // ShiftP
    int ctrlP;            // CtrlP
    int altF;             // AltF
    int ctrlF;            // CtrlF
    int shiftF;           // ShiftF
    int insF;             // InsF
    int checkMouse;       // CheckMouse
    int skipHtml;         // SkipHtml
};

// The program's one object, built on first use (the start-up builds it).
SpecialKeysSettings& GetSpecialKeysSettings();
