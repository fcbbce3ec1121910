// scheduler/DownloadLimitSettings.cpp
#include "scheduler/DownloadLimitSettings.h"
#include "scheduler/QueueSchedule.h"

namespace {

const __int64 kMegabyte = 1048576;

long ReadValue(HKEY key, const char* name, long missing)
{
    DWORD value = 0, size = sizeof(value), type = 0;
    if (RegQueryValueExA(key, name, NULL, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(value))
        return missing;
    return static_cast<long>(value);
}

void WriteValue(HKEY key, const char* name, long value)
{
    DWORD data = static_cast<DWORD>(value);
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data));
}

} // namespace

DownloadLimitSettings::DownloadLimitSettings()
    : limitEnabled(0), megabytes(200), hours(5), warning(1), byteLimit(200 * kMegabyte), resumeTime(0),
      resumePending(0)
{
}

void DownloadLimitSettings::Load()
{
    HKEY key = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kSchedulerRegKey, 0, NULL, 0, KEY_READ | KEY_WRITE, NULL, &key, NULL) !=
        ERROR_SUCCESS)
        return;
    limitEnabled = ReadValue(key, "isLimitEnabled", 0);
    megabytes = ReadValue(key, "m_MBytes", 200);
    hours = ReadValue(key, "m_hours", 5);
    warning = ReadValue(key, "showLimitExceededWarning", 1);
    RegCloseKey(key);
    // No amount, or a negative one, would stop every download at once.
    if (megabytes < 1)
        megabytes = 200;
    byteLimit = megabytes * kMegabyte;
    if (limitEnabled && (hours < 1 || hours > 23))
        limitEnabled = 0;
}

void DownloadLimitSettings::Save()
{
    byteLimit = megabytes * kMegabyte / 100 * 98;
    HKEY key = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kSchedulerRegKey, 0, NULL, 0, KEY_WRITE, NULL, &key, NULL) != ERROR_SUCCESS)
        return;
    WriteValue(key, "isLimitEnabled", limitEnabled ? 1 : 0);
    WriteValue(key, "m_MBytes", megabytes);
    WriteValue(key, "m_hours", hours);
    WriteValue(key, "showLimitExceededWarning", warning ? 1 : 0);
    RegCloseKey(key);
}
