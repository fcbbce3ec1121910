// dialogs/WindowCascade.h
#pragma once
#include <windows.h>
#include <vector>

// Where the download windows open.  Progress windows cascade from the last one placed (the first
// of a run opens where the user last moved one, else centred); a completion notice takes the
// place of its own progress window, which it stands in for.  Every window stays inside the work
// area and none opens exactly on another of them; a notice also keeps off the box the user may be
// answering.  Any thread may place its windows.

// The work area of the monitor nearest the point.
RECT WorkAreaNear(POINT p);

// True when the rectangle is no larger than the area and lies wholly inside it.
bool LiesInside(const RECT& r, const RECT& area);

// The corner at which a window of the size opens, starting from the one asked for: moved inside
// the area (a window larger than the area keeps the area's left or top edge), then stepped on
// diagonally while it is one of the corners taken; past the area's right or bottom edge the
// steps start again near its top-left.  Bounded: after many taken corners the last is given.
POINT CascadeCorner(POINT wanted, SIZE size, const RECT& area, int step, const std::vector<POINT>& taken);

// The cascade's corner, and when a window there would overlap one of the rectangles to keep off,
// the first place beside such a rectangle (right, below, left, above) that overlaps none, lies in
// the area and is not taken; the cascade's corner when there is no such place.
POINT NoticeCorner(POINT wanted, SIZE size, const RECT& area, int step, const std::vector<POINT>& taken,
                   const std::vector<RECT>& keepOff);

// The distance between two windows of a cascade: a caption and a frame.
int CascadeStep();

// Places a new progress window (not yet shown) and marks it as one of the cascade.
void PlaceProgressWindow(HWND window);
// The user has moved the window: the next progress window cascades from here, in this run and the
// next ("PrgrDlgPlace").
void RememberProgressPlace(HWND window);
// Places a completion notice at its progress window's place (a null or gone window: the next
// place of the cascade), off the topmost windows and the foreground window of others, and shows
// it there without activating it, above the other windows but not topmost; its progress window
// hides: one window per download.
void ShowNotice(HWND notice, HWND progressWindow);

#ifdef ORX_TEST_SEAMS
// Forgets the places of this run, as a new run starts.
void ForgetPlacesForTests();
#endif
