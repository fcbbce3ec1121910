// tests/scheduler/DownloadQuotaTest.cpp
#include "scheduler/DownloadQuota.h"
#include "foundation/AppGlobals.h"
#include "scheduler/DownloadLimitSettings.h"
#include "scheduler/QueueSchedule.h"
#include "scheduler/ScheduleRule.h"
#include "tests/support/SchedulerTestClock.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <shlwapi.h>
#include <string>
#include <vector>

namespace {

using orxtest::FixedNow;
using orxtest::g_now;
using orxtest::Le32;

// The tracker counts by the minutes of UTC: the times here are UTC times of December 2026.
time_t At(int day, int hour, int minute)
{
    return static_cast<time_t>(1796083200LL + (day - 1) * 86400LL + hour * 3600 + minute * 60);
}

class DownloadQuotaTest : public testing::Test {
protected:
    void SetUp() override
    {
        SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\OrvexData");
        m_savedFolder = g_userDataFolder;
        g_userDataFolder = m_folder.Path().c_str();
        m_previousClock = SetSchedulerClock(FixedNow);
        g_now = At(21, 12, 0);
    }
    void TearDown() override
    {
        SetSchedulerClock(m_previousClock);
        g_userDataFolder = m_savedFolder;
    }
    std::string TrackerFile() { return m_folder.File("dnlbtmn.txt"); }
    // A tracker file saved at the time, with the given slots set.
    void WriteTracker(time_t saved, const std::vector<std::pair<int, long>>& slots, const std::string& tail = "")
    {
        std::string content = std::to_string(static_cast<long long>(saved)) + "\n";
        std::vector<long> counters(DownloadQuota::kSlots, 0);
        for (const auto& s : slots)
            counters[s.first] = s.second;
        for (long c : counters)
            content += Le32(c);
        ASSERT_TRUE(orxtest::WriteWholeFile(TrackerFile(), content + tail));
    }
    static __int64 WindowSum(const DownloadQuota& q)
    {
        __int64 sum = 0;
        for (long i = q.windowStart;; i = i == DownloadQuota::kLastSlot ? 0 : i + 1) {
            sum += q.counters[i];
            if (i == q.currentMinute)
                break;
        }
        return sum;
    }
    static void ExpectConsistent(const DownloadQuota& q)
    {
        ASSERT_GE(q.windowStart, 0);
        ASSERT_LE(q.windowStart, DownloadQuota::kLastSlot);
        EXPECT_EQ(WindowSum(q), q.total);
        __int64 all = 0;
        for (long c : q.counters)
            all += c;
        EXPECT_EQ(all, q.total);  // nothing outside the window
    }

    orxtest::ScratchFolder m_folder{"quota"};
    CString m_savedFolder;
    SchedulerClock m_previousClock = nullptr;
};

TEST_F(DownloadQuotaTest, LimitIsTheWholeAmountAfterAStartAnd98PercentAfterASave)
{
    DownloadLimitSettings settings;
    settings.Load();
    EXPECT_EQ(0, settings.limitEnabled);
    EXPECT_EQ(200, settings.megabytes);
    EXPECT_EQ(5, settings.hours);
    EXPECT_EQ(1, settings.warning);
    EXPECT_EQ(209715200LL, settings.byteLimit);
    settings.Save();
    EXPECT_EQ(205520896LL, settings.byteLimit);
    settings.megabytes = 4096;
    settings.Save();
    EXPECT_EQ(4209067856LL, settings.byteLimit);

    DownloadLimitSettings reloaded;
    reloaded.Load();
    EXPECT_EQ(4096LL * 1048576, reloaded.byteLimit);
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, kSchedulerRegKey, "m_MBytes", &type, &data));
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
    EXPECT_EQ(Le32(4096), data);
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, kSchedulerRegKey, "showLimitExceededWarning", &type, &data));
    EXPECT_EQ(Le32(1), data);
}

TEST_F(DownloadQuotaTest, StoredValuesOutsideTheirRange)
{
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_CURRENT_USER, kSchedulerRegKey, 0, NULL, 0, KEY_WRITE, NULL, &key, NULL));
    DWORD on = 1, hours = 30, megabytes = static_cast<DWORD>(-5);
    RegSetValueExA(key, "isLimitEnabled", 0, REG_DWORD, reinterpret_cast<BYTE*>(&on), 4);
    RegSetValueExA(key, "m_hours", 0, REG_DWORD, reinterpret_cast<BYTE*>(&hours), 4);
    RegSetValueExA(key, "m_MBytes", 0, REG_DWORD, reinterpret_cast<BYTE*>(&megabytes), 4);
    RegSetValueExA(key, "showLimitExceededWarning", 0, REG_SZ, reinterpret_cast<const BYTE*>("0"), 2);
    RegCloseKey(key);
    DownloadLimitSettings settings;
    settings.Load();
    EXPECT_EQ(0, settings.limitEnabled);  // hours 30: off for this run
    EXPECT_FALSE(settings.IsTracking());
    EXPECT_EQ(200, settings.megabytes);
    EXPECT_EQ(209715200LL, settings.byteLimit);
    EXPECT_EQ(1, settings.warning);  // a value of another size counts as absent
    std::string data;
    DWORD type;
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, kSchedulerRegKey, "isLimitEnabled", &type, &data));
    EXPECT_EQ(Le32(1), data);
    // No amount at all would stop every download at its first report, as a negative one would.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, kSchedulerRegKey, 0, KEY_WRITE, &key));
    megabytes = 0;
    RegSetValueExA(key, "m_MBytes", 0, REG_DWORD, reinterpret_cast<BYTE*>(&megabytes), 4);
    RegCloseKey(key);
    settings.Load();
    EXPECT_EQ(200, settings.megabytes);
}

TEST_F(DownloadQuotaTest, WindowLengthIsHoursAndTwoMinutes)
{
    const long cases[][2] = {{5, 302}, {1, 62}, {23, 1382}, {0, 62}, {99, 1382}, {-3, 62}};
    for (const auto& c : cases) {
        DownloadQuota quota(c[0]);
        EXPECT_EQ(c[1], quota.windowLength) << c[0];
    }
    DownloadQuota quota(5);
    quota.SetHours(2);
    EXPECT_EQ(122, quota.windowLength);
}

TEST_F(DownloadQuotaTest, RecalculateKeepsTheWindowAndClearsTheRest)
{
    struct Case {
        long current, start, length;
        long expectedStart;
        __int64 expectedTotal;  // every slot held 1 byte
    } cases[] = {
        {600, 100, 302, 298, 303},   // the window moves up to W minutes back
        {600, 500, 302, 500, 101},   // shorter than W: stays
        {10, 1300, 302, 1300, 152},  // wraps: 1300..1440 and 0..10
        {10, 1000, 302, 1149, 303},  // wraps and moves
        {400, 1200, 302, 98, 303},   // moves past the end of the ring
        {0, 0, 62, 0, 1},
        {1439, 1440, 62, 1377, 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << " " << c.start);
        DownloadQuota quota(5);
        for (long& slot : quota.counters)
            slot = 1;
        quota.currentMinute = c.current;
        quota.windowStart = c.start;
        quota.windowLength = c.length;
        quota.Recalculate();
        EXPECT_EQ(c.expectedStart, quota.windowStart);
        EXPECT_EQ(c.expectedTotal, quota.total);
        ExpectConsistent(quota);
    }
    // The edge case of the settings: current minute 10, start 1300.
    DownloadQuota quota(5);
    for (long& slot : quota.counters)
        slot = 1;
    quota.currentMinute = 10;
    quota.windowStart = 1300;
    quota.Recalculate();
    EXPECT_EQ(1, quota.counters[1300]);
    EXPECT_EQ(1, quota.counters[1440]);
    EXPECT_EQ(1, quota.counters[0]);
    EXPECT_EQ(1, quota.counters[10]);
    EXPECT_EQ(0, quota.counters[11]);
    EXPECT_EQ(0, quota.counters[1299]);
}

TEST_F(DownloadQuotaTest, FileIsUsedOnlyWhileItsWindowLasts)
{
    struct Case {
        const char* name;
        long minutesAgo;
        long hours;
        bool used;
    } cases[] = {
        {"300 minutes, window 302", 300, 5, true},
        {"310 minutes, window 302", 310, 5, false},
        {"saved in the future: the clock was set back", -10, 5, false},
        {"almost a day, window 1382", 1439, 23, false},
        {"just now", 0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_now = At(21, 12, 0);
        WriteTracker(g_now - c.minutesAgo * 60, {{12 * 60 - 1, 500}, {12 * 60, 700}});
        DownloadQuota quota(c.hours);
        EXPECT_EQ(c.used ? 1200 : 0, quota.total);
        EXPECT_EQ(720, quota.currentMinute);
        ExpectConsistent(quota);
    }
}

TEST_F(DownloadQuotaTest, FileFromYesterdayAcrossMidnight)
{
    g_now = At(22, 1, 0);
    WriteTracker(At(21, 23, 0), {{22 * 60 + 58, 100}, {23 * 60, 200}, {30, 999}});
    DownloadQuota quota(5);
    EXPECT_EQ(300 + 999, quota.total);  // slot 30 lies inside the window too
    EXPECT_EQ(60, quota.currentMinute);
    // The start moved up to just before the first slot with bytes.
    EXPECT_EQ(22 * 60 + 57, quota.windowStart);
    ExpectConsistent(quota);
}

TEST_F(DownloadQuotaTest, DamagedFilesGiveEmptyCounters)
{
    const time_t saved = At(21, 11, 59);
    std::string counters;
    for (int i = 0; i < DownloadQuota::kSlots; ++i)
        counters += Le32(i == 719 ? 5 : 0);
    std::string line = std::to_string(static_cast<long long>(saved)) + "\n";
    struct Case {
        const char* name;
        std::string content;
        __int64 total;
    } cases[] = {
        {"whole", line + counters, 5},
        {"short", line + counters.substr(0, 5000), 0},
        {"long", line + counters + "xx", 0},
        {"no line end", std::to_string(static_cast<long long>(saved)), 0},
        {"time not a number", "12ab\n" + counters, 0},
        {"time line too long", "0000000000000000" + line + counters, 0},
        {"negative counter", line + Le32(-1) + counters.substr(4), 0},
        {"empty", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(orxtest::WriteWholeFile(TrackerFile(), c.content));
        DownloadQuota quota(5);
        EXPECT_EQ(c.total, quota.total);
        ExpectConsistent(quota);
    }
}

TEST_F(DownloadQuotaTest, CountsPerMinuteAndSavesOnANewMinute)
{
    g_now = At(21, 12, 0);
    DownloadQuota quota(5);
    EXPECT_EQ(1000, quota.CountBytes(1000));
    EXPECT_EQ(1500, quota.CountBytes(500));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(TrackerFile().c_str()));
    g_now = At(21, 12, 1);
    // Only the low 32 bits of a report count.
    EXPECT_EQ(1500 + 7, quota.CountBytes(0x100000007LL));
    std::string written;
    ASSERT_TRUE(orxtest::ReadWholeFile(TrackerFile(), &written));
    std::string line = std::to_string(static_cast<long long>(g_now)) + "\n";
    ASSERT_EQ(line.size() + 5764, written.size());
    EXPECT_EQ(line, written.substr(0, line.size()));
    EXPECT_EQ(Le32(1500), written.substr(line.size() + 4 * 720, 4));
    EXPECT_EQ(Le32(7), written.substr(line.size() + 4 * 721, 4));

    DownloadQuota reloaded(5);
    EXPECT_EQ(1507, reloaded.total);
}

TEST_F(DownloadQuotaTest, AFailedSaveKeepsThePreviousFile)
{
    DownloadQuota quota(5);
    quota.counters[720] = 44;
    ASSERT_TRUE(quota.Save());
    std::string before;
    ASSERT_TRUE(orxtest::ReadWholeFile(TrackerFile(), &before));
    ASSERT_TRUE(CreateDirectoryA((TrackerFile() + ".new").c_str(), NULL));
    quota.counters[720] = 55;
    EXPECT_FALSE(quota.Save());
    std::string after;
    ASSERT_TRUE(orxtest::ReadWholeFile(TrackerFile(), &after));
    EXPECT_EQ(before, after);
    RemoveDirectoryA((TrackerFile() + ".new").c_str());
}

TEST_F(DownloadQuotaTest, CountersNeitherRunBackwardsNorWrap)
{
    DownloadQuota quota(5);
    quota.CountBytes(0x7FFFFFF0);
    EXPECT_EQ(0x7FFFFFFFLL, quota.CountBytes(0x100));
    EXPECT_EQ(0x7FFFFFFFLL, quota.CountBytes(0xFFFFFFFFLL));  // -1 in 32 bits
    EXPECT_EQ(0x7FFFFFFF, quota.counters[720]);
}

TEST_F(DownloadQuotaTest, SurvivesTheClockSetBackAndForward)
{
    g_now = At(21, 14, 0);
    DownloadQuota quota(5);
    quota.CountBytes(100);
    g_now = At(21, 14, 5);
    quota.CountBytes(200);
    const time_t moves[] = {At(21, 13, 0), At(21, 9, 0), At(21, 0, 2), At(21, 23, 59), At(22, 3, 0), At(21, 14, 6)};
    for (time_t t : moves) {
        g_now = t;
        quota.CountBytes(10);
        ExpectConsistent(quota);
        EXPECT_GE(quota.total, 10);
    }
    // The file written at the last move is read back whole.
    DownloadQuota reloaded(5);
    ExpectConsistent(reloaded);
    EXPECT_EQ(quota.total, reloaded.total);
}

// Bytes counted before the clock went back stay counted: while the clock shows a time before the
// last report's (less than the window back), reports join the last report's minute.
TEST_F(DownloadQuotaTest, BytesCountedBeforeTheClockWentBackStay)
{
    g_now = At(21, 2, 0);
    DownloadQuota quota(5);
    for (int minute = 0; minute < 59; ++minute) {
        g_now = At(21, 2, minute);
        quota.CountBytes(1000000);
    }
    ASSERT_EQ(59000000, quota.total);
    const struct {
        time_t now;
        __int64 total;
        long currentMinute;
    } steps[] = {
        {At(21, 2, 0), 59000001, 2 * 60 + 58},   // set back 58 minutes: held
        {At(21, 2, 30), 59000002, 2 * 60 + 58},  // still before the last report
        {At(21, 3, 0), 59000003, 3 * 60},        // past it: counted in its own minute
        {At(20, 21, 0), 1, 21 * 60},             // back more than the window: a new window
    };
    for (const auto& step : steps) {
        g_now = step.now;
        EXPECT_EQ(step.total, quota.CountBytes(1));
        EXPECT_EQ(step.currentMinute, quota.currentMinute);
        ExpectConsistent(quota);
    }
}

// The local clock's hour that repeats when daylight saving time ends is no step back for the
// tracker: it counts by UTC.
bool CentralEuropeAutumn(time_t t, struct tm* local)
{
    const bool summer = t < At(25, 1, 0) - 61 * 86400;  // 25 October 2026, 01:00 UTC
    time_t shifted = t + (summer ? 7200 : 3600);
    const struct tm* converted = gmtime(&shifted);
    if (!converted)
        return false;
    *local = *converted;
    return true;
}

TEST_F(DownloadQuotaTest, TheRepeatedHourOfAutumnLosesNoBytes)
{
    SchedulerLocalTime previous = SetSchedulerLocalTime(CentralEuropeAutumn);
    const time_t firstTwoThirty = At(25, 0, 0) - 61 * 86400;  // local 02:00 summer time
    g_now = firstTwoThirty;
    DownloadQuota quota(5);
    for (int minute = 0; minute < 59; ++minute) {
        g_now = firstTwoThirty + minute * 60;
        quota.CountBytes(1000000);
    }
    g_now = firstTwoThirty + 3600;  // local 02:00 again, winter time
    EXPECT_EQ(59000001, quota.CountBytes(1));
    ExpectConsistent(quota);
    struct tm shown = LocalTimeOf(quota.SlotTime(quota.windowStart));
    EXPECT_EQ(2, shown.tm_hour) << "the window's start shown in local time";
    SetSchedulerLocalTime(previous);
}

TEST_F(DownloadQuotaTest, ResumeTime)
{
    g_now = At(21, 6, 40);  // minute 400
    DownloadQuota quota(5);
    quota.counters[100] = 300;
    quota.counters[200] = 300;
    quota.counters[300] = 300;
    quota.windowStart = 100;
    quota.Recalculate();
    ASSERT_EQ(900, quota.total);
    // Three quarters of 1000 may stay: slot 100 has to leave, at 101 + 302 minutes.
    EXPECT_EQ(At(21, 6, 43), quota.GetResumeTime(0, 1000));
    // The stopped downloads need 100 bytes: the window may hold 900.
    EXPECT_EQ(At(21, 6, 42), quota.GetResumeTime(100, 1000));
    // A limit the window can never meet: resume now.
    EXPECT_EQ(g_now, quota.GetResumeTime(0, -1000));
    // Every byte came this minute: the window must pass it whole.
    DownloadQuota now(5);
    now.CountBytes(900);
    ASSERT_EQ(400, now.currentMinute);
    EXPECT_EQ(At(21, 6, 41) + 302 * 60, now.GetResumeTime(0, 1000));
}

// A window that began yesterday gives a time of today, not of tomorrow.
TEST_F(DownloadQuotaTest, ResumeTimeAcrossMidnight)
{
    g_now = At(22, 0, 10);
    DownloadQuota quota(5);
    quota.counters[1300] = 1000;
    quota.counters[5] = 100;
    quota.windowStart = 1300;
    quota.Recalculate();
    ASSERT_EQ(1100, quota.total);
    EXPECT_EQ(At(22, 2, 43), quota.GetResumeTime(0, 1000));
    // Late in the day the result is tomorrow.
    g_now = At(22, 23, 0);
    DownloadQuota late(5);
    late.counters[1300] = 1000;
    late.windowStart = 1200;
    late.Recalculate();
    EXPECT_EQ(At(23, 2, 43), late.GetResumeTime(0, 1000));
}

TEST_F(DownloadQuotaTest, RemovingIdsKeepsTheOrderOfTheRest)
{
    DownloadQuota quota(5);
    for (long id : {4, 7, 4, 9})
        quota.stoppedByLimitList.Add(id);
    quota.RemoveStoppedDownload(4);
    ASSERT_EQ(3, quota.stoppedByLimitList.GetSize());
    EXPECT_EQ(7, quota.stoppedByLimitList[0]);
    EXPECT_EQ(4, quota.stoppedByLimitList[1]);
    EXPECT_EQ(9, quota.stoppedByLimitList[2]);
    quota.exemptDownloads.Add(3);
    quota.RemoveExemptDownload(8);
    quota.RemoveExemptDownload(3);
    EXPECT_EQ(0, quota.exemptDownloads.GetSize());
}

} // namespace
