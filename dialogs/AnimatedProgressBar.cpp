// dialogs/AnimatedProgressBar.cpp
#include "dialogs/AnimatedProgressBar.h"

namespace {

const COLORREF kShades[4] = {RGB(0, 61, 246), RGB(66, 113, 253), RGB(116, 150, 253), RGB(167, 188, 250)};

} // namespace

COLORREF AnimatedProgressBar::ColourOf(int state)
{
    return state >= 1 && state <= 4 ? kShades[state - 1] : CLR_INVALID;
}

AnimatedProgressBar::AnimatedProgressBar() : m_state(-1), m_control(NULL)
{
    for (int i = 0; i < 4; ++i)
        m_brushes[i] = CreateSolidBrush(kShades[i]);
}

AnimatedProgressBar::~AnimatedProgressBar()
{
    for (HBRUSH brush : m_brushes)
        if (brush)
            DeleteObject(brush);
}

void AnimatedProgressBar::SetPos(int state)
{
    if (state == m_state)
        return;
    m_state = state;
    if (m_control)
        InvalidateRect(m_control, NULL, TRUE);
}

HBRUSH AnimatedProgressBar::Brush() const
{
    return m_state >= 1 && m_state <= 4 ? m_brushes[m_state - 1] : NULL;
}
