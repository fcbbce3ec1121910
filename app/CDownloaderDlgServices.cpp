// app/CDownloaderDlgServices.cpp
// The dispatcher's commands that reach other parts of the program: event sounds, the list-header
// menu, the grabber's download look-up and wait dialog, the elevated agent, the options, and the
// small menu commands (drop target, home page, contact, About, batch download from the clipboard).
#include "app/CDownloaderDlg.h"
#include "app/ClipboardLinks.h"
#include "app/MainWndCommands.h"
#include "app/OptionsLentObjects.h"
#include "dialogs/MainWndPayloads.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "foundation/DesktopHelpers.h"
#include "foundation/ElevatedFileOps.h"
#include "foundation/FixedText.h"
#include "foundation/LanguageManager.h"
#include "foundation/SettingsKey.h"
#include "integration/CExceptionsListDlg.h"
#include "engine/SetQvProxy.h"
#include "options/CAboutDlg.h"
#include "options/EventSounds.h"
#include "options/FirstRunSettingsCheck.h"
#include "options/HelpViewer.h"
#include "scheduler/CDUP.h"
#include "scheduler/QueueCollection.h"
#include "scheduler/CDUP.h"
#include "scheduler/SpeedLimiterSettings.h"
#include "urlmodel/SiteLoginStore.h"
#include "urlmodel/HostPatternList.h"
#include "app/AppPointers.h"
#include "app/OptionsBrowsers.h"
#include "options/OptionsSheet.h"
#include "options/SpecialKeysSettings.h"
#include "platform/OrxMessageBox.h"
#include <memory>
#include <string>

volatile HWND WaitDialogWindow = NULL;

namespace {

WaitDialogOpener g_waitOpener = nullptr;

struct WaitThreadStart {
    WaitDialogOpener opener;
    int code;
    HWND mainWindow;
};

DWORD WINAPI WaitDialogThread(LPVOID parameter)
{
    WaitThreadStart start = *static_cast<WaitThreadStart*>(parameter);
    delete static_cast<WaitThreadStart*>(parameter);
    try {
        start.opener(start.code, start.mainWindow);
    } catch (...) {
    }
    return 0;
}

// How long 5174 waits for the wait dialog's thread to publish its window.
const DWORD kWaitDialogBoundMs = 10000;

enum {
    ID_SHOW_DROP_TARGET = 32809,
    ID_TUTORIALS = 32811,
    ID_HOME_PAGE = 32813,
    ID_IMPORT_FROM_LIST_FILE = 32816,
    ID_IMPORT_FROM_TEXT_FILE = 32818,
    ID_EXPORT_TO_LIST_FILE = 32821,
    ID_EXPORT_TO_TEXT_FILE = 32823,
    ID_OPTIONS = 32781,
    ID_OPTIONS_BUTTON = 32795,
    ID_BATCH_FROM_CLIPBOARD = 34036,
    ID_ADD_SAME_FILE_FROM_START = 5051,
    ID_PLAYLIST_DOWNLOADED = 5053,
    ID_SPEED_LIMITER_ON = 34033,
    ID_SPEED_LIMITER_OFF = 34034,
    ID_CONTACT = 32784,
    ID_TRAY_CONTACT = 10008,
    ID_ABOUT = 32786,
    ID_TRAY_ABOUT = 10005,
};

} // namespace

void SetWaitDialogOpener(WaitDialogOpener opener)
{
    g_waitOpener = opener;
}

EventSounds& CDownloaderDlg::GetEventSounds()
{
    if (!m_sounds)
        m_sounds = new EventSounds;
    return *m_sounds;
}

bool CDownloaderDlg::DispatchServiceCommand(WPARAM id, LPARAM lParam)
{
    switch (id) {
    case ID_PLAYLIST_DOWNLOADED: {
        // A downloaded playlist is read as a text list.
        std::unique_ptr<std::string> path(static_cast<std::string*>(PayloadTable::Take(kPayloadPlaylistPath, lParam)));
        if (path && !path->empty()) {
            WideString wide;
            wide.AssignMultiByte(path->c_str(), CP_ACP);
            ImportListFromFile(1, wide.GetText());
        }
        return true;
    }
    case 5063:  // a download failed
        GetEventSounds().Play(EventSounds::kDownloadFailed);
        return true;
    case ID_LIST_HEADER_MENU:
        OnListHeaderMenu();
        return true;
    case ID_LIST_COLUMNS_REORDERED:
        list.MoveHiddenColumnsLast();
        return true;
    case GRM_FIND_DOWNLOAD:
        SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, OnFindDownload(lParam));
        return true;
    case GRM_WAIT_OPEN:
    case GRM_WAIT_CLOSE:
    case GRM_WAIT_KIND:
    case GRM_WAIT_PERCENT:
        OnWaitDialogCommand(id, lParam);
        return true;
    case ID_CREATE_ELEVATED_AGENT:
        OnCreateElevatedAgentRequest();
        return true;
    case ID_OPEN_OPTIONS:
        OnOptions();
        return true;
    case ID_ADD_SAME_FILE_FROM_START:
        AddSameFileFromStart((long)lParam);
        return true;
    case ID_SPEED_LIMITER_TOGGLED:
        // Every progress window shows or hides its "Use Speed Limiter" box.
        for (int i = 0; downloads && i < downloads->GetSize(); ++i) {
            HWND progress = downloads->GetDownload(i)->progressWnd;
            if (progress && IsWindow(progress))
                PostMessageA(progress, WM_COMMAND, ID_SPEED_LIMITER_TOGGLED, lParam);
        }
        return true;
    }
    return false;
}

bool CDownloaderDlg::OnServiceMenuCommand(UINT id)
{
    switch (id) {
    case ID_SHOW_DROP_TARGET:
        OnToggleDropTarget();
        return true;
    case ID_TUTORIALS:
        OnTutorials();
        return true;
    case ID_HOME_PAGE:
        OnHomePage();
        return true;
    case ID_CONTACT:
    case ID_TRAY_CONTACT:
        OnContact();
        return true;
    case ID_ABOUT:
    case ID_TRAY_ABOUT:
        OnAbout();
        return true;
    case ID_IMPORT_FROM_LIST_FILE:
    case ID_IMPORT_FROM_TEXT_FILE:
        ImportListFromFile(id == ID_IMPORT_FROM_LIST_FILE ? 0 : 1, NULL);
        return true;
    case ID_EXPORT_TO_LIST_FILE:
        ExportListToFile(0);
        return true;
    case ID_EXPORT_TO_TEXT_FILE:
        ExportListToFile(1);
        return true;
    case ID_OPTIONS:
    case ID_OPTIONS_BUTTON:
        OnOptions();
        return true;
    case ID_BATCH_FROM_CLIPBOARD:
        OnBatchFromClipboard();
        return true;
    case ID_ADD_NEW_DOWNLOAD:
    case ID_ADD_NEW_DOWNLOAD_BUTTON:
        AddUrl(NULL);
        return true;
    case ID_BATCH_DOWNLOAD:
        OnBatchDownload();
        return true;
    case ID_CHECK_FOR_UPDATES:
    case ID_TIP_OF_THE_DAY:
        return OnUpdateServiceCommand(id);
    case ID_SPEED_LIMITER_ON:
    case ID_SPEED_LIMITER_OFF:
        for (HMENU menu : {::GetMenu(m_hWnd), traySpeedLimiterMenu})
            if (menu)
                CheckMenuRadioItem(menu, ID_SPEED_LIMITER_ON, ID_SPEED_LIMITER_OFF, id, MF_BYCOMMAND);
        if (SpeedLimiterSettingsPtr)
            SpeedLimiterSettingsPtr->SetLimiterOn(id == ID_SPEED_LIMITER_ON);
        return true;
    }
    // The list menu's queue items.
    return (id == 10036 || id == 10020) && OnQueueCommand(id, 0);
}

// The one-item menu of the list's header, at the cursor.
void CDownloaderDlg::OnListHeaderMenu()
{
    POINT at;
    GetCursorPos(&at);
    if (!columnsMenu)
        BuildPopupMenus();
    if (columnsMenu)
        TrackTrayPopupMenu(m_hWnd, at.x, at.y, columnsMenu);
}

// The grabber asks for a download by id; the record travels as a key and is filled in only when
// the download exists.
LRESULT CDownloaderDlg::OnFindDownload(LPARAM key)
{
    FindDownloadRecord* record = static_cast<FindDownloadRecord*>(PayloadTable::Peek(kPayloadFindDownload, key));
    if (!record)
        return 0;
    int index = FindDownloadIndex(record->downloadId);
    if (index < 0)
        return 0;
    record->download = downloads->GetDownload(index);
    return 1;
}

void CDownloaderDlg::OnWaitDialogCommand(WPARAM id, LPARAM lParam)
{
    HWND wait = WaitDialogWindow;
    if (wait && !IsWindow(wait))
        wait = WaitDialogWindow = NULL;
    switch (id) {
    case GRM_WAIT_OPEN: {
        if (wait || !g_waitOpener)
            return;
        WaitThreadStart* start = new WaitThreadStart{g_waitOpener, (int)lParam, m_hWnd};
        HANDLE thread = CreateThread(NULL, 0, WaitDialogThread, start, 0, NULL);
        if (!thread) {
            delete start;
            return;
        }
        CloseHandle(thread);
        // The grabber goes on only once the dialog exists; a thread that never shows one ends the
        // wait after the bound.
        // Messages the new dialog sends this window meanwhile are answered, nothing else is.
        DWORD begin = GetTickCount();
        while (!WaitDialogWindow && GetTickCount() - begin < kWaitDialogBoundMs) {
            MsgWaitForMultipleObjects(0, NULL, FALSE, 50, QS_SENDMESSAGE);
            MSG msg;
            PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
        return;
    }
    case GRM_WAIT_CLOSE:
        if (wait)
            PostMessageA(wait, WM_CLOSE, 0, 0);
        WaitDialogWindow = NULL;
        return;
    default:
        if (wait)
            PostMessageA(wait, WM_COMMAND, id, lParam);
        return;
    }
}

void CDownloaderDlg::OnOptions()
{
    try {
        // Lent for this run only: the sheet is modal.  The exception servers are read again by
        // every other copy once the sheet stamps the configuration time.
        CategoriesForOptions lentCategories(categories);
        StartImmediatelyForOptions startImmediately;
        HostPatternList exceptionServers("ExceptionServers");
        OptionsSheetContext context = {};
        context.categories = &lentCategories;
        context.sounds = &GetEventSounds();
        context.volumeTracker = volumeTracker;
        context.exceptionServers = &exceptionServers;
        context.startImmediately = &startImmediately;
        context.dialUp = GetDialUpManager();
        context.addressExceptions = &EditAddressExceptions;
        context.mainWindow = m_hWnd;
        context.limits = &limitSettings;
        context.siteLogins = SiteLoginsPtr;
        context.specialKeys = &GetSpecialKeysSettings();
        std::unique_ptr<BrowsersForOptions> browsers;
        if (browsersIntegrator) {
            browsers.reset(new BrowsersForOptions(*browsersIntegrator));
            context.browsers = browsers.get();
            context.switchAdvancedIntegration = &SwitchLentAdvancedIntegration;
            context.advancedIntegrationOn = &LentAdvancedIntegrationOn;
            context.driverLoads = &LentDriverLoads;
        }
        RunOptionsSheet(context);
    } catch (...) {
        errorLog.Write("Unknown error during CDownloaderDlg::OnOptions()\n", 1);
    }
}

// The same address and request data again as a new download that starts from the beginning.
void CDownloaderDlg::AddSameFileFromStart(long id)
{
    int index = FindDownloadIndex(id);
    if (index < 0)
        return;
    SessionManager* old = downloads->GetDownload(index);
    CString address;
    if (!GetStrUrl(old->url, address))
        return;
    CString postData = old->url.postDataText;
    if (postData.IsEmpty() && old->url.hasPostData && old->url.postData)
        postData = CString((const char*)old->url.postData);
    int added = downloads->AddUrl(address, old->url.referer, old->url.cookie,
                                  old->url.hasPostData ? (const char*)postData : NULL, NULL, old->url.userAgent,
                                  (int)old->url.codePage, NULL, NULL, NULL, NULL);
    if (added < 0)
        return;
    SessionManager* fresh = downloads->GetDownload(added);
    fresh->CreateNewId(0, 1);
    WideString path;
    fresh->GetDefaultlocalName(&categories, path, 0);
    downloads->MakeUniqueLocalFileName(path, nullptr, added, old->url.localFileNameW.GetText());
    fresh->SetLocalName(path.GetText());
    if (QueueCollectionPtr)
        QueueCollectionPtr->AddDownloadToQueue(1, fresh->id);
    list.AddItem(fresh, TRUE, TRUE);
    fresh->set_ownerWnd(m_hWnd);
    SetQvProxy(*fresh);
    fresh->DoDownload(1);
    fresh->ShowProgressDlg();
    if (sortOrder)
        SortUrlList(sortOrder);
}

// The floating drop-target window shows when it was hidden and hides when it was shown; the menus
// and the setting follow.
void CDownloaderDlg::OnToggleDropTarget()
{
    HMENU menu = ::GetMenu(m_hWnd);
    bool shown = menu && (GetMenuState(menu, ID_SHOW_DROP_TARGET, MF_BYCOMMAND) & MF_CHECKED);
    if (!menu)
        shown = ReadSettingDword("ShowDropTarget", 0) != 0;
    shown = !shown;
    ShowDropTarget(shown);
    for (HMENU m : {menu, trayMenu})
        if (m)
            CheckMenuItem(m, ID_SHOW_DROP_TARGET, MF_BYCOMMAND | (shown ? MF_CHECKED : MF_UNCHECKED));
    WriteSettingDword("ShowDropTarget", shown ? 1 : 0);
}

// A missing tutorial file is offered for download.
void CDownloaderDlg::OnTutorials()
{
    try {
        HelpViewer(m_hWnd).ShowTutorials();
    } catch (...) {
        errorLog.Write("Unknown error during CDownloaderDlg::OnTutorials()\n", 1);
    }
}

void CDownloaderDlg::OnHomePage()
{
    OpenUrlInBrowser(m_hWnd, g_homePageLink);
}

// The contact page when the vendor's test page arrives, else the support mail.
void CDownloaderDlg::OnContact()
{
    try {
        CAboutDlg::OpenSupport(m_hWnd, FirstRunSettingsCheck().CheckConnection(), g_supportMailLink);
    } catch (...) {
        errorLog.Write("Unknown error during CDownloaderDlg::OnContact()\n", 1);
    }
}

void CDownloaderDlg::OnAbout()
{
    try {
        CAboutDlg dialog(this);
        dialog.dialUp = GetDialUpManager();
        dialog.DoModal();
    } catch (...) {
        errorLog.Write("Unknown error during CDownloaderDlg::OnAbout()\n", 1);
    }
}

// Every address in the clipboard goes to the links list; none found is said so.
void CDownloaderDlg::OnBatchFromClipboard()
{
    CSessionsArray* links = new CSessionsArray;
    if (OpenClipboard(m_hWnd)) {
        try {
            ExtractClipboardLinks(*links);
        } catch (...) {
        }
        CloseClipboard();
    }
    if (links->GetSize() == 0) {
        delete links;
        OrxMessageBox(m_hWnd, GetFixedText(20887), GetFixedText(20886), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The links list takes the array as it takes the clipboard monitor's.
    LPARAM key = PayloadTable::Put(kPayloadLinksArray, links);
    if (key) {
        OnShowLinks(key, 3);
        return;
    }
    while (links->GetSize() > 0) {
        delete links->GetDownload(0);
        links->RemoveAt(0);
    }
    delete links;
}
