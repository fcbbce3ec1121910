// grabber/ui/HyperlinkStatic.h
#pragma once
#include "platform/mfc/CStatic.h"

// A static text that acts as a link: the hand cursor over it.  The cursor is resource 106 of
// the system's help program in the Windows folder, loaded once per run; without it the cursor
// stays as it is.
class HyperlinkStatic : public CStatic {
public:
    // The hand cursor, or null when the help program has none (tried once).
    static HCURSOR HandCursor();

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
