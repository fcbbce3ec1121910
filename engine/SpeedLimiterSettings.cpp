// engine/SpeedLimiterSettings.cpp
#include "engine/SpeedLimiterSettings.h"

SpeedLimiterSettings& GetSpeedLimiterSettings()
{
    static SpeedLimiterSettings settings;
    return settings;
}
