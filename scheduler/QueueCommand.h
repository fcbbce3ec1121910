// scheduler/QueueCommand.h
#pragma once
#include <windows.h>

// WM_COMMAND ids by which the queues talk to the Scheduler dialog and the main window.
enum QueueCommand {
    ID_SCHED_DOWNLOAD_QUEUED = 5014,
    ID_SCHED_DOWNLOAD_UNQUEUED = 5015,
    ID_START_MAIN_QUEUE = 5016,
    ID_STOP_MAIN_QUEUE = 5017,
    ID_QUEUE_DOWNLOAD_ADDED = 5018,
    ID_QUEUE_DOWNLOAD_REMOVED = 5019,
    ID_QUEUE_START_BY_SCHEDULE = 5202,
    ID_QUEUE_STOP_BY_SCHEDULE = 5203,
    ID_START_QUEUE = 5204,
    ID_STOP_QUEUE = 5205,
    ID_QUEUE_CREATED = 5207,
    ID_QUEUE_DELETED = 5211,
};

// WM_COMMAND ids the Scheduler dialog takes from its pages.
enum SchedulerPageCommand {
    ID_SCHED_PAGE_CHANGED = 5206,    // a page changed: enable Apply
    ID_SCHED_DROP_HIGHLIGHT = 5209,  // lParam 1: the tree item under a drag shows selected, 0: normal
    ID_SCHED_QUEUES_CHANGED = 5210,  // downloads were moved to another queue
};

// MainWindowHandle and SchedulerWindowHandle.
#include "app/AppPointers.h"

// SendMessage / PostMessage of WM_COMMAND(id, lParam) to a window that exists; nothing otherwise.
LRESULT SendCommandIfWindow(HWND window, UINT id, LPARAM lParam);
void PostCommandIfWindow(HWND window, UINT id, LPARAM lParam);

// A page of the Scheduler dialog tells it that the user changed something (Apply comes on).
void NotifySchedulerChanged(HWND scheduler);
