// tests/scheduler/CScheduleTabTest.cpp
// The Schedule page in a sheet of its own: schedules through the page and back, the controls each
// mode and box enables, and the change notices it sends the Scheduler dialog.
#include "scheduler/CScheduleTab.h"
#include "foundation/FixedText.h"
#include "platform/mfc/CPropertySheet.h"
#include "scheduler/QueueCommand.h"
#include "scheduler/QueueSchedule.h"
#include "scheduler/ScheduleRule.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <commctrl.h>
#include <memory>
#include <string>

namespace {

class ScheduleTabTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        INITCOMMONCONTROLSEX init = {sizeof(init), ICC_DATE_CLASSES | ICC_TAB_CLASSES};
        InitCommonControlsEx(&init);
        ASSERT_TRUE(m_hostWnd.Attach(m_host.Handle()));
    }
    void TearDown() override
    {
        m_sheet.reset();
        m_page.reset();
        m_hostWnd.Detach();
    }
    // The page made for a queue, showing the schedule.
    HWND Open(const QueueSchedule& schedule, long queueId)
    {
        m_sheet.reset();
        m_page.reset(new CScheduleTab);
        m_shown = schedule;
        m_page->SetSchedule(&m_shown, queueId);
        m_page->notifyWindow = m_host.Handle();
        m_sheet.reset(new CPropertySheet);
        m_sheet->AddPage(m_page.get());
        EXPECT_TRUE(m_sheet->Create(&m_hostWnd, WS_CHILD | WS_VISIBLE, WS_EX_CONTROLPARENT));
        m_host.Clear();
        return m_page->GetSafeHwnd();
    }
    QueueSchedule Stored()
    {
        QueueSchedule s;
        m_page->StoreToSchedule(s);
        return s;
    }
    size_t Changes()
    {
        size_t n = 0;
        for (WPARAM id : m_host.CommandIds())
            n += id == ID_SCHED_PAGE_CHANGED;
        return n;
    }
    static long At(int year, int month, int day, int hour, int minute)
    {
        return TimeTo32(MakeLocalTime(year, month, day, hour, minute));
    }

    orxtest::MessageRecorder m_host;
    CWnd m_hostWnd;
    QueueSchedule m_shown;
    std::unique_ptr<CScheduleTab> m_page;
    std::unique_ptr<CPropertySheet> m_sheet;
};

bool Enabled(HWND page, int id)
{
    return IsWindowEnabled(GetDlgItem(page, id)) != FALSE;
}

bool Shown(HWND page, int id)
{
    return (GetWindowLongA(GetDlgItem(page, id), GWL_STYLE) & WS_VISIBLE) != 0;
}

TEST_F(ScheduleTabTest, SchedulesComeBackFromThePageAsTheyWent)
{
    struct Case {
        const char* why;
        long queue;
        void (*set)(QueueSchedule&);
    };
    const Case cases[] = {
        {"the defaults", 3, [](QueueSchedule&) {}},
        {"periodic with a repeat every 95 minutes", 2,
         [](QueueSchedule& s) {
             s.oneTime = 0, s.repeat = 1, s.period = 95, s.isStartEnabled = 1, s.isStopEnabled = 1;
             s.startDaysOfWeek = 1 | 4 | 64;
         }},
        {"once at a date, with every when-done action", 1,
         [](QueueSchedule& s) {
             s.onceAt = 1, s.isStartEnabled = 1, s.startDay = At(2031, 7, 14, 0, 0);
             s.startTime = At(2031, 7, 14, 6, 45), s.stopTime = At(2031, 7, 14, 22, 5);
             s.isHangUpModem = 1, s.exitWhenDone = 1, s.isTurnOffComputer = 1, s.isForceTurnOff = 1;
             s.startWithProgram = 1, s.retries = 7;
         }},
        {"a file to open", 3,
         [](QueueSchedule& s) { s.openFileWhenDone = 1, s.fileToOpen = "C:\\tools\\after queue.cmd"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        QueueSchedule in;
        in.startDay = At(2030, 1, 2, 0, 0);
        c.set(in);
        Open(in, c.queue);
        QueueSchedule out = Stored();
        EXPECT_EQ(in.oneTime, out.oneTime);
        EXPECT_EQ(in.repeat, out.repeat);
        // A period is kept only with its repeat.
        EXPECT_EQ(in.repeat ? in.period : 0, out.period);
        EXPECT_EQ(in.retries, out.retries);
        EXPECT_STREQ(in.fileToOpen, out.fileToOpen);
        EXPECT_EQ(in.openFileWhenDone, out.openFileWhenDone);
        EXPECT_EQ(in.isStartEnabled, out.isStartEnabled);
        EXPECT_EQ(in.isStopEnabled, out.isStopEnabled);
        EXPECT_EQ(in.onceAt, out.onceAt);
        EXPECT_EQ(LocalMinuteOfDay(TimeFrom32(in.startTime)), LocalMinuteOfDay(TimeFrom32(out.startTime)));
        EXPECT_EQ(LocalMinuteOfDay(TimeFrom32(in.stopTime)), LocalMinuteOfDay(TimeFrom32(out.stopTime)));
        struct tm day = LocalTimeOf(TimeFrom32(in.startDay)), back = LocalTimeOf(TimeFrom32(out.startDay));
        EXPECT_EQ(day.tm_year, back.tm_year);
        EXPECT_EQ(day.tm_mon, back.tm_mon);
        EXPECT_EQ(day.tm_mday, back.tm_mday);
        EXPECT_EQ(in.startDaysOfWeek, out.startDaysOfWeek);
        EXPECT_EQ(in.isForceTurnOff, out.isForceTurnOff);
        EXPECT_EQ(in.isTurnOffComputer, out.isTurnOffComputer);
        EXPECT_EQ(in.exitWhenDone, out.exitWhenDone);
        EXPECT_EQ(in.isHangUpModem, out.isHangUpModem);
        EXPECT_EQ(in.startWithProgram, out.startWithProgram);
        EXPECT_EQ(0u, Changes()) << "showing a schedule is no change";
    }
}

TEST_F(ScheduleTabTest, ThePeriodRetriesAndFileFollowTheirControls)
{
    QueueSchedule periodic;
    periodic.oneTime = 0;
    periodic.repeat = 1;
    periodic.period = 150;
    periodic.retries = 0;
    HWND page = Open(periodic, 2);
    EXPECT_EQ("2", orxtest::ControlText(page, IDC_ST_HOURS));
    EXPECT_EQ("30", orxtest::ControlText(page, IDC_ST_MINUTES));
    EXPECT_EQ("10", orxtest::ControlText(page, IDC_ST_RETRIES)) << "no retry limit shows the usual ten, box off";
    EXPECT_EQ(static_cast<UINT>(BST_UNCHECKED), IsDlgButtonChecked(page, IDC_ST_RETRIES_BOX));
    EXPECT_FALSE(Enabled(page, IDC_ST_RETRIES));
    const struct {
        const char* hours;
        const char* minutes;
        const char* retries;
        bool retriesBox;
        const char* file;
        bool fileBox;
        long period, storedRetries;
        BYTE openFile;
    } cases[] = {
        {"3", "15", "4", true, "C:\\a.exe", true, 195, 4, 1},
        {"0", "45", "0", true, "C:\\a.exe", false, 45, 0, 0},
        {"1", "0", "", true, "", true, 60, 0, 0},
        {"", "", "9", false, "  ", true, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.hours) + ":" + c.minutes);
        SetDlgItemTextA(page, IDC_ST_HOURS, c.hours);
        SetDlgItemTextA(page, IDC_ST_MINUTES, c.minutes);
        SetDlgItemTextA(page, IDC_ST_RETRIES, c.retries);
        CheckDlgButton(page, IDC_ST_RETRIES_BOX, c.retriesBox ? BST_CHECKED : BST_UNCHECKED);
        SetDlgItemTextA(page, IDC_ST_FILE, c.file);
        CheckDlgButton(page, IDC_ST_OPEN_FILE, c.fileBox ? BST_CHECKED : BST_UNCHECKED);
        QueueSchedule s = Stored();
        EXPECT_EQ(c.period, s.period);
        EXPECT_EQ(c.storedRetries, s.retries);
        EXPECT_EQ(c.openFile, s.openFileWhenDone) << "an empty path turns the box off";
        EXPECT_STREQ(c.file, s.fileToOpen);
    }
    // Without a repeat no period is kept, and the page shows two hours when it comes back.
    CheckDlgButton(page, IDC_ST_REPEAT, BST_UNCHECKED);
    QueueSchedule s = Stored();
    EXPECT_EQ(0, s.period);
    EXPECT_EQ(0, s.repeat);
    page = Open(s, 2);
    EXPECT_EQ("2", orxtest::ControlText(page, IDC_ST_HOURS));
    EXPECT_EQ("0", orxtest::ControlText(page, IDC_ST_MINUTES));
}

// The Scheduler shows one queue after another on the same page: a queue without a file to open
// shows none, not the last queue's.
TEST_F(ScheduleTabTest, TheNextQueueShowsItsOwnFileToOpenOrNone)
{
    QueueSchedule withFile;
    withFile.openFileWhenDone = 1;
    withFile.fileToOpen = "C:\\tools\\after-queue.bat";
    HWND page = Open(withFile, 4);
    EXPECT_EQ("C:\\tools\\after-queue.bat", orxtest::ControlText(page, IDC_ST_FILE));
    const struct {
        const char* why;
        const char* file;
    } next[] = {{"none", ""}, {"another", "D:\\x.cmd"}, {"none again", ""}};
    for (const auto& n : next) {
        SCOPED_TRACE(n.why);
        m_shown = QueueSchedule();
        m_shown.fileToOpen = n.file;
        m_shown.openFileWhenDone = n.file[0] != 0;
        m_page->SetSchedule(&m_shown, 1);
        m_page->LoadFromSchedule();
        EXPECT_EQ(n.file, orxtest::ControlText(page, IDC_ST_FILE));
        EXPECT_STREQ(n.file, Stored().fileToOpen);
    }
}

TEST_F(ScheduleTabTest, EachQueueKeepsItsOwnModeAndTheModeShowsItsControls)
{
    const struct {
        long queue;
        BYTE oneTime;
        bool oneTimeRadio, periodicRadio;
    } queues[] = {{1, 1, true, false}, {2, 0, false, true}, {3, 1, true, true}, {4, 0, true, true}};
    for (const auto& q : queues) {
        SCOPED_TRACE(q.queue);
        QueueSchedule s;
        s.oneTime = q.oneTime;
        HWND page = Open(s, q.queue);
        EXPECT_EQ(q.oneTimeRadio, Enabled(page, IDC_ST_ONE_TIME));
        EXPECT_EQ(q.periodicRadio, Enabled(page, IDC_ST_PERIODIC));
        for (int id : {IDC_ST_ONCE_AT, IDC_ST_DAILY, IDC_ST_START_DAY})
            EXPECT_EQ(q.oneTime != 0, Shown(page, id)) << id;
        for (int id : {IDC_ST_REPEAT, IDC_ST_HOURS, IDC_ST_HOURS_LABEL, IDC_ST_MINUTES, IDC_ST_MINUTES_LABEL,
                       IDC_ST_DAILY_LABEL})
            EXPECT_EQ(q.oneTime == 0, Shown(page, id)) << id;
    }
    // Choosing the other mode swaps the controls.
    QueueSchedule s;
    HWND page = Open(s, 3);
    SendDlgItemMessageA(page, IDC_ST_PERIODIC, BM_CLICK, 0, 0);
    EXPECT_TRUE(Shown(page, IDC_ST_REPEAT));
    EXPECT_FALSE(Shown(page, IDC_ST_ONCE_AT));
    EXPECT_EQ(0, Stored().oneTime);
    EXPECT_LE(1u, Changes());
}

TEST_F(ScheduleTabTest, TheBoxesEnableWhatBelongsToThem)
{
    const int weekdays[] = {IDC_ST_MONDAY, IDC_ST_TUESDAY, IDC_ST_WEDNESDAY, IDC_ST_THURSDAY,
                            IDC_ST_FRIDAY, IDC_ST_SATURDAY, IDC_ST_SUNDAY};
    const struct {
        const char* why;
        BYTE oneTime, startOn, onceAt, repeat;
        bool startTime, onceDaily, date, days, repeatBox, period;
    } states[] = {
        {"one-time, start off", 1, 0, 1, 0, false, false, false, false, false, false},
        {"one-time once at", 1, 1, 1, 0, true, true, true, false, false, false},
        {"one-time daily", 1, 1, 0, 0, true, true, false, true, false, false},
        {"periodic, start off", 0, 0, 0, 1, false, false, false, false, false, false},
        {"periodic without repeat", 0, 1, 0, 0, true, false, false, true, true, false},
        {"periodic with repeat", 0, 1, 0, 1, true, false, false, true, true, true},
    };
    for (const auto& st : states) {
        SCOPED_TRACE(st.why);
        QueueSchedule s;
        s.oneTime = st.oneTime, s.isStartEnabled = st.startOn, s.onceAt = st.onceAt, s.repeat = st.repeat;
        HWND page = Open(s, 3);
        EXPECT_EQ(st.startTime, Enabled(page, IDC_ST_START_TIME));
        if (st.oneTime) {
            EXPECT_EQ(st.onceDaily, Enabled(page, IDC_ST_ONCE_AT));
            EXPECT_EQ(st.onceDaily, Enabled(page, IDC_ST_DAILY));
            EXPECT_EQ(st.date, Enabled(page, IDC_ST_START_DAY));
        } else {
            EXPECT_EQ(st.repeatBox, Enabled(page, IDC_ST_REPEAT));
            for (int id : {IDC_ST_HOURS, IDC_ST_MINUTES})
                EXPECT_EQ(st.period, Enabled(page, id)) << id;
        }
        for (int id : weekdays)
            EXPECT_EQ(st.days, Enabled(page, id)) << id;
    }
    // A box and the controls that belong to it; each click is a change.
    QueueSchedule s;
    HWND page = Open(s, 3);
    const struct {
        int box;
        std::vector<int> followers;
    } boxes[] = {
        {IDC_ST_TURN_OFF, {IDC_ST_FORCE}},
        {IDC_ST_STOP_AT, {IDC_ST_STOP_TIME}},
        {IDC_ST_OPEN_FILE, {IDC_ST_FILE, IDC_ST_BROWSE}},
        {IDC_ST_RETRIES_BOX, {IDC_ST_RETRIES}},
    };
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.box);
        for (bool on : {true, false}) {
            size_t before = Changes();
            SendDlgItemMessageA(page, b.box, BM_CLICK, 0, 0);
            EXPECT_EQ(on, IsDlgButtonChecked(page, b.box) == BST_CHECKED);
            for (int id : b.followers)
                EXPECT_EQ(on, Enabled(page, id)) << id;
            EXPECT_LT(before, Changes());
        }
    }
    // Every other control tells of its change too.
    for (int id : {IDC_ST_HANG_UP, IDC_ST_EXIT, IDC_ST_FORCE, IDC_ST_START_WITH_PROGRAM, IDC_ST_MONDAY, IDC_ST_SUNDAY}) {
        SCOPED_TRACE(id);
        size_t before = Changes();
        SendMessageA(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(page, id));
        EXPECT_EQ(before + 1, Changes());
    }
    for (int id : {IDC_ST_HOURS, IDC_ST_MINUTES, IDC_ST_FILE, IDC_ST_RETRIES}) {
        SCOPED_TRACE(id);
        size_t before = Changes();
        SetDlgItemTextA(page, id, "5");
        EXPECT_EQ(before + 1, Changes());
    }
    size_t before = Changes();
    NMDATETIMECHANGE change = {};
    change.nmhdr.hwndFrom = GetDlgItem(page, IDC_ST_START_TIME);
    change.nmhdr.idFrom = IDC_ST_START_TIME;
    change.nmhdr.code = DTN_DATETIMECHANGE;
    SendMessageA(page, WM_NOTIFY, IDC_ST_START_TIME, (LPARAM)&change);
    EXPECT_EQ(before + 1, Changes());
}

TEST_F(ScheduleTabTest, BrowsePutsTheChosenFileInTheEdit)
{
    orxtest::ScratchFolder folder("browse");
    const std::string file = folder.File("after.cmd");
    ASSERT_TRUE(orxtest::WriteWholeFile(file, "@echo done\r\n"));
    QueueSchedule s;
    s.openFileWhenDone = 1;
    HWND page = Open(s, 3);
    std::string filter;
    orxtest::RunModalDialog(
        [&] {
            SendMessageA(page, WM_COMMAND, MAKEWPARAM(IDC_ST_BROWSE, BN_CLICKED), (LPARAM)GetDlgItem(page, IDC_ST_BROWSE));
            return (INT_PTR)0;
        },
        [&](HWND open) {
            // The file-type list and the file name of the system's open dialog.
            filter = orxtest::ControlText(open, 0x470);
            HWND name = GetDlgItem(open, 0x47C);
            if (!name)
                name = GetDlgItem(open, 0x480);
            SetWindowTextA(name, file.c_str());
            PostMessageA(open, WM_COMMAND, IDOK, 0);
        },
        10000);
    EXPECT_EQ("All Files (*.*)", filter);
    EXPECT_EQ(file, orxtest::ControlText(page, IDC_ST_FILE));
    EXPECT_STREQ(file.c_str(), Stored().fileToOpen);
}

} // namespace
