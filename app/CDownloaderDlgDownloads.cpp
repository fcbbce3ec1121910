// app/CDownloaderDlgDownloads.cpp
// The download commands of the list, the toolbar and the File and Downloads menus: resume, stop,
// pause all, stop all, resume all, redownload, open, open with, open folder and properties; which
// of them fit the selection; and the list's own notifications.
#include "app/CDownloaderDlg.h"
#include "app/AppPointers.h"
#include "engine/CSessionsArray.h"
#include "engine/DownloadUi.h"
#include "engine/SessionManager.h"
#include "engine/SetQvProxy.h"
#include "foundation/ElevatedFileOps.h"
#include "foundation/FixedText.h"
#include "foundation/WindowsVersion.h"
#include "platform/OrxMessageBox.h"
#include "platform/mfc/CException.h"
#include "resources/OrxApp/CDownloaderDlgRes.h"
#include "resources/OrxApp/CDownlProgressDlgRes.h"
#include "scheduler/CDownloadQueue.h"
#include "scheduler/QueueCollection.h"
#include <string>
#include <vector>

namespace {

enum {
    ID_FILE_STOP = 32774,
    ID_FILE_REMOVE = 32775,
    ID_FILE_DOWNLOAD_NOW = 32776,
    ID_PAUSE_ALL = 32778,
    ID_STOP_ALL = 32779,
    ID_RESUME_ALL = 32780,
    ID_TOOLBAR_RESUME = 32790,
    ID_TOOLBAR_STOP = 32791,
    ID_TOOLBAR_STOP_ALL = 32792,
    ID_TOOLBAR_REMOVE = 32793,
    ID_TOOLBAR_DELETE_COMPLETED = 32794,
    ID_DELETE_COMPLETED_BUTTON = 1176,
    ID_REDOWNLOAD = 33009,
    ID_LIST_STOP = 10011,
    ID_LIST_REMOVE = 10012,
    ID_LIST_RESUME = 10013,
    ID_LIST_PROPERTIES = 10014,
    ID_LIST_OPEN = 10019,
    ID_LIST_DELETE_FROM_QUEUE = 10020,
    ID_LIST_OPEN_FOLDER = 10024,
    ID_LIST_OPEN_WITH = 10034,
    ID_LIST_REFRESH_ADDRESS = 11072,
    ID_STOP_ALL_BY_DIAL_UP = 5020,
    // At most this many downloads start with one Resume.
    kResumeLimit = 5,
};

UINT Enabled(BOOL on)
{
    return MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED);
}

// The download ids of the selected rows, in list order.
std::vector<long> SelectedIds(COrxListCtrl& list)
{
    std::vector<long> ids;
    if (!list.GetSafeHwnd())
        return ids;
    for (int row = list.GetNextItem(-1, LVNI_SELECTED); row >= 0; row = list.GetNextItem(row, LVNI_SELECTED))
        ids.push_back((long)list.GetItemData(row));
    return ids;
}

std::wstring FolderOf(const std::wstring& path)
{
    size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// A file that cannot be found where the list says: the user moved or deleted it.
bool IsMoved(const wchar_t* path)
{
    if (g_isVistaOrLater && GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES &&
        GetLastError() == ERROR_FILE_NOT_FOUND)
        return true;
    if (FileExistsElevated(path, 1))
        return false;
    return GetLastError() == ERROR_FILE_NOT_FOUND || g_isVistaOrLater;
}

void ShowMovedWarning(HWND owner, const wchar_t* path)
{
    char narrow[MAX_PATH * 2] = "";
    WideCharToMultiByte(CP_ACP, 0, path, -1, narrow, sizeof(narrow) - 1, NULL, NULL);
    CString text;
    text.Format(GetFixedText(20205), narrow);
    OrxMessageBox(owner, text, GetFixedText(20206), MB_OK | MB_ICONWARNING);
}

std::wstring SystemProgram(bool windowsFolder, const wchar_t* name)
{
    wchar_t folder[MAX_PATH] = L"";
    UINT length = windowsFolder ? GetWindowsDirectoryW(folder, MAX_PATH) : GetSystemDirectoryW(folder, MAX_PATH);
    if (!length || length >= MAX_PATH)
        return std::wstring();
    return std::wstring(folder) + L"\\" + name;
}

} // namespace

bool CDownloaderDlg::OnDownloadCommand(UINT id)
{
    switch (id) {
    case ID_LIST_REMOVE:
    case ID_FILE_REMOVE:
    case ID_TOOLBAR_REMOVE:
        OnDel();
        return true;
    case ID_LIST_RESUME:
    case ID_FILE_DOWNLOAD_NOW:
    case ID_TOOLBAR_RESUME:
        OnResume();
        return true;
    case ID_LIST_STOP:
    case ID_FILE_STOP:
    case ID_TOOLBAR_STOP:
        OnStop();
        return true;
    case ID_PAUSE_ALL:
        OnPauseAll();
        return true;
    case ID_STOP_ALL:
    case ID_TOOLBAR_STOP_ALL:
    case ID_STOP_ALL_BY_DIAL_UP:
        OnStopAll();
        return true;
    case ID_RESUME_ALL:
        OnResumeAll();
        return true;
    case ID_TOOLBAR_DELETE_COMPLETED:
    case ID_DELETE_COMPLETED_BUTTON:
        OnDlAC();
        return true;
    case ID_REDOWNLOAD:
        OnRdnld();
        return true;
    case ID_LIST_OPEN:
        OnOpenFile();
        return true;
    case ID_LIST_OPEN_WITH:
        OnOpFW();
        return true;
    case ID_LIST_OPEN_FOLDER:
        OnOpF();
        return true;
    case ID_LIST_PROPERTIES:
        OnProperties();
        return true;
    }
    return false;
}

// Owner, proxy and a run on the download's own thread, with its progress window.
void CDownloaderDlg::StartStoppedDownload(SessionManager* d)
{
    d->set_ownerWnd(m_hWnd);
    SetQvProxy(*d);
    d->DoDownload(1);
    d->ShowProgressDlg();
}

void CDownloaderDlg::OnResume()
{
    try {
        int started = 0;
        for (long id : SelectedIds(list)) {
            int index = FindDownloadIndex(id);
            if (index < 0)
                continue;
            SessionManager* d = downloads->GetDownload(index);
            if (d->status != kStatusStopped && d->status != kStatusStoppedByUser)
                continue;
            StartStoppedDownload(d);
            if (++started == kResumeLimit)
                break;
        }
    } catch (CException* e) {
        e->Delete();
        errorLog.Write("Unk err in CDDlg::OnResume()\n", 1);
    } catch (...) {
        errorLog.Write("Unk err in CDDlg::OnResume()\n", 1);
    }
}

void CDownloaderDlg::OnResumeAll()
{
    try {
        // Ids first: a start may change the array (a status change that removes a row).
        std::vector<long> ids;
        for (int i = 0; downloads && i < downloads->GetSize(); ++i) {
            SessionManager* d = downloads->GetDownload(i);
            if (d->status == kStatusStopped || d->status == kStatusStoppedByUser)
                ids.push_back(d->id);
        }
        for (long id : ids) {
            int index = FindDownloadIndex(id);
            if (index >= 0)
                StartStoppedDownload(downloads->GetDownload(index));
        }
    } catch (CException* e) {
        e->Delete();
        errorLog.Write("Unknown error during CDownloaderDlg::OnResumeAll()\n", 1);
    } catch (...) {
        errorLog.Write("Unknown error during CDownloaderDlg::OnResumeAll()\n", 1);
    }
}

void CDownloaderDlg::OnStop()
{
    try {
        toolbar.EnableButton(ID_TOOLBAR_STOP, FALSE);
        if (listMenu)
            ModifyMenuA(listMenu, ID_LIST_REMOVE, MF_BYCOMMAND | MF_STRING | MF_GRAYED, ID_LIST_REMOVE,
                        GetFixedText(20328));
        if (mainMenu)
            EnableMenuItem(mainMenu, ID_FILE_REMOVE, MF_BYCOMMAND | MF_GRAYED);
        for (long id : SelectedIds(list)) {
            int index = FindDownloadIndex(id);
            if (index >= 0 && downloads->GetDownload(index)->status == kStatusDownloading)
                downloads->GetDownload(index)->StopAndCloseProgress();
        }
    } catch (...) {
    }
}

int CDownloaderDlg::OnStopAll()
{
    int stopped = 0;
    try {
        // A running queue would start its next download as soon as one stops.
        if (QueueCollectionPtr) {
            std::vector<long> running;
            for (INT_PTR n = 0; n < QueueCollectionPtr->GetCount(); ++n)
                if (CDownloadQueue* queue = QueueCollectionPtr->GetAt(n))
                    if (queue->running)
                        running.push_back(queue->id);
            for (long id : running)
                StopQueue(id, TRUE);
        }
        toolbar.EnableButton(ID_TOOLBAR_STOP, FALSE);
        toolbar.EnableButton(ID_TOOLBAR_STOP_ALL, FALSE);
        if (listMenu)
            ModifyMenuA(listMenu, ID_LIST_REMOVE, MF_BYCOMMAND | MF_STRING | MF_GRAYED, ID_LIST_REMOVE,
                        GetFixedText(20328));
        if (mainMenu)
            for (UINT id : {(UINT)ID_FILE_REMOVE, (UINT)ID_STOP_ALL, (UINT)ID_PAUSE_ALL})
                EnableMenuItem(mainMenu, id, MF_BYCOMMAND | MF_GRAYED);
        for (int i = 0; downloads && i < downloads->GetSize(); ++i) {
            SessionManager* d = downloads->GetDownload(i);
            if (d->status == kStatusDownloading) {
                d->StopAndCloseProgress();
                ++stopped;
            }
        }
    } catch (...) {
    }
    return stopped;
}

// Pause, as its progress window's button does it.
void CDownloaderDlg::OnPauseAll()
{
    try {
        for (int i = 0; downloads && i < downloads->GetSize(); ++i) {
            SessionManager* d = downloads->GetDownload(i);
            if (d->status == kStatusDownloading && d->progressWnd && IsWindow(d->progressWnd))
                SendMessageA(d->progressWnd, WM_COMMAND, IDC_PRG_PAUSE, 0);
        }
    } catch (...) {
    }
}

void CDownloaderDlg::OnRdnld()
{
    try {
        int mark = list.GetSafeHwnd() ? (int)SendMessageA(list.GetSafeHwnd(), LVM_GETSELECTIONMARK, 0, 0) : -1;
        int index = mark >= 0 ? FindDownloadIndex((long)list.GetItemData(mark)) : -1;
        if (index < 0)
            return;
        SessionManager* d = downloads->GetDownload(index);
        // A running download is not started twice.
        if (d->IsBusy())
            return;
        d->SetStatus(kStatusStopped);
        StartStoppedDownload(d);
    } catch (CException* e) {
        e->Delete();
        errorLog.Write("Unk err in CDnlDlg::OnRdnld()\n", 1);
    } catch (...) {
        errorLog.Write("Unk err in CDnlDlg::OnRdnld()\n", 1);
    }
}

bool CDownloaderDlg::PathToOpen(WideString& path, bool folderToo)
{
    int selected = (int)SendMessageA(list.GetSafeHwnd(), LVM_GETSELECTEDCOUNT, 0, 0);
    if (selected > 1) {
        OrxMessageBox(m_hWnd, GetFixedText(20363), GetFixedText(20364), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    if (selected < 1)
        return false;
    int mark = (int)SendMessageA(list.GetSafeHwnd(), LVM_GETSELECTIONMARK, 0, 0);
    int index = mark >= 0 ? FindDownloadIndex((long)list.GetItemData(mark)) : -1;
    if (index < 0)
        return false;
    path = downloads->GetDownload(index)->url.localFileNameW;
    if (!path.GetText() || !*path.GetText())
        return false;
    if (folderToo)
        return true;
    if (IsMoved(path.GetText())) {
        ShowMovedWarning(m_hWnd, path.GetText());
        return false;
    }
    return true;
}

void CDownloaderDlg::OnOpenFile()
{
    try {
        WideString path;
        if (PathToOpen(path, false))
            GetDownloadUi().Launch(NULL, path.GetText(), L"open");
    } catch (...) {
        errorLog.Write("e1014\n", 1);
    }
}

void CDownloaderDlg::OnOpFW()
{
    try {
        WideString path;
        if (!PathToOpen(path, false))
            return;
        if (!g_isVistaOrLater) {
            GetDownloadUi().Launch(NULL, path.GetText(), L"openas");
            return;
        }
        std::wstring program = SystemProgram(false, L"rundll32.exe");
        std::wstring library = SystemProgram(false, L"shell32.dll");
        if (program.empty())
            return;
        // OpenAs_RunDLL takes the whole rest of the line as the one file name: quotes would
        // become part of it, and nothing after the name is read as another argument.
        std::wstring parameters = library + L",OpenAs_RunDLL " + path.GetText();
        GetDownloadUi().Launch(program.c_str(), parameters.c_str(), NULL);
    } catch (...) {
        errorLog.Write("Unkerr in CDownlDlg:OnOpFW\n", 1);
    }
}

// Explorer with the file selected; the folder alone when the file is gone.
void CDownloaderDlg::OnOpF()
{
    try {
        WideString path;
        if (!PathToOpen(path, true))
            return;
        std::wstring file = path.GetText();
        std::wstring folder = FolderOf(file);
        if (folder.empty())
            return;
        bool fileMissing = IsMoved(file.c_str());
        if (IsMoved(folder.c_str())) {
            ShowMovedWarning(m_hWnd, file.c_str());
            return;
        }
        if (fileMissing) {
            GetDownloadUi().Launch(NULL, folder.c_str(), L"open");
            return;
        }
        std::wstring explorer = SystemProgram(true, L"explorer.exe");
        if (explorer.empty())
            return;
        // Quoted: Explorer splits its arguments at commas.  No "/n," in front: Wine's Explorer
        // reads nothing after it and shows the Desktop; Windows shows the file selected either way.
        std::wstring parameters = L"/select,\"" + file + L"\"";
        GetDownloadUi().Launch(explorer.c_str(), parameters.c_str(), NULL);
    } catch (...) {
        errorLog.Write("Unk err in CDwnlDlg::OnOpF\n", 1);
    }
}

// The file properties dialog of the selection mark's download.
void CDownloaderDlg::OnProperties()
{
    int mark = (int)SendMessageA(list.GetSafeHwnd(), LVM_GETSELECTIONMARK, 0, 0);
    if (mark < 0)
        return;
    ShowProperties((long)list.GetItemData(mark));
}

void CDownloaderDlg::EnableDownloadCommands(BOOL resume, BOOL stop, BOOL remove)
{
    if (toolbar.GetSafeHwnd()) {
        toolbar.EnableButton(ID_TOOLBAR_RESUME, resume);
        toolbar.EnableButton(ID_TOOLBAR_STOP, stop);
        toolbar.EnableButton(ID_TOOLBAR_REMOVE, remove);
    }
    if (listMenu) {
        EnableMenuItem(listMenu, ID_LIST_RESUME, Enabled(resume));
        EnableMenuItem(listMenu, ID_LIST_REFRESH_ADDRESS, Enabled(resume && IsCommandBuilt(ID_LIST_REFRESH_ADDRESS)));
        EnableMenuItem(listMenu, ID_LIST_STOP, Enabled(stop));
        EnableMenuItem(listMenu, ID_LIST_REMOVE, Enabled(remove));
    }
    if (mainMenu) {
        EnableMenuItem(mainMenu, ID_FILE_DOWNLOAD_NOW, Enabled(resume));
        EnableMenuItem(mainMenu, ID_FILE_STOP, Enabled(stop));
        EnableMenuItem(mainMenu, ID_FILE_REMOVE, Enabled(remove));
    }
}

void CDownloaderDlg::EnableCommandsForStatus(int status)
{
    BOOL resume = FALSE, stop = FALSE, remove = FALSE, open = FALSE;
    switch (status) {
    case kStatusDownloading:
        stop = TRUE;
        break;
    case kStatusComplete:
        remove = open = TRUE;
        break;
    case kStatusCancelled:
    case kStatusAssembling:
        break;
    default:
        resume = remove = TRUE;
    }
    EnableDownloadCommands(resume, stop, remove);
    if (listMenu)
        for (UINT id : {(UINT)ID_LIST_OPEN, (UINT)ID_LIST_OPEN_WITH, (UINT)ID_REDOWNLOAD, (UINT)ID_LIST_OPEN_FOLDER})
            EnableMenuItem(listMenu, id, Enabled(open));
    if (mainMenu)
        EnableMenuItem(mainMenu, ID_REDOWNLOAD, Enabled(open));
}

void CDownloaderDlg::RefreshCommandStates()
{
    EnableCommandsForActivity();
    const HWND listWnd = list.GetSafeHwnd();
    const int mark = listWnd ? (int)SendMessageA(listWnd, LVM_GETSELECTIONMARK, 0, 0) : -1;
    const int index = mark >= 0 ? FindDownloadIndex((long)list.GetItemData(mark)) : -1;
    if (index < 0) {
        EnableDownloadCommands(FALSE, FALSE, FALSE);
        return;
    }
    EnableCommandsForStatus(downloads->GetDownload(index)->status);
}

void CDownloaderDlg::DisableItemCommands()
{
    if (listMenu)
        for (UINT id : {(UINT)ID_LIST_PROPERTIES, (UINT)ID_LIST_OPEN, (UINT)ID_LIST_OPEN_WITH,
                        (UINT)ID_LIST_DELETE_FROM_QUEUE, (UINT)ID_REDOWNLOAD, (UINT)ID_LIST_OPEN_FOLDER,
                        (UINT)ID_LIST_REFRESH_ADDRESS})
            EnableMenuItem(listMenu, id, MF_BYCOMMAND | MF_GRAYED);
    if (mainMenu)
        EnableMenuItem(mainMenu, ID_REDOWNLOAD, MF_BYCOMMAND | MF_GRAYED);
}

void CDownloaderDlg::OnListItemChanged(const NMLISTVIEW* change)
{
    if (!(change->uChanged & LVIF_STATE))
        return;
    const UINT state = change->uNewState & (LVIS_SELECTED | LVIS_FOCUSED);
    if (state == LVIS_SELECTED || state == (LVIS_SELECTED | LVIS_FOCUSED)) {
        if (listMenu)
            EnableMenuItem(listMenu, ID_LIST_PROPERTIES, Enabled(IsCommandBuilt(ID_LIST_PROPERTIES)));
        int index = FindDownloadIndex((long)change->lParam);
        if (index >= 0)
            EnableCommandsForStatus(downloads->GetDownload(index)->status);
        return;
    }
    if ((change->uNewState & LVIS_SELECTED) == 0 && (change->uOldState & LVIS_SELECTED) &&
        SendMessageA(list.GetSafeHwnd(), LVM_GETSELECTEDCOUNT, 0, 0) == 0) {
        EnableDownloadCommands(FALSE, FALSE, FALSE);
        DisableItemCommands();
    }
}

bool CDownloaderDlg::OnListNotify(NMHDR* header, LRESULT* pResult)
{
    if (!header || header->idFrom != IDC_DOWNLOAD_LIST)
        return false;
    switch (header->code) {
    case NM_RCLICK:
        // The list's own processing goes on and sends WM_CONTEXTMENU.
        *pResult = 0;
        return false;
    case LVN_KEYDOWN:
        if (reinterpret_cast<NMLVKEYDOWN*>(header)->wVKey == VK_DELETE)
            OnDel();
        *pResult = 0;
        return true;
    case LVN_ITEMCHANGED:
        OnListItemChanged(reinterpret_cast<NMLISTVIEW*>(header));
        *pResult = 0;
        return true;
    case NM_DBLCLK:
    case NM_RETURN:
        OnProperties();
        *pResult = 0;
        return true;
    }
    return false;
}
