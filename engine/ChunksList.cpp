// engine/ChunksList.cpp
#include "engine/ChunksList.h"
#include "engine/Connection.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>


std::string PartFileName(const char* workFile, int id)
{
    char number[16];
    std::snprintf(number, sizeof(number), "%d", id);
    return std::string(workFile ? workFile : "") + number;
}

void LogFormat(QvErrorHandler* log, const char* format, ...)
{
    if (!log)
        return;
    char line[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    log->Write(line);
}

// ---- ChunksListItem ----

ChunksListItem::ChunksListItem()
    : conn(NULL), startPos(0), fileName(NULL), isCmpleted(0), altN(0), startTime(0), endTime(0), skipBytes(0),
      nextRecID(-1), next(NULL), altervative(NULL), ID(0), log(NULL), hKey(NULL), m_recordStart(0),
      m_recordNext(-1)
{
}

ChunksListItem::~ChunksListItem()
{
    std::free(fileName);
}

void ChunksListItem::Log(const char* text)
{
    if (log && text)
        log->Write(text);
}

int ChunksListItem::set_fileName(const char* path)
{
    try {
        char* copy = NULL;
        if (path) {
            copy = (char*)std::malloc(std::strlen(path) + 1);
            if (!copy)
                return 30011;
            std::strcpy(copy, path);
        }
        std::free(fileName);
        fileName = copy;
        return 0;
    } catch (...) {
        Log("Unknown error during ChunksListItem::set_fileName().\n");
        return -1;
    }
}

ChListRecord ChunksListItem::MakeRecord() const
{
    ChListRecord r;
    r.ID = ID;
    r.nextID = m_recordNext;
    r.startPos = m_recordStart;
    return r;
}

void ChunksListItem::WriteRecord()
{
    if (hKey)
        WriteChListRecord(hKey, ID, MakeRecord());
}

void ChunksListItem::savesk(DWORD count)
{
    char name[24];
    ChListSkipName(name, ID);
    WriteChListDword(hKey, name, count);
}

DWORD ChunksListItem::getsk()
{
    char name[24];
    ChListSkipName(name, ID);
    DWORD v = 0;
    return ReadChListDword(hKey, name, &v) ? v : 0;
}

void ChunksListItem::set_mmsPacketSize(DWORD size)
{
    WriteChListDword(hKey, "mmsPacketSize", size);
}

void ChunksListItem::SetMmsIndexFlag()
{
    WriteChListDword(hKey, "mmsIndex", 1);
}

bool ChunksListItem::IsMmsIndex()
{
    DWORD v = 0;
    return ReadChListDword(hKey, "mmsIndex", &v) && v != 0;
}

void ChunksListItem::UpdateStartInReg()
{
    m_recordStart = ((__int64)skipBytes << 32) + startTime;
    m_recordNext = next ? next->ID : nextRecID;
    WriteRecord();
}

void ChunksListItem::JoinWithNext()
{
    ChunksListItem* n = next;
    if (!n)
        return;
    try {
        char name[24];
        if (hKey) {
            // The chain first skips the next record, then that record goes: a crash between the two
            // leaves only an unused value behind, never a chain that ends early.
            m_recordNext = n->m_recordNext;
            WriteRecord();
            LogFormat(log, "Updating record with num %d: set ID %d, startPos %I64d, nextID %d\n", ID, ID,
                      m_recordStart, m_recordNext);
            ChListValueName(name, n->ID);
            DeleteChListValue(hKey, name);
            LogFormat(log, "Deleting record with num %s\n", name);
            ChListValueName(name, n->ID, "kf");
            DeleteChListValue(hKey, name);
        } else {
            m_recordNext = n->m_recordNext;
        }
        endTime = n->endTime;
        nextPartName = n->nextPartName;
        nextRecID = n->nextRecID;
        if (n->conn) {
            if (conn)
                conn->end = n->conn->end;
            n->conn->partFile.Close();
        }
        if (n->fileName && !DeleteFileA(n->fileName))
            LogFormat(log, "Could not delete temp file %s\n", n->fileName);
        if (n->conn && n->conn->lpListItem == n) {
            n->conn->lpListItem = NULL;
            Log("set next->conn->lpListItem = NULL\n");
        }
        next = n->next;
        delete n;
        // The new bounds go to the progress window from MergeWithNext, once the list's lock is
        // given back: the window reads the list under that lock while it handles the message.
    } catch (...) {
        Log("Unknown error during ChunksListItem::JoinWithNext().\n");
    }
}

// ---- ChunksList ----

ChunksList::ChunksList()
    : moveToTarget(1), grabberProject(0), grabberItem(0), notifyWnd(NULL), notifyParam(0), downloadedSeconds(0),
      head(NULL), tail(NULL), downloadId(0), lastID(0), maxID(0), resumedBytes(0), fileSize(0), realSize(0),
      duration(0), splitUnit(11680), valuesCount(0), fromRegistry(0), rebuilt(0), log(NULL), progressWnd(NULL),
      hKey(NULL), zipItem(NULL), zipPending(0), zipPos(0), lastPartID(0), lastPartStart(0), assembledBytes(0),
      m_timeBased(0), m_lastFromRegComplete(false), m_fromRegSteps(0), m_fromRegLimit(0)
{
    m_keyPath[0] = 0;
}

ChunksList::~ChunksList()
{
    try {
        CloseAllFiles();
        CSingleLock lock(&m_lock, TRUE);
        while (head) {
            ChunksListItem* p = head;
            head = p->next;
            delete p->altervative;
            delete p;
        }
        tail = NULL;
        if (hKey)
            RegCloseKey(hKey);
        hKey = NULL;
    } catch (...) {
        Log("Unknown error in ChunksList destructor\n");
    }
}

void ChunksList::Log(const char* text)
{
    if (log && text)
        log->Write(text);
}

int ChunksList::ItemCount()
{
    int n = 0;
    for (ChunksListItem* p = head; p; p = p->next)
        ++n;
    return n;
}

void ChunksList::OpenKey(const char* path)
{
    if (hKey)
        RegCloseKey(hKey);
    hKey = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, NULL, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, NULL, &hKey,
                        NULL) != ERROR_SUCCESS)
        hKey = NULL;
}

// New IDs never reuse one that a value of the key or an item still holds.
int ChunksList::TakeNewId()
{
    int id = (maxID > lastID ? maxID : lastID) + 1;
    maxID = id;
    if (!fromRegistry)
        lastID = id;
    // A dropped range of the same number may have left its skipped-packet count behind (the highest
    // ID is read from the records alone): a new range has skipped nothing.
    if (hKey) {
        char name[24];
        ChListSkipName(name, id);
        DeleteChListValue(hKey, name);
    }
    return id;
}

// Links an item from the records in file order; the tail stays the range that ends the file.
void ChunksList::LinkInOrder(ChunksListItem* item)
{
    CSingleLock lock(&m_lock, TRUE);
    ChunksListItem* p = head;
    if (!p) {
        head = tail = item;
        return;
    }
    while (p->next && p->next->m_recordStart < item->m_recordStart)
        p = p->next;
    item->next = p->next;
    p->next = item;
    if (!item->next)
        tail = item;
}

void ChunksList::DeletePartFile(const char* path)
{
    if (!path)
        return;
    if (DeleteFileA(path))
        LogFormat(log, "Deleting temp file %s\n", path);
    else
        LogFormat(log, "Could not delete temp file %s\n", path);
}

void ChunksList::DestroyItem(ChunksListItem* item)
{
    if (item == zipItem)
        zipItem = NULL;
    delete item;
}

void ChunksList::Unlink(ChunksListItem* item)
{
    CSingleLock lock(&m_lock, TRUE);
    if (head == item) {
        head = item->next;
    } else {
        for (ChunksListItem* p = head; p; p = p->next)
            if (p->next == item) {
                p->next = item->next;
                if (tail == item)
                    tail = p;
                break;
            }
    }
    if (tail == item)
        tail = head;
    item->next = NULL;
}

// The first range of a resumed download continues its working file up to the next stored range.
int ChunksList::ResumeFirst(Connection* conn, ChunksListItem* item, const char* path, ChListRecord* rec0)
{
    if (ReadChListRecord(hKey, "0", rec0) != ERROR_SUCCESS)
        return 30017;
    __int64 size = 0;
    DWORD error = 0;
    if (!GetFileSizeByName(path, &size, &error))
        LogFormat(log, "Error opening file %s, errcode = %ld.\n", path, (long)error);
    if (conn->partFile.OpenForAppend(path) != 0)
        return 30004;
    URL* url = conn->url;
    if (url && url->fileStartSampleLength == 0 && size >= kFileStartSampleSize) {
        DWORD got = 0;
        HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, NULL);
        if (h != INVALID_HANDLE_VALUE) {
            if (ReadFile(h, url->fileStartSample, kFileStartSampleSize, &got, NULL) && got == kFileStartSampleSize)
                url->fileStartSampleLength = kFileStartSampleSize;
            CloseHandle(h);
        }
    }
    conn->start = size;
    if (conn->downloadedCounter)
        *conn->downloadedCounter = resumedBytes;
    ChListRecord next;
    if (rec0->nextID == -1 || ReadChListRecord(hKey, rec0->nextID, &next) != ERROR_SUCCESS) {
        lastID = 0;
        fromRegistry = 0;
        return 0;
    }
    conn->end = next.startPos - 1;
    lastID = next.ID - 1;
    item->m_recordNext = rec0->nextID;
    if (m_timeBased) {
        item->endTime = (DWORD)next.startPos;
        item->nextRecID = next.ID;
        item->nextPartName = PartFileName(path, next.ID);
    }
    LogFormat(log, "first listitem id = %d, startpos = %I64d, file %s, endpos = %I64d\n", 0, conn->start, path,
              conn->end);
    return 0;
}

int ChunksList::InitFirst(Connection* conn, const char* path)
{
    try {
        if (head)
            Erase();
        ChunksListItem* item = new (std::nothrow) ChunksListItem;
        if (!item)
            return 30011;
        item->log = log;
        item->hKey = hKey;
        item->conn = conn;
        if (item->set_fileName(path) != 0) {
            delete item;
            return 30011;
        }
        ChListRecord rec0 = {0, -1, 0};
        if (fromRegistry == 1) {
            int rc = ResumeFirst(conn, item, path, &rec0);
            if (rc) {
                delete item;
                return rc;
            }
        } else {
            DWORD rc = conn->partFile.Create(path);
            if (rc) {
                LogFormat(log, "Error opening file %s, errcode = %ld.\n", path, (long)rc);
                delete item;
                return 30004;
            }
            lastID = 0;
        }
        conn->lpListItem = item;
        item->ID = 0;
        item->next = NULL;
        {
            CSingleLock lock(&m_lock, TRUE);
            head = tail = item;
        }
        if (fromRegistry == 0) {
            item->m_recordNext = -1;
            item->WriteRecord();
        } else {
            CheckLast(item, rec0.nextID);
        }
        item->startPos = conn->start;
        conn->position = conn->start;
        if (conn->end > 0 && !m_timeBased)
            conn->OnChangeBounds();
        return 0;
    } catch (...) {
        Log("Unknown error during ChunksList::InitFirst()\n");
        return -1;
    }
}
