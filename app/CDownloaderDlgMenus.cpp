// app/CDownloaderDlgMenus.cpp
// The main window's menus: the menu bar (resource 129), the tray menu, the list's context menu
// with its queue submenu, the tree's category, project and queue menus and the list header's
// menu; which of their commands are built; and the tray icon's style.
#include "app/CDownloaderDlg.h"
#include "app/AppPointers.h"
#include "app/LanguageOffer.h"
#include "dialogs/MainWndPayloads.h"
#include "foundation/AppGlobals.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "foundation/DesktopHelpers.h"
#include "foundation/FixedText.h"
#include "foundation/LanguageManager.h"
#include "foundation/SettingsKey.h"
#include "options/HelpViewer.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CMenu.h"
#include "resources/OrxApp/MainWindowMenusRes.h"
#include "scheduler/CDownloadQueue.h"
#include "scheduler/CSchedulerDlg.h"
#include "scheduler/CSpeedLimiterDlg.h"
#include "scheduler/QueueCollection.h"
#include "scheduler/QueueCommand.h"
#include "scheduler/SpeedLimiterSettings.h"
#include <shellapi.h>
#include <ctime>
#include <vector>

namespace {

struct MenuText {
    UINT command;
    LangTextId text;
};

const MenuText kListTexts[] = {
    {10019, 20360}, {10034, 20738}, {10024, 20515}, {33009, 20514}, {10013, 20329}, {10011, 20327},
    {11072, 20872}, {10012, 20328}, {10020, 20357}, {10014, 20330},
};
const MenuText kTrayTexts[] = {
    {57670, 20324}, {10005, 20320}, {10008, 20323}, {34033, 34033}, {34034, 34034},
    {34035, 34035}, {32809, 20384}, {10004, 20321}, {10003, 20322},
};
const MenuText kCategoryTexts[] = {{10033, 20698}, {10023, 20268}, {10021, 20266}, {10022, 20267}};
const MenuText kProjectTexts[] = {{10025, 20605}, {10026, 20606}, {10032, 20685}, {10028, 20607}};
const MenuText kQueueTexts[] = {{10240, 20773}, {10241, 20774}, {10242, 20775},
                                {10243, 20776}, {10244, 20267}, {10245, 20770}};
const MenuText kColumnsTexts[] = {{33002, 20507}};

// Commands whose work belongs to parts of the program that are not built yet: their menu items
// and toolbar buttons are greyed wherever they show.
const UINT kUnbuiltCommands[] = {
    33010,  // site grabber
    34022,  // grabber help
    10025, 10026, 10028, 10032,  // grabber projects
};

enum {
    kListQueuePosition = 13,
    ID_MOVE_TO_MAIN_QUEUE = 10036,
    ID_MOVE_TO_NEW_QUEUE = 10239,
    ID_QUEUE_START_NOW = 10240,
    ID_QUEUE_STOP_NOW = 10241,
    ID_QUEUE_EDIT = 10242,
    ID_QUEUE_SCHEDULE = 10243,
    ID_QUEUE_DELETE = 10244,
    ID_QUEUE_CREATE = 10245,
    ID_CATEGORY_BROWSE = 10033,
    ID_CATEGORY_PROPERTIES = 10023,
    ID_CATEGORY_ADD = 10021,
    ID_CATEGORY_DELETE = 10022,
    ID_EXIT = 32772,
    ID_TRAY_EXIT = 10003,
    ID_TRAY_RESTORE = 10004,
    ID_TOGGLE_CATEGORIES = 32825,
    ID_CLOSE_PANE = 1278,
    ID_HELP_CONTENTS = 57670,
    ID_QUEUES_HELP = 34029,
    ID_TELL_A_FRIEND = 32788,
    ID_SPEED_LIMITER_ON = 34033,
    ID_SPEED_LIMITER_OFF = 34034,
    ID_SPEED_LIMITER_SETTINGS = 34035,
    ID_TRAY_3D = 34037,
    ID_TRAY_CLASSIC = 34038,
    ID_TRAY_NONE = 34039,
    ID_SHOW_DROP_TARGET = 32809,
    ID_TUTORIALS = 32811,
    kMenuQueues = 200,
};

// Commands built whose work can be missing at the moment: the help files, the recommendation mail.
const UINT kSometimesAvailableCommands[] = {ID_HELP_CONTENTS, ID_QUEUES_HELP, ID_TUTORIALS, ID_TELL_A_FRIEND};

// The item's text only: its command, submenu and state stay.  An empty language text keeps the
// script's own.
void SetItemText(HMENU menu, UINT item, bool byPosition, const char* text)
{
    if (!text || !*text)
        return;
    MENUITEMINFOA info = {};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STRING;
    info.dwTypeData = const_cast<char*>(text);
    SetMenuItemInfoA(menu, item, byPosition ? TRUE : FALSE, &info);
}

template <size_t N>
void ApplyTexts(HMENU menu, const MenuText (&texts)[N])
{
    for (const MenuText& t : texts)
        SetItemText(menu, t.command, false, GetFixedText(t.text));
}

// The popup of a menu resource, taken out of its bar so that it lives on its own.
HMENU LoadPopup(UINT resource)
{
    HMENU bar = LoadMenuA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(resource));
    if (!bar)
        return NULL;
    HMENU popup = GetSubMenu(bar, 0);
    if (popup)
        RemoveMenu(bar, 0, MF_BYPOSITION);
    DestroyMenu(bar);
    return popup;
}

void DestroyOwned(HMENU& menu)
{
    if (menu)
        DestroyMenu(menu);
    menu = NULL;
}

bool EndsWithExe(const wchar_t* path)
{
    if (!path)
        return false;
    const wchar_t* dot = wcsrchr(path, L'.');
    return dot && _wcsicmp(dot, L".exe") == 0;
}

} // namespace

bool CDownloaderDlg::IsCommandBuilt(UINT id)
{
    for (UINT unbuilt : kUnbuiltCommands)
        if (unbuilt == id)
            return false;
    return true;
}

bool CDownloaderDlg::IsCommandAvailable(UINT id)
{
    switch (id) {
    case ID_HELP_CONTENTS:
        return HelpViewer::CanShowTopic();
    case ID_QUEUES_HELP:
        return HelpViewer::CanShowSchedulerTopic();
    case ID_TUTORIALS:
        return HelpViewer::CanShowTutorials();
    case ID_TELL_A_FRIEND:
        return !g_tellFriendLink.IsEmpty();
    }
    return IsCommandBuilt(id);
}

void CDownloaderDlg::GreyUnbuiltCommands(HMENU menu)
{
    for (UINT id : kUnbuiltCommands)
        EnableMenuItem(menu, id, MF_BYCOMMAND | MF_GRAYED);
    UpdateAvailableCommands(menu);
}

// Items the menu does not hold are left alone (EnableMenuItem fails for them).
void CDownloaderDlg::UpdateAvailableCommands(HMENU menu)
{
    for (UINT id : kSometimesAvailableCommands)
        EnableMenuItem(menu, id, MF_BYCOMMAND | (IsCommandAvailable(id) ? MF_ENABLED : MF_GRAYED));
}

void CDownloaderDlg::LoadMainMenu()
{
    HMENU menu = LoadMenuA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDR_MAIN_MENU));
    if (!menu)
        return;
    RECT before = {};
    GetClientRect(m_hWnd, &before);
    if (!SetMenu(m_hWnd, menu)) {
        DestroyMenu(menu);
        return;
    }
    mainMenu = menu;
    KeepClientHeight(before.bottom);
    if (g_languageManager.languageFileInUse)
        g_languageManager.LocalizeMenu(CMenu::FromHandle(menu));
    g_languageManager.BuildLanguagesMenu(CMenu::FromHandle(menu));
    GreyUnbuiltCommands(menu);
    if (SpeedLimiterSettingsPtr)
        CheckMenuRadioItem(menu, ID_SPEED_LIMITER_ON, ID_SPEED_LIMITER_OFF,
                           SpeedLimiterSettingsPtr->limiterOn ? ID_SPEED_LIMITER_ON : ID_SPEED_LIMITER_OFF, MF_BYCOMMAND);
    CheckMenuItem(menu, ID_SHOW_DROP_TARGET,
                  MF_BYCOMMAND | (ReadSettingDword("ShowDropTarget", 0) ? MF_CHECKED : MF_UNCHECKED));
}

void CDownloaderDlg::BuildPopupMenus()
{
    if (!categoryMenu && (categoryMenu = LoadPopup(IDR_CATEGORY_MENU)))
        ApplyTexts(categoryMenu, kCategoryTexts);
    if (!projectMenu && (projectMenu = LoadPopup(IDR_PROJECT_MENU))) {
        ApplyTexts(projectMenu, kProjectTexts);
        GreyUnbuiltCommands(projectMenu);
    }
    if (!queueMenu && (queueMenu = LoadPopup(IDR_QUEUE_MENU)))
        ApplyTexts(queueMenu, kQueueTexts);
    if (!columnsMenu && (columnsMenu = LoadPopup(IDR_LIST_HEADER_MENU)))
        ApplyTexts(columnsMenu, kColumnsTexts);
}

void CDownloaderDlg::BuildListMenu()
{
    if (listMenu || !(listMenu = LoadPopup(IDR_LIST_MENU)))
        return;
    ApplyTexts(listMenu, kListTexts);
    SetItemText(listMenu, kListQueuePosition, true, GetFixedText(20356));
    listQueueMenu = GetSubMenu(listMenu, kListQueuePosition);
    if (listQueueMenu)
        while (GetMenuItemCount(listQueueMenu) > 0)
            RemoveMenu(listQueueMenu, 0, MF_BYPOSITION);
    GreyUnbuiltCommands(listMenu);
}

void CDownloaderDlg::BuildTrayMenu()
{
    if (trayMenu || !(trayMenu = LoadPopup(IDR_TRAY_MENU)))
        return;
    ApplyTexts(trayMenu, kTrayTexts);
    for (int i = 0; i < GetMenuItemCount(trayMenu); ++i)
        if (HMENU sub = GetSubMenu(trayMenu, i)) {
            traySpeedLimiterMenu = sub;
            SetItemText(trayMenu, i, true, GetFixedPopupText(34033));
        }
    GreyUnbuiltCommands(trayMenu);
    if (SpeedLimiterSettingsPtr && traySpeedLimiterMenu)
        CheckMenuRadioItem(traySpeedLimiterMenu, ID_SPEED_LIMITER_ON, ID_SPEED_LIMITER_OFF,
                           SpeedLimiterSettingsPtr->limiterOn ? ID_SPEED_LIMITER_ON : ID_SPEED_LIMITER_OFF, MF_BYCOMMAND);
    CheckMenuItem(trayMenu, ID_SHOW_DROP_TARGET,
                  MF_BYCOMMAND | (ReadSettingDword("ShowDropTarget", 0) ? MF_CHECKED : MF_UNCHECKED));
}

void CDownloaderDlg::DestroyMenus()
{
    // The window destroys its own menu bar; the popups are ours.
    DestroyOwned(listMenu);
    listQueueMenu = NULL;
    DestroyOwned(trayMenu);
    traySpeedLimiterMenu = NULL;
    DestroyOwned(categoryMenu);
    DestroyOwned(projectMenu);
    DestroyOwned(queueMenu);
    DestroyOwned(columnsMenu);
}

POINT CDownloaderDlg::KeyboardMenuPoint(HWND window, const RECT* item)
{
    RECT client;
    GetClientRect(window, &client);
    POINT at = {(client.left + client.right) / 2, (client.top + client.bottom) / 2};
    if (item) {
        POINT centre = {(item->left + item->right) / 2, (item->top + item->bottom) / 2};
        if (PtInRect(&client, centre))
            at = centre;
    }
    ClientToScreen(window, &at);
    return at;
}

void CDownloaderDlg::OnContextMenu(HWND window, POINT at)
{
    (void)at;
    if (window == list.GetSafeHwnd() && window) {
        HWND header = reinterpret_cast<HWND>(SendMessageA(window, LVM_GETHEADER, 0, 0));
        RECT headerRect;
        POINT cursor;
        GetCursorPos(&cursor);
        if (header && GetWindowRect(header, &headerRect) && PtInRect(&headerRect, cursor) &&
            !(at.x == -1 && at.y == -1))
            return;
        ShowListContextMenu();
    } else if (window == tree.GetSafeHwnd() && window) {
        ShowTreeContextMenu();
    }
}

// The queue part of the list menu and the ".exe" rule, for the rows selected now.
bool CDownloaderDlg::PrepareListContextMenu()
{
    if (!listMenu)
        return false;
    if (listQueueMenu)
        while (GetMenuItemCount(listQueueMenu) > 0)
            RemoveMenu(listQueueMenu, 0, MF_BYPOSITION);
    bool anyComplete = false, anyQueued = false, spread = false, first = true;
    long commonQueue = 0;
    int selected = 0;
    for (int row = list.GetNextItem(-1, LVNI_SELECTED); row >= 0; row = list.GetNextItem(row, LVNI_SELECTED)) {
        ++selected;
        int index = FindDownloadIndex((long)list.GetItemData(row));
        if (index < 0)
            continue;
        SessionManager* d = downloads->GetDownload(index);
        if (d->status == kStatusComplete) {
            anyComplete = true;
            // Another program for a program file is not offered.
            if (EndsWithExe(d->url.localFileNameW.GetText()))
                EnableMenuItem(listMenu, 10034, MF_BYCOMMAND | MF_GRAYED);
        }
        if (first)
            commonQueue = d->queueId;
        else if (d->queueId != commonQueue)
            spread = true;
        first = false;
        anyQueued = anyQueued || d->queueId > 0;
    }
    const long selectionQueue = spread ? 0 : commonQueue;
    if (selected > 0) {
        if (QueueCollectionPtr && listQueueMenu) {
            SetItemText(listMenu, kListQueuePosition, true, GetFixedText(anyQueued ? 20771 : 20772));
            for (INT_PTR n = 0; n < QueueCollectionPtr->GetCount() && n < kMenuQueues; ++n) {
                CDownloadQueue* queue = QueueCollectionPtr->GetAt(n);
                if (!queue || (anyComplete && queue->schedule.oneTime) || queue->id == selectionQueue)
                    continue;
                AppendMenuA(listQueueMenu, MF_STRING, ID_MOVE_TO_MAIN_QUEUE + (UINT)n, queue->schedule.queueName);
            }
            AppendMenuA(listQueueMenu, MF_STRING, ID_MOVE_TO_NEW_QUEUE, GetFixedText(20770));
        }
        EnableMenuItem(listMenu, 10020, MF_BYCOMMAND | (anyQueued ? MF_ENABLED : MF_GRAYED));
    }
    return true;
}

void CDownloaderDlg::ShowListContextMenu()
{
    try {
        if (!PrepareListContextMenu())
            return;
        POINT at;
        GetCursorPos(&at);
        POINT inList = at;
        ScreenToClient(list.GetSafeHwnd(), &inList);
        LVHITTESTINFO hit = {};
        hit.pt = inList;
        int under = (int)SendMessageA(list.GetSafeHwnd(), LVM_HITTEST, 0, (LPARAM)&hit);
        if (under < 0) {
            int firstSelected = list.GetNextItem(-1, LVNI_SELECTED);
            RECT label = {LVIR_LABEL, 0, 0, 0};
            if (firstSelected >= 0 &&
                SendMessageA(list.GetSafeHwnd(), LVM_GETITEMRECT, firstSelected, (LPARAM)&label))
                at = KeyboardMenuPoint(list.GetSafeHwnd(), &label);
            else if (firstSelected < 0)
                at = KeyboardMenuPoint(list.GetSafeHwnd(), NULL);
        }
        TrackTrayPopupMenu(m_hWnd, at.x, at.y, listMenu);
    } catch (...) {
        errorLog.Write("e1010\n", 1);
    }
}

// The node's menu with its items set and the tree's slots taken; null for none.
HMENU CDownloaderDlg::PrepareTreeMenu(HTREEITEM node)
{
    if (!node || node == tree.grabberProjectsNode)
        return NULL;
    HTREEITEM parent = tree.GetParentItem(node);
    if (parent && parent == tree.grabberProjectsNode) {
        tree.contextCategoryNode = NULL;
        tree.contextProjectNode = node;
        tree.contextQueueNode = NULL;
        return projectMenu;
    }
    if (node != tree.queuesNode && parent != tree.queuesNode) {
        bool category = tree.IsCategoryNode(node);
        if (categoryMenu)
            for (UINT id : {(UINT)ID_CATEGORY_BROWSE, (UINT)ID_CATEGORY_PROPERTIES, (UINT)ID_CATEGORY_DELETE})
                EnableMenuItem(categoryMenu, id, MF_BYCOMMAND | (category ? MF_ENABLED : MF_GRAYED));
        tree.contextCategoryNode = category ? node : NULL;
        tree.contextProjectNode = NULL;
        tree.contextQueueNode = NULL;
        return categoryMenu;
    }
    tree.contextCategoryNode = NULL;
    tree.contextProjectNode = NULL;
    tree.contextQueueNode = node;
    if (!queueMenu)
        return NULL;
    for (UINT id : {(UINT)ID_QUEUE_START_NOW, (UINT)ID_QUEUE_STOP_NOW, (UINT)ID_QUEUE_DELETE})
        EnableMenuItem(queueMenu, id, MF_BYCOMMAND | MF_GRAYED);
    bool queueNode = node != tree.queuesNode;
    for (UINT id : {(UINT)ID_QUEUE_EDIT, (UINT)ID_QUEUE_SCHEDULE})
        EnableMenuItem(queueMenu, id, MF_BYCOMMAND | (queueNode ? MF_ENABLED : MF_GRAYED));
    if (queueNode) {
        long queueId = (long)tree.GetItemData(node);
        if (queueId > 2)
            EnableMenuItem(queueMenu, ID_QUEUE_DELETE, MF_BYCOMMAND | MF_ENABLED);
        if (CDownloadQueue* queue = QueueCollectionPtr ? QueueCollectionPtr->FindQueue(queueId) : nullptr)
            EnableMenuItem(queueMenu, queue->running ? ID_QUEUE_STOP_NOW : ID_QUEUE_START_NOW, MF_BYCOMMAND | MF_ENABLED);
    }
    EnableMenuItem(queueMenu, ID_QUEUE_CREATE, MF_BYCOMMAND | MF_ENABLED);
    GreyUnbuiltCommands(queueMenu);
    return queueMenu;
}

void CDownloaderDlg::ShowTreeContextMenu()
{
    try {
        HWND treeWindow = tree.GetSafeHwnd();
        if (!treeWindow)
            return;
        POINT at;
        GetCursorPos(&at);
        TVHITTESTINFO hit = {};
        hit.pt = at;
        ScreenToClient(treeWindow, &hit.pt);
        HTREEITEM node = reinterpret_cast<HTREEITEM>(SendMessageA(treeWindow, TVM_HITTEST, 0, (LPARAM)&hit));
        if (!(hit.flags & TVHT_ONITEM))
            node = NULL;
        if (!node) {
            node = tree.GetSelectedItem();
            if (!node)
                return;
            RECT text = {};
            *reinterpret_cast<HTREEITEM*>(&text) = node;
            bool known = SendMessageA(treeWindow, TVM_GETITEMRECT, TRUE, (LPARAM)&text) != 0;
            at = KeyboardMenuPoint(treeWindow, known ? &text : NULL);
        }
        SetForegroundWindow(m_hWnd);
        if (HMENU menu = PrepareTreeMenu(node)) {
            TrackPopupMenu(menu, TPM_RIGHTBUTTON, at.x, at.y, 0, m_hWnd, NULL);
            PostMessageA(m_hWnd, WM_USER, 0, 0);
        }
    } catch (...) {
        errorLog.Write("e1008\n", 1);
    }
}

void CDownloaderDlg::OnTrayIconStyle(int mode)
{
    if (trayIconMode == mode)
        return;
    TrayIconNotify(m_hWnd, NIM_DELETE, 10002, NULL, NULL);
    trayIconMode = mode;
    AddTrayIcon();
}

bool CDownloaderDlg::OnMenuCommand(UINT id)
{
    switch (id) {
    case ID_EXIT:
    case ID_TRAY_EXIT:
        OnExit();
        return true;
    case ID_TRAY_RESTORE:
        OnRestore();
        return true;
    case ID_TOGGLE_CATEGORIES:
        OnToggleCategories();
        return true;
    case ID_CLOSE_PANE:
        OnClosePane();
        return true;
    case ID_HELP_CONTENTS:
        try {
            HelpViewer(m_hWnd).ShowTopic(1, NULL);
        } catch (...) {
        }
        return true;
    case ID_QUEUES_HELP:
        try {
            HelpViewer(m_hWnd).ShowSchedulerTopic("Orx_queues.htm");
        } catch (...) {
        }
        return true;
    case ID_TELL_A_FRIEND:
        if (!g_tellFriendLink.IsEmpty())
            ShellExecuteA(m_hWnd, "open", g_tellFriendLink, NULL, NULL, SW_SHOWNORMAL);
        return true;
    case ID_SPEED_LIMITER_SETTINGS:
        if (SpeedLimiterSettingsPtr) {
            CSpeedLimiterDlg settings(*SpeedLimiterSettingsPtr, this);
            settings.DoModal();
        }
        return true;
    case ID_TRAY_3D:
    case ID_TRAY_CLASSIC:
    case ID_TRAY_NONE:
        OnTrayIconStyle((int)(id - ID_TRAY_3D) + 1);
        return true;
    case ID_CATEGORY_BROWSE:
        OnBrowseCategory();
        return true;
    case ID_CATEGORY_PROPERTIES:
        OnCategoryProperties();
        return true;
    case ID_CATEGORY_ADD:
        OnAddCategory();
        return true;
    case ID_CATEGORY_DELETE:
        OnDeleteCategory();
        return true;
    case ID_QUEUE_START_NOW:
    case ID_QUEUE_STOP_NOW:
        // The queue runs take these.
        if (tree.contextQueueNode)
            SendMessageA(m_hWnd, WM_COMMAND, id == ID_QUEUE_START_NOW ? ID_START_QUEUE : ID_STOP_QUEUE,
                         (LPARAM)tree.GetItemData(tree.contextQueueNode));
        return true;
    case ID_QUEUE_DELETE:
        if (tree.contextQueueNode && QueueCollectionPtr) {
            long queueId = (long)tree.GetItemData(tree.contextQueueNode);
            if (queueId > 2)
                QueueCollectionPtr->DeleteQueue(queueId, m_hWnd);
        }
        return true;
    case ID_QUEUE_EDIT:
    case ID_QUEUE_SCHEDULE:
        if (tree.contextQueueNode)
            OpenScheduler((long)tree.GetItemData(tree.contextQueueNode),
                          id == ID_QUEUE_EDIT ? CSchedulerDlg::kPageFiles : CSchedulerDlg::kPageSchedule);
        return true;
    }
    return false;
}

LRESULT CDownloaderDlg::OnLanguageFileArrived(LPARAM key)
{
    LanguageArrival* arrival = static_cast<LanguageArrival*>(PayloadTable::Peek(kPayloadLanguageArrival, key));
    if (!arrival)
        return 0;
    try {
        LanguageManager& languages = g_languageManager;
        CString programFolder = g_programFolder;
        char programDrive[_MAX_DRIVE] = "", programDir[_MAX_DIR] = "";
        _splitpath(programFolder + "x", programDrive, programDir, NULL, NULL);
        const INT_PTR before = languages.languageList.GetSize();
        languages.AddLanguageFile(arrival->path, programDrive, programDir);
        if (languages.languageList.GetSize() == before)
            return 0;
        // The language the file says it is.
        arrival->language = (LANGID)languages.languageList[languages.languageList.GetSize() - 1].langId;
        if (mainMenu)
            languages.AppendLanguageMenuItems(CMenu::FromHandle(mainMenu), arrival->language);
        // The new language's own tips file is learnt by selecting it for a moment.
        LANGID current = languages.selectedLanguage;
        languages.SelectLanguage(arrival->language, FALSE);
        arrival->tipsFile = languages.languageFileInUse ? languages.tipsFile : CString();
        languages.SelectLanguage(current, FALSE);
        if (g_orxRegKey)
            RegDeleteValueA(g_orxRegKey, "LanguageID");
        arrival->menuIndex = languages.GetLanguageMenuIndex(arrival->language);
        return arrival->menuIndex > 0 ? 1 : 0;
    } catch (...) {
    }
    return 0;
}

// When the user's language has no file: the first time, and then every 14 days.
bool CDownloaderDlg::NeedCheckLngFile()
{
    try {
        if (!g_languageManager.GetMissingUserLanguage())
            return false;
        DWORD last = 0, size = sizeof(last);
        if (!g_orxRegKey ||
            RegQueryValueExA(g_orxRegKey, "LastCheckLNG3", NULL, NULL, reinterpret_cast<BYTE*>(&last), &size) !=
                ERROR_SUCCESS ||
            size != sizeof(last))
            return true;
        time_t now = time(NULL);
        return now > (time_t)last && (now - (time_t)last) / 86400 > 13;
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CDownloaderDlg::NeedCheckLngFile()\n", 1);
    }
    return false;
}
