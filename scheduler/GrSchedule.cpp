// scheduler/GrSchedule.cpp
#include "scheduler/GrSchedule.h"
#include "foundation/FixedText.h"
#include "platform/OrxMessageBox.h"
#include "scheduler/SafeFileWrite.h"
#include "scheduler/ScheduleRule.h"
#include <windows.h>
#include <cstring>

namespace {

const size_t kHeaderSize = 44;
const size_t kTailSize = 255;
const size_t kMaxFileSize = 65536;

CString SystemErrorText(DWORD error)
{
    char text[512] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, error, 0, text, sizeof(text),
                   NULL);
    return text;
}

} // namespace

GrSchedule::GrSchedule()
    : action(0), oneTime(0), repeat(0), period(0), openFileWhenDone(0), hangUpModem(0), exitWhenDone(0),
      turnOffComputer(0), force(0), onceAt(0), startEnabled(0), stopEnabled(0), startTime(0), startDay(0),
      stopTime(0), weekdayMask(0), projectId(-1), lastStart(0)
{
}

GrSchedule::~GrSchedule() {}

std::string GrSchedule::ToBytes() const
{
    const size_t len = static_cast<size_t>(fileToOpen.GetLength());
    std::string bytes(len + kHeaderSize + 1 + kTailSize, '\0');
    PutLong(bytes, 0, action);
    PutLong(bytes, 4, period);
    PutLong(bytes, 8, static_cast<long>(kHeaderSize));
    PutLong(bytes, 12, startTime);
    PutLong(bytes, 16, startDay);
    PutLong(bytes, 20, stopTime);
    PutLong(bytes, 24, weekdayMask);
    PutLong(bytes, 28, projectId);
    const BYTE flags[10] = {oneTime,         repeat, openFileWhenDone, hangUpModem,  exitWhenDone,
                            turnOffComputer, force,  onceAt,           startEnabled, stopEnabled};
    memcpy(&bytes[32], flags, sizeof(flags));
    memcpy(&bytes[kHeaderSize], fileToOpen.GetString(), len);
    return bytes;
}

bool GrSchedule::FromBytes(const char* data, size_t size)
{
    if (size < kHeaderSize || size > kMaxFileSize)
        return false;
    const long textOffset = GetLong(data, 8);
    if (textOffset < static_cast<long>(kHeaderSize) || static_cast<size_t>(textOffset) >= size)
        return false;
    const char* text = data + textOffset;
    const void* end = memchr(text, 0, size - textOffset);
    if (!end)
        return false;

    action = GetLong(data, 0);
    period = GetLong(data, 4);
    startTime = GetLong(data, 12);
    startDay = GetLong(data, 16);
    stopTime = GetLong(data, 20);
    weekdayMask = GetLong(data, 24);
    projectId = GetLong(data, 28);
    BYTE* flags[10] = {&oneTime,         &repeat, &openFileWhenDone, &hangUpModem,  &exitWhenDone,
                       &turnOffComputer, &force,  &onceAt,           &startEnabled, &stopEnabled};
    for (int i = 0; i < 10; ++i)
        *flags[i] = static_cast<BYTE>(data[32 + i]);
    const int length = static_cast<int>(static_cast<const char*>(end) - text);
    if (length > 0)
        fileToOpen = CString(text, length);
    return true;
}

bool GrSchedule::Read(const char* path)
{
    std::string content;
    if (!ReadWholeFileBounded(path, kMaxFileSize, content))
        return false;
    return FromBytes(content.data(), content.size());
}

bool GrSchedule::Write(const char* path) const
{
    std::string bytes = ToBytes();
    if (WriteFileReplacing(path, bytes.data(), bytes.size()))
        return true;
    CString text;
    text.Format(GetFixedText(20621), path, SystemErrorText(GetLastError()).GetString());
    OrxMessageBox(NULL, text, GetFixedText(20629), MB_OK | MB_ICONWARNING);
    return false;
}

ScheduleRule GrSchedule::Rule() const
{
    ScheduleRule rule = {startEnabled != 0, stopEnabled != 0, oneTime != 0, onceAt != 0, repeat != 0,
                         period,            startTime,        startDay,     stopTime,    weekdayMask};
    return rule;
}

bool GrSchedule::IsTimeToStart()
{
    return IsScheduledStart(Rule(), SchedulerNow(), lastStart);
}

bool GrSchedule::IsTimeToStop() const
{
    return IsScheduledStop(Rule(), SchedulerNow());
}
