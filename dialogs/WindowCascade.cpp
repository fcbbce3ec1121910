// dialogs/WindowCascade.cpp
#include "dialogs/WindowCascade.h"
#include "foundation/SettingsKey.h"
#include "platform/mfc/CCriticalSection.h"

namespace {

// Marks the windows of the cascade, so that a new one finds the places taken.
const char kCascadeMark[] = "orxCascade";
const char kPlaceValue[] = "PrgrDlgPlace";
const int kMostSteps = 200;

CCriticalSection g_placeLock;
bool g_havePlace = false;  // a window was placed or moved in this run
POINT g_lastPlace = {0, 0};

SIZE SizeOf(HWND window)
{
    RECT r = {};
    GetWindowRect(window, &r);
    SIZE size = {r.right - r.left, r.bottom - r.top};
    return size;
}

POINT CornerOf(HWND window)
{
    RECT r = {};
    GetWindowRect(window, &r);
    POINT p = {r.left, r.top};
    return p;
}

struct TakenSearch {
    HWND placing;
    DWORD process;
    std::vector<POINT>* corners;
};

BOOL CALLBACK CollectTaken(HWND window, LPARAM data)
{
    TakenSearch* search = reinterpret_cast<TakenSearch*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (window != search->placing && process == search->process && IsWindowVisible(window) &&
        GetPropA(window, kCascadeMark))
        search->corners->push_back(CornerOf(window));
    return TRUE;
}

// The corners of the shown windows of the cascade but the one being placed.
std::vector<POINT> TakenCorners(HWND placing)
{
    std::vector<POINT> corners;
    TakenSearch search = {placing, GetCurrentProcessId(), &corners};
    EnumWindows(CollectTaken, reinterpret_cast<LPARAM>(&search));
    return corners;
}

bool IsTaken(POINT p, const std::vector<POINT>& taken)
{
    for (const POINT& t : taken)
        if (t.x == p.x && t.y == p.y)
            return true;
    return false;
}

// Inside the area along one axis: a window wider than the area keeps the area's edge.
LONG Inside(LONG at, LONG extent, LONG low, LONG high)
{
    if (extent >= high - low || at < low)
        return low;
    return at + extent > high ? high - extent : at;
}

// Where the user last left a progress window, when it still lies on a screen; a stored value of
// any other size or place is not used.
bool StoredPlace(SIZE size, POINT& place)
{
    LONG stored[2] = {0, 0};
    DWORD type = 0, length = sizeof(stored);
    if (!g_orxRegKey || RegQueryValueExA(g_orxRegKey, kPlaceValue, NULL, &type, reinterpret_cast<BYTE*>(stored),
                                         &length) != ERROR_SUCCESS ||
        type != REG_BINARY || length != sizeof(stored))
        return false;
    RECT r = {stored[0], stored[1], stored[0] + size.cx, stored[1] + size.cy};
    POINT corner = {stored[0], stored[1]};
    if (!MonitorFromPoint(corner, MONITOR_DEFAULTTONULL) || !LiesInside(r, WorkAreaNear(corner)))
        return false;
    place = corner;
    return true;
}

POINT CentredCorner(SIZE size)
{
    POINT origin = {0, 0};
    RECT area = WorkAreaNear(origin);
    POINT p = {area.left + (area.right - area.left - size.cx) / 2, area.top + (area.bottom - area.top - size.cy) / 2};
    return p;
}

// The place the next window of the cascade asks for; the caller holds the lock.
POINT NextWanted(SIZE size)
{
    if (g_havePlace) {
        POINT p = {g_lastPlace.x + CascadeStep(), g_lastPlace.y + CascadeStep()};
        return p;
    }
    POINT stored;
    return StoredPlace(size, stored) ? stored : CentredCorner(size);
}

void MoveAndMark(HWND window, POINT wanted)
{
    SIZE size = SizeOf(window);
    POINT corner = CascadeCorner(wanted, size, WorkAreaNear(wanted), CascadeStep(), TakenCorners(window));
    SetWindowPos(window, NULL, corner.x, corner.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetPropA(window, kCascadeMark, reinterpret_cast<HANDLE>(1));
    g_havePlace = true;
    g_lastPlace = corner;
}

} // namespace

RECT WorkAreaNear(POINT p)
{
    RECT area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    if (GetMonitorInfoA(MonitorFromPoint(p, MONITOR_DEFAULTTONEAREST), &info))
        area = info.rcWork;
    return area;
}

bool LiesInside(const RECT& r, const RECT& area)
{
    return r.left >= area.left && r.top >= area.top && r.right <= area.right && r.bottom <= area.bottom &&
           r.right > r.left && r.bottom > r.top;
}

POINT CascadeCorner(POINT wanted, SIZE size, const RECT& area, int step, const std::vector<POINT>& taken)
{
    POINT p = {Inside(wanted.x, size.cx, area.left, area.right), Inside(wanted.y, size.cy, area.top, area.bottom)};
    int restarts = 0;
    for (int n = 0; n < kMostSteps && IsTaken(p, taken); ++n) {
        p.x += step;
        p.y += step;
        if (p.x + size.cx > area.right || p.y + size.cy > area.bottom) {
            // Each new diagonal starts a step further right, so that it meets no corner of the last.
            ++restarts;
            p.x = Inside(area.left + restarts * step, size.cx, area.left, area.right);
            p.y = Inside(area.top + step, size.cy, area.top, area.bottom);
        }
    }
    return p;
}

int CascadeStep()
{
    int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYSIZEFRAME);
    return step < 16 ? 16 : step;
}

void PlaceProgressWindow(HWND window)
{
    if (!window)
        return;
    CSingleLock lock(&g_placeLock, TRUE);
    MoveAndMark(window, NextWanted(SizeOf(window)));
}

void RememberProgressPlace(HWND window)
{
    if (!window || IsIconic(window))
        return;
    POINT corner = CornerOf(window);
    {
        CSingleLock lock(&g_placeLock, TRUE);
        g_havePlace = true;
        g_lastPlace = corner;
    }
    LONG stored[2] = {corner.x, corner.y};
    if (g_orxRegKey)
        RegSetValueExA(g_orxRegKey, kPlaceValue, 0, REG_BINARY, reinterpret_cast<const BYTE*>(stored),
                       sizeof(stored));
}

void PlaceNotice(HWND notice, HWND progressWindow)
{
    if (!notice)
        return;
    CSingleLock lock(&g_placeLock, TRUE);
    if (progressWindow && IsWindow(progressWindow) && !IsIconic(progressWindow)) {
        // The notice stands in for its progress window, which hides meanwhile.
        POINT wanted = CornerOf(progressWindow);
        POINT last = g_lastPlace;
        bool had = g_havePlace;
        MoveAndMark(notice, wanted);
        g_lastPlace = last;
        g_havePlace = had;
        return;
    }
    MoveAndMark(notice, NextWanted(SizeOf(notice)));
}
