// protocols/FTPConnectionTransfer.cpp
// Ranges: who takes the first range, who fetches the listing, who gets the next range; receiving,
// the end of a range, and the restarts, roll-backs and reuses that keep a run going.
#include "protocols/FTPConnection.h"
#include "protocols/FTPSession.h"
#include "engine/ChunksList.h"
#include "engine/EngineClock.h"
#include "engine/HTTPSession.h"
#include "foundation/FixedText.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include <cstdio>

namespace {

const int kReadsPerTurn = 16;
const int kNoopSeconds = 60;
const int kStallSeconds = 120;
const int kMaxFailures = 10;  // failed attempts in a row before a connection leaves the run
const int kMergeBytes = 64;

} // namespace

void FTPConnection::ProcessPasvOK()
{
    const int n = ++session->dataReadyCounter;
    const int s = session->sizeState;
    const bool listed = session->fileFoundInListing != 0;
    const bool resuming = session->Resuming();
    if ((n == 2 && !listed && !resuming) || (n == 1 && s == kFtpSizeFailed && !listed && resuming)) {
        int sent = SendType(kFtpTypeA);
        if (!sent && sequenceCapability)
            sent = SendListFile();
        if (sent) {
            --session->dataReadyCounter;
            OnSendError();
        }
        return;
    }
    if ((n == 1 || (n == 2 && s == kFtpSizeListSent && resuming)) && !session->chunks.head) {
        StartFirstRange();
        return;
    }
    if (session->fileSize > 0 && session->chunks.head) {
        InsInChunksList();
        return;
    }
    state = 10;
    Show(20091);
}

int FTPConnection::StartFirstRange()
{
    if (session->fileSize > 0) {
        fileSize = session->fileSize;
        if (end == 0)
            end = fileSize - 1;
    }
    int rc = session->chunks.InitFirst(this, url->localFileName);
    if (rc) {
        --session->dataReadyCounter;
        SetResult(rc);
        OnSendError();
        return rc;
    }
    needsRange = 0;
    session->rangesGiven = 1;
    int sent = 0;
    if (start > 0) {
        sent = SendRest(start);
        if (!sent && !sequenceCapability)
            return 0;  // RETR follows the REST reply
    }
    if (!sent)
        sent = SendRetr();
    if (sent) {
        // The range and its part stay: the restart asks for them again.
        --session->dataReadyCounter;
        OnSendError();
    }
    return sent;
}

void FTPConnection::InsInChunksList()
{
    ChunksList& chunks = session->chunks;
    const bool canSplit = chunks.NeedNewConnection(0) != 0;
    int waiting = 0, busy = 0;
    FTPConnection* stalled = session->FindStalledConnection(canSplit, &waiting, &busy);
    fileSize = session->fileSize;
    bool got;
    if (reused && stalled && stalled != this && stalled->lpListItem && !session->Resuming())
        got = chunks.AddAlternative(stalled->lpListItem, this) != 0;
    else
        got = chunks.Insert(this, 0, 0, 0) != 0;
    if (!got) {
        if (SendQuit())
            Disconnect();
        state = 14;
        return;
    }
    fileSize = session->fileSize;
    ++session->rangesGiven;
    needsRange = 0;
    if (StartGetChunk())
        OnSendError();
}

int FTPConnection::StartGetChunk()
{
    if (start > 0) {
        int r = SendRest(start);
        if (r || !sequenceCapability)
            return r;
    }
    return SendRetr();
}

void FTPConnection::OnReceivable(bool controlReadable, bool dataReadable)
{
    if (listenOpen && !dataOpen) {
        int a = Accept();
        if (a && a != 10035) {
            OnSendError();
            return;
        }
        if (a == 0)
            dataReadable = true;
    }
    const int block = session->ReceiveBlock();
    for (int turn = 0; dataReadable && dataOpen && turn < kReadsPerTurn; ++turn) {
        const int c = ProcessRecv(dataSocket, 1, block);
        if (sampleDone) {
            sampleDone = 0;
            session->DropChunksMatchingFileStart();
            if (state != 6)
                return;
        }
        if (c > 0) {
            session->savedError = 0;
            if (lpListItem && lpListItem->altervative) {
                FTPConnection* other = static_cast<FTPConnection*>(lpListItem->altervative->conn);
                if (session->chunks.ApplyAlternative(lpListItem) == 0 && other && other != this) {
                    if (other->SendQuit()) {
                        other->Disconnect();
                        if (session->NeedMoreConnections())
                            other->Reuse();
                        else
                            other->state = 14;
                    } else {
                        other->state = 7;
                    }
                    other->OnComplete(1);
                    other->needsRange = 1;
                    other->received = 0;
                    other->lpListItem = nullptr;
                    if (HWND wnd = ProgressWindow())
                        SendMessageA(wnd, WM_COMMAND, ID_PRG_REPAINT_CHUNKS, 0);
                }
            }
            if (fileSize > 0 && end > 0 && received >= end - start + 1) {
                SetCompleted();
                return;
            }
            if (c < block)
                break;
            continue;
        }
        if (c == 0) {
            session->savedError = 0;
            break;
        }
        switch (c) {
        case -7:
            if (session->resumeCapability == kResumeNotSupported && start > 0) {
                RollBack();
                state = 14;
            } else {
                probe48 = 1;  // the next REST asks 48 bytes later: the reply shows whether it is honoured
                Disconnect();
                replyQueue.Erase();
                url->ftpFullPaths = 1;
                Reconnect();
            }
            return;
        case -8:
            Disconnect();
            replyQueue.Erase();
            SetResult(30035);
            if (url->fileStartCompareCount > 8 && url->fileStartHitCount == url->fileStartCompareCount)
                session->set_rest_cpbl(kResumeNotSupported);
            if (lpListItem && lpListItem == session->chunks.head && start > 0)
                session->AskRestartFromBeginning(1);
            return;
        case -9:
            Disconnect();
            replyQueue.Erase();
            Reconnect();
            return;
        case -5:
            session->stop = 1;
            Disconnect();
            return;
        case -3:
        case -2:
            SetResult(c);
            Restart();
            return;
        case -4:
            if (end == 0 || fileSize == 0) {
                // Without a size the server's close ends the file.
                partFile.Close();
                if (lpListItem)
                    lpListItem->isCmpleted = 1;
                RollBack();
                state = 14;
                return;
            }
            SetResult(c);
            Restart();
            return;
        default:
            SetResult(c);
            RollBack();
            state = 14;
            return;
        }
    }
    if (state != 6)
        return;
    const __int64 nowMs = GetEngineClock().NowMs();
    if (nowMs - lastCommandMs >= (__int64)kNoopSeconds * 1000 && SendNoop()) {
        Restart();
        return;
    }
    if (controlReadable && CheckOthersReplies(false)) {
        Restart();
        return;
    }
    UpdateIdleTime();
    if (session->fileSize > 0 && session->resumeCapability != kResumeNotSupported && idleSeconds >= kStallSeconds) {
        Log("Connection restarted because of timeout\n");
        Restart();
    }
}

void FTPConnection::SetCompleted()
{
    char line[128];
    std::snprintf(line, sizeof(line), "conn. %d dowload completed\n", number);
    Log(line);
    ChunksList& chunks = session->chunks;
    ChunksListItem* item = lpListItem;
    ChunksListItem* next = item ? item->next : nullptr;
    if (next && !next->isCmpleted && next->conn && next->conn != this) {
        FTPConnection* other = static_cast<FTPConnection*>(next->conn);
        if (other->start == end + 1 && (other->received <= kMergeBytes || other->probe48)) {
            std::snprintf(line, sizeof(line), "The file chunk of connection %d is reassigned to connection %d.\n",
                          other->number, number);
            Log(line);
            if (!other->probe48)
                session->downloaded -= other->received;
            other->probe48 = 0;
            FTPConnection* alt = next->altervative ? static_cast<FTPConnection*>(next->altervative->conn) : nullptr;
            for (FTPConnection* c : {other, alt}) {
                if (!c || c == this)
                    continue;
                std::snprintf(line, sizeof(line), "Sendig QUIT for connection %d...\n", c->number);
                Log(line);
                c->CloseDataConnection();
                if (c->SendQuit())
                    c->Disconnect();
                c->ResetIdleTimer();
                c->state = 7;
            }
            chunks.MergeWithNext(item);
            other->lpListItem = nullptr;
            other->received = 0;
            other->needsRange = 1;
            if (alt) {
                alt->lpListItem = nullptr;
                alt->needsRange = 1;
            }
            return;  // this connection reads on into the range it took over
        }
    }
    // The rest of the stream is not wanted: the data connection goes before QUIT.
    CloseDataConnection();
    if (SendQuit()) {
        Disconnect();
        if (session->NeedMoreConnections())
            Reuse();
        else
            state = 14;
    } else {
        ResetIdleTimer();
        state = 7;
    }
    partFile.Close();
    if (item)
        item->isCmpleted = 1;
    OnComplete(1);
    if (next && next->conn) {
        std::snprintf(line, sizeof(line), "next %d\n", next->conn->number);
        Log(line);
    } else {
        Log("This is the last chunk.\n");
    }
    lpListItem = nullptr;
    needsRange = 1;
}

void FTPConnection::OnSendError()
{
    if (!session)
        return;
    const bool early = needsRange && number < session->connectionsAtStart && session->rangesGiven < 2 &&
                       session->fileSize == 0;
    if (early || session->savedError == 30054 || session->savedError == 30015 || ++failCount > kMaxFailures) {
        RollBack();
        return;
    }
    if (inUse)
        Restart();
}

void FTPConnection::RollBack()
{
    if (SendQuit())
        Disconnect();
    ResetIdleTimer();
    state = 7;
    inUse = 0;
}

void FTPConnection::Reconnect()
{
    int r = TryConnect();
    if (r == 30057 && session) {
        session->Stop();
        return;
    }
    if (r == 0)
        return;
    // A connect that cannot even start waits out the delay again, a bounded number of times.
    ResetIdleTimer();
    if (++failCount > kMaxFailures) {
        inUse = 0;
        state = 14;
    }
}

void FTPConnection::Restart()
{
    if (!session)
        return;
    bool fromZero = false;
    if (session->resumeCapability != kResumeNotSupported) {
        Show(20135);
    } else if (start != 0) {
        return;  // a range away from the file's start cannot be asked again
    } else if (received > 0) {
        session->downloaded -= received;
        received = 0;
        if (lpListItem && lpListItem->fileName)
            partFile.Create(lpListItem->fileName);
        Show(20134);
        fromZero = true;
    }
    const bool hadBytes = received > 0;
    Disconnect();
    replyQueue.Erase();
    if (hadBytes) {
        OnComplete(0);
        start += received;
        received = 0;
        OnChangeBounds();
    }
    if (hadBytes || fromZero)
        Reconnect();
}

void FTPConnection::RestartOnNLM()
{
    try {
        Disconnect();
        Show(20135);
        replyQueue.Erase();
        partFile.Close();
        start = end = received = 0;
        OnChangeBounds();
        needsRange = 1;
        lpListItem = nullptr;
        Reconnect();
    } catch (...) {
        Log("Unkerr in FTP:RestartOnNLM\n");
    }
}

void FTPConnection::Reuse()
{
    inUse = 1;
    reused = 1;
    replyQueue.Erase();
    received = 0;
    needsRange = 1;
    Reconnect();
}

void FTPConnection::try_set_pasv_cpbl(int value)
{
    int last = 0;
    if (replyQueue.Back(&last) == 0 && last == kFtpPasv)
        return;  // its own PASV answers for it
    pasvCapability = value;
}
