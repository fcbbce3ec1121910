// scheduler/DownloadQuota.h
#pragma once
#include "platform/mfc/CArray.h"
#include "platform/mfc/CString.h"
#include <ctime>

// The record of ID_BYTES_RECEIVED (5057); it belongs to the sender, which waits in SendMessage.
struct DownloadQuotaReport {
    long downloadId;
    long projectId;
    __int64 bytes;  // the check uses the low 32 bits
    long reply;     // in: 0 report, -5 final or relayed report, 1 repeated query; out: -1 hold
};

enum { ID_BYTES_RECEIVED = 5057, ID_LIMITS_CHANGED = 5058, ID_CLOSE_LIMITS_NOTICE = 5059 };

// Bytes received per minute of the day in a ring of 1441 counters, summed over a sliding window
// of hours x 60 + 2 minutes; kept across runs in dnlbtmn.txt of the per-user data folder.  The
// minutes are those of UTC, so that the local clock's daylight-saving changes move nothing; only
// the texts show local times.
class DownloadQuota {
public:
    enum { kSlots = 1441, kLastSlot = 1440 };

    // The slot of a time: its minute of the UTC day.
    static long SlotOf(time_t value);

    // Hours outside 1..23 count as the nearest of them.
    explicit DownloadQuota(long hours);
    virtual ~DownloadQuota();
    DownloadQuota(const DownloadQuota&) = delete;
    DownloadQuota& operator=(const DownloadQuota&) = delete;

    void Recalculate();
    void SetHours(long hours);
    // Writes the file beside the old one and replaces it; false when it cannot.
    bool Save() const;
    CString GetFilePath() const;
    // The time at which downloads stopped by the limit may resume.
    time_t GetResumeTime(__int64 remainingBytes, __int64 byteLimit) const;
    // The time at which a slot of the window began (the window's slots lie at or before the
    // current minute, a day back at most).
    time_t SlotTime(long slot) const;
    void RemoveStoppedDownload(long downloadId);
    void RemoveExemptDownload(long downloadId);

    // Adds a report's bytes (the low 32 bits, sign-extended) to the slot of the current minute;
    // a new minute recalculates the window and saves the file.  While the clock shows a time
    // before the last report's, less than the window back, the bytes join the last report's
    // minute.  The new total.
    __int64 CountBytes(__int64 bytes);

    CArray<long> stoppedByLimitList;
    CArray<long> exemptDownloads;
    CArray<long> exemptProjects;
    long counters[kSlots];
    long currentMinute;
    long windowStart;
    long windowLength;
    __int64 total;
    // The time of the last report, or of the construction: the time of the current minute.
    time_t lastReportTime;

private:
    bool LoadFile(time_t now);
    void SkipEmptyStart();
};
