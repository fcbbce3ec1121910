// scheduler/SpeedLimiterSettings.h
#pragma once
#include "platform/mfc/CCriticalSection.h"

// The values the download sessions read, copied under the settings' lock.
struct SpeedLimiterValues {
    __int64 maxSpeed;  // bytes per second
    BYTE limiterOn;
    BYTE rememberExceptions;
};

// The global speed limit of each file and its four flags; a member of the application object.
// The user-interface thread changes it, the downloads' worker threads read it through Snapshot.
class SpeedLimiterSettings {
public:
    enum : __int64 { kDefaultMaxSpeed = 10240 };
    // The registry keeps KBytes per second in a DWORD.
    static constexpr __int64 kLargestMaxSpeed = 0xFFFFFFFFLL * 1024;

    SpeedLimiterSettings();
    virtual ~SpeedLimiterSettings();
    SpeedLimiterSettings(const SpeedLimiterSettings&) = delete;
    SpeedLimiterSettings& operator=(const SpeedLimiterSettings&) = delete;

    // From the values of the per-user program key; a value that cannot be read leaves its field.
    void Load();
    void Save();

    // A maximum from KBytes per second as the user or the registry gives it: 0 or less gives
    // the default, more than the registry can keep gives the largest it can.
    static __int64 MaxSpeedFromKBytes(__int64 kbytes);
    // The same from the text of the dialog's edit: its leading digits, 0 when there are none.
    static __int64 MaxSpeedFromText(const char* text);

    SpeedLimiterValues Snapshot() const;
    void SetLimiterOn(bool on);

    // Written on the user-interface thread under m_lock.
    __int64 maxSpeed;
    BYTE limiterOn;
    BYTE turnOnAtStart;
    BYTE showCheckbox;
    BYTE rememberExceptions;

    mutable CCriticalSection m_lock;
};

// SpeedLimiterSettingsPtr: the application's settings object, set by the application before the
// first download starts; null until then (sessions then apply no global limit).
#include "foundation/ProgramPointers.h"

// What a download session reads: the application's settings, or, before they exist, the
// defaults with the limiter off.
SpeedLimiterValues CurrentSpeedLimiterValues();

enum { ID_SPEED_LIMITER_TOGGLED = 5218 };
