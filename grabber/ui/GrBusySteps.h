// grabber/ui/GrBusySteps.h
#pragma once

// The five-cell busy light of the site grabber window and of its wait dialog: a wave of 29 steps,
// each giving the cells' levels left to right (0 off, 1-4 the shades of AnimatedProgressBar).
enum { kGrBusyStepCount = 29, kGrBusyCellCount = 5 };

// The levels of a step; a step out of 0-28 lights nothing.
void GetGrBusyLevels(int step, int levels[kGrBusyCellCount]);

// The step after this one, wrapping after the last; -1 (not started) goes to 0.
int NextGrBusyStep(int step);
