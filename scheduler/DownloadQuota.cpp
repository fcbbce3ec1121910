// scheduler/DownloadQuota.cpp
#include "scheduler/DownloadQuota.h"
#include "foundation/AppGlobals.h"
#include "scheduler/SafeFileWrite.h"
#include "scheduler/ScheduleRule.h"
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const size_t kCounterBytes = DownloadQuota::kSlots * 4;
const size_t kMaxTimeLine = 15;

long Bounded(long hours)
{
    return hours < 1 ? 1 : hours > 23 ? 23 : hours;
}

long GetLong(const char* data)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
    return static_cast<long>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<unsigned long>(p[3]) << 24));
}

void RemoveFirst(CArray<long>& list, long value)
{
    for (INT_PTR i = 0; i < list.GetSize(); ++i) {
        if (list[i] == value) {
            list.RemoveAt(i);
            return;
        }
    }
}

} // namespace

long DownloadQuota::SlotOf(time_t value)
{
    long long minutes = static_cast<long long>(value) / 60;
    return static_cast<long>(((minutes % 1440) + 1440) % 1440);
}

DownloadQuota::DownloadQuota(long hours)
    : currentMinute(0), windowStart(-1), windowLength(Bounded(hours) * 60 + 2), total(0), lastReportTime(0)
{
    const time_t now = SchedulerNow();
    lastReportTime = now;
    currentMinute = SlotOf(now);
    memset(counters, 0, sizeof(counters));
    if (LoadFile(now)) {
        Recalculate();
        if (total != 0)
            SkipEmptyStart();
    }
    if (windowStart == -1)
        windowStart = currentMinute;
}

DownloadQuota::~DownloadQuota() {}

CString DownloadQuota::GetFilePath() const
{
    CString folder = g_userDataFolder;
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != '\\')
        folder += '\\';
    return folder + "dnlbtmn.txt";
}

// A file saved in the future (the clock was set back), a day or more ago, or longer ago than the
// window is not used.  Counters that do not fill their place exactly, or are negative, stay 0.
bool DownloadQuota::LoadFile(time_t now)
{
    std::string content;
    if (!ReadWholeFileBounded(GetFilePath(), kMaxTimeLine + 1 + kCounterBytes, content))
        return false;
    size_t lineEnd = content.find('\n');
    if (lineEnd == std::string::npos || lineEnd == 0 || lineEnd > kMaxTimeLine)
        return false;
    std::string line = content.substr(0, lineEnd);
    char* end = nullptr;
    long long saved = strtoll(line.c_str(), &end, 10);
    if (*end != '\0')
        return false;
    long long elapsed = static_cast<long long>(now) - saved;
    if (elapsed < 0 || elapsed >= 86400 || elapsed / 60 >= windowLength)
        return false;
    windowStart = currentMinute - windowLength;
    if (windowStart < 0)
        windowStart += kSlots;
    if (content.size() - lineEnd - 1 != kCounterBytes)
        return true;
    long loaded[kSlots];
    for (int i = 0; i < kSlots; ++i) {
        loaded[i] = GetLong(content.data() + lineEnd + 1 + 4 * i);
        if (loaded[i] < 0)
            return true;
    }
    memcpy(counters, loaded, sizeof(counters));
    return true;
}

// The window starts at its first slot with bytes, or the empty one just before it.
void DownloadQuota::SkipEmptyStart()
{
    const long firstStart = windowStart;
    long i = windowStart;
    for (; i < kSlots && counters[i] == 0; ++i)
        windowStart = i;
    if (i == kSlots && firstStart != 0 && counters[kLastSlot] == 0) {
        windowStart = 0;
        for (long j = 0; j < firstStart && counters[j] == 0; ++j)
            windowStart = j;
    }
}

void DownloadQuota::Recalculate()
{
    long& s = windowStart;
    const long c = currentMinute;
    const long w = windowLength;
    if (s < 0 || s > kLastSlot)
        s = c;
    total = 0;
    if (c >= s) {
        if (c - w > s)
            s = c - w;
    } else if (c - s + kSlots > w) {
        s = c - w + kSlots;
        if (s > kLastSlot)
            s -= kSlots;
    }
    if (c >= s) {
        for (long i = 0; i < s; ++i)
            counters[i] = 0;
        for (long i = s; i <= c; ++i)
            total += counters[i];
        for (long i = c + 1; i < kSlots; ++i)
            counters[i] = 0;
    } else {
        for (long i = s; i < kSlots; ++i)
            total += counters[i];
        for (long i = 0; i <= c; ++i)
            total += counters[i];
        for (long i = c + 1; i < s; ++i)
            counters[i] = 0;
    }
}

void DownloadQuota::SetHours(long hours)
{
    long length = Bounded(hours) * 60 + 2;
    if (length == windowLength)
        return;
    windowLength = length;
    Recalculate();
}

bool DownloadQuota::Save() const
{
    char line[32];
    int lineLength = wsprintfA(line, "%ld\n", static_cast<long>(SchedulerNow()));
    std::string content(line, lineLength);
    content.resize(lineLength + kCounterBytes);
    for (int i = 0; i < kSlots; ++i) {
        unsigned long v = static_cast<unsigned long>(counters[i]);
        for (int b = 0; b < 4; ++b)
            content[lineLength + 4 * i + b] = static_cast<char>((v >> (8 * b)) & 0xFF);
    }
    return WriteFileReplacing(GetFilePath(), content.data(), content.size());
}

time_t DownloadQuota::GetResumeTime(__int64 remainingBytes, __int64 byteLimit) const
{
    const time_t now = SchedulerNow();
    __int64 allowed = (byteLimit / 4) * 3;
    if (remainingBytes > 0 && byteLimit - remainingBytes > allowed)
        allowed = byteLimit - remainingBytes;
    long f = windowStart;
    __int64 t = total;
    bool passedCurrent = false;
    while (t > allowed) {
        t -= counters[f];
        passedCurrent = passedCurrent || f == currentMinute;
        f = f == kLastSlot ? 0 : f + 1;
        if (f == windowStart)
            return now;
    }
    // Past the current minute the next slot is the coming minute, not yesterday's.
    const time_t first = passedCurrent ? SlotTime(currentMinute) + 60 : SlotTime(f);
    return first + static_cast<time_t>(windowLength) * 60;
}

time_t DownloadQuota::SlotTime(long slot) const
{
    const long long reference = static_cast<long long>(lastReportTime);
    long long dayStart = reference - ((reference % 86400) + 86400) % 86400;
    // A slot after the current minute lies in yesterday's part of the ring.
    if (slot > currentMinute)
        dayStart -= 86400;
    return static_cast<time_t>(dayStart + static_cast<long long>(slot) * 60);
}

void DownloadQuota::RemoveStoppedDownload(long downloadId)
{
    RemoveFirst(stoppedByLimitList, downloadId);
}

void DownloadQuota::RemoveExemptDownload(long downloadId)
{
    RemoveFirst(exemptDownloads, downloadId);
}

__int64 DownloadQuota::CountBytes(__int64 bytes)
{
    long added = static_cast<long>(static_cast<unsigned long>(bytes & 0xFFFFFFFF));
    // A counter never runs backwards or wraps: the file keeps signed 32-bit counts.
    if (added < 0)
        added = 0;
    const time_t now = SchedulerNow();
    const long long back = static_cast<long long>(lastReportTime) - now;
    const bool held = back > 0 && back < static_cast<long long>(windowLength) * 60;
    if (!held)
        lastReportTime = now;
    const long minute = held ? currentMinute : SlotOf(now);
    long& slot = counters[minute];
    const long before = slot;
    slot = slot > LONG_MAX - added ? LONG_MAX : slot + added;
    if (minute != currentMinute) {
        currentMinute = minute;
        Recalculate();
        Save();
    } else {
        total += slot - before;
    }
    return total;
}
