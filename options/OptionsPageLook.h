// options/OptionsPageLook.h
#pragma once
#include <windows.h>
#include "foundation/FixedText.h"

class CWnd;

// What every options page does at its start: its header in bold (and, on an options page, grey) and, with a language file in
// use, the "Tahoma" rule, the translation by the page's dialog id and the header's own text.
// Keeps the fonts it made until it is destroyed (after the page's window).
class OptionsPageLook {
public:
    OptionsPageLook() {}
    ~OptionsPageLook();
    OptionsPageLook(const OptionsPageLook&) = delete;
    OptionsPageLook& operator=(const OptionsPageLook&) = delete;

    void Apply(CWnd* page, UINT dialogId, int headerId, LangTextId headerText);

private:
    HFONT m_bold = NULL;
    HFONT m_tahoma = NULL;
};
