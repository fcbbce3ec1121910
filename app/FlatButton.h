// app/FlatButton.h
#pragma once
#include "platform/mfc/CButton.h"

// The small owner-drawn "x" button that closes the category pane: flat until the cursor is over
// it, then a blue "x" in a raised frame.
class FlatButton : public CButton {
public:
    FlatButton();
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

    COLORREF hotTextColour;
    COLORREF faceColour;
    COLORREF textColour;
    RECT lastRect;
    // One hover mark for every flat button of the program.
    static bool hover;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnMouseMove();
    void OnTimer();
};
