// dialogs/CDownloadActions.cpp
#include "dialogs/CDownload.h"
#include "dialogs/MainWndPayloads.h"
#include "dialogs/StartImmediatelySetting.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "foundation/ProgramPointers.h"
#include "urlmodel/ZipDirectory.h"
#include "foundation/DesktopHelpers.h"
#include "foundation/ElevatedFileOps.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "foundation/WindowsVersion.h"
#include "platform/OrxMessageBox.h"
#include "scheduler/CDownloadQueue.h"
#include "scheduler/QueueCollection.h"
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

const size_t kLongestPath = MAX_PATH - 1;
const int kDescriptionLimit = 2000;
const int kMenuQueues = 200;
const char kIntegrationPage[] = "https://www.orvex.com/support/firefox_integration.html";
volatile LONG g_lastWebPlayerNotice = 0;

std::wstring FolderOf(const std::wstring& path)
{
    size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

struct TipJob {
    int kind;
};

DWORD WINAPI FirefoxTipProc(void* parameter)
{
    std::unique_ptr<TipJob> job(static_cast<TipJob*>(parameter));
    char value[16];
    wsprintfA(value, "bShFFTip%d", job->kind);
    if (ReadSettingDword(value, 0) == 1)
        return 0;
    CString text;
    text.Format(GetFixedText(20925), "Firefox", "Firefox");
    if (job->kind == 2) {
        CString more;
        more.Format(GetFixedText(20926), "Firefox");
        text += "\r\n\r\n";
        text += more;
    }
    if (OrxMessageBox(NULL, text, "Orvex", MB_YESNO | MB_ICONINFORMATION) == IDYES) {
        OpenUrlInBrowser(NULL, kIntegrationPage);
        WriteSettingDword(value, 1);
    }
    return 0;
}

DWORD WINAPI WebPlayerNoticeProc(void*)
{
    OrxMessageBox(NULL, GetFixedText(20928), "Orvex", MB_OK | MB_ICONINFORMATION);
    return 0;
}

void RunOnThread(LPTHREAD_START_ROUTINE proc, void* parameter)
{
    HANDLE thread = CreateThread(NULL, 0, proc, parameter, 0, NULL);
    if (thread)
        CloseHandle(thread);
}

} // namespace

bool CDownload::PathFits()
{
    // A name the user typed is never cut to fit: too long is refused where the user sees it.
    if (m_rules.localPath.size() <= kLongestPath && !m_rules.localPath.empty())
        return true;
    std::wstring text = L"The path is too long:\r\n" + m_rules.localPath;
    OrxMessageBoxW(m_hWnd, text.c_str(), L"Orvex", MB_OK | MB_ICONWARNING);
    return false;
}

bool CDownload::EnsureFolderExists()
{
    std::wstring folder = FolderOf(m_rules.localPath);
    bool present = !folder.empty() && FileExistsElevated(folder.c_str(), 1);
    if (present && g_isVistaOrLater && GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES)
        present = false;
    if (present)
        return true;
    return AskAndCreateFolder(m_hWnd, folder);
}

bool AskAndCreateFolder(HWND owner, std::wstring folder)
{
    WideString format(GetFixedText(20274));
    std::wstring f = format.GetText();
    size_t at = f.find(L"%s");
    if (at != std::wstring::npos)
        f.replace(at, 2, folder);
    if (OrxMessageBoxW(owner, f.c_str(), L"Orvex", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    if (folder.empty() || folder.back() != L'\\')
        folder += L'\\';
    for (size_t i = FirstCreatableFolderLevel(folder); i < folder.size(); ++i) {
        if (folder[i] != L'\\')
            continue;
        std::wstring level = folder.substr(0, i);
        if (FileExistsElevated(level.c_str(), 1))
            continue;
        if (CreateDirectoryElevated(level.c_str(), 1) || GetLastError() == ERROR_ALREADY_EXISTS)
            continue;
        char system[512] = "";
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, GetLastError(), 0, system,
                       sizeof(system), NULL);
        CString warning;
        warning.Format(GetFixedText(20275), system);
        OrxMessageBox(owner, warning, "Orvex", MB_OK | MB_ICONWARNING);
        return false;
    }
    return true;
}

void CDownload::RememberSavePath()
{
    bool ticked = IsDlgButtonChecked(IDC_DFI_REMEMBER) == BST_CHECKED;
    std::wstring folder = FolderOf(m_rules.localPath);
    CategoryInfo category;
    if (m_categories && m_categories->FindByName(m_rules.selectedCategory, category)) {
        if (category.remember == ticked && !ticked)
            return;
        m_categories->UpdateSavePath(category.id, ticked, ticked ? folder : category.folder);
        return;
    }
    WriteSettingDword("RememberLastSave", ticked ? 1 : 0);
    if (ticked && g_orxRegKey)
        RegSetValueExW(g_orxRegKey, L"LocalPathW", 0, REG_NONE, reinterpret_cast<const BYTE*>(folder.c_str()),
                       static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
}

bool CDownload::AddDownload()
{
    ::ShowWindow(m_hWnd, SW_HIDE);
    WideString name(m_rules.localPath.c_str());
    if (downloads && downloads->CheckLocalFileName(download, name, 1) == kLocalNameCancel) {
        m_addRefused = 1;
        return false;
    }
    download->SetLocalName(name.GetText());
    std::wstring description = WideText(m_descriptionEdit);
    if (description.size() > static_cast<size_t>(kDescriptionLimit))
        description.resize(kDescriptionLimit);
    int length = WideCharToMultiByte(CP_UTF8, 0, description.c_str(), -1, NULL, 0, NULL, NULL);
    std::vector<char> utf8(length > 0 ? length : 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, description.c_str(), -1, utf8.data(), static_cast<int>(utf8.size()), NULL, NULL);
    download->url.wideDescription = utf8[0] ? 1 : 0;
    download->SetDescription(utf8.data());
    if (download->status != kStatusStopped && download->status != kStatusComplete && mainWindow)
        ::SendMessageA(mainWindow, WM_COMMAND, ID_ENABLE_STOP_ALL, 0);
    // The directory was read for this dialog's preview; the worker is done with a complete one.
    if (download->url.zipDirectory && download->url.zipDirectory->ready) {
        delete download->url.zipDirectory;
        download->url.zipDirectory = NULL;
    }
    download->SetCategory(static_cast<DWORD>(m_rules.categoryId));
    RememberSavePath();
    download->url.SaveRequestFlags(download->id);
    download->set_infoWnd(NULL);
    if (neighbours)
        neighbours->AddToList(*download);
    if (mainWindow && ::IsWindow(mainWindow))
        ::PostMessageA(mainWindow, WM_COMMAND, ID_SELECT_NEW_DOWNLOAD, downloadId);
    if (SchedulerWindowHandle && ::IsWindow(SchedulerWindowHandle))
        ::PostMessageA(SchedulerWindowHandle, WM_COMMAND, ID_ADDRESS_CHANGED, downloadId);
    CheckFirefoxTip(1);
    EndDialog(0);
    return true;
}

void CDownload::OnStart()
{
    StopTopmost();
    if (!download || !PathFits() || !EnsureFolderExists())
        return;
    download->url.infoRequest = 0;
    if (!AddDownload()) {
        OnCancel();
        return;
    }
    if (download->result == 30016) {
        download->SetStatus(kStatusStopped);
        download->DoDownload(1);
    }
    download->ShowProgressDlg();
    DestroyWindow();
}

void CDownload::OnDownloadLater()
{
    StopTopmost();
    if (!download || !PathFits() || !EnsureFolderExists())
        return;
    bool noticeNow = g_startImmediatelySetting.ShowDownloadLaterNotice();
    download->StopOrFinish();
    download->url.infoRequest = 0;
    long queue = 1;
    bool startNow = false;
    if (!noticeNow && download->status != kStatusComplete && ReadSettingDword("bQueueSelPnlOnDlLt", 1) != 0 &&
        neighbours) {
        RECT button = {};
        ::GetWindowRect(::GetDlgItem(m_hWnd, IDC_DFI_LATER), &button);
        long chosen = queue;
        bool start = false;
        if (neighbours->ChooseQueue(button, chosen, start)) {
            queue = chosen;
            startNow = start;
        }
    }
    if (QueueCollectionPtr && queue != 1) {
        QueueCollectionPtr->RemoveDownloadFromQueues(downloadId, 1);
        if (queue != 0)
            QueueCollectionPtr->AddDownloadToQueue(queue, downloadId);
        download->queueId = queue;
    }
    if (!AddDownload()) {
        OnCancel();
        return;
    }
    if (startNow && QueueCollectionPtr && mainWindow) {
        for (INT_PTR i = 0; i < QueueCollectionPtr->GetCount() && i < kMenuQueues; ++i)
            if (QueueCollectionPtr->GetAt(i)->id == queue) {
                ::PostMessageA(mainWindow, WM_COMMAND, ID_START_QUEUE_BASE + static_cast<int>(i), 0);
                break;
            }
    }
    if (download->queueId && mainWindow)
        ::PostMessageA(mainWindow, WM_COMMAND, ID_SHOW_QUEUE_BALLOON, 0);
    DestroyWindow();
}

void CDownload::OnCancel()
{
    StopTopmost();
    int kind = 1;
    if (download && download->url.contentType && strstr(download->url.contentType, "video"))
        kind = 2;
    bool webPlayer = false;
    if (caughtByBrowser && download) {
        if (download->url.cFlags & 0x1000) {
            webPlayer = true;
            ShowWebPlayerNotice();
        } else if (mainWindow) {
            CancelledAutoDownload* record = new CancelledAutoDownload();
            record->host = host;
            record->address = addressText;
            record->referrer = download->url.referer ? download->url.referer : "";
            record->cookie = download->url.cookie ? download->url.cookie : "";
            record->sourceProgram = sourceProgram;
            record->contentType = download->url.contentType ? download->url.contentType : "";
            record->userAgent = download->url.userAgent;
            // What the intake kept of the browser's own request: its content type and the size
            // it saw, the size as two 32-bit halves.
            record->handOverText = download->url.FRCType;
            record->handOverValues[0] = static_cast<INT32>(download->url.FRFileSize & 0xFFFFFFFF);
            record->handOverValues[1] = static_cast<INT32>(download->url.FRFileSize >> 32);
            record->fileSize = download->fileSize;
            LPARAM key = PayloadTable::Put(kPayloadCancelledDownload, record);
            if (!key)
                delete record;
            else if (!::PostMessageA(mainWindow, WM_COMMAND, ID_CANCEL_AUTO_DOWNLOAD, key))
                delete static_cast<CancelledAutoDownload*>(PayloadTable::Take(kPayloadCancelledDownload, key));
        }
    }
    if (!webPlayer)
        CheckFirefoxTip(kind);
    if (neighbours)
        neighbours->ClearInterceptedLink();
    EndDialog(IDCANCEL);
    OnClose();
}

void CDownload::OnClose()
{
    if (m_timer3Pending) {
        ::KillTimer(m_hWnd, 3);
        m_timer3Pending = 0;
    }
    try {
        for (int i = 0; downloads && i < downloads->GetSize(); ++i) {
            SessionManager* entry = downloads->GetDownload(i);
            if (!entry || entry->id != downloadId)
                continue;
            if (QueueCollectionPtr)
                QueueCollectionPtr->RemoveDownloadFromQueues(downloadId, 0);
            entry->set_infoWnd(NULL);
            // A content-type probe waiting for this download stops at its next round.
            if (entry->probeAlive) {
                *entry->probeAlive = 0;
                entry->probeAlive = NULL;
            }
            entry->CancelDownload();
            downloads->RemoveAt(i);
            // A download whose thread still runs is deleted by the pending list once idle.
            if (entry->IsBusy())
                GetPendingDeleteList().Add(entry);
            else
                delete entry;
            download = NULL;
            break;
        }
    } catch (...) {
        m_errorLog.Write("Unknown error during CDownload::OnClose()\n", 1);
    }
    DestroyWindow();
}

void CDownload::CheckFirefoxTip(int kind)
{
    const char* slash = strrchr(sourceProgram, '\\');
    const char* file = slash ? slash + 1 : static_cast<const char*>(sourceProgram);
    if (lstrcmpiA(file, "firefox.exe") != 0)
        return;
    RunOnThread(FirefoxTipProc, new TipJob{kind});
}

bool TakeWebPlayerNoticeTurn(long nowSeconds)
{
    // At most once in 30 seconds, by the clock in seconds.
    LONG last = g_lastWebPlayerNotice;
    if (last && nowSeconds - last <= 30)
        return false;
    return InterlockedCompareExchange(&g_lastWebPlayerNotice, nowSeconds, last) == last;
}

size_t FirstCreatableFolderLevel(const std::wstring& folder)
{
    size_t start = 3;
    if (folder.compare(0, 4, L"\\\\?\\") == 0) {
        if (folder.compare(4, 4, L"UNC\\") != 0)
            return 7;
        start = 8;
    } else if (folder.compare(0, 2, L"\\\\") == 0) {
        start = 2;
    } else {
        return start;
    }
    // The server and share names of a share cannot be created.
    for (int parts = 0; parts < 2 && start < folder.size(); ++parts) {
        size_t slash = folder.find(L'\\', start);
        start = slash == std::wstring::npos ? folder.size() : slash + 1;
    }
    return start;
}

void CDownload::ShowWebPlayerNotice()
{
    if (TakeWebPlayerNoticeTurn(static_cast<long>(time(NULL))))
        RunOnThread(WebPlayerNoticeProc, NULL);
}
