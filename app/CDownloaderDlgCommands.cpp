// app/CDownloaderDlgCommands.cpp
// The dispatcher of CDownloaderDlg::OnCommand and the handlers that live inside it.
#include "app/CDownloaderDlg.h"
#include "app/AppPointers.h"
#include "app/MainWndCommands.h"
#include "dialogs/MainWndPayloads.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "engine/SessionRecords.h"
#include "foundation/FixedText.h"
#include "foundation/LanguageManager.h"
#include "foundation/SettingsKey.h"
#include "platform/OrxMessageBox.h"
#include "platform/mfc/CException.h"
#include "scheduler/CDownloadQueue.h"
#include "scheduler/QueueCollection.h"
#include <cstdio>
#include <vector>

bool CDownloaderDlg::DispatchMainCommand(WPARAM wParam, LPARAM lParam, BOOL& result)
{
    result = TRUE;
    try {
        int queues = QueueCollectionPtr ? (int)QueueCollectionPtr->GetCount() : -1;
        MainCommandTarget target = ClassifyMainCommand(wParam, queues);
        switch (target.route) {
        case kRouteNothing:
            return true;
        case kRouteLanguage:
            OnLanguageCommand(target.index);
            return true;
        case kRouteMoveToQueue:
            MoveSelectedToQueue(QueueCollectionPtr->GetAt(target.index)->id, false);
            return true;
        case kRouteStartQueue:
        case kRouteStopQueue:
            StartQueueAtIndex(target.index, target.route == kRouteStartQueue);
            return true;
        case kRouteToolbarImages:
            // The image sets come with their own part.
            return true;
        case kRouteCommand:
            return DispatchDownloadCommand(wParam, lParam);
        case kRouteBase:
            return false;
        }
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    char line[96];
    std::snprintf(line, sizeof(line), "Unknown error during CDownloaderDlg::OnCommand(wParam = %ld)\n", (long)wParam);
    errorLog.Write(line, 1);
    result = FALSE;
    return true;
}

// The ids of the command tables built here; the others are left to the base routing (and to
// the parts of the main window that take them).
bool CDownloaderDlg::DispatchDownloadCommand(WPARAM id, LPARAM lParam)
{
    switch (id) {
    // A download's thread sends these with a key to the record on its stack; the record stays the
    // sender's, and a key the table does not know names nothing.
    case ID_STATUS_CHANGED:
        OnStatusChanged(lParam);
        return true;
    case ID_ASSEMBLE_PROGRESS:
        OnAssembleProgress(lParam);
        return true;
    case ID_TRANSFER_INFO:
        OnTransferInfo(lParam);
        return true;
    case ID_CHECK_FILE_TYPE:
        OnCheckFileType((long)lParam);
        return true;
    case ID_ADDRESS_CHANGED:
    case ID_DOWNLOAD_CHANGED:
        OnDownloadChanged((long)lParam);
        return true;
    case ID_RECHECK_LOCAL_NAME:
        OnRecheckLocalName((long)lParam);
        return true;
    case ID_DESCRIPTION_CHANGED:
        OnDescriptionChanged((long)lParam);
        return true;
    case ID_UPDATE_LAST_TRY:
        OnLastTryChanged((long)lParam);
        return true;
    case ID_UPDATE_REFERER:
        OnRefererChanged((long)lParam);
        return true;
    case ID_DURATION_KNOWN:
        OnMediaDuration((long)lParam);
        return true;
    case ID_START_DOWNLOAD:
        OnStartDownload((long)lParam);
        return true;
    case ID_ADD_DROPPED_LINK:
        OnAddDroppedLink(lParam);
        return true;
    case ID_SHOW_LINKS_FROM_BROWSER:
        OnShowLinks(lParam, 0);
        return true;
    case ID_SHOW_LINKS_LIST:
        OnShowLinks(lParam, 1);
        return true;
    case ID_SHOW_CLIPBOARD_LINKS:
        OnShowLinks(lParam, 2);
        return true;
    case ID_CANNOT_TAKE_OVER:
        OnCannotTakeOver(lParam);
        return true;
    case ID_SELECT_NEW_DOWNLOAD:
        if (sortOrder)
            SortUrlList(sortOrder);
        ScrollToRow((long)lParam);
        return true;
    case ID_ENABLE_STOP_ALL:
        EnableStopCommands();
        return true;
    case ID_QUEUE_DOWNLOAD_ADDED:
        RepaintRowIfVisible((long)lParam);
        return true;
    case ID_QUEUE_DOWNLOAD_REMOVED:
        OnQueueDownloadRemoved((long)lParam);
        return true;
    case ID_DROP_TARGET_HIDDEN:
        for (HMENU menu : {::GetMenu(m_hWnd), trayMenu})
            if (menu)
                CheckMenuItem(menu, 32809, MF_BYCOMMAND | MF_UNCHECKED);
        return true;
    case ID_RECHECK_DOWNLOAD_DLGS:
    case ID_CLOSE_EXCLUDED_DLGS:
        CloseExcludedInfoDialogs();
        if (id == ID_RECHECK_DOWNLOAD_DLGS)
            ArmTimer(CLOSE_EXCLUDED_DLGS_TIMER, 200);
        return true;
    case ID_NOOP:
        return true;
    case ID_SHOW_QUEUE_BALLOON:
        ShowQueueBalloon();
        return true;
    }
    return OnQueueCommand(id, lParam) || OnQueueRunCommand(id, lParam) || OnLimitCommand(id, lParam) ||
           DispatchServiceCommand(id, lParam) || DispatchAddressWaitCommand(id, lParam);
}

void CDownloaderDlg::OnStartDownload(long id)
{
    int index = FindDownloadIndex(id);
    if (index < 0)
        return;
    SessionManager* download = downloads->GetDownload(index);
    download->set_ownerWnd(m_hWnd);
    download->DoDownload(1);
    download->ShowProgressDlg();
}

void CDownloaderDlg::OnCannotTakeOver(LPARAM key)
{
    CString* text = static_cast<CString*>(PayloadTable::Take(kPayloadTakeOverText, key));
    if (!text)
        return;
    if (ReadSettingDword("DntShMsgOnCNTOOHtml4", 0) != 1 && GetIntakeDialogs().ShowTakeOverFailed(m_hWnd, *text))
        WriteSettingDword("DntShMsgOnCNTOOHtml4", 1);
    delete text;
}

void CDownloaderDlg::OnShowLinks(LPARAM key, int mode)
{
    SGALFIED(static_cast<CSessionsArray*>(PayloadTable::Take(kPayloadLinksArray, key)), mode);
}

void CDownloaderDlg::OnAddDroppedLink(LPARAM key)
{
    DroppedLinkRecord* record = static_cast<DroppedLinkRecord*>(PayloadTable::Peek(kPayloadDroppedLink, key));
    if (record)
        ShowInitialDownloadDlg(record->download, record->index, record->address, FALSE, NULL, NULL, FALSE, 0);
}

void CDownloaderDlg::ScrollToRow(long id)
{
    int row = id >= 0 ? FindRow(id) : -1;
    if (row >= 0)
        SendMessageA(list.GetSafeHwnd(), LVM_ENSUREVISIBLE, row, FALSE);
}

void CDownloaderDlg::EnableStopCommands()
{
    if (toolbar.GetSafeHwnd())
        toolbar.EnableButton(32792, TRUE);
    if (HMENU menu = GetMenu(m_hWnd))
        EnableMenuItem(menu, 32779, MF_BYCOMMAND | MF_ENABLED);
}

int CDownloaderDlg::FindDownloadIndex(long id)
{
    if (!downloads || id <= 0)
        return -1;
    return downloads->FindIndexById(id);
}

int CDownloaderDlg::FindRow(long id)
{
    if (!list.GetSafeHwnd())
        return -1;
    LVFINDINFOA find = {};
    find.flags = LVFI_PARAM;
    find.lParam = id;
    return list.FindItem(&find, -1);
}

// A row in view (from the top index to two rows past the page) is repainted; others wait for
// their scroll.
void CDownloaderDlg::RepaintRowIfVisible(long id)
{
    int row = FindRow(id);
    HWND listWnd = list.GetSafeHwnd();
    if (row < 0 || !listWnd)
        return;
    int top = (int)SendMessageA(listWnd, LVM_GETTOPINDEX, 0, 0);
    int page = (int)SendMessageA(listWnd, LVM_GETCOUNTPERPAGE, 0, 0);
    if (row < top || row >= top + page + 2)
        return;
    RECT bounds = {};
    bounds.left = LVIR_SELECTBOUNDS;
    if (SendMessageA(listWnd, LVM_GETITEMRECT, row, (LPARAM)&bounds)) {
        InvalidateRect(listWnd, &bounds, TRUE);
        UpdateWindow(listWnd);
    }
}

// The open Download File Info dialogs are collected first: closing one may change the array.
void CDownloaderDlg::CloseExcludedInfoDialogs()
{
    std::vector<HWND> dialogs;
    for (int i = 0; downloads && i < downloads->GetSize(); ++i) {
        HWND info = downloads->GetDownload(i)->infoWnd;
        if (info && IsWindow(info))
            dialogs.push_back(info);
    }
    for (HWND info : dialogs)
        SendMessageA(info, WM_COMMAND, ID_CLOSE_IF_EXCLUDED, 0);
}

// The language of menu index n (0 English).  The main window takes the new texts at its next
// start: on Yes the program exits and starts again once this run has ended.
void CDownloaderDlg::OnLanguageCommand(int index)
{
    LanguageManager& languages = g_languageManager;
    if (index < 0 || index > languages.languageList.GetSize())
        return;
    if (index == 0 ? languages.selectedLanguage == LanguageManager::kEnglish
                   : index == languages.GetLanguageMenuIndex(languages.selectedLanguage))
        return;
    LANGID language = index == 0 ? LanguageManager::kEnglish : languages.GetLanguageIdOfMenuIndex(index);
    languages.SelectLanguage(language, TRUE);
    if (HMENU menu = GetMenu(m_hWnd))
        CheckMenuRadioItem(menu, LanguageManager::kEnglishMenuCommand,
                           LanguageManager::kEnglishMenuCommand + (UINT)languages.languageList.GetSize(),
                           LanguageManager::kEnglishMenuCommand + (UINT)index, MF_BYCOMMAND);
    if (OrxMessageBox(m_hWnd, GetFixedText(20407), "Orvex", MB_YESNO | MB_TOPMOST | MB_SETFOREGROUND) == IDYES) {
        restartAfterExit = true;
        OnExit();
    }
}
