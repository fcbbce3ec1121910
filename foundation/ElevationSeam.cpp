// foundation/ElevationSeam.cpp
#include "foundation/ElevationSeam.h"

namespace {
ElevationSystem& Current()
{
    static ElevationSystem system;
    return system;
}
} // namespace

ElevationSystem SetElevationSystem(const ElevationSystem& system)
{
    ElevationSystem previous = Current();
    Current() = system;
    return previous;
}

const ElevationSystem& GetElevationSystem()
{
    return Current();
}
