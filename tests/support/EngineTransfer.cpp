// tests/support/EngineTransfer.cpp
#include "tests/support/EngineTransfer.h"

namespace orxtest {

EngineTransfer::EngineTransfer(long downloadId, const std::string& work, const std::string& source, __int64 size)
    : list(new ChunksList), fileSize(size), id(downloadId), workFile(work)
{
    url.set_localFileName(work.c_str());
    list->log = &log;
    for (int i = 0; i < 16; ++i) {
        FileFeedConnection& c = conns[i];
        c.url = &url;
        c.log = &log;
        c.quiet = 1;
        c.number = i + 1;
        c.downloadedCounter = &downloaded;
        c.cycleCounter = &cycle;
        c.fileSize = size;
        c.source = source;
    }
}

EngineTransfer::~EngineTransfer()
{
    if (list)
        Stop();
}

int EngineTransfer::Start(int count)
{
    connections = count;
    if (id)
        WriteDownloadValues(id, workFile, fileSize);
    int rc = list->SetDownlID(id, 0, 1, 0, 0, workFile.c_str(), fileSize, NULL, 0);
    if (rc)
        return rc;
    conns[0].end = fileSize - 1;
    rc = list->InitFirst(&conns[0], workFile.c_str());
    if (rc)
        return rc;
    active[0] = true;
    if (conns[0].start > conns[0].end)
        Complete(0);
    return 0;
}

void EngineTransfer::Complete(int i)
{
    FileFeedConnection& c = conns[i];
    active[i] = false;
    if (!c.lpListItem)
        return;
    ChunksListItem* item = c.lpListItem;
    SettleRace(i);
    item = c.lpListItem;
    if (!item)
        return;
    // A range that reached a barely started neighbour takes it over; otherwise it is done.
    if (item->next && item->next->conn && !item->next->isCmpleted && item->next->conn->received <= 64 &&
        item->next->conn->start == c.end + 1) {
        Connection* other = item->next->conn;
        list->MergeWithNext(item);
        for (int k = 0; k < 16; ++k)
            if (&conns[k] == other)
                active[k] = false;
        active[i] = true;
        return;
    }
    item->isCmpleted = 1;
    c.partFile.Close();
    c.lpListItem = NULL;
}

void EngineTransfer::GiveRange(int i)
{
    FileFeedConnection& c = conns[i];
    c.received = 0;
    if (list->Insert(&c, 0, 0, 0)) {
        active[i] = true;
        if (c.start > c.end)
            Complete(i);
    }
}

// An idle connection races a running range that has no race yet (a reused connection does that
// when the session names a stalled range).
bool EngineTransfer::Race(int i, std::mt19937& random)
{
    if (list->fromRegistry || (int)(random() % 1000) >= racePerMille)
        return false;
    std::vector<ChunksListItem*> candidates;
    for (ChunksListItem* p = list->head; p; p = p->next)
        if (!p->isCmpleted && p->conn && !p->altN && p->conn->start + p->conn->received <= p->conn->end)
            candidates.push_back(p);
    if (candidates.empty())
        return false;
    FileFeedConnection& c = conns[i];
    c.received = 0;
    ChunksListItem* slow = candidates[random() % candidates.size()];
    Connection* slowConn = slow->conn;
    if (!list->AddAlternative(slow, &c))
        return false;
    for (int k = 0; k < 16; ++k)
        if (&conns[k] == slowConn)
            stalled[k] = (int)(random() % 3);
    active[i] = true;
    ++races;
    return true;
}

// The first of two racing connections that brings data keeps the range.
void EngineTransfer::SettleRace(int i)
{
    ChunksListItem* item = conns[i].lpListItem;
    if (item && item->altN && item->altervative) {
        altWins += item->altN == 2;
        list->ApplyAlternative(item);
    }
}

void EngineTransfer::DropIdle()
{
    for (int k = 0; k < 16; ++k)
        if (active[k] && !conns[k].lpListItem)
            active[k] = false;
}

bool EngineTransfer::Step(std::mt19937& random, int maxBlock)
{
    bool moved = false;
    for (int i = 0; i < connections; ++i) {
        if (!active[i]) {
            if (!Race(i, random) && list->NeedNewConnection(0))
                GiveRange(i);
            continue;
        }
        if (stalled[i] > 0) {
            --stalled[i];
            moved = true;
            continue;
        }
        FileFeedConnection& c = conns[i];
        int want = (int)(random() % (unsigned)maxBlock) + 1;
        int got = c.ProcessRecv(0, 1, want);
        if (got > 0) {
            moved = true;
            SettleRace(i);
        }
        // The last range also carries the leading bytes that are not the file's.
        const __int64 extra = url.exLenToSkip && c.end == fileSize - 1 ? url.exLenToSkip : 0;
        if (c.lpListItem && c.start + c.received > c.end + extra)
            Complete(i);
        if (got < 0)
            active[i] = false;
        DropIdle();
    }
    return moved || list->NeedNewConnection(0);
}

bool EngineTransfer::RunUntil(std::mt19937& random, __int64 budget, int maxBlock)
{
    __int64 startBytes = downloaded;
    for (int guard = 0; guard < 10000000; ++guard) {
        if (list->AllCompleted())
            return true;
        if (budget >= 0 && downloaded - startBytes >= budget)
            return false;
        if (!Step(random, maxBlock) && !list->AllCompleted()) {
            bool any = false;
            for (int i = 0; i < connections; ++i)
                any = any || active[i];
            if (!any)
                return false;
        }
    }
    return false;
}

void EngineTransfer::Stop()
{
    list->CloseAllFiles();
    list.reset();
    for (int i = 0; i < 16; ++i) {
        conns[i].partFile.Close();
        conns[i].lpListItem = NULL;
        active[i] = false;
    }
}

int EngineTransfer::Join(DWORD skipLead, DWORD flags)
{
    return list->JoinFile(skipLead, flags);
}

} // namespace orxtest
