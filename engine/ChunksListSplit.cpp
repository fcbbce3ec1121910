// engine/ChunksListSplit.cpp
// Handing out ranges: stored ranges first, then the upper half of the largest range left.
#include "engine/ChunksList.h"
#include "engine/Connection.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include <cstdio>
#include <new>

namespace {

const __int64 kMinSplitLeft = 23363;

bool IsTimeBased(const Connection* c)
{
    return c && c->url && c->url->scheme == kUrlSchemeRtmp;
}

// RTMP: the stream time where the connection stands.
DWORD CurrentTime(const Connection* c)
{
    return c->reachedTime ? c->reachedTime : c->startTime;
}

} // namespace

ChunksListItem* ChunksList::FindLargestRemaining(int unit, __int64* left)
{
    ChunksListItem* best = NULL;
    __int64 bestLeft = 0;
    for (ChunksListItem* p = head; p; p = p->next) {
        if (p->isCmpleted || !p->conn)
            continue;
        Connection* c = p->conn;
        __int64 l;
        if (IsTimeBased(c)) {
            __int64 until = p->next ? (__int64)p->next->startTime : (__int64)(c->url->duration * 1000);
            l = until - (__int64)CurrentTime(c);
            if (l < 0)
                l = 0;
        } else {
            l = c->end - c->start - c->received + 1 - (__int64)unit * c->skippedPackets;
        }
        if (l > 0 && l > bestLeft) {
            best = p;
            bestLeft = l;
        }
    }
    *left = bestLeft;
    return best;
}

ChunksListItem* ChunksList::FindChunkWithZipCentralDir(__int64* left)
{
    try {
        Log("FindChunkWithZipCentralDir\n");
        for (ChunksListItem* p = head; p; p = p->next) {
            if (p->isCmpleted || !p->conn)
                continue;
            Connection* c = p->conn;
            if (c->end > zipPos && c->start + c->received < zipPos) {
                *left = c->end - c->start - c->received + 1;
                return p;
            }
        }
    } catch (...) {
        Log("Unknown error during ChunksList::FindChunkWithZipCentralDir()\n");
    }
    *left = 0;
    return NULL;
}

int ChunksList::NeedNewConnection(int unit)
{
    try {
        if (fromRegistry == 1)
            return 1;
        __int64 left;
        return FindLargestRemaining(unit, &left) && left >= 2 * splitUnit + 3 ? 1 : 0;
    } catch (...) {
        Log("Unknown error during ChunksList::NeedNewConnection()\n");
        return 0;
    }
}

int ChunksList::Insert(Connection* conn, int force, int unit, __int64 base)
{
    try {
        // A stored range that is already complete is taken into the list and the next one tried, so
        // that no new ID is handed out while stored records still wait.
        while (fromRegistry == 1) {
            m_lastFromRegComplete = false;
            if (InsertFromReg(conn)) {
                ChunksListItem* item = conn->lpListItem;
                conn->position = item->startPos = conn->start;
                if (IsTimeBased(conn)) {
                    conn->resumedItem = 1;
                    return 1;
                }
                conn->OnChangeBounds();
                return 1;
            }
            if (!m_lastFromRegComplete)
                break;
        }
        conn->resumedItem = 0;
        Log("Insert next chunk in list\n");
        if (!head)
            return 0;
        __int64 left = 0;
        ChunksListItem* chosen = NULL;
        bool zipMode = false;
        if (zipPending == 1 && !Progress() && !force && fromRegistry == 0) {
            chosen = FindChunkWithZipCentralDir(&left);
            if (chosen && left >= kMinSplitLeft)
                zipMode = true;
            else
                chosen = NULL;
        }
        if (!chosen)
            chosen = FindLargestRemaining(unit, &left);
        if (!chosen || (left < kMinSplitLeft && !force) || (unit && left < 3 * (__int64)unit && !force))
            return 0;
        ChunksListItem* item = new (std::nothrow) ChunksListItem;
        if (!item)
            return 0;
        item->log = log;
        item->hKey = hKey;
        item->ID = TakeNewId();
        std::string name = PartFileName(head->fileName, item->ID);
        if (item->set_fileName(name.c_str()) != 0) {
            delete item;
            return 0;
        }
        DWORD rc = conn->partFile.Create(item->fileName);
        if (rc) {
            LogFormat(log, "Error opening file %s, errcode = %ld.\n", item->fileName, (long)rc);
            delete item;
            return 0;
        }
        Log("s9\n");
        item->conn = conn;
        Connection* old = chosen->conn;
        __int64 newStart;
        if (!SplitStart(conn, chosen, item, left, zipMode, force, unit, base, &newStart)) {
            conn->partFile.Close();
            DeleteFileA(item->fileName);
            delete item;
            return 0;
        }
        conn->received = 0;
        old->end = newStart - 1;
        item->m_recordStart = IsTimeBased(conn) ? (__int64)item->startTime : newStart;
        LinkSplit(chosen, item);
        conn->lpListItem = item;
        item->startPos = conn->position = conn->start;
        conn->OnChangeBounds();
        old->OnChangeBounds();
        return 1;
    } catch (...) {
        Log("Unknown error during ChunksList::Insert()\n");
        return 0;
    }
}

// Where the new range starts: the upper half of what is left, the file's tail for a format check
// at the end, the zip directory, or a stream time; MMS starts move to a packet boundary.
bool ChunksList::SplitStart(Connection* conn, ChunksListItem* chosen, ChunksListItem* item, __int64 left, bool zipMode,
                            int force, int unit, __int64 base, __int64* start)
{
    Connection* old = chosen->conn;
    URL* url = conn->url;
    if (IsTimeBased(conn)) {
        DWORD m = CurrentTime(old);
        __int64 t = left;
        if (!chosen->next && !url->keyframeAligned) {
            __int64 x = m;
            if (downloadedSeconds > 0 && m >= old->startTime)
                x = m - old->startTime;
            __int64 cap = 5 * x < 11680 ? x + 11680 : 2 * x + 23363;
            if (t > cap)
                t = cap;
        }
        DWORD s = m + (DWORD)((unsigned __int64)t / 2);
        item->startTime = conn->startTime = s;
        *start = conn->start = s;
        return true;
    }
    conn->end = old->end;
    __int64 newStart;
    if (!zipMode && fromRegistry == 0 && !force && chosen == head && !head->next && !Progress() && url &&
        url->fGDFE == 2)
        newStart = left > 46720 ? old->end - 23360 : old->end - 11680;
    else if (zipMode) {
        newStart = zipPos;
        zipItem = item;
        zipPending = 0;
    } else
        newStart = old->end - left / 2;
    if (unit) {
        newStart += unit - ((newStart - base) % unit);
        conn->endPacket = old->endPacket;
        conn->startPacket = (int)((newStart - base) / unit);
        if (conn->endPacket < conn->startPacket) {
            Log("Err in Chl:Ins (endPacket < startPacket)\n");
            if (zipItem == item)
                zipItem = NULL;
            return false;
        }
        old->endPacket = conn->startPacket - 1;
    }
    *start = conn->start = newStart;
    return true;
}

// The new record first: until the chosen record names it, it is an unused value.
void ChunksList::LinkSplit(ChunksListItem* chosen, ChunksListItem* item)
{
    item->m_recordNext = chosen->m_recordNext;
    if (hKey) {
        item->WriteRecord();
        LogFormat(log, "Adding record to registry with ID %d, startPos %I64d, nextID %d\n", item->ID,
                  item->m_recordStart, item->m_recordNext);
    }
    chosen->m_recordNext = item->ID;
    if (hKey) {
        chosen->WriteRecord();
        LogFormat(log, "Updating record with num %d: set ID %d, startPos %I64d, nextID %d\n", chosen->ID, chosen->ID,
                  chosen->m_recordStart, chosen->m_recordNext);
    }
    CSingleLock lock(&m_lock, TRUE);
    item->next = chosen->next;
    chosen->next = item;
    // The upper half of the last range is the new last range: the tail names the part that ends
    // the file.
    if (!item->next)
        tail = item;
}

int ChunksList::InsertFromReg(Connection* conn)
{
    if (!hKey)
        return 0;
    try {
        LogFormat(log, "insert from reg, ID = %d\n", lastID + 1);
        ChListRecord rec;
        // Every record is handed out once; more steps than values means the chain turned round.
        if (++m_fromRegSteps > m_fromRegLimit || ReadChListRecord(hKey, lastID + 1, &rec) != ERROR_SUCCESS ||
            !head) {
            fromRegistry = 0;
            lastID = maxID;
            return 0;
        }
        ChunksListItem* item = new (std::nothrow) ChunksListItem;
        if (!item)
            return 0;
        item->log = log;
        item->hKey = hKey;
        item->ID = ++lastID;
        if (maxID < lastID)
            maxID = lastID;
        std::string name = PartFileName(head->fileName, item->ID);
        if (item->set_fileName(name.c_str()) != 0) {
            delete item;
            return 0;
        }
        __int64 size = 0;
        DWORD error = 0;
        if (!GetFileSizeByName(item->fileName, &size, &error) && error != ERROR_FILE_NOT_FOUND)
            LogFormat(log, "Error opening file %s to get size, errcode = %ld.\n", item->fileName, (long)error);
        DWORD rc = size > 0 ? conn->partFile.OpenForAppend(item->fileName) : conn->partFile.Create(item->fileName);
        if (rc) {
            // The record is tried again by the next connection; reading on from here would skip it.
            LogFormat(log, "Error opening file %s, errcode = %ld.\n", item->fileName, (long)rc);
            lastID = item->ID - 1;
            delete item;
            return 0;
        }
        item->conn = conn;
        item->m_recordStart = rec.startPos;
        item->m_recordNext = rec.nextID;
        bool timeBased = IsTimeBased(conn);
        if (timeBased) {
            item->startTime = (DWORD)rec.startPos;
            item->skipBytes = (DWORD)((unsigned __int64)rec.startPos >> 32);
            conn->start = size;
        } else {
            conn->start = rec.startPos + size;
        }
        bool complete = StoredRangeEnd(conn, item, rec);
        if (complete) {
            item->isCmpleted = 1;
            item->conn = NULL;
            conn->partFile.Close();
            LinkInOrder(item);
            m_lastFromRegComplete = true;
            return 0;
        }
        conn->received = 0;
        LogFormat(log,
                  "new listitem id=%d, startpos=%I64d, file %s, \ndwnl=%I64d, endpos=%I64d, ttdwnl=%I64d\n"
                  "sttm=%ld, etm=%ld\n",
                  item->ID, conn->start, item->fileName, size, conn->end,
                  conn->downloadedCounter ? *conn->downloadedCounter : 0, (long)item->startTime,
                  (long)item->endTime);
        LinkInOrder(item);
        conn->lpListItem = item;
        if (rec.nextID != -1)
            CheckLast(item, rec.nextID);
        return 1;
    } catch (...) {
        Log("Unknown error during ChunksList::InsertFromReg()\n");
        return 0;
    }
}

// Where a stored range ends: one byte before the next stored range, or at the file's end.  True
// when its part already holds all of it.
bool ChunksList::StoredRangeEnd(Connection* conn, ChunksListItem* item, const ChListRecord& rec)
{
    __int64 knownSize = head->conn && head->conn->fileSize ? head->conn->fileSize : fileSize;
    ChListRecord next;
    if (rec.nextID != -1 && ReadChListRecord(hKey, rec.nextID, &next) == ERROR_SUCCESS) {
        conn->end = next.startPos - 1;
        lastID = next.ID - 1;
        if (!IsTimeBased(conn))
            return conn->start > conn->end;
        item->endTime = (DWORD)next.startPos;
        item->nextRecID = next.ID;
        item->nextPartName = PartFileName(head->fileName, next.ID);
        return false;
    }
    if (rec.nextID != -1)
        LogFormat(log, "error reading registry %d\n", rec.nextID);
    fromRegistry = 0;
    lastID = maxID;
    bool complete;
    if (IsTimeBased(conn)) {
        char kfName[24];
        ChListValueName(kfName, item->ID, "kf");
        BYTE kf[16];
        DWORD type, length = sizeof(kf);
        complete = RegQueryValueExA(hKey, kfName, NULL, &type, kf, &length) == ERROR_SUCCESS && length == 16 &&
                   *(DWORD*)(kf + 8) == 0xFFFFFFFF;
    } else {
        complete = knownSize != 0 && conn->start == knownSize;
    }
    if (complete)
        Log("The last chunk is full.\n");
    else
        conn->end = knownSize - 1;
    return complete;
}

void ChunksList::CheckLast(ChunksListItem* item, int nextID)
{
    try {
        if (lastPartID == 0 || nextID != lastPartID || !head)
            return;
        std::string name = PartFileName(head->fileName, lastPartID);
        __int64 size = 0;
        DWORD error = 0;
        if (!GetFileSizeByName(name.c_str(), &size, &error)) {
            LogFormat(log, "Error reading saved last part, errcode = %d.\n", (int)error);
            return;
        }
        if (fileSize == 0 || lastPartStart + size != fileSize)
            return;
        ChunksListItem* last = new (std::nothrow) ChunksListItem;
        if (!last) {
            Log("Not enough memory during call to CheckLast()\n");
            return;
        }
        last->log = log;
        last->hKey = hKey;
        last->ID = lastPartID;
        if (last->set_fileName(name.c_str()) != 0) {
            Log("Error setting filename during call to CheckLast()\n");
            delete last;
            return;
        }
        last->isCmpleted = 1;
        last->m_recordStart = lastPartStart;
        last->m_recordNext = -1;
        last->startPos = lastPartStart + size;
        LinkInOrder(last);
        fromRegistry = 0;
        lastID = maxID > lastPartID ? maxID : lastPartID;
        Log("The last chunk is full.\n");
    } catch (...) {
        Log("Unknown error during ChunksList::CheckLast.\n");
    }
}

void ChunksList::MergeWithNext(ChunksListItem* item)
{
    CSingleLock lock(&m_lock, TRUE);
    ChunksListItem* n = item ? item->next : NULL;
    // A complete range or one without a connection holds data that merging would throw away; a
    // time range is fetched again by the connection that takes it over.
    if (!n || !item->conn || (!m_timeBased && (!n->conn || n->isCmpleted))) {
        Log("Merge refused: the next range has no running connection.\n");
        return;
    }
    if (n == zipItem)
        zipItem = item;
    if (n->altN == 1 && n->altervative)
        ApplyAlternative(n);
    bool wasTail = n == tail;
    item->JoinWithNext();
    if (wasTail)
        tail = item;
    lock.Unlock();
    // Never sent while the lock is held: the user-interface thread may be waiting for it.
    if (item->conn)
        item->conn->OnChangeBounds();
}

int ChunksList::AllCompleted()
{
    // Stored ranges not yet handed out are not complete, whatever the items in the list say.
    if (fromRegistry == 1)
        return 0;
    for (ChunksListItem* p = head; p; p = p->next)
        if (!p->isCmpleted)
            return 0;
    return 1;
}

void ChunksList::CloseAllFiles()
{
    try {
        for (ChunksListItem* p = head; p; p = p->next) {
            if (p->conn)
                p->conn->partFile.Close();
            if (p->altervative && p->altervative->conn)
                p->altervative->conn->partFile.Close();
        }
    } catch (...) {
        Log("Error during CloseAllFiles().\n");
    }
}

void ChunksList::SaveDataFromRAM()
{
    try {
        for (ChunksListItem* p = head; p; p = p->next)
            if (!p->isCmpleted && p->conn)
                p->conn->partFile.Flush();
    } catch (...) {
        Log("Error during SaveDataFromRAM()\n");
    }
}

void ChunksList::Erase()
{
    try {
        Log("Erase chunk_list.\n");
        CloseAllFiles();
        CSingleLock lock(&m_lock, TRUE);
        while (head) {
            ChunksListItem* p = head;
            head = p->next;
            if (p->altervative) {
                DeletePartFile(p->altervative->fileName);
                if (p->altervative->conn && p->altervative->conn->lpListItem == p->altervative)
                    p->altervative->conn->lpListItem = NULL;
                delete p->altervative;
            }
            DeletePartFile(p->fileName);
            if (p->conn && p->conn->lpListItem == p)
                p->conn->lpListItem = NULL;
            delete p;
        }
        head = tail = zipItem = NULL;
        lock.Unlock();
        ResetChListKey();
        fromRegistry = 0;
    } catch (...) {
        Log("Unknown error during ChunksList::Erase()\n");
    }
}

void ChunksList::ResetChListKey()
{
    if (!hKey || !m_keyPath[0])
        return;
    RegCloseKey(hKey);
    hKey = NULL;
    RegDeleteKeyA(HKEY_CURRENT_USER, m_keyPath);
    OpenKey(m_keyPath);
    for (ChunksListItem* p = head; p; p = p->next) {
        p->hKey = hKey;
        if (p->altervative)
            p->altervative->hKey = hKey;
    }
}

void ChunksList::SetZipCentralDir(__int64 pos, BYTE pending)
{
    zipPos = pos;
    zipPending = pending;
}

void ChunksList::GetMissingRanges(std::vector<MissingRange>* out, double durationSeconds)
{
    out->clear();
    CSingleLock lock(&m_lock, TRUE);
    for (ChunksListItem* p = head; p; p = p->next) {
        if (!p->conn || p->isCmpleted)
            continue;
        Connection* c = p->conn;
        MissingRange r;
        if (m_timeBased) {
            r.start = c->startTime > c->reachedTime ? c->startTime : c->reachedTime;
            r.end = p->next ? (__int64)p->next->startTime
                            : p->endTime ? (__int64)p->endTime : (__int64)(durationSeconds * 1000);
        } else {
            r.start = c->start + c->received;
            r.end = c->end;
        }
        out->push_back(r);
    }
}
