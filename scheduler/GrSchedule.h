// scheduler/GrSchedule.h
#pragma once
#include "platform/mfc/CString.h"
#include <ctime>
#include <string>

struct ScheduleRule;

// The schedule of one site-grabber project, kept in its file project<id>.gsd.
class GrSchedule {
public:
    GrSchedule();
    virtual ~GrSchedule();

    // False when the file cannot be read whole or does not hold a schedule; the fields are
    // unchanged then.
    bool Read(const char* path);
    // Writes the whole file beside the old one, then replaces it; a failure is shown in a box.
    bool Write(const char* path) const;

    bool IsTimeToStart();
    bool IsTimeToStop() const;

    std::string ToBytes() const;
    bool FromBytes(const char* data, size_t size);

    long action;  // 1 explore only, 2 explore and download matched files, 3 download checked files
    BYTE oneTime;
    BYTE repeat;
    long period;  // minutes
    CString fileToOpen;
    BYTE openFileWhenDone;
    BYTE hangUpModem;
    BYTE exitWhenDone;
    BYTE turnOffComputer;
    BYTE force;
    BYTE onceAt;
    BYTE startEnabled;
    BYTE stopEnabled;
    long startTime;
    long startDay;
    long stopTime;
    long weekdayMask;
    long projectId;
    CString filePath;
    time_t lastStart;

private:
    ScheduleRule Rule() const;
};
