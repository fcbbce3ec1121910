// app/MainWndCommands.h
#pragma once
#include <windows.h>
#include "integration/TransmittedLink.h"

// The main window's vocabularies: private window messages and the WM_COMMAND ids that worker
// threads, the program's windows and a second instance send it (the link receiver's own are in
// integration/TransmittedLink.h).
enum MainWndMessage {
    WM_NEW_URL_MSG = 10001,
    WM_PROCESS_NEW_URL = 11063,
    WM_PROCESS_NEW_URL2 = 11064,
    WM_SET_ITEM_ICON = 11065,
    WM_PROBE_CONTENT_TYPE = 11071,
    // Not the program's numbers: the window's own mark that its loop runs (it is shown, the second
    // start may go on), and its own follow-up of a second start's address.
    WM_MAIN_WINDOW_READY = WM_APP + 0x3F0,
    WM_HANDED_OVER_ADDRESS = WM_APP + 0x3F1,
};

enum MainWndCommand {
    ID_ADDRESS_CHANGED = 5013,
    ID_QUEUE_DOWNLOAD_ADDED = 5018,
    ID_QUEUE_DOWNLOAD_REMOVED = 5019,
    ID_ADD_DROPPED_LINK = 5021,
    ID_DOWNLOAD_CHANGED = 5065,
    ID_NOOP = 5068,
    ID_UPDATE_REFERER = 5070,
    ID_CHECK_FILE_TYPE = 5112,
    ID_SELECT_NEW_DOWNLOAD = 5197,
    ID_RECHECK_LOCAL_NAME = 5200,
    ID_CANNOT_TAKE_OVER = 5201,
    ID_SHOW_CLIPBOARD_LINKS = 5227,
    ID_SHOW_LINKS_LIST = 5171,
    ID_ENABLE_STOP_ALL = 10017,
    ID_DROP_TARGET_HIDDEN = 5106,
    ID_RECHECK_DOWNLOAD_DLGS = 5213,
    ID_CLOSE_EXCLUDED_DLGS = 5214,
    ID_CLOSE_IF_EXCLUDED = 5215,   // to a Download File Info dialog
    ID_LIST_HEADER_MENU = 5071,
    ID_LIST_COLUMNS_REORDERED = 5072,
    GRM_FIND_DOWNLOAD = 5160,
    GRM_WAIT_OPEN = 5174,
    GRM_WAIT_CLOSE = 5175,
    GRM_WAIT_KIND = 5176,
    GRM_WAIT_PERCENT = 5182,
    ID_OPEN_OPTIONS = 5230,
    ID_MOVE_TO_QUEUE = 5208,
    ID_ADD_NEW_DOWNLOAD = 32771,         // Tasks "&Add new download"
    ID_ADD_NEW_DOWNLOAD_BUTTON = 32789,  // the toolbar's button
    ID_BATCH_DOWNLOAD = 34024,           // Tasks "Add &batch download"
    ID_SHOW_QUEUE_BALLOON = 5212,
};

// The record of GRM_FIND_DOWNLOAD, sent with its key: the handler fills in the download.
struct FindDownloadRecord {
    long downloadId;
    class SessionManager* download;
};

// The grabber's wait dialog, run on a thread of its own.  The grabber's user interface installs
// the opener, which creates the dialog for the wait code (1-8), publishes its window in
// WaitDialogWindow, runs it and clears the window again; without an opener no wait dialog opens.
typedef void (*WaitDialogOpener)(int waitCode, HWND mainWindow);
void SetWaitDialogOpener(WaitDialogOpener opener);
extern volatile HWND WaitDialogWindow;

// Where OnCommand sends a wParam, in the order of its tests.
enum MainCommandRoute {
    kRouteNothing,        // handled, nothing happens
    kRouteLanguage,       // index: menu index of the language
    kRouteMoveToQueue,    // index: queue collection index
    kRouteStartQueue,
    kRouteStopQueue,
    kRouteToolbarImages,  // index: image set
    kRouteCommand,        // an exact id of the command tables
    kRouteBase,           // the base dialog's routing (menus and the rest)
};

struct MainCommandTarget {
    MainCommandRoute route;
    int index;
};

// The whole wParam counts (notification code included).  queueCount: entries of the queue
// collection, -1 when there is none.
MainCommandTarget ClassifyMainCommand(WPARAM wParam, int queueCount);

// An id of the MainWndCommand tables.
bool IsMainWndCommandId(WPARAM id);

// The ids a second start sends the main window from its own process (5054, 5016, 10004): the
// window answers each at once with its id when it takes it, before its list is complete.
bool IsCrossProcessCommand(WPARAM id);
