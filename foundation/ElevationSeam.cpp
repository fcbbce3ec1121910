// foundation/ElevationSeam.cpp
// Only in test builds: the program always asks the system itself.
#ifdef ORX_TEST_SEAMS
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
#endif
