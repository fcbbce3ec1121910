// grabber/ui/GrBusySteps.cpp
#include "grabber/ui/GrBusySteps.h"

namespace {

const unsigned char kLevels[kGrBusyStepCount][kGrBusyCellCount] = {
    {1, 0, 0, 0, 0}, {2, 1, 0, 0, 0}, {3, 2, 1, 0, 0}, {4, 3, 2, 1, 0}, {0, 4, 3, 2, 1},
    {0, 0, 4, 3, 1}, {0, 0, 0, 4, 1}, {0, 0, 0, 0, 1}, {0, 0, 0, 1, 2}, {0, 0, 1, 2, 3},
    {0, 1, 2, 3, 4}, {1, 2, 3, 4, 0}, {1, 3, 4, 0, 0}, {1, 4, 0, 0, 0}, {1, 0, 0, 0, 0},
    {2, 1, 0, 0, 0}, {3, 2, 1, 0, 0}, {4, 3, 2, 1, 0}, {0, 4, 3, 2, 1}, {0, 0, 4, 3, 2},
    {0, 0, 0, 4, 3}, {0, 0, 0, 0, 4}, {0, 0, 0, 0, 4}, {0, 0, 0, 4, 3}, {0, 0, 4, 3, 2},
    {0, 4, 3, 2, 1}, {4, 3, 2, 1, 0}, {3, 2, 1, 0, 0}, {2, 1, 0, 0, 0},
};

} // namespace

void GetGrBusyLevels(int step, int levels[kGrBusyCellCount])
{
    for (int cell = 0; cell < kGrBusyCellCount; ++cell)
        levels[cell] = step >= 0 && step < kGrBusyStepCount ? kLevels[step][cell] : 0;
}

int NextGrBusyStep(int step)
{
    return step >= 0 && step < kGrBusyStepCount - 1 ? step + 1 : 0;
}
