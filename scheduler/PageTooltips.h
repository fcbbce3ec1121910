// scheduler/PageTooltips.h
#pragma once
#include <windows.h>

// Tooltips over the child controls of a dialog page: the language file's tooltip text of the
// control's id, else the program's string of that id; a control with neither has none.
class PageTooltips {
public:
    PageTooltips() {}
    ~PageTooltips();
    PageTooltips(const PageTooltips&) = delete;
    PageTooltips& operator=(const PageTooltips&) = delete;

    void Create(HWND page);
    // WM_NOTIFY of the page: true when it asked a tooltip's text, which is then filled in.
    bool OnNotify(LPARAM lParam);
    // The text of a control id ("" when it has none).
    static const char* TextOf(int controlId, char* buffer, int size);

private:
    HWND m_tip = NULL;
    char m_text[512] = "";
};
