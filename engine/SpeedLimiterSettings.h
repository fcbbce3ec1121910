// engine/SpeedLimiterSettings.h
#pragma once
#include <windows.h>

// What the sessions read of the program's speed-limiter settings; the options and the tray menu
// change them on the user-interface thread.
struct SpeedLimiterSettings {
    __int64 maxSpeed = 10240;  // bytes per second
    BYTE on = 0;
    BYTE turnOnAtStart = 0;
    BYTE showCheckBox = 0;
    BYTE rememberExceptions = 0;
};

SpeedLimiterSettings& GetSpeedLimiterSettings();
