// tests/dialogs/CaptionButtonTest.cpp
#include "dialogs/CaptionButton.h"
#include "dialogs/AnimatedProgressBar.h"
#include <gtest/gtest.h>

namespace {

TEST(CaptionButtonTest, PlacedLeftOfTheThreeStandardButtons)
{
    CaptionMetrics m = {4, 4, 3, 3, 18, 18, 19, 1, 1, 16};
    const struct {
        bool thick;
        RECT button, text, hit;
    } cases[] = {
        // caption right = 400 - 4 = 396, bottom = 4 + 19 - 1 = 22
        {true, {396 - 72 + 8, 6, 396 - 54 + 4, 20}, {24, 4, 332 - 4, 23}, {332 - 4, 6 - 21, 346 - 4, 20 - 21}},
        {false, {397 - 72 + 8, 5, 397 - 54 + 4, 19}, {23, 3, 333 - 4, 22}, {333 - 4, 5 - 21, 347 - 4, 19 - 21}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.thick);
        RECT button, text, hit;
        LayoutCaptionButton(m, 400, c.thick, button, text, hit);
        EXPECT_TRUE(EqualRect(&c.button, &button)) << button.left << "," << button.top << "," << button.right << ","
                                                   << button.bottom;
        EXPECT_TRUE(EqualRect(&c.text, &text)) << text.left << "," << text.top << "," << text.right << ","
                                               << text.bottom;
        EXPECT_TRUE(EqualRect(&c.hit, &hit)) << hit.left << "," << hit.top << "," << hit.right << "," << hit.bottom;
    }
}

// Drawing twice with the same pressed state and only-when-changed draws once.
TEST(CaptionButtonTest, OnlyChangesAreDrawnAgain)
{
    HWND window = CreateWindowExA(0, "STATIC", "t", WS_OVERLAPPEDWINDOW, 0, 0, 400, 200, NULL, NULL, NULL, NULL);
    ASSERT_TRUE(window);
    CaptionButton button(window, NULL, "Minimize to system tray", 1000, 287);
    button.activeLook = 0;
    button.Draw(window, NULL, L"t", false, true);
    EXPECT_EQ(1, button.activeLook);
    button.activeLook = 0;
    button.Draw(window, NULL, L"t", false, true);
    EXPECT_EQ(0, button.activeLook);  // nothing changed: not drawn
    button.Draw(window, NULL, L"t", true, true);
    EXPECT_EQ(1, button.activeLook);
    DestroyWindow(window);
}

TEST(AnimatedProgressBarTest, FourShadesAndTheParentsColourOtherwise)
{
    const COLORREF shades[] = {RGB(0, 61, 246), RGB(66, 113, 253), RGB(116, 150, 253), RGB(167, 188, 250)};
    AnimatedProgressBar bar;
    EXPECT_EQ(-1, bar.GetPos());
    EXPECT_EQ(NULL, bar.Brush());
    for (int state = 1; state <= 4; ++state) {
        bar.SetPos(state);
        LOGBRUSH brush = {};
        ASSERT_TRUE(GetObjectA(bar.Brush(), sizeof(brush), &brush));
        EXPECT_EQ(shades[state - 1], brush.lbColor);
    }
    bar.SetPos(0);
    EXPECT_EQ(NULL, bar.Brush());
}

TEST(AnimatedProgressBarTest, TheSameStateDoesNotRepaint)
{
    HWND parent = CreateWindowExA(0, "STATIC", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, NULL, NULL, NULL, NULL);
    HWND cell = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 20, 10, parent, NULL, NULL, NULL);
    ASSERT_TRUE(cell);
    UpdateWindow(parent);
    AnimatedProgressBar bar;
    bar.Attach(cell);
    bar.SetPos(2);
    RECT dirty;
    EXPECT_TRUE(GetUpdateRect(cell, &dirty, FALSE));
    ValidateRect(cell, NULL);
    bar.SetPos(2);
    EXPECT_FALSE(GetUpdateRect(cell, &dirty, FALSE));
    DestroyWindow(parent);
}

} // namespace
