// scheduler/QueueCommand.cpp
#include "scheduler/QueueCommand.h"

LRESULT SendCommandIfWindow(HWND window, UINT id, LPARAM lParam)
{
    if (!window || !IsWindow(window))
        return 0;
    return SendMessageA(window, WM_COMMAND, id, lParam);
}

void PostCommandIfWindow(HWND window, UINT id, LPARAM lParam)
{
    if (window && IsWindow(window))
        PostMessageA(window, WM_COMMAND, id, lParam);
}

void NotifySchedulerChanged(HWND scheduler)
{
    SendCommandIfWindow(scheduler, ID_SCHED_PAGE_CHANGED, 0);
}
