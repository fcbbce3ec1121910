// scheduler/CDownloadQueue.cpp
#include "scheduler/CDownloadQueue.h"
#include "foundation/AppGlobals.h"
#include "foundation/GlobalErrorLog.h"
#include "scheduler/QueueCommand.h"
#include "scheduler/SafeFileWrite.h"
#include <windows.h>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

namespace {

QueueDownloadLookup* g_lookup = nullptr;

// Far beyond any real queue (a million downloads), and small enough to read at once.
const size_t kMaxQueueFileSize = 16 * 1024 * 1024;

void LogQueueError(const char* text)
{
    GlobalErrorLog().Write(text, 1);
}

} // namespace

QueueDownloadLookup* SetQueueDownloadLookup(QueueDownloadLookup* lookup)
{
    QueueDownloadLookup* previous = g_lookup;
    g_lookup = lookup;
    return previous;
}

QueueDownloadLookup* GetQueueDownloadLookup()
{
    return g_lookup;
}

CString GetSchedulerFolder()
{
    CString folder = g_userDataFolder;
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != '\\')
        folder += '\\';
    folder += "Scheduler\\";
    return folder;
}

CDownloadQueue::CDownloadQueue() : CList<QueueItem>(10), running(0), stoppedByLimit(0), id(1) {}

CDownloadQueue::~CDownloadQueue()
{
    RemoveAll();
}

CString CDownloadQueue::QueueFilePath() const
{
    CString path;
    path.Format("%sq_%ld.dt", GetSchedulerFolder().GetString(), id);
    return path;
}

CString CDownloadQueue::ScheduleFilePath() const
{
    CString path;
    path.Format("%ss_%ld.dt", GetSchedulerFolder().GetString(), id);
    return path;
}

CString CDownloadQueue::BuildQueueText() const
{
    CString text;
    for (POSITION pos = GetHeadPosition(); pos;) {
        const QueueItem& item = GetNext(pos);
        if (!text.IsEmpty())
            text += ' ';
        text.AppendFormat("%ld", item.downloadId);
    }
    return text;
}

// Each token up to the next space is read as a number; other tokens are skipped.  The text need
// not end with a zero byte.
void CDownloadQueue::ParseQueueText(const char* text, size_t length, bool logBadTokens)
{
    size_t pos = 0;
    while (pos < length) {
        const char* spaceAt = static_cast<const char*>(memchr(text + pos, ' ', length - pos));
        size_t tokenEnd = spaceAt ? static_cast<size_t>(spaceAt - text) : length;
        std::string token(text + pos, tokenEnd - pos);
        char* end = nullptr;
        errno = 0;
        long value = strtol(token.c_str(), &end, 10);
        if (end != token.c_str() && errno != ERANGE) {
            QueueItem item = {value, 0, 0};
            AddTail(item);
        } else if (logBadTokens) {
            LogQueueError("Cannot convert next queue item number into long.\n");
        }
        if (!spaceAt)
            break;
        pos = tokenEnd + 1;
    }
}

void CDownloadQueue::Load()
{
    std::string content;
    bool found = ReadWholeFileBounded(QueueFilePath(), kMaxQueueFileSize, content);
    if (found)
        ParseQueueText(content.data(), content.size(), false);
    if (id == 1 || id == 2)
        schedule.FilesAtTheSameTime = 4;
    if (id == 1 && !found)
        LoadFromRegistry();
    if (id == 2)
        schedule.oneTime = 0;
    LoadSchedule();
}

void CDownloadQueue::LoadFromRegistry()
{
    HKEY key = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kQueueRegKey, 0, NULL, 0, KEY_READ | KEY_WRITE, NULL, &key, NULL) !=
        ERROR_SUCCESS) {
        LogQueueError("Cannot open(/create) registry queue subkey.\n");
        return;
    }
    DWORD maxData = 0;
    if (RegQueryInfoKeyA(key, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, &maxData, NULL, NULL) !=
        ERROR_SUCCESS) {
        LogQueueError("Cannot find queue length in registry.\n");
        RegCloseKey(key);
        return;
    }
    if (maxData == 0 || maxData > kMaxQueueFileSize) {
        RegCloseKey(key);
        return;
    }
    std::string buffer(maxData + 1, '\0');
    DWORD size = maxData;
    if (RegQueryValueExA(key, "Queue", NULL, NULL, reinterpret_cast<BYTE*>(&buffer[0]), &size) != ERROR_SUCCESS) {
        LogQueueError("Cannot read queue info from registry during CDownloadQueue constructor.\n");
        RegCloseKey(key);
        return;
    }
    ParseQueueText(buffer.c_str(), strlen(buffer.c_str()), true);
    DWORD files = 4, filesSize = sizeof(files), type = 0;
    if (RegQueryValueExA(key, "FilesAtTheSameTime", NULL, &type, reinterpret_cast<BYTE*>(&files), &filesSize) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || filesSize != sizeof(files))
        files = 4;
    schedule.FilesAtTheSameTime = static_cast<long>(files);
    RegCloseKey(key);
    SaveQueueFile();
}

bool CDownloadQueue::SaveQueueFile()
{
    CString text = BuildQueueText();
    CString folder = GetSchedulerFolder();
    folder.Delete(folder.GetLength() - 1);
    if (GetFileAttributesA(folder) == INVALID_FILE_ATTRIBUTES)
        CreateDirectoryA(folder, NULL);
    bool written = WriteFileReplacing(QueueFilePath(), text.GetString(), static_cast<size_t>(text.GetLength()));
    if (id == 1)
        SaveToRegistry(text);
    return written;
}

void CDownloadQueue::SaveToRegistry(const char* text)
{
    HKEY key = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kQueueRegKey, 0, NULL, 0, KEY_WRITE, NULL, &key, NULL) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, "Queue", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(strlen(text) + 1));
    RegCloseKey(key);
}

void CDownloadQueue::LoadSchedule()
{
    CString path = ScheduleFilePath();
    if (schedule.Read(path) || id != 1)
        return;
    schedule.LoadFromRegistry();
    schedule.Write(path);
}

void CDownloadQueue::SaveSchedule()
{
    schedule.Write(ScheduleFilePath());
    if (id == 1)
        schedule.SaveToRegistry();
}

POSITION CDownloadQueue::FindFirst(long downloadId) const
{
    for (POSITION pos = GetHeadPosition(); pos;) {
        POSITION at = pos;
        if (GetNext(pos).downloadId == downloadId)
            return at;
    }
    return NULL;
}

bool CDownloadQueue::Contains(long downloadId) const
{
    return FindFirst(downloadId) != NULL;
}

SessionManager* CDownloadQueue::FindDownloadRecord(long downloadId) const
{
    return g_lookup ? g_lookup->FindDownload(downloadId) : nullptr;
}

// The controller's queue id, when the download is in the array, and its record's queueID.
void CDownloadQueue::SetDownloadQueue(long downloadId, long queueId, bool createKey)
{
    if (SessionManager* download = FindDownloadRecord(downloadId))
        g_lookup->SetDownloadQueueId(download, queueId);
    char keyPath[64];
    wsprintfA(keyPath, "Software\\OrvexData\\%ld", downloadId);
    HKEY key = NULL;
    LONG rc = createKey ? RegCreateKeyExA(HKEY_CURRENT_USER, keyPath, 0, NULL, 0, KEY_WRITE, NULL, &key, NULL)
                        : RegOpenKeyExA(HKEY_CURRENT_USER, keyPath, 0, KEY_WRITE, &key);
    if (rc != ERROR_SUCCESS)
        return;
    DWORD value = static_cast<DWORD>(queueId);
    RegSetValueExA(key, "queueID", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
}

void CDownloadQueue::AddDownload(long downloadId)
{
    QueueItem item = {downloadId, 0, 0};
    AddTail(item);
    SaveQueueFile();
    SetDownloadQueue(downloadId, id, true);
    SendCommandIfWindow(SchedulerWindowHandle, ID_SCHED_DOWNLOAD_QUEUED, downloadId);
    SendCommandIfWindow(MainWindowHandle, ID_QUEUE_DOWNLOAD_ADDED, downloadId);
}

void CDownloadQueue::RemoveDownload(long downloadId, int createKey)
{
    POSITION pos = FindFirst(downloadId);
    if (pos) {
        SendCommandIfWindow(SchedulerWindowHandle, ID_SCHED_DOWNLOAD_UNQUEUED, downloadId);
        RemoveAt(pos);
        SaveQueueFile();
    } else if (!createKey) {
        return;
    }
    SetDownloadQueue(downloadId, 0, createKey != 0);
    SendCommandIfWindow(MainWindowHandle, ID_QUEUE_DOWNLOAD_REMOVED, downloadId);
}

void CDownloadQueue::DeleteQueueData()
{
    for (POSITION pos = GetHeadPosition(); pos;) {
        long downloadId = GetNext(pos).downloadId;
        SetDownloadQueue(downloadId, 0, true);
        SendCommandIfWindow(MainWindowHandle, ID_QUEUE_DOWNLOAD_REMOVED, downloadId);
    }
    DeleteFileA(ScheduleFilePath());
    DeleteFileA(QueueFilePath());
}

bool CDownloadQueue::MoveUp(long downloadId, long* otherId)
{
    for (POSITION pos = GetTailPosition(); pos;) {
        QueueItem& item = GetPrev(pos);
        if (item.downloadId != downloadId)
            continue;
        if (!pos)
            return false;
        QueueItem& previous = GetAt(pos);
        if (otherId)
            *otherId = previous.downloadId;
        std::swap(item, previous);
        SaveQueueFile();
        return true;
    }
    return false;
}

bool CDownloadQueue::MoveDown(long downloadId, long* otherId)
{
    for (POSITION pos = GetHeadPosition(); pos;) {
        QueueItem& item = GetNext(pos);
        if (item.downloadId != downloadId)
            continue;
        if (!pos)
            return false;
        QueueItem& next = GetAt(pos);
        if (otherId)
            *otherId = next.downloadId;
        std::swap(item, next);
        SaveQueueFile();
        return true;
    }
    return false;
}

bool CDownloadQueue::MoveItem(long downloadId, long targetId, bool after)
{
    POSITION pos = FindFirst(downloadId);
    if (!pos)
        return false;
    QueueItem moved = GetAt(pos);
    RemoveAt(pos);
    POSITION target = FindFirst(targetId);
    if (!target)
        AddTail(moved);
    else if (after)
        InsertAfter(target, moved);
    else
        InsertBefore(target, moved);
    SaveQueueFile();
    return true;
}

void CDownloadQueue::RequeueAfterFailure(long downloadId)
{
    POSITION pos = FindFirst(downloadId);
    if (!pos)
        return;
    QueueItem item = GetAt(pos);
    RemoveAt(pos);
    if (schedule.retries != 0)
        ++item.attempts;
    AddTail(item);
    SaveQueueFile();
}

void CDownloadQueue::OnDownloadCompleted(long downloadId)
{
    if (schedule.oneTime) {
        RemoveDownload(downloadId, 1);
        return;
    }
    POSITION pos = FindFirst(downloadId);
    if (pos)
        GetAt(pos).done = 1;
}

bool CDownloadQueue::IsProcessed() const
{
    if (IsEmpty())
        return true;
    const long limit = schedule.retries;
    if (schedule.oneTime && limit == 0)
        return false;
    for (POSITION pos = GetHeadPosition(); pos;) {
        const QueueItem& item = GetNext(pos);
        if (!schedule.oneTime && item.done)
            continue;
        if (limit == 0 || item.attempts < limit)
            return false;
    }
    return true;
}
