// dialogs/CaptionButton.h
#pragma once
#include <windows.h>

// The system metrics the caption button is placed by.
struct CaptionMetrics {
    int cxFrame, cyFrame, cxDlgFrame, cyDlgFrame;
    int cxSize, cySize, cyCaption, cxBorder, cyBorder, cxSmIcon;
    static CaptionMetrics FromSystem();
};

// Where the button, the title of the classic look and the hit rectangle (client coordinates) go
// in a window of the given width.
void LayoutCaptionButton(const CaptionMetrics& m, int windowWidth, bool thickFrame, RECT& button, RECT& text,
                         RECT& hit);

// An extra button in a window's caption, left of the standard ones, in the look of the system's
// minimise button.  The window procedure does the hit tests and clicks and calls Draw.
class CaptionButton {
public:
    CaptionButton(HWND window, HWND tooltip, const char* tipText, UINT toolId, UINT iconId);
    virtual ~CaptionButton();
    CaptionButton(const CaptionButton&) = delete;
    CaptionButton& operator=(const CaptionButton&) = delete;

    // With onlyWhenChanged, nothing happens while the pressed state is the last one drawn.
    void Draw(HWND window, HDC dc, const wchar_t* title, bool pressed, bool onlyWhenChanged);
    RECT GetButtonRect() const { return m_button; }
    RECT GetHitRect() const { return m_hit; }
    // The theme state the last themed drawing used (1 normal, 2 hot, 3 pressed, 5 disabled), 0 for
    // the classic look.
    int LastThemeState() const { return m_lastThemeState; }

    BYTE hot;
    BYTE activeLook;

private:
    void Layout(HWND window);
    void UpdateTool(HWND window);
    bool DrawThemed(HWND window, HDC dc, bool pressed);
    void DrawClassic(HWND window, HDC dc, const wchar_t* title, bool pressed);

    HICON m_icon;
    HMODULE m_theme;
    RECT m_button;
    RECT m_text;
    RECT m_hit;
    UINT m_toolId;
    int m_iconWidth;
    int m_iconHeight;
    int m_lastPressed;
    int m_lastThemeState;
    HWND m_tooltip;
};
