// dialogs/AnimatedProgressBar.h
#pragma once
#include <windows.h>

// A static control whose background shows one of four shades of blue (states 1-4) or the
// parent's usual colour; a row of them stepped by a timer makes a busy light.  Attach to a static
// of a dialog; the dialog answers WM_CTLCOLORSTATIC for it with Brush().
class AnimatedProgressBar {
public:
    AnimatedProgressBar();
    ~AnimatedProgressBar();
    AnimatedProgressBar(const AnimatedProgressBar&) = delete;
    AnimatedProgressBar& operator=(const AnimatedProgressBar&) = delete;

    void Attach(HWND control) { m_control = control; }
    // Repaints only when the state changes.
    void SetPos(int state);
    int GetPos() const { return m_state; }
    // The brush of the state; null for any other state, so that the parent's colour applies.
    HBRUSH Brush() const;

    static COLORREF ColourOf(int state);

private:
    HBRUSH m_brushes[4];
    int m_state;
    HWND m_control;
};
