// dialogs/WindowCascade.cpp
#include "dialogs/WindowCascade.h"
#include "foundation/SettingsKey.h"
#include "platform/mfc/CCriticalSection.h"
#include <commctrl.h>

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

// What a new window of the cascade must know of the others: the corners of the shown windows
// of the cascade, and the windows a notice keeps off.
struct Scan {
    HWND placing;
    HWND standIn;  // the progress window a notice stands in for: its place is the notice's
    DWORD process;
    HWND foreground;
    SIZE largest;  // a window beyond this in both directions cannot be kept off
    std::vector<POINT> taken;
    std::vector<RECT> keepOff;
};

BOOL CALLBACK ScanWindow(HWND window, LPARAM data)
{
    Scan* scan = reinterpret_cast<Scan*>(data);
    if (window == scan->placing || window == scan->standIn || !IsWindowVisible(window))
        return TRUE;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == scan->process && GetPropA(window, kCascadeMark)) {
        scan->taken.push_back(CornerOf(window));
        return TRUE;
    }
    char name[32] = "";
    GetClassNameA(window, name, sizeof(name));
    const bool topmost = (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    RECT r = {};
    if ((topmost || window == scan->foreground) && lstrcmpiA(name, TOOLTIPS_CLASSA) != 0 &&
        GetWindowRect(window, &r) && r.right > r.left && r.bottom > r.top &&
        !(r.right - r.left > scan->largest.cx && r.bottom - r.top > scan->largest.cy))
        scan->keepOff.push_back(r);
    return TRUE;
}

Scan ScanWindows(HWND placing, HWND standIn, const RECT& area)
{
    Scan scan;
    scan.placing = placing;
    scan.standIn = standIn;
    scan.process = GetCurrentProcessId();
    scan.foreground = GetForegroundWindow();
    scan.largest.cx = (area.right - area.left) / 2;
    scan.largest.cy = (area.bottom - area.top) / 2;
    EnumWindows(ScanWindow, reinterpret_cast<LPARAM>(&scan));
    return scan;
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
    POINT corner = {stored[0], stored[1]};
    if (!MonitorFromPoint(corner, MONITOR_DEFAULTTONULL))
        return false;
    // The far edges in 64 bits: a stored corner near the end of the numbers would wrap round.
    const RECT area = WorkAreaNear(corner);
    if (static_cast<__int64>(stored[0]) + size.cx > area.right ||
        static_cast<__int64>(stored[1]) + size.cy > area.bottom)
        return false;
    RECT r = {stored[0], stored[1], stored[0] + size.cx, stored[1] + size.cy};
    if (!LiesInside(r, area))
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

void Mark(HWND window, POINT corner)
{
    SetWindowPos(window, NULL, corner.x, corner.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetPropA(window, kCascadeMark, reinterpret_cast<HANDLE>(1));
}

bool Overlaps(const RECT& a, const RECT& b)
{
    RECT overlap;
    return IntersectRect(&overlap, &a, &b) != FALSE;
}

RECT At(POINT p, SIZE size)
{
    RECT r = {p.x, p.y, p.x + size.cx, p.y + size.cy};
    return r;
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

POINT NoticeCorner(POINT wanted, SIZE size, const RECT& area, int step, const std::vector<POINT>& taken,
                   const std::vector<RECT>& keepOff)
{
    const POINT p = CascadeCorner(wanted, size, area, step, taken);
    auto clear = [&](POINT q) {
        const RECT r = At(q, size);
        if (!LiesInside(r, area) || IsTaken(q, taken))
            return false;
        for (const RECT& k : keepOff)
            if (Overlaps(r, k))
                return false;
        return true;
    };
    if (clear(p))
        return p;
    const LONG kGap = 4;
    for (const RECT& k : keepOff) {
        if (!Overlaps(At(p, size), k))
            continue;
        const POINT beside[] = {{k.right + kGap, p.y},
                                {p.x, k.bottom + kGap},
                                {k.left - kGap - size.cx, p.y},
                                {p.x, k.top - kGap - size.cy}};
        for (POINT b : beside) {
            POINT q = {Inside(b.x, size.cx, area.left, area.right), Inside(b.y, size.cy, area.top, area.bottom)};
            if (clear(q))
                return q;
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
    const SIZE size = SizeOf(window);
    const POINT wanted = NextWanted(size);
    const RECT area = WorkAreaNear(wanted);
    const POINT corner = CascadeCorner(wanted, size, area, CascadeStep(), ScanWindows(window, NULL, area).taken);
    Mark(window, corner);
    g_havePlace = true;
    g_lastPlace = corner;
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

void ShowNotice(HWND notice, HWND progressWindow)
{
    if (!notice)
        return;
    const bool standIn = progressWindow && IsWindow(progressWindow) && !IsIconic(progressWindow);
    {
        // Placed and shown under one lock: a notice of another thread sees this one's place taken.
        CSingleLock lock(&g_placeLock, TRUE);
        const SIZE size = SizeOf(notice);
        const POINT wanted = standIn ? CornerOf(progressWindow) : NextWanted(size);
        const RECT area = WorkAreaNear(wanted);
        const Scan scan = ScanWindows(notice, standIn ? progressWindow : NULL, area);
        const POINT corner = NoticeCorner(wanted, size, area, CascadeStep(), scan.taken, scan.keepOff);
        Mark(notice, corner);
        if (!standIn) {
            g_havePlace = true;
            g_lastPlace = corner;
        }
        SetWindowPos(notice, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
    // The progress window belongs to the user-interface thread: it is told, not waited for.
    if (standIn)
        ShowWindowAsync(progressWindow, SW_HIDE);
}

#ifdef ORX_TEST_SEAMS
void ForgetPlacesForTests()
{
    CSingleLock lock(&g_placeLock, TRUE);
    g_havePlace = false;
    g_lastPlace.x = g_lastPlace.y = 0;
}
#endif
