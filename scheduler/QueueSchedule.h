// scheduler/QueueSchedule.h
#pragma once
#include "platform/mfc/CString.h"
#include <ctime>
#include <string>

struct ScheduleRule;

// The schedule and options of one download queue, kept in its file s_<id>.dt; queue 1 also keeps
// most of it in the registry key Software\OrvexData\Scheduler.
class QueueSchedule {
public:
    QueueSchedule();
    virtual ~QueueSchedule();

    // Writes the whole file beside the old one, then replaces it; false when it cannot.
    bool Write(const char* path) const;
    // False when the file cannot be read whole or does not hold a schedule; the fields are
    // unchanged then.
    bool Read(const char* path);
    void SaveToRegistry() const;
    void LoadFromRegistry();

    // The scheduler tick's tests at the scheduler's clock, or at a time the tick read once.
    bool IsTimeToStart();
    bool IsTimeToStop() const;
    bool IsTimeToStart(time_t now);
    bool IsTimeToStop(time_t now) const;

    // The file's bytes, and its parse; Read and Write use these.
    std::string ToBytes() const;
    bool FromBytes(const char* data, size_t size);

    BYTE oneTime;
    long period;
    BYTE repeat;
    long retries;
    CString fileToOpen;
    BYTE openFileWhenDone;
    BYTE isStartEnabled;
    BYTE isStopEnabled;
    BYTE onceAt;
    long startTime;
    long startDay;
    long stopTime;
    long startDaysOfWeek;
    BYTE isForceTurnOff;
    BYTE isTurnOffComputer;
    BYTE exitWhenDone;
    BYTE isHangUpModem;
    BYTE startWithProgram;
    CString queueName;
    long FilesAtTheSameTime;
    time_t lastStart;

private:
    ScheduleRule Rule() const;
};

extern const char kSchedulerRegKey[];  // "Software\\OrvexData\\Scheduler"
extern const char kQueueRegKey[];      // "Software\\OrvexData\\Queue"
