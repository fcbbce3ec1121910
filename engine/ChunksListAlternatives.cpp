// engine/ChunksListAlternatives.cpp
// A second connection racing a slow one on the same range; the first to bring data keeps it.
#include "engine/ChunksList.h"
#include "engine/Connection.h"
#include "urlmodel/QvErrorHandler.h"
#include <new>

int ChunksList::CreateNewItem(ChunksListItem** out, Connection* conn)
{
    *out = NULL;
    try {
        if (!head)
            return 1;
        ChunksListItem* item = new (std::nothrow) ChunksListItem;
        if (!item) {
            Log("Memory allocation error in ChunksList::CreateNewItem()\n");
            return 1;
        }
        item->log = log;
        item->hKey = hKey;
        item->ID = TakeNewId();
        std::string name = PartFileName(head->fileName, item->ID);
        if (item->set_fileName(name.c_str()) != 0) {
            Log("Set filename error in ChunksList::CreateNewItem()\n");
            delete item;
            return 1;
        }
        DWORD rc = conn->partFile.Create(item->fileName);
        if (rc) {
            LogFormat(log, "Error opening file %s, errcode = %ld.\n", item->fileName, (long)rc);
            delete item;
            return (int)rc;
        }
        item->conn = conn;
        *out = item;
        return 0;
    } catch (...) {
        Log("Unknown error during ChunksList::CreateNewItem().\n");
        return 1;
    }
}

int ChunksList::AddAlternative(ChunksListItem* p, Connection* c2)
{
    try {
        Connection* slow = p ? p->conn : NULL;
        if (!slow || p->altN || p->isCmpleted)
            return 0;
        LogFormat(log, "Add alternative connection (%d) for connection %d\n", c2->number, slow->number);
        __int64 size = 0;
        DWORD error = 0;
        if (!GetFileSizeByName(p->fileName, &size, &error)) {
            LogFormat(log, "Error in GetFileSize(), errcode = %ld.\n", (long)error);
            return 0;
        }
        if (size > 0) {
            // What the slow connection has stays as a complete range; it goes on in a new one.
            ChunksListItem* n = NULL;
            if (CreateNewItem(&n, slow) != 0) {
                slow->partFile.OpenForAppend(p->fileName);
                return 0;
            }
            p->isCmpleted = 1;
            slow->OnComplete(0);
            slow->start += slow->received;
            n->startPos = slow->position = slow->start;
            slow->received = 0;
            n->m_recordStart = slow->start;
            n->m_recordNext = p->m_recordNext;
            if (hKey) {
                n->WriteRecord();
                LogFormat(log, "Adding record to registry with ID %d, startPos %I64d, nextID %d\n", n->ID,
                          n->m_recordStart, n->m_recordNext);
            }
            p->m_recordNext = n->ID;
            p->WriteRecord();
            {
                CSingleLock lock(&m_lock, TRUE);
                n->next = p->next;
                p->next = n;
                if (tail == p)
                    tail = n;
            }
            slow->lpListItem = n;
            p = n;
        }
        ChunksListItem* a = NULL;
        if (CreateNewItem(&a, c2) != 0)
            return 0;
        c2->end = slow->end;
        c2->start = slow->start;
        c2->received = 0;
        a->altervative = p;
        p->altervative = a;
        a->altN = 2;
        p->altN = 1;
        a->next = p->next;
        a->m_recordStart = slow->start;
        a->m_recordNext = p->m_recordNext;
        c2->lpListItem = a;
        a->startPos = c2->position = c2->start;
        c2->OnChangeBounds();
        if (hKey) {
            char name[24];
            ChListValueName(name, p->ID, "a");
            WriteChListRecord(hKey, name, a->MakeRecord());
            LogFormat(log, "Adding record %s to registry with ID %d, startPos %I64d, nextID %d\n", name, a->ID,
                      a->m_recordStart, a->m_recordNext);
        }
        return 1;
    } catch (...) {
        Log("Unknown error during ChunksList::AddAlternative()\n");
        return 0;
    }
}

int ChunksList::ApplyAlternative(ChunksListItem* w)
{
    try {
        LogFormat(log, "Apply alternative for connection %d\n", w && w->conn ? w->conn->number : 0);
        ChunksListItem* q = w ? w->altervative : NULL;
        if (!q) {
            LogFormat(log, "Error in ApplyAlternative(): item->altervative == 0, itemID = %ld\n",
                      (long)(w ? w->ID : 0));
            return 1;
        }
        if (w->altN != 1 && w->altN != 2) {
            LogFormat(log, "Error in ApplyAlternative(): altN != 1, itemID = %ld\n", (long)w->ID);
            return 1;
        }
        CSingleLock lock(&m_lock, TRUE);
        ChunksListItem* before = NULL;
        if (w->altN == 2) {
            ChunksListItem* p = head;
            for (; p && p != q; p = p->next)
                before = p;
            if (!p) {
                LogFormat(log, "Error in ApplyAlternative(): ptrAlt not found in list, itemID = %ld\n", (long)w->ID);
                return 1;
            }
        }
        char altName[24];
        ChListValueName(altName, w->altN == 1 ? w->ID : q->ID, "a");
        if (w->altN == 2) {
            // The winner's bytes take the raced part's name in one step that replaces it; only then
            // do the loser and the race's record go.  When the move fails the pair stays as it was
            // (both parts, the record), and the stored race is settled at the next resume.
            if (w->conn)
                w->conn->partFile.Close();
            if (q->conn)
                q->conn->partFile.Close();
            if (!MoveFileExA(w->fileName, q->fileName, MOVEFILE_REPLACE_EXISTING)) {
                LogFormat(log, "Can not rename temp file %s to %s, errno = %ld\n", w->fileName, q->fileName,
                          (long)GetLastError());
                if (w->conn && w->conn->partFile.OpenForAppend(w->fileName))
                    LogFormat(log, "Error opening file %s, errcode = %ld.\n", w->fileName, (long)GetLastError());
                if (q->conn && q->conn->partFile.OpenForAppend(q->fileName))
                    LogFormat(log, "Error opening file %s, errcode = %ld.\n", q->fileName, (long)GetLastError());
                return 1;
            }
            if (w->set_fileName(q->fileName) != 0)
                Log("Set filename error in ApplyAlternative()\n");
        } else {
            if (q->conn)
                q->conn->partFile.Close();
            DeletePartFile(q->fileName);
        }
        if (q == zipItem)
            zipItem = w;
        if (q->conn && q->conn->lpListItem == q)
            q->conn->lpListItem = NULL;  // the caller stops the loser
        if (hKey) {
            LONG rc = DeleteChListValue(hKey, altName);
            if (rc != ERROR_SUCCESS)
                LogFormat(log, "Error during deleting record with num %s, errcode = %ld\n", altName, (long)rc);
        }
        if (w->altN == 2) {
            if (w->conn) {
                DWORD rc = w->conn->partFile.OpenForAppend(w->fileName);
                if (rc)
                    LogFormat(log, "Error opening file %s, errcode = %ld.\n", w->fileName, (long)rc);
                if (q->conn)
                    w->conn->end = q->conn->end;
            }
            w->ID = q->ID;
            w->m_recordStart = q->m_recordStart;
            w->m_recordNext = q->m_recordNext;
            w->next = q->next;
            if (before)
                before->next = w;
            else
                head = w;
            if (tail == q)
                tail = w;
        }
        q->altervative = NULL;
        DestroyItem(q);
        w->altervative = NULL;
        w->altN = 0;
        return 0;
    } catch (...) {
        Log("Unknown error during ChunksList::ApplyAlternative().\n");
        return 1;
    }
}
