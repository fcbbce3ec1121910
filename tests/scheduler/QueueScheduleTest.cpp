// tests/scheduler/QueueScheduleTest.cpp
#include "scheduler/QueueSchedule.h"
#include "scheduler/ScheduleRule.h"
#include "tests/support/SchedulerTestClock.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <shlwapi.h>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using orxtest::FixedNow;
using orxtest::g_now;
using orxtest::Le32;

class QueueScheduleTest : public testing::Test {
protected:
    void SetUp() override
    {
        SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\OrvexData");
        m_previousClock = SetSchedulerClock(FixedNow);
    }
    void TearDown() override { SetSchedulerClock(m_previousClock); }

    orxtest::ScratchFolder m_folder{"qs"};
    SchedulerClock m_previousClock = nullptr;
};

// A schedule with every field set to a value of its own.
QueueSchedule Sample()
{
    QueueSchedule s;
    s.period = 90;
    s.FilesAtTheSameTime = 3;
    s.retries = 7;
    s.startTime = 0x11223344;
    s.startDay = 0x55667788;
    s.stopTime = 0x01020304;
    s.startDaysOfWeek = 0x15;
    s.oneTime = 0;
    s.repeat = 1;
    s.openFileWhenDone = 1;
    s.isHangUpModem = 1;
    s.exitWhenDone = 0;
    s.isTurnOffComputer = 1;
    s.isForceTurnOff = 0;
    s.onceAt = 1;
    s.isStartEnabled = 1;
    s.isStopEnabled = 0;
    s.fileToOpen = "C:\\a\\b.exe";  // 10 characters
    s.queueName = "Night";          // 5 characters
    s.startWithProgram = 1;
    return s;
}

TEST_F(QueueScheduleTest, DefaultsAreThoseOfANewQueue)
{
    QueueSchedule s;
    EXPECT_EQ(1, s.oneTime);
    EXPECT_EQ(120, s.period);
    EXPECT_EQ(0, s.repeat);
    EXPECT_EQ(0, s.retries);
    EXPECT_EQ(127, s.startDaysOfWeek);
    EXPECT_EQ(1, s.FilesAtTheSameTime);
    EXPECT_EQ(TimeTo32(MakeLocalTime(2005, 1, 1, 23, 0)), s.startTime);
    EXPECT_EQ(TimeTo32(MakeLocalTime(2005, 1, 1, 7, 30)), s.stopTime);
    EXPECT_EQ(0, s.startDay);
    EXPECT_EQ(0, s.lastStart);
}

TEST_F(QueueScheduleTest, WritesTheFileByteForByte)
{
    std::string expected = Le32(90) + Le32(3) + Le32(7) + Le32(48) + Le32(59) + Le32(0x11223344) +
                           Le32(0x55667788) + Le32(0x01020304) + Le32(0x15);
    expected += std::string("\x00\x01\x01\x01\x00\x01\x00\x01\x01\x00", 10);
    expected += std::string(2, '\0');
    expected += std::string("C:\\a\\b.exe\0Night\0\x01", 18);
    expected += std::string(253, '\0');
    ASSERT_EQ(319u, expected.size());

    std::string path = m_folder.File("s_1.dt");
    ASSERT_TRUE(Sample().Write(path.c_str()));
    std::string written;
    ASSERT_TRUE(orxtest::ReadWholeFile(path, &written));
    EXPECT_EQ(expected, written);
    EXPECT_EQ(1, written[65]);  // the start-with-the-program byte
}

TEST_F(QueueScheduleTest, ReadsBackEveryStoredField)
{
    std::string path = m_folder.File("s_4.dt");
    QueueSchedule written = Sample();
    ASSERT_TRUE(written.Write(path.c_str()));
    QueueSchedule read;
    ASSERT_TRUE(read.Read(path.c_str()));
    EXPECT_EQ(written.ToBytes(), read.ToBytes());
    EXPECT_EQ(0, read.lastStart);
}

TEST_F(QueueScheduleTest, EmptyTextsAndACutFileKeepWhatTheQueueHas)
{
    QueueSchedule blank = Sample();
    blank.fileToOpen = "";
    blank.queueName = "";
    blank.startWithProgram = 0;
    std::string bytes = blank.ToBytes();
    QueueSchedule read;
    read.fileToOpen = "keep.exe";
    read.queueName = "Kept name";
    ASSERT_TRUE(read.FromBytes(bytes.data(), bytes.size()));
    EXPECT_STREQ("keep.exe", read.fileToOpen);
    EXPECT_STREQ("Kept name", read.queueName);
    EXPECT_EQ(0, read.startWithProgram);

    // Cut right after the name's terminator: the start flag keeps its value.
    std::string full = Sample().ToBytes();
    QueueSchedule cut;
    cut.startWithProgram = 0;
    ASSERT_TRUE(cut.FromBytes(full.data(), 48 + 11 + 6));
    EXPECT_STREQ("Night", cut.queueName);
    EXPECT_EQ(0, cut.startWithProgram);
}

TEST_F(QueueScheduleTest, DamagedFilesLeaveTheFieldsAsTheyWere)
{
    std::string good = Sample().ToBytes();
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"shorter than the header", good.substr(0, 47)},
        {"header only", good.substr(0, 48)},
        {"file text offset past the end", good.substr(0, 12) + Le32(5000) + good.substr(16)},
        {"file text offset inside the header", good.substr(0, 12) + Le32(20) + good.substr(16)},
        {"negative name offset", good.substr(0, 16) + Le32(-1) + good.substr(20)},
        {"name without terminator", good.substr(0, 48 + 11 + 5)},
        {"far too long", good + std::string(70000, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = m_folder.File("s_9.dt");
        ASSERT_TRUE(orxtest::WriteWholeFile(path, c.bytes));
        QueueSchedule s;
        std::string before = s.ToBytes();
        EXPECT_FALSE(s.Read(path.c_str()));
        EXPECT_EQ(before, s.ToBytes());
    }
    QueueSchedule missing;
    EXPECT_FALSE(missing.Read(m_folder.File("none.dt").c_str()));
}

// A count below one would never start a download, a negative retry limit end a queue untried.
TEST_F(QueueScheduleTest, CountsOutsideTheirRangeTakeTheirDefaults)
{
    QueueSchedule damaged = Sample();
    damaged.FilesAtTheSameTime = 0;
    damaged.retries = -4;
    std::string bytes = damaged.ToBytes();
    QueueSchedule read;
    ASSERT_TRUE(read.FromBytes(bytes.data(), bytes.size()));
    EXPECT_EQ(1, read.FilesAtTheSameTime);
    EXPECT_EQ(0, read.retries);
    EXPECT_EQ(90, read.period);
}

// The old file stays whole when the new one cannot be written, and nothing is left beside it.
TEST_F(QueueScheduleTest, AWriteReplacesTheFileWholeOrNotAtAll)
{
    std::string path = m_folder.File("s_3.dt");
    ASSERT_TRUE(Sample().Write(path.c_str()));
    std::string before;
    ASSERT_TRUE(orxtest::ReadWholeFile(path, &before));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((path + ".new").c_str()));

    ASSERT_TRUE(CreateDirectoryA((path + ".new").c_str(), NULL));  // the place of the new file is taken
    QueueSchedule other;
    EXPECT_FALSE(other.Write(path.c_str()));
    std::string after;
    ASSERT_TRUE(orxtest::ReadWholeFile(path, &after));
    EXPECT_EQ(before, after);
    RemoveDirectoryA((path + ".new").c_str());
}

TEST_F(QueueScheduleTest, RegistryFormOfTheMainQueue)
{
    QueueSchedule s = Sample();
    s.onceAt = 0;
    s.isForceTurnOff = 1;
    s.SaveToRegistry();
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, kSchedulerRegKey, "isStartDilay", &type, &data));
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
    EXPECT_EQ(Le32(1), data);
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, kSchedulerRegKey, "startTime", &type, &data));
    EXPECT_EQ(static_cast<DWORD>(REG_NONE), type);
    EXPECT_EQ(Le32(0x11223344), data);
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, kQueueRegKey, "FilesAtTheSameTime", &type, &data));
    EXPECT_EQ(Le32(3), data);

    QueueSchedule read;
    read.onceAt = 1;
    read.LoadFromRegistry();
    EXPECT_EQ(0, read.onceAt);
    EXPECT_EQ(1, read.isStartEnabled);
    EXPECT_EQ(1, read.isForceTurnOff);
    EXPECT_EQ(1, read.isTurnOffComputer);
    EXPECT_EQ(0x15, read.startDaysOfWeek);
    EXPECT_EQ(0x11223344, read.startTime);
    EXPECT_EQ(0x55667788, read.startDay);
    // No registry form: these keep their defaults.
    EXPECT_EQ(120, read.period);
    EXPECT_EQ(0, read.retries);
    EXPECT_STREQ("", read.queueName);
}

TEST_F(QueueScheduleTest, MissingRegistryValuesTakeTheirDefaults)
{
    QueueSchedule read = Sample();
    read.LoadFromRegistry();
    EXPECT_EQ(0, read.onceAt);  // isStartDilay absent
    EXPECT_EQ(0, read.isStartEnabled);
    EXPECT_EQ(127, read.startDaysOfWeek);
    EXPECT_EQ(TimeTo32(MakeLocalTime(2002, 1, 1, 23, 0)), read.startTime);
    EXPECT_EQ(TimeTo32(MakeLocalTime(2002, 1, 1, 7, 30)), read.stopTime);
    EXPECT_EQ(0, read.startDay);
}

// 21 December 2026 is a Monday.
struct RuleCase {
    const char* name;
    BYTE oneTime, onceAt, repeat, startEnabled, stopEnabled;
    long period;
    int startH, startM, stopH, stopM;
    long mask;
    int startDayOfMonth;
    int day, h, m, s;
    int lastStartAgo;  // seconds before now (negative: after now, the clock was set back), 0 for none
    bool start, stop;
};

const RuleCase kRuleCases[] = {
    {"start off", 1, 0, 0, 0, 0, 120, 23, 0, 7, 30, 127, 0, 21, 23, 0, 0, 0, false, false},
    {"start minute", 1, 0, 0, 1, 0, 120, 23, 0, 7, 30, 127, 0, 21, 23, 0, 0, 0, true, false},
    {"start minute, late seconds", 1, 0, 0, 1, 0, 120, 23, 0, 7, 30, 127, 0, 21, 23, 0, 59, 0, true, false},
    {"minute after", 1, 0, 0, 1, 0, 120, 23, 0, 7, 30, 127, 0, 21, 23, 1, 0, 0, false, false},
    {"guard 30 s", 1, 0, 0, 1, 0, 120, 23, 0, 7, 30, 127, 0, 21, 23, 0, 40, 30, false, false},
    {"guard 58 s", 1, 0, 0, 1, 0, 120, 23, 0, 7, 30, 127, 0, 21, 23, 0, 58, 58, false, false},
    {"guard over at 59 s", 1, 0, 0, 1, 0, 120, 23, 0, 7, 30, 127, 0, 21, 23, 0, 59, 59, true, false},
    {"Monday not ticked", 1, 0, 0, 1, 0, 120, 23, 0, 7, 30, 126, 0, 21, 23, 0, 0, 0, false, false},
    {"Saturday ticked", 1, 0, 0, 1, 0, 120, 23, 0, 7, 30, 32, 0, 26, 23, 0, 0, 0, true, false},
    {"Sunday ticked", 1, 0, 0, 1, 0, 120, 23, 0, 7, 30, 64, 0, 27, 23, 0, 0, 0, true, false},
    {"Sunday not ticked", 1, 0, 0, 1, 0, 120, 23, 0, 7, 30, 63, 0, 27, 23, 0, 0, 0, false, false},
    {"once at, its date, no weekday", 1, 1, 0, 1, 0, 120, 23, 0, 7, 30, 0, 25, 25, 23, 0, 0, 0, true, false},
    {"once at, another date", 1, 1, 0, 1, 0, 120, 23, 0, 7, 30, 127, 25, 21, 23, 0, 0, 0, false, false},
    {"once at of a periodic queue", 0, 1, 0, 1, 0, 120, 23, 0, 7, 30, 0, 21, 21, 23, 0, 0, 0, false, false},
    {"repeat 90, stop 12:00: 08:00", 0, 0, 1, 1, 1, 90, 8, 0, 12, 0, 127, 0, 21, 8, 0, 0, 0, true, false},
    {"repeat 90, stop 12:00: 09:30", 0, 0, 1, 1, 1, 90, 8, 0, 12, 0, 127, 0, 21, 9, 30, 0, 0, true, false},
    {"repeat 90, stop 12:00: 11:00", 0, 0, 1, 1, 1, 90, 8, 0, 12, 0, 127, 0, 21, 11, 0, 0, 0, true, false},
    {"repeat 90, stop 12:00: 09:00", 0, 0, 1, 1, 1, 90, 8, 0, 12, 0, 127, 0, 21, 9, 0, 0, 0, false, false},
    {"repeat 90, stop 12:00: 12:00", 0, 0, 1, 1, 1, 90, 8, 0, 12, 0, 127, 0, 21, 12, 0, 0, 0, false, true},
    {"repeat 90, stop 12:00: 12:30", 0, 0, 1, 1, 1, 90, 8, 0, 12, 0, 127, 0, 21, 12, 30, 0, 0, false, false},
    {"repeat 90 until the stop minute", 0, 0, 1, 1, 1, 90, 8, 0, 11, 0, 127, 0, 21, 11, 0, 0, 0, true, true},
    {"repeat 90, stop off: 12:30", 0, 0, 1, 1, 0, 90, 8, 0, 12, 0, 127, 0, 21, 12, 30, 0, 0, true, false},
    {"repeat 90, stop off: 23:00", 0, 0, 1, 1, 0, 90, 8, 0, 12, 0, 127, 0, 21, 23, 0, 0, 0, true, false},
    {"repeat 90, stop off: 23:30", 0, 0, 1, 1, 0, 90, 8, 0, 12, 0, 127, 0, 21, 23, 30, 0, 0, false, false},
    {"repeat before the start", 0, 0, 1, 1, 0, 60, 8, 0, 12, 0, 127, 0, 21, 7, 0, 0, 0, false, false},
    {"repeat off", 0, 0, 0, 1, 0, 90, 8, 0, 12, 0, 127, 0, 21, 9, 30, 0, 0, false, false},
    {"repeat of a one-time queue", 1, 0, 1, 1, 0, 90, 8, 0, 12, 0, 127, 0, 21, 9, 30, 0, 0, false, false},
    {"repeat on a day not ticked", 0, 0, 1, 1, 0, 90, 8, 0, 12, 0, 126, 0, 21, 9, 30, 0, 0, false, false},
    {"period 0: start minute", 0, 0, 1, 1, 0, 0, 8, 0, 12, 0, 127, 0, 21, 8, 0, 0, 0, true, false},
    {"period 0: later", 0, 0, 1, 1, 0, 0, 8, 0, 12, 0, 127, 0, 21, 9, 0, 0, 0, false, false},
    {"negative period", 0, 0, 1, 1, 0, -30, 8, 0, 12, 0, 127, 0, 21, 9, 0, 0, 0, false, false},
    {"stop 07:30 before start 23:00: 23:00", 0, 0, 1, 1, 1, 60, 23, 0, 7, 30, 127, 0, 21, 23, 0, 0, 0, true, false},
    {"stop 07:30 before start 23:00: 00:00", 0, 0, 1, 1, 1, 60, 23, 0, 7, 30, 127, 0, 22, 0, 0, 0, 0, false, false},
    {"stop 07:30 before start 23:00: 07:00", 0, 0, 1, 1, 1, 60, 23, 0, 7, 30, 127, 0, 22, 7, 0, 0, 0, false, false},
    {"stop 07:30 before start 23:00: 07:30", 0, 0, 1, 1, 1, 60, 23, 0, 7, 30, 127, 0, 22, 7, 30, 0, 0, false, true},
    {"stop off at the stop minute", 1, 0, 0, 1, 0, 120, 23, 0, 7, 30, 127, 0, 22, 7, 30, 0, 0, false, false},
    {"stop on, a minute later", 1, 0, 0, 1, 1, 120, 23, 0, 7, 30, 127, 0, 22, 7, 31, 0, 0, false, false},
    // The clock set back after a start: the start minute showing again runs no second start,
    // but a start that lies a day or more ahead is forgotten.
    {"set back 5 s within the start minute", 1, 0, 0, 1, 0, 120, 23, 0, 7, 30, 127, 0, 21, 23, 0, 5, -5, false, false},
    {"set back an hour to the start minute", 1, 0, 0, 1, 0, 120, 23, 0, 7, 30, 127, 0, 21, 23, 0, 30, -3600 + 20, false,
     false},
    {"set back just under a day", 1, 0, 0, 1, 0, 120, 23, 0, 7, 30, 127, 0, 21, 23, 0, 0, -86340, false, false},
    {"set back a day", 1, 0, 0, 1, 0, 120, 23, 0, 7, 30, 127, 0, 21, 23, 0, 0, -86400, true, false},
    {"set back a year", 1, 0, 0, 1, 0, 120, 23, 0, 7, 30, 127, 0, 21, 23, 0, 0, -31536000, true, false},
    {"set back before a repeat slot already run", 0, 0, 1, 1, 0, 10, 8, 0, 12, 0, 127, 0, 21, 8, 30, 0, -600, false,
     false},
};

TEST_F(QueueScheduleTest, StartAndStopDecisions)
{
    for (const RuleCase& c : kRuleCases) {
        SCOPED_TRACE(c.name);
        QueueSchedule s;
        s.oneTime = c.oneTime;
        s.onceAt = c.onceAt;
        s.repeat = c.repeat;
        s.isStartEnabled = c.startEnabled;
        s.isStopEnabled = c.stopEnabled;
        s.period = c.period;
        s.startTime = TimeTo32(MakeLocalTime(2005, 1, 1, c.startH, c.startM));
        s.stopTime = TimeTo32(MakeLocalTime(2005, 1, 1, c.stopH, c.stopM));
        s.startDaysOfWeek = c.mask;
        if (c.startDayOfMonth)
            s.startDay = TimeTo32(MakeLocalTime(2026, 12, c.startDayOfMonth, 9, 15));
        g_now = MakeLocalTime(2026, 12, c.day, c.h, c.m, c.s);
        if (c.lastStartAgo)
            s.lastStart = g_now - c.lastStartAgo;
        time_t before = s.lastStart;
        EXPECT_EQ(c.start, s.IsTimeToStart());
        EXPECT_EQ(c.start ? g_now : before, s.lastStart);
        EXPECT_EQ(c.stop, s.IsTimeToStop());
    }
}

// The timer ticks every 30 seconds; the start minute starts the queue once.
TEST_F(QueueScheduleTest, StartsOnceInItsMinute)
{
    QueueSchedule s;
    s.isStartEnabled = 1;
    const int seconds[] = {0, 30, 60};
    const bool expected[] = {true, false, false};
    for (int i = 0; i < 3; ++i) {
        g_now = MakeLocalTime(2026, 12, 21, 23, 0, 0) + seconds[i];
        EXPECT_EQ(expected[i], s.IsTimeToStart()) << seconds[i];
    }
}

// A zone with daylight saving time as central Europe has it in 2026: two hours ahead of UTC
// from 29 March 01:00 UTC to 25 October 01:00 UTC, one hour otherwise.
long long DaysFromCivil(long long y, long long m, long long d)
{
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}
time_t Utc(int y, int mo, int d, int h, int mi, int s = 0)
{
    return static_cast<time_t>(DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s);
}
const time_t kSummerStarts = Utc(2026, 3, 29, 1, 0);
const time_t kSummerEnds = Utc(2026, 10, 25, 1, 0);
bool CentralEurope(time_t t, struct tm* local)
{
    const bool summer = t >= kSummerStarts && t < kSummerEnds;
    time_t shifted = t + (summer ? 7200 : 3600);
    const struct tm* converted = gmtime(&shifted);
    if (!converted)
        return false;
    *local = *converted;
    local->tm_isdst = summer ? 1 : 0;
    return true;
}

class DaylightSavingTest : public QueueScheduleTest {
protected:
    void SetUp() override
    {
        QueueScheduleTest::SetUp();
        m_previousZone = SetSchedulerLocalTime(CentralEurope);
    }
    void TearDown() override
    {
        SetSchedulerLocalTime(m_previousZone);
        QueueScheduleTest::TearDown();
    }
    // The local wall-clock minutes at which the schedule started, ticking every 30 s over the span.
    static std::vector<std::string> Starts(QueueSchedule& s, time_t from, time_t to)
    {
        std::vector<std::string> starts;
        for (g_now = from; g_now < to; g_now += 30) {
            if (!s.IsTimeToStart())
                continue;
            struct tm t = {};
            CentralEurope(g_now, &t);
            char text[32];
            snprintf(text, sizeof(text), "%02d %02d:%02d%s", t.tm_mday, t.tm_hour, t.tm_min, t.tm_isdst ? "S" : "");
            starts.push_back(text);
        }
        return starts;
    }
    SchedulerLocalTime m_previousZone = nullptr;
};

// Local 02:00-03:00 runs twice on 25 October, once in summer time and once after it.
TEST_F(DaylightSavingTest, TheRepeatedHourStartsNothingTwice)
{
    QueueSchedule daily;
    daily.oneTime = 0;
    daily.isStartEnabled = 1;
    daily.startTime = TimeTo32(Utc(2005, 1, 1, 1, 30));  // 02:30 in winter time
    EXPECT_EQ((std::vector<std::string>{"25 02:30S", "26 02:30"}),
              Starts(daily, Utc(2026, 10, 24, 22, 0), Utc(2026, 10, 26, 3, 0)));

    QueueSchedule repeating;
    repeating.oneTime = 0;
    repeating.repeat = 1;
    repeating.period = 20;
    repeating.isStartEnabled = 1;
    repeating.isStopEnabled = 1;
    repeating.startTime = TimeTo32(Utc(2005, 1, 1, 0, 40));  // 01:40
    repeating.stopTime = TimeTo32(Utc(2005, 1, 1, 2, 30));   // 03:30
    EXPECT_EQ((std::vector<std::string>{"25 01:40S", "25 02:00S", "25 02:20S", "25 02:40S", "25 03:00", "25 03:20"}),
              Starts(repeating, Utc(2026, 10, 24, 23, 0), Utc(2026, 10, 25, 3, 0)));
}

// Local 02:00-03:00 never shows on 29 March: that day's 02:30 start is missed, the next day's runs.
TEST_F(DaylightSavingTest, TheMissingHourStopsNoLaterStart)
{
    QueueSchedule daily;
    daily.oneTime = 0;
    daily.isStartEnabled = 1;
    daily.startTime = TimeTo32(Utc(2005, 1, 1, 1, 30));  // 02:30
    QueueSchedule early;
    early.oneTime = 0;
    early.isStartEnabled = 1;
    early.startTime = TimeTo32(Utc(2005, 1, 1, 0, 30));  // 01:30
    const time_t from = Utc(2026, 3, 28, 23, 0), to = Utc(2026, 3, 30, 3, 0);
    EXPECT_EQ((std::vector<std::string>{"30 02:30S"}), Starts(daily, from, to));
    EXPECT_EQ((std::vector<std::string>{"29 01:30", "30 01:30S"}), Starts(early, from, to));
}

} // namespace
