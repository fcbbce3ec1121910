// scheduler/SpeedLimiterSettings.cpp
#include "scheduler/SpeedLimiterSettings.h"
#include "foundation/SettingsKey.h"
#include <cstdlib>

namespace {

bool ReadFlag(const char* name, BYTE& flag)
{
    DWORD value = 0, size = sizeof(value), type = 0;
    if (!g_orxRegKey || RegQueryValueExA(g_orxRegKey, name, NULL, &type, reinterpret_cast<BYTE*>(&value), &size) !=
                            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(value))
        return false;
    flag = value ? 1 : 0;
    return true;
}

} // namespace

SpeedLimiterSettings::SpeedLimiterSettings()
    : maxSpeed(kDefaultMaxSpeed), limiterOn(0), turnOnAtStart(0), showCheckbox(0), rememberExceptions(0)
{
}

SpeedLimiterSettings::~SpeedLimiterSettings() {}

__int64 SpeedLimiterSettings::MaxSpeedFromKBytes(__int64 kbytes)
{
    if (kbytes <= 0)
        return kDefaultMaxSpeed;
    if (kbytes > 0xFFFFFFFFLL)
        return kLargestMaxSpeed;
    return kbytes * 1024;
}

__int64 SpeedLimiterSettings::MaxSpeedFromText(const char* text)
{
    // _strtoi64 stops at the first character that is no digit and clamps what overflows.
    return MaxSpeedFromKBytes(_strtoi64(text ? text : "", NULL, 10));
}

void SpeedLimiterSettings::Load()
{
    CSingleLock lock(&m_lock, TRUE);
    DWORD value = 0, size = sizeof(value), type = 0;
    if (g_orxRegKey &&
        RegQueryValueExA(g_orxRegKey, "sls_maxSpeed", NULL, &type, reinterpret_cast<BYTE*>(&value), &size) ==
            ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof(value))
        maxSpeed = MaxSpeedFromKBytes(value);
    if (maxSpeed <= 0)
        maxSpeed = kDefaultMaxSpeed;
    if (ReadFlag("sls_bTOOst", turnOnAtStart) && turnOnAtStart)
        limiterOn = 1;
    ReadFlag("sls_bShChb", showCheckbox);
    ReadFlag("sls_bRemIndEx", rememberExceptions);
}

void SpeedLimiterSettings::Save()
{
    SpeedLimiterValues values = Snapshot();
    WriteSettingDword("sls_maxSpeed", static_cast<DWORD>(values.maxSpeed / 1024));
    WriteSettingDword("sls_bTOOst", turnOnAtStart ? 1 : 0);
    WriteSettingDword("sls_bShChb", showCheckbox ? 1 : 0);
    WriteSettingDword("sls_bRemIndEx", rememberExceptions ? 1 : 0);
}

SpeedLimiterValues SpeedLimiterSettings::Snapshot() const
{
    CSingleLock lock(&m_lock, TRUE);
    SpeedLimiterValues values = {maxSpeed, limiterOn, rememberExceptions};
    return values;
}

void SpeedLimiterSettings::SetLimiterOn(bool on)
{
    CSingleLock lock(&m_lock, TRUE);
    limiterOn = on ? 1 : 0;
}

SpeedLimiterValues CurrentSpeedLimiterValues()
{
    if (SpeedLimiterSettingsPtr)
        return SpeedLimiterSettingsPtr->Snapshot();
    SpeedLimiterValues values = {SpeedLimiterSettings::kDefaultMaxSpeed, 0, 0};
    return values;
}
