// scheduler/ScheduleRule.cpp
#include "scheduler/ScheduleRule.h"
#include <cstring>

namespace {

#ifdef ORX_TEST_SEAMS
SchedulerClock g_clock = nullptr;
SchedulerLocalTime g_localTime = nullptr;
#endif

const long kWeekdayBit[7] = {64, 1, 2, 4, 8, 16, 32};  // indexed by tm_wday, Sunday first

bool SameMinuteOfDay(const struct tm& a, const struct tm& b)
{
    return a.tm_hour == b.tm_hour && a.tm_min == b.tm_min;
}

} // namespace

time_t SchedulerNow()
{
#ifdef ORX_TEST_SEAMS
    if (g_clock)
        return g_clock();
#endif
    return time(nullptr);
}

#ifdef ORX_TEST_SEAMS
SchedulerClock SetSchedulerClock(SchedulerClock clock)
{
    SchedulerClock previous = g_clock;
    g_clock = clock;
    return previous;
}

SchedulerLocalTime SetSchedulerLocalTime(SchedulerLocalTime convert)
{
    SchedulerLocalTime previous = g_localTime;
    g_localTime = convert;
    return previous;
}
#endif

struct tm LocalTimeOf(time_t value)
{
    struct tm result;
    memset(&result, 0, sizeof(result));
#ifdef ORX_TEST_SEAMS
    if (g_localTime) {
        if (!g_localTime(value, &result))
            memset(&result, 0, sizeof(result));
        return result;
    }
#endif
    // msvcrt keeps localtime's result per thread.
    const struct tm* converted = localtime(&value);
    if (converted)
        result = *converted;
    return result;
}

long long LocalWallMinute(time_t value)
{
    struct tm t = LocalTimeOf(value);
    // Days from the civil date (proleptic Gregorian), 1 January 1970 being day 0.
    long long y = t.tm_year + 1900LL;
    const long long m = t.tm_mon + 1;
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + t.tm_mday - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long long days = era * 146097 + doe - 719468;
    return days * 1440 + t.tm_hour * 60 + t.tm_min;
}

int LocalMinuteOfDay(time_t value)
{
    struct tm local = LocalTimeOf(value);
    return local.tm_hour * 60 + local.tm_min;
}

time_t MakeLocalTime(int year, int month, int day, int hour, int minute, int second)
{
    struct tm local;
    memset(&local, 0, sizeof(local));
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return mktime(&local);
}

bool IsScheduledStart(const ScheduleRule& rule, time_t now, time_t& lastStart)
{
    if (!rule.startEnabled)
        return false;
    if (lastStart > 0) {
        const long long elapsed = static_cast<long long>(now) - lastStart;
        if (elapsed >= 0 && elapsed < 59)
            return false;
        // Real time and the local clock disagree: the clock went back, or the offset changed.
        const long long wallBack = LocalWallMinute(lastStart) - LocalWallMinute(now);
        if (wallBack >= 0 && wallBack < 1440 && !(elapsed >= 0 && elapsed < 60))
            return false;
    }
    struct tm today = LocalTimeOf(now);
    if (rule.oneTime && rule.onceAt) {
        struct tm day = LocalTimeOf(TimeFrom32(rule.startDay));
        if (day.tm_year != today.tm_year || day.tm_mon != today.tm_mon || day.tm_mday != today.tm_mday)
            return false;
    } else if (today.tm_wday < 0 || today.tm_wday > 6 || !(rule.daysOfWeek & 0xFF & kWeekdayBit[today.tm_wday])) {
        return false;
    }
    struct tm start = LocalTimeOf(TimeFrom32(rule.startTime));
    if (SameMinuteOfDay(today, start)) {
        lastStart = now;
        return true;
    }
    // The user can enter a period of 0 minutes; it never divides.
    if (rule.oneTime || !rule.repeat || rule.period < 1)
        return false;
    int nowMinute = today.tm_hour * 60 + today.tm_min;
    int startMinute = start.tm_hour * 60 + start.tm_min;
    if (rule.stopEnabled && nowMinute > LocalMinuteOfDay(TimeFrom32(rule.stopTime)))
        return false;
    if (startMinute >= nowMinute || (nowMinute - startMinute) % rule.period != 0)
        return false;
    lastStart = now;
    return true;
}

bool IsScheduledStop(const ScheduleRule& rule, time_t now)
{
    if (!rule.stopEnabled)
        return false;
    struct tm today = LocalTimeOf(now);
    struct tm stop = LocalTimeOf(TimeFrom32(rule.stopTime));
    return SameMinuteOfDay(today, stop);
}
