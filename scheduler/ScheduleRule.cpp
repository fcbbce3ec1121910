// scheduler/ScheduleRule.cpp
#include "scheduler/ScheduleRule.h"
#include <cstring>

namespace {

SchedulerClock g_clock = nullptr;

const long kWeekdayBit[7] = {64, 1, 2, 4, 8, 16, 32};  // indexed by tm_wday, Sunday first

bool SameMinuteOfDay(const struct tm& a, const struct tm& b)
{
    return a.tm_hour == b.tm_hour && a.tm_min == b.tm_min;
}

} // namespace

time_t SchedulerNow()
{
    return g_clock ? g_clock() : time(nullptr);
}

SchedulerClock SetSchedulerClock(SchedulerClock clock)
{
    SchedulerClock previous = g_clock;
    g_clock = clock;
    return previous;
}

struct tm LocalTimeOf(time_t value)
{
    struct tm result;
    memset(&result, 0, sizeof(result));
    // msvcrt keeps localtime's result per thread.
    const struct tm* converted = localtime(&value);
    if (converted)
        result = *converted;
    return result;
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
    if (lastStart > 0 && now - lastStart < 59)
        return false;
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
