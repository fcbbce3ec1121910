// scheduler/QueueSchedule.cpp
#include "scheduler/QueueSchedule.h"
#include "scheduler/SafeFileWrite.h"
#include "scheduler/ScheduleRule.h"
#include <windows.h>
#include <cstring>

const char kSchedulerRegKey[] = "Software\\OrvexData\\Scheduler";
const char kQueueRegKey[] = "Software\\OrvexData\\Queue";

namespace {

const size_t kHeaderSize = 48;
const size_t kTailSize = 253;
// Paths and names are short; anything far larger is no schedule.
const size_t kMaxFileSize = 65536;

// Length of the zero-terminated text at offset, or -1 when the offset or the terminator lies
// outside the data.
long TextLengthAt(const char* data, size_t size, long offset, size_t minOffset)
{
    if (offset < 0 || static_cast<size_t>(offset) < minOffset || static_cast<size_t>(offset) >= size)
        return -1;
    const void* end = memchr(data + offset, 0, size - offset);
    if (!end)
        return -1;
    return static_cast<long>(static_cast<const char*>(end) - (data + offset));
}

// A flag or mask is a REG_DWORD; a time value any 4 bytes that are no text.
DWORD ReadRegDword(HKEY key, const char* name, DWORD missing, bool anyBinary = false)
{
    DWORD value = 0, size = sizeof(value), type = 0;
    if (RegQueryValueExA(key, name, NULL, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        size != sizeof(value))
        return missing;
    if (type != REG_DWORD && !(anyBinary && (type == REG_NONE || type == REG_BINARY)))
        return missing;
    return value;
}

void WriteRegDword(HKEY key, const char* name, DWORD value)
{
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

void WriteRegTime(HKEY key, const char* name, long value)
{
    RegSetValueExA(key, name, 0, REG_NONE, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

BYTE Flag(DWORD value) { return value ? 1 : 0; }

} // namespace

QueueSchedule::QueueSchedule()
    : oneTime(1), period(120), repeat(0), retries(0), openFileWhenDone(0), isStartEnabled(0), isStopEnabled(0),
      onceAt(0), startTime(TimeTo32(MakeLocalTime(2005, 1, 1, 23, 0))), startDay(0),
      stopTime(TimeTo32(MakeLocalTime(2005, 1, 1, 7, 30))), startDaysOfWeek(127), isForceTurnOff(0),
      isTurnOffComputer(0), exitWhenDone(0), isHangUpModem(0), startWithProgram(0), FilesAtTheSameTime(1),
      lastStart(0)
{
}

QueueSchedule::~QueueSchedule() {}

std::string QueueSchedule::ToBytes() const
{
    const size_t len1 = static_cast<size_t>(fileToOpen.GetLength());
    const size_t len2 = static_cast<size_t>(queueName.GetLength());
    std::string bytes(len1 + len2 + kHeaderSize + 3 + kTailSize, '\0');
    PutLong(bytes, 0, period);
    PutLong(bytes, 4, FilesAtTheSameTime);
    PutLong(bytes, 8, retries);
    PutLong(bytes, 12, static_cast<long>(kHeaderSize));
    PutLong(bytes, 16, static_cast<long>(kHeaderSize + 1 + len1));
    PutLong(bytes, 20, startTime);
    PutLong(bytes, 24, startDay);
    PutLong(bytes, 28, stopTime);
    PutLong(bytes, 32, startDaysOfWeek);
    const BYTE flags[10] = {oneTime,           repeat,         openFileWhenDone, isHangUpModem, exitWhenDone,
                            isTurnOffComputer, isForceTurnOff, onceAt,           isStartEnabled, isStopEnabled};
    memcpy(&bytes[36], flags, sizeof(flags));
    memcpy(&bytes[kHeaderSize], fileToOpen.GetString(), len1);
    memcpy(&bytes[kHeaderSize + 1 + len1], queueName.GetString(), len2);
    bytes[kHeaderSize + 2 + len1 + len2] = startWithProgram ? 1 : 0;
    return bytes;
}

bool QueueSchedule::FromBytes(const char* data, size_t size)
{
    if (size < kHeaderSize || size > kMaxFileSize)
        return false;
    const long fileOffset = GetLong(data, 12);
    const long nameOffset = GetLong(data, 16);
    const long fileLength = TextLengthAt(data, size, fileOffset, kHeaderSize);
    const long nameLength = TextLengthAt(data, size, nameOffset, kHeaderSize);
    if (fileLength < 0 || nameLength < 0)
        return false;

    period = GetLong(data, 0);
    // A damaged count would never start a download, or end a queue before its first try.
    const long files = GetLong(data, 4);
    FilesAtTheSameTime = files >= 1 ? files : 1;
    const long retryLimit = GetLong(data, 8);
    retries = retryLimit >= 0 ? retryLimit : 0;
    startTime = GetLong(data, 20);
    startDay = GetLong(data, 24);
    stopTime = GetLong(data, 28);
    startDaysOfWeek = GetLong(data, 32);
    BYTE* flags[10] = {&oneTime,           &repeat,         &openFileWhenDone, &isHangUpModem,  &exitWhenDone,
                       &isTurnOffComputer, &isForceTurnOff, &onceAt,           &isStartEnabled, &isStopEnabled};
    for (int i = 0; i < 10; ++i)
        *flags[i] = static_cast<BYTE>(data[36 + i]);
    if (fileLength > 0)
        fileToOpen = CString(data + fileOffset, fileLength);
    if (nameLength > 0)
        queueName = CString(data + nameOffset, nameLength);
    const size_t startFlag = static_cast<size_t>(nameOffset) + nameLength + 1;
    if (startFlag < size && data[startFlag] == 1)
        startWithProgram = 1;
    return true;
}

bool QueueSchedule::Write(const char* path) const
{
    std::string bytes = ToBytes();
    return WriteFileReplacing(path, bytes.data(), bytes.size());
}

bool QueueSchedule::Read(const char* path)
{
    std::string content;
    if (!ReadWholeFileBounded(path, kMaxFileSize, content))
        return false;
    return FromBytes(content.data(), content.size());
}

void QueueSchedule::LoadFromRegistry()
{
    HKEY key = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kSchedulerRegKey, 0, NULL, 0, KEY_READ | KEY_WRITE, NULL, &key, NULL) !=
        ERROR_SUCCESS)
        return;
    isStartEnabled = Flag(ReadRegDword(key, "isStartEnabled", 0));
    isStopEnabled = Flag(ReadRegDword(key, "isStopEnabled", 0));
    onceAt = ReadRegDword(key, "isStartDilay", 1) ? 0 : 1;
    startDaysOfWeek = static_cast<long>(ReadRegDword(key, "startDaysOfWeek", 127));
    isForceTurnOff = Flag(ReadRegDword(key, "isForceTurnOff", 0));
    isHangUpModem = Flag(ReadRegDword(key, "isHangUpModem", 0));
    isTurnOffComputer = Flag(ReadRegDword(key, "isTurnOffComputer", 0));
    exitWhenDone = Flag(ReadRegDword(key, "isExitOrxWhenDone", 0));
    startTime = static_cast<long>(ReadRegDword(key, "startTime", TimeTo32(MakeLocalTime(2002, 1, 1, 23, 0)), true));
    startDay = static_cast<long>(ReadRegDword(key, "startDay", 0, true));
    stopTime = static_cast<long>(ReadRegDword(key, "stopTime", TimeTo32(MakeLocalTime(2002, 1, 1, 7, 30)), true));
    RegCloseKey(key);
}

void QueueSchedule::SaveToRegistry() const
{
    HKEY key = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kSchedulerRegKey, 0, NULL, 0, KEY_WRITE, NULL, &key, NULL) != ERROR_SUCCESS)
        return;
    WriteRegDword(key, "isStartEnabled", Flag(isStartEnabled));
    WriteRegDword(key, "isStopEnabled", Flag(isStopEnabled));
    WriteRegDword(key, "isStartDilay", onceAt ? 0 : 1);
    WriteRegDword(key, "startDaysOfWeek", static_cast<DWORD>(startDaysOfWeek));
    WriteRegDword(key, "isForceTurnOff", Flag(isForceTurnOff));
    WriteRegDword(key, "isHangUpModem", Flag(isHangUpModem));
    WriteRegDword(key, "isTurnOffComputer", Flag(isTurnOffComputer));
    WriteRegDword(key, "isExitOrxWhenDone", Flag(exitWhenDone));
    WriteRegTime(key, "startTime", startTime);
    WriteRegTime(key, "startDay", startDay);
    WriteRegTime(key, "stopTime", stopTime);
    RegCloseKey(key);
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kQueueRegKey, 0, NULL, 0, KEY_WRITE, NULL, &key, NULL) != ERROR_SUCCESS)
        return;
    WriteRegDword(key, "FilesAtTheSameTime", static_cast<DWORD>(FilesAtTheSameTime));
    RegCloseKey(key);
}

ScheduleRule QueueSchedule::Rule() const
{
    ScheduleRule rule = {isStartEnabled != 0, isStopEnabled != 0, oneTime != 0, onceAt != 0, repeat != 0,
                         period,              startTime,          startDay,     stopTime,    startDaysOfWeek};
    return rule;
}

bool QueueSchedule::IsTimeToStart()
{
    return IsTimeToStart(SchedulerNow());
}

bool QueueSchedule::IsTimeToStop() const
{
    return IsTimeToStop(SchedulerNow());
}

bool QueueSchedule::IsTimeToStart(time_t now)
{
    return IsScheduledStart(Rule(), now, lastStart);
}

bool QueueSchedule::IsTimeToStop(time_t now) const
{
    return IsScheduledStop(Rule(), now);
}
