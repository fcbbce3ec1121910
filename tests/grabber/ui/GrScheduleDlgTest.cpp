// tests/grabber/ui/GrScheduleDlgTest.cpp
#include "grabber/ui/GrScheduleDlg.h"
#include "foundation/FixedText.h"
#include "scheduler/GrSchedule.h"
#include "scheduler/ScheduleRule.h"
#include "tests/support/ModalDialogDriver.h"
#include <commctrl.h>
#include <gtest/gtest.h>
#include <functional>
#include <string>

namespace {

bool Checked(HWND dialog, int id)
{
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

bool Enabled(HWND dialog, int id)
{
    return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE;
}

bool Visible(HWND dialog, int id)
{
    return IsWindowVisible(GetDlgItem(dialog, id)) != FALSE;
}

void Click(HWND dialog, int id)
{
    SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

std::string PickerTime(HWND dialog, int id)
{
    SYSTEMTIME time = {};
    if (SendDlgItemMessageA(dialog, id, DTM_GETSYSTEMTIME, 0, (LPARAM)&time) != GDT_VALID)
        return "none";
    char text[32];
    snprintf(text, sizeof text, "%02d:%02d:%02d", time.wHour, time.wMinute, time.wSecond);
    return text;
}

class GrScheduleDlgTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        INITCOMMONCONTROLSEX init = {sizeof(init), ICC_DATE_CLASSES};
        InitCommonControlsEx(&init);
    }
    INT_PTR Run(const std::function<void(HWND)>& script, bool ok = true)
    {
        GrScheduleDlg dialog(&schedule, "My site");
        return orxtest::RunModalDialog([&] { return dialog.DoModal(); }, [&](HWND window) {
            script(window);
            PostMessageA(window, WM_COMMAND, ok ? IDOK : IDCANCEL, 0);
        });
    }
    GrSchedule schedule;
};

TEST_F(GrScheduleDlgTest, ANewScheduleShowsTheDefaults)
{
    ASSERT_EQ(IDOK, Run([](HWND d) {
        EXPECT_EQ("My site", orxtest::ControlText(d, IDC_GRSC_PROJECT));
        EXPECT_EQ("23:00:00", PickerTime(d, IDC_GRSC_START_TIME));
        EXPECT_EQ("07:30:00", PickerTime(d, IDC_GRSC_STOP_TIME));
        EXPECT_EQ("2", orxtest::ControlText(d, IDC_GRSC_HOURS));
        EXPECT_EQ("0", orxtest::ControlText(d, IDC_GRSC_MINUTES));
        for (int day = IDC_GRSC_MONDAY; day <= IDC_GRSC_SUNDAY; ++day)
            EXPECT_TRUE(Checked(d, day)) << day;
        EXPECT_TRUE(Checked(d, IDC_GRSC_ONE_TIME));
        EXPECT_TRUE(Checked(d, IDC_GRSC_ONCE_AT));
        EXPECT_TRUE(Checked(d, IDC_GRSC_EXPLORE_ONLY));
        EXPECT_TRUE(Visible(d, IDC_GRSC_DATE));
        EXPECT_FALSE(Visible(d, IDC_GRSC_REPEAT));
    }));
    EXPECT_EQ(1, schedule.action);
    EXPECT_EQ(1, schedule.oneTime);
    EXPECT_EQ(0, schedule.repeat);
    EXPECT_EQ(0, schedule.period);
    EXPECT_EQ(127, schedule.weekdayMask);
    EXPECT_EQ(LocalMinuteOfDay(MakeLocalTime(2005, 1, 1, 23, 0)), LocalMinuteOfDay(TimeFrom32(schedule.startTime)));
}

TEST_F(GrScheduleDlgTest, WithoutStartTheDaysAndTheDateAreOffWhateverOnceAtSays)
{
    Run([](HWND d) {
        for (int once : {IDC_GRSC_ONCE_AT, IDC_GRSC_DAILY}) {
            SCOPED_TRACE(once);
            Click(d, once);
            if (Checked(d, IDC_GRSC_START))
                Click(d, IDC_GRSC_START);
            EXPECT_FALSE(Enabled(d, IDC_GRSC_DATE));
            EXPECT_FALSE(Enabled(d, IDC_GRSC_MONDAY));
            EXPECT_FALSE(Enabled(d, IDC_GRSC_START_TIME));
            Click(d, IDC_GRSC_START);
            EXPECT_TRUE(Enabled(d, IDC_GRSC_START_TIME));
            EXPECT_EQ(once == IDC_GRSC_ONCE_AT, Enabled(d, IDC_GRSC_DATE));
            EXPECT_EQ(once == IDC_GRSC_DAILY, Enabled(d, IDC_GRSC_MONDAY));
        }
    }, false);
    EXPECT_EQ(0, schedule.action) << "Cancel writes nothing";
}

TEST_F(GrScheduleDlgTest, PeriodicTurnsExploreOnlyIntoDownloadCheckedAndKeepsARepeatOfNinetyMinutes)
{
    ASSERT_EQ(IDOK, Run([](HWND d) {
        Click(d, IDC_GRSC_PERIODIC);
        EXPECT_FALSE(Checked(d, IDC_GRSC_EXPLORE_ONLY));
        EXPECT_FALSE(Enabled(d, IDC_GRSC_EXPLORE_ONLY));
        EXPECT_TRUE(Checked(d, IDC_GRSC_DOWNLOAD_CHECKED));
        EXPECT_TRUE(Visible(d, IDC_GRSC_REPEAT));
        EXPECT_FALSE(Visible(d, IDC_GRSC_DATE));
        Click(d, IDC_GRSC_START);
        Click(d, IDC_GRSC_REPEAT);
        EXPECT_TRUE(Enabled(d, IDC_GRSC_HOURS));
        SetDlgItemTextA(d, IDC_GRSC_HOURS, "1");
        SetDlgItemTextA(d, IDC_GRSC_MINUTES, "30");
        Click(d, (IDC_GRSC_MONDAY + 1));
        Click(d, IDC_GRSC_OPEN_FILE);
        SetDlgItemTextA(d, IDC_GRSC_FILE, "");
    }));
    EXPECT_EQ(3, schedule.action);
    EXPECT_EQ(0, schedule.oneTime);
    EXPECT_EQ(1, schedule.repeat);
    EXPECT_EQ(90, schedule.period);
    EXPECT_EQ(1, schedule.startEnabled);
    EXPECT_EQ(127 - 2, schedule.weekdayMask);
    EXPECT_EQ(0, schedule.openFileWhenDone) << "an empty file name turns opening off";

    schedule.projectId = 7;
    ASSERT_EQ(IDOK, Run([](HWND d) {
        EXPECT_TRUE(Checked(d, IDC_GRSC_PERIODIC));
        EXPECT_TRUE(Checked(d, IDC_GRSC_REPEAT));
        EXPECT_EQ("1", orxtest::ControlText(d, IDC_GRSC_HOURS));
        EXPECT_EQ("30", orxtest::ControlText(d, IDC_GRSC_MINUTES));
        EXPECT_FALSE(Checked(d, (IDC_GRSC_MONDAY + 1)));
        EXPECT_TRUE(Checked(d, (IDC_GRSC_MONDAY + 2)));
        EXPECT_TRUE(Checked(d, IDC_GRSC_DOWNLOAD_CHECKED));
        Click(d, IDC_GRSC_EXPLORE_DOWNLOAD);
    }));
    EXPECT_EQ(2, schedule.action);
    EXPECT_EQ(90, schedule.period);
}

} // namespace
