// tests/grabber/ui/GrStatsDlgTest.cpp
#include "grabber/ui/GrStatsDlg.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <string>

namespace {

std::string Text(HWND dialog, int id)
{
    char text[256] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

class GrStatsDlgTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        CloseGlobalOrxRegKeyForTests();
        ASSERT_TRUE(OpenGlobalOrxRegKey());
        ASSERT_TRUE(stats.Create());
        dialog = stats.m_hWnd;
    }
    void TearDown() override
    {
        stats.DestroyWindow();
        CloseGlobalOrxRegKeyForTests();
    }

    orxtest::ScratchRegistry registry;
    orxtest::MessageRecorder grabber;
    GrStatsDlg stats;
    HWND dialog = NULL;
};

TEST_F(GrStatsDlgTest, EachCounterCommandWritesItsOwnValue)
{
    struct Case {
        UINT command;
        int control;
        LPARAM value;
        const char* shown;
    };
    const Case cases[] = {
        {ID_GR_STAT_TOTAL, IDC_GRST_TOTAL, 20000, "20000"},
        {ID_GR_STAT_EXPLORED, IDC_GRST_EXPLORED, 7, "7"},
        {ID_GR_STAT_MATCHED, IDC_GRST_MATCHED, 0x7FFFFFFF, "2147483647"},
        {ID_GR_STAT_DOWNLOADED, IDC_GRST_DOWNLOADED, -1, "-1"},
        {ID_GR_STAT_SIMPLE_PAGES, IDC_GRST_SIMPLE, 12, "12"},
        {ID_GR_STAT_ADVANCED_PAGES, IDC_GRST_ADVANCED, 3, "3"},
    };
    const int allValues[] = {IDC_GRST_TOTAL, IDC_GRST_EXPLORED, IDC_GRST_MATCHED,
                             IDC_GRST_DOWNLOADED, IDC_GRST_SIMPLE, IDC_GRST_ADVANCED};
    EXPECT_EQ("Orx Grabber Statistics", [&] { char c[64] = ""; GetWindowTextA(dialog, c, 64); return std::string(c); }());
    EXPECT_EQ("status", Text(dialog, IDC_GRST_STATUS));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // The other counters still read as before: only the named one changes.
        std::string before[6];
        for (int i = 0; i < 6; ++i)
            before[i] = Text(dialog, allValues[i]);
        SendMessageA(dialog, WM_COMMAND, c.command, c.value);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(allValues[i] == c.control ? std::string(c.shown) : before[i], Text(dialog, allValues[i]));
    }
    stats.SetStatusText(L"Exploring site");
    EXPECT_EQ("Exploring site", Text(dialog, IDC_GRST_STATUS));
}

TEST_F(GrStatsDlgTest, EnterAndEscapeKeepItAndCloseOnlyHidesAndTellsTheGrabberWindow)
{
    ASSERT_TRUE(WriteSettingDword("GrStVsbt", 1));
    stats.SetGrabberWindow(grabber.Handle());
    ShowWindow(dialog, SW_SHOWNOACTIVATE);
    for (WPARAM id : {(WPARAM)0, (WPARAM)IDOK, (WPARAM)IDCANCEL})
        SendMessageA(dialog, WM_COMMAND, id, 0);
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_EQ(1u, ReadSettingDword("GrStVsbt", 7));
    SendMessageA(dialog, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_FALSE(IsWindowVisible(dialog));
    EXPECT_EQ(0u, ReadSettingDword("GrStVsbt", 7));
    ASSERT_TRUE(grabber.PumpUntil([&] { return !grabber.CommandIds().empty(); }, 5000));
    EXPECT_EQ((std::vector<WPARAM>{ID_GR_STATS_CLOSED}), grabber.CommandIds());
}

TEST_F(GrStatsDlgTest, CloseWithoutAGrabberWindowTellsNobody)
{
    ASSERT_TRUE(WriteSettingDword("GrStVsbt", 1));
    ShowWindow(dialog, SW_SHOWNOACTIVATE);
    SendMessageA(dialog, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(dialog));
    EXPECT_EQ(0u, ReadSettingDword("GrStVsbt", 7));
    grabber.PumpPending();
    EXPECT_TRUE(grabber.CommandIds().empty());
}

} // namespace
