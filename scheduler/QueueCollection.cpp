// scheduler/QueueCollection.cpp
#include "scheduler/QueueCollection.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include "platform/OrxMessageBox.h"
#include "platform/mfc/CException.h"
#include "scheduler/CDownloadQueue.h"
#include "scheduler/QueueCommand.h"
#include "scheduler/ScheduleRule.h"
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

QueueCollection* QueueCollectionPtr = nullptr;

namespace {

// Collections not yet destroyed, each with the number it was made under: a question of one may
// outlive it, and another may take its place in memory.
std::vector<const QueueCollection*> g_liveCollections;
unsigned g_collectionsMade = 0;

bool IsLiveCollection(const QueueCollection* collection)
{
    return std::find(g_liveCollections.begin(), g_liveCollections.end(), collection) != g_liveCollections.end();
}

const int kCannotCreateFolder = 30022;

CString LastErrorText(DWORD error)
{
    char text[512] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, error, 0, text, sizeof(text),
                   NULL);
    return text;
}

} // namespace

// "C:\" and "\\?\C:\" are there; of "\\server\share\" and "\\?\UNC\server\share\" neither
// server nor share is a folder to create.
size_t FirstCreatableFolderLevel(const char* path)
{
    size_t skip;
    if (strncmp(path, "\\\\?\\UNC\\", 8) == 0)
        skip = 8;
    else if (strncmp(path, "\\\\?\\", 4) == 0)
        return 4 + 3;
    else if (strncmp(path, "\\\\", 2) == 0)
        skip = 2;
    else
        return 3;
    for (int parts = 0; parts < 2; ++parts) {
        const char* slash = strchr(path + skip, '\\');
        if (!slash)
            return strlen(path);
        skip = static_cast<size_t>(slash - path) + 1;
    }
    return skip;
}

long QueueIdOfFileName(const char* name)
{
    size_t length = strlen(name);
    if (length < 3 || _stricmp(name + length - 3, ".dt") != 0)
        return 0;
    const char* underscore = strrchr(name, '_');
    if (!underscore || underscore[1] < '0' || underscore[1] > '9')
        return 0;
    char* end = nullptr;
    errno = 0;
    long id = strtol(underscore + 1, &end, 10);
    // The largest id leaves room for the next one the collection hands out.
    if (*end != '.' || id <= 2 || errno == ERANGE || id >= LONG_MAX)
        return 0;
    return id;
}

QueueCollection::QueueCollection() : folderOk(false), m_serial(++g_collectionsMade)
{
    g_liveCollections.push_back(this);
    folderOk = EnsureFolder(false) == 0;
    LoadQueues();
}

QueueCollection::~QueueCollection()
{
    g_liveCollections.erase(std::find(g_liveCollections.begin(), g_liveCollections.end(), this));
    for (INT_PTR i = 0; i < queues.GetSize(); ++i)
        delete queues[i];
    queues.RemoveAll();
}

int QueueCollection::EnsureFolder(bool showErrors)
{
    try {
        CString path = GetSchedulerFolder();
        if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) {
            for (int i = static_cast<int>(FirstCreatableFolderLevel(path)); i < path.GetLength(); ++i) {
                if (path[i] != '\\')
                    continue;
                CString level = path.Left(i);
                if (GetFileAttributesA(level) != INVALID_FILE_ATTRIBUTES || CreateDirectoryA(level, NULL))
                    continue;
                DWORD error = GetLastError();
                if (showErrors) {
                    CString text;
                    text.Format(GetFixedText(20275), LastErrorText(error).GetString());
                    OrxMessageBox(NULL, text, path, MB_OK | MB_ICONWARNING);
                }
                return kCannotCreateFolder;
            }
        }
        folder = path;
        return 0;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    GlobalErrorLog().Write("Unknown error during QueueCollection::EnsureFolder()\n", 1);
    return -1;
}

void QueueCollection::AddLoadedQueue(long queueId, const char* name)
{
    CDownloadQueue* queue = new CDownloadQueue;
    queue->id = queueId;
    queue->Load();
    if (name)
        queue->schedule.queueName = name;
    queues.Add(queue);
}

void QueueCollection::LoadQueues()
{
    AddLoadedQueue(1, GetFixedText(20768));
    AddLoadedQueue(2, GetFixedText(20769));
    if (!folderOk)
        return;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(folder + "q_*.dt", &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        long queueId = QueueIdOfFileName(found.cFileName);
        // "q_05.dt" beside "q_5.dt" names the same queue once.
        if (queueId > 2 && !FindQueue(queueId))
            AddLoadedQueue(queueId, nullptr);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

int QueueCollection::GetNewQueueId() const
{
    if (queues.IsEmpty())
        return 3;
    long largest = 2;
    for (INT_PTR i = 0; i < queues.GetSize(); ++i)
        if (queues[i]->id > largest)
            largest = queues[i]->id;
    if (largest < LONG_MAX)
        return static_cast<int>(largest + 1);
    // The last id is taken: the first free one.
    long free = 3;
    while (FindQueue(free))
        ++free;
    return static_cast<int>(free);
}

CDownloadQueue* QueueCollection::FindQueue(long queueId) const
{
    for (INT_PTR i = 0; i < queues.GetSize(); ++i)
        if (queues[i]->id == queueId)
            return queues[i];
    return nullptr;
}

CDownloadQueue* QueueCollection::AddQueue(long queueId, const char* name)
{
    CDownloadQueue* queue = new CDownloadQueue;
    queue->schedule.queueName = name;
    queue->id = queueId;
    queue->SaveQueueFile();
    queue->SaveSchedule();
    queues.Add(queue);
    SendCommandIfWindow(MainWindowHandle, ID_QUEUE_CREATED, queueId);
    return queue;
}

INT_PTR QueueCollection::IndexOf(long queueId) const
{
    for (INT_PTR i = 0; i < queues.GetSize(); ++i)
        if (queues[i]->id == queueId)
            return i;
    return -1;
}

bool QueueCollection::IsBeingDeleted(long queueId) const
{
    return std::find(m_deleting.begin(), m_deleting.end(), queueId) != m_deleting.end();
}

bool QueueCollection::DeleteQueue(long queueId, HWND owner)
{
    const CDownloadQueue* asked = FindQueue(queueId);
    if (!asked || IsBeingDeleted(queueId))
        return false;
    // While the question is open the window's loop runs on: another delete of this queue is
    // refused, and the queue is looked up again once the answer is in.
    m_deleting.push_back(queueId);
    const unsigned serial = m_serial;
    int answer = IDYES;
    if (!asked->IsEmpty()) {
        CString text;
        text.Format(GetFixedText(20777), asked->schedule.queueName.GetString());
        answer = OrxMessageBox(owner, text, "Orvex", MB_YESNO | MB_ICONQUESTION);
    }
    // The collection itself goes with the main window, which may close meanwhile.
    if (!IsLiveCollection(this) || m_serial != serial)
        return false;
    INT_PTR index = answer == IDYES ? IndexOf(queueId) : -1;
    if (index >= 0) {
        queues[index]->DeleteQueueData();
        // The main window hears of each entry while they are let go: the index is taken again.
        index = IndexOf(queueId);
    }
    m_deleting.erase(std::find(m_deleting.begin(), m_deleting.end(), queueId));
    if (index < 0)
        return false;
    CDownloadQueue* queue = queues[index];
    queues.RemoveAt(index);
    delete queue;
    SendCommandIfWindow(MainWindowHandle, ID_QUEUE_DELETED, queueId);
    return true;
}

void QueueCollection::AddDownloadToQueue(long queueId, long downloadId)
{
    if (CDownloadQueue* queue = FindQueue(queueId))
        queue->AddDownload(downloadId);
}

void QueueCollection::RemoveDownloadFromQueues(long downloadId, int createKey)
{
    for (INT_PTR i = 0; i < queues.GetSize(); ++i)
        queues[i]->RemoveDownload(downloadId, createKey);
}

void QueueCollection::OnDownloadCompleted(long queueId, long downloadId)
{
    if (CDownloadQueue* queue = FindQueue(queueId))
        queue->OnDownloadCompleted(downloadId);
}

void QueueCollection::CheckSchedules(HWND window)
{
    const time_t now = SchedulerNow();
    for (INT_PTR i = 0; i < queues.GetSize(); ++i) {
        CDownloadQueue* queue = queues[i];
        if (queue->schedule.IsTimeToStart(now))
            PostCommandIfWindow(window, ID_QUEUE_START_BY_SCHEDULE, queue->id);
        else if (queue->running && queue->schedule.IsTimeToStop(now))
            PostCommandIfWindow(window, ID_QUEUE_STOP_BY_SCHEDULE, queue->id);
    }
}
