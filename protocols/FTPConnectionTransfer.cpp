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
#include <cstring>

namespace {

const int kReadsPerTurn = 16;
const int kRepliesPerTurn = 8;
const int kNoopSeconds = 60;
const int kReplySeconds = 30;
const int kStallSeconds = 120;
const int kStallSecondsNoResume = 300;
const int kUnknownSizeSilenceSeconds = 30;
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
    const bool lastRange = fileSize > 0 && end == fileSize - 1;
    for (int turn = 0; dataReadable && dataOpen && turn < kReadsPerTurn; ++turn) {
        const __int64 left = fileSize > 0 ? end - start + 1 - received : 0;
        if (lastRange && left <= 1) {
            ReadAtFileEnd();
            return;
        }
        // The file's last byte is never read here: it waits for the server to show the end.
        const int wanted = lastRange && left - 1 < block ? (int)(left - 1) : block;
        const int c = ProcessRecv(dataSocket, 1, wanted);
        if (sampleDone) {
            sampleDone = 0;
            session->DropChunksMatchingFileStart();
            if (state != 6)
                return;
        }
        if (c > 0) {
            session->savedError = 0;
            if (lpListItem && lpListItem->altervative)
                EndAlternative();
            if (fileSize > 0 && !lastRange && received >= end - start + 1) {
                SetCompleted();
                return;
            }
            if (c < wanted)
                break;
            continue;
        }
        if (c == 0) {
            session->savedError = 0;
            break;
        }
        OnRecvResult(c);
        return;
    }
    if (state == 6)
        WatchWhileReceiving(controlReadable);
}

void FTPConnection::EndAlternative()
{
    FTPConnection* other = static_cast<FTPConnection*>(lpListItem->altervative->conn);
    if (session->chunks.ApplyAlternative(lpListItem) != 0 || !other || other == this)
        return;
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

void FTPConnection::OnRecvResult(int c)
{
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
        // Closed by the server: a close is no end of the file, the server's reply is.
        AwaitTransferEnd();
        return;
    default:
        SetResult(c);
        RollBack();
        state = 14;
        return;
    }
}

// The control connection and the time limits while the data comes.
void FTPConnection::WatchWhileReceiving(bool controlReadable)
{
    const __int64 nowMs = GetEngineClock().NowMs();
    if (!atFileEnd && nowMs - lastCommandMs >= (__int64)kNoopSeconds * 1000 && SendNoop()) {
        Restart();
        return;
    }
    // Several replies may have come in one segment: the complete ones are read now.
    for (int n = 0; n < kRepliesPerTurn && state == 6; ++n) {
        const bool lineThere = pendingLen > 0 && std::memchr(pending, '\n', pendingLen) != nullptr;
        if (!(n == 0 ? controlReadable || lineThere : lineThere) || ReadReplyWhileReceiving() != 0)
            break;
    }
    if (state == 6)
        CheckReceivingSilence(false);
}

// One reply while the data comes: NOOP's, or the end of the transfer.  0 when a reply was read
// and the transfer goes on.
int FTPConnection::ReadReplyWhileReceiving()
{
    int r = GetReply("recv() reply");
    if (r == 10035)
        return r;
    if (r) {
        Restart();  // the control connection failed: the range goes on with REST
        return r;
    }
    Log("Reply from server:\n");
    Log(replyLine);
    if (replyLine[0] == '1')
        return 0;
    const bool endCode = std::strncmp(replyLine, "226", 3) == 0 || std::strncmp(replyLine, "250", 3) == 0;
    if (noopSent && !endCode) {
        noopSent = 0;
        const bool ok = replyLine[0] == '2';
        if (url && url->ftpNoopMark == 0)
            url->ftpNoopMark = ok ? 1 : 2;
        if (ok) {
            Log("Reply OK\n");
            return 0;
        }
        Show(20117);
        ExitWithReply();
        SetResult(30033);
        Restart();
        return 30033;
    }
    // The transfer's end, read before the data connection's close: the close is still awaited.
    endReply = replyLine[0] == '2' || replyLine[0] == '4' ? replyLine[0] : '5';
    if (endReply == '2')
        return 0;
    Log("Transfer aborted.\n");
    ExitWithReply();
    OnTransferEnd(endReply == '4' ? 30038 : 30039);
    return 30038;
}

void FTPConnection::CheckReceivingSilence(bool quietRound)
{
    UpdateIdleTime();
    if (atFileEnd) {
        if (idleSeconds >= FtpDataSilenceSeconds(kReplySeconds)) {
            Log("The server did not show the end of the file in time.\n");
            OnTransferEnd(30003);
        }
        return;
    }
    if (fileSize == 0) {
        // Silence never ends a file of unknown size: the range goes on with REST.
        if (idleSeconds >= FtpDataSilenceSeconds(kUnknownSizeSilenceSeconds)) {
            Log("Connection restarted because of timeout\n");
            SetResult(30002);
            Restart();
        }
        return;
    }
    const bool noResume = session->resumeCapability == kResumeNotSupported;
    if (noResume && !quietRound)
        return;
    if (idleSeconds >= FtpDataSilenceSeconds(noResume ? kStallSecondsNoResume : kStallSeconds)) {
        Log("Connection restarted because of timeout\n");
        Restart();
    }
}

// The range's last byte is the file's: it is held, not written, until the server shows the file
// ends there; a byte past it means the file is longer than the size stated.
void FTPConnection::ReadAtFileEnd()
{
    if (!atFileEnd) {
        if (end - start + 1 - received >= 1) {
            const int got = recv(dataSocket, &lastByte, 1, 0);
            if (got == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK)
                return;
            if (got == SOCKET_ERROR) {
                SetResult(-3);
                Restart();
                return;
            }
            if (got == 0) {
                AwaitTransferEnd();
                return;
            }
            atFileEnd = 1;
        } else {
            atFileEnd = 2;  // every byte is there already: only the end is to be shown
        }
        ResetIdleTimer();
        Log("The file's last byte came: the server is to show that the file ends there.\n");
    }
    char past[512];
    const int got = recv(dataSocket, past, sizeof(past), 0);
    if (got > 0) {
        FailSizeMismatch("The server sends more bytes than the size it stated.\n");
        return;
    }
    if (got == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK)
        return;
    AwaitTransferEnd();
}

int FTPConnection::WriteLastByte()
{
    // Through the receive path, so that every count and the file-start check see the byte.
    preread[0] = (BYTE)lastByte;
    prereadPos = 0;
    prereadLen = 1;
    const int c = ProcessRecv(dataSocket, 1, 1);
    prereadLen = 0;
    atFileEnd = 0;
    if (c != 1)
        OnRecvResult(c < 0 ? c : -2);
    return c;
}

void FTPConnection::AwaitTransferEnd()
{
    CloseDataConnection();
    if (endReply) {
        OnTransferEnd(endReply == '2' ? 0 : endReply == '4' ? 30038 : 30039);
        return;
    }
    Log("The data connection closed: the server's reply tells how the transfer ended.\n");
    replyQueue.Erase();
    replyQueue.Push(kFtpFileEnd);
    ResetIdleTimer();
    state = 4;
    if (pendingLen > 0 || SelectForRead(controlSocket, 0) == 0)
        ProcessWaitReply();
}

bool FTPConnection::AwaitingTransferEnd() const
{
    int last = 0;
    return state == 4 && replyQueue.Back(&last) == 0 && last == kFtpFileEnd;
}

void FTPConnection::OnTransferEnd(int r)
{
    replyQueue.Erase();
    CloseDataConnection();
    endReply = 0;
    if (r == 0 && (fileSize == 0 || atFileEnd)) {
        // The server's 2xx after the data: the range, and the file with it, ends here.
        if (atFileEnd == 1 && WriteLastByte() != 1)
            return;
        atFileEnd = 0;
        if (fileSize == 0)
            session->fileEnded = true;
        SetCompleted();
        return;
    }
    if (r)
        SetResult(r);
    const __int64 at = start + received;
    if (atFileEnd) {
        atFileEnd = 0;
        if (r == 30038) {
            FailSizeMismatch("The server aborted the transfer at the size it stated.\n");
            return;
        }
        // Not shown either way: the last byte is asked for again.
    } else if (r == 0) {
        if (shortEndAt == at) {
            FailSizeMismatch("The server ends the file again before the size it stated.\n");
            return;
        }
        shortEndAt = at;
        Log("The server ended the transfer before the range's end: the rest is asked for again.\n");
    }
    if (session->resumeCapability == kResumeNotSupported && start > 0) {
        RollBack();  // a range away from the file's start cannot be asked for again
        return;
    }
    Restart();
}

int FTPConnection::ReplyAbsent()
{
    Log("The server's reply after the data did not come in time.\n");
    return 30003;
}

void FTPConnection::FailSizeMismatch(const char* why)
{
    Log(why);
    if (log)
        log->SetExitMessage("The file on the server is not of the size the server stated, so the download "
                            "cannot be complete. What was downloaded is kept.");
    atFileEnd = 0;
    CloseDataConnection();
    session->sizeMismatch = true;
    SetResult(30064);
    RollBack();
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
    if (!BeginAttempt()) {
        LeaveAfterEmptyAttempts();
        return;
    }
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

void FTPConnection::LeaveAfterEmptyAttempts()
{
    char line[128];
    std::snprintf(line, sizeof(line), "No new byte in %d attempts in a row: the connection's range fails.\n",
                  attempts.Empty());
    Log(line);
    Disconnect();
    replyQueue.Erase();
    inUse = 0;
    state = 14;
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
        atFileEnd = 0;
        shortEndAt = -1;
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
    atFileEnd = 0;
    shortEndAt = -1;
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
