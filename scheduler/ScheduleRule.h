// scheduler/ScheduleRule.h
#pragma once
#include <ctime>

// The time the scheduler, the queues and the volume tracker work from: the C library's clock
// unless a test fixes it (test builds only).  A null function restores the C library's clock.
typedef time_t (*SchedulerClock)();
time_t SchedulerNow();
SchedulerClock SetSchedulerClock(SchedulerClock clock);
// How the scheduler turns a time into local calendar time: the C library's localtime unless a
// test models a time zone (a daylight-saving change, say; test builds only).  False when it cannot convert.  A null
// function restores the C library's conversion.
typedef bool (*SchedulerLocalTime)(time_t value, struct tm* local);
SchedulerLocalTime SetSchedulerLocalTime(SchedulerLocalTime convert);

// Schedule files keep their times as 32-bit seconds since 1970; read as unsigned they last to 2106.
inline time_t TimeFrom32(long value) { return static_cast<time_t>(static_cast<unsigned long>(value)); }
inline long TimeTo32(time_t value) { return static_cast<long>(static_cast<unsigned long>(value)); }

// The local time of a value, all zero when the C library cannot convert it.
struct tm LocalTimeOf(time_t value);
// Minutes since local midnight of a time value.
int LocalMinuteOfDay(time_t value);
// A local calendar time made into a time value (the C library's mktime).
time_t MakeLocalTime(int year, int month, int day, int hour, int minute, int second = 0);

// The start and stop rules that queue and grabber project schedules share.
struct ScheduleRule {
    bool startEnabled;
    bool stopEnabled;
    bool oneTime;
    bool onceAt;
    bool repeat;
    long period;        // minutes
    long startTime;     // only the local hour and minute count
    long startDay;      // only the local date counts
    long stopTime;      // only the local hour and minute count
    long daysOfWeek;    // Monday 1 ... Sunday 64; only the low byte counts
};

// Minutes of local calendar time (date and clock) since 1 January 1970: what a wall clock shows,
// as one number that grows by one each minute the clock shows.
long long LocalWallMinute(time_t value);

// Whether a schedule starts at now; lastStart is set when it does.  A second start less than 59
// seconds after the last one is refused.  A last start in the future (the clock was set back) is
// no reason to refuse, except while the local clock shows again, within a day, what it showed
// between that start and now: a clock set back, or the hour that repeats when daylight saving
// time ends, runs no start twice.  A repeat period below one minute counts as no repeat.
bool IsScheduledStart(const ScheduleRule& rule, time_t now, time_t& lastStart);
// Whether a schedule stops at now: stop enabled and now's local hour and minute are the stop time's.
bool IsScheduledStop(const ScheduleRule& rule, time_t now);
