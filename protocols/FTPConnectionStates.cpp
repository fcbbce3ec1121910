// protocols/FTPConnectionStates.cpp
// What a connection does in each state when its session's select loop reports its sockets, and
// when it stays silent: login (one command at a time or several together), the command-sequence
// test, the data channel, and the time limits of every wait.
#include "protocols/FTPConnection.h"
#include "protocols/FTPSession.h"
#include "engine/EngineClock.h"
#include "foundation/FixedText.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include <cstdio>

namespace {

const int kReplySeconds = 30;
const int kQuitSeconds = 5;
const int kSecondReplySeconds = 10;
const int kNeedsRangeSeconds = 600;

#ifdef ORX_TEST_SEAMS
int g_dataSilenceSeconds = 0;
#endif

} // namespace

int FtpDataSilenceSeconds(int normal)
{
#ifdef ORX_TEST_SEAMS
    if (g_dataSilenceSeconds > 0 && g_dataSilenceSeconds < normal)
        return g_dataSilenceSeconds;
#endif
    return normal;
}

#ifdef ORX_TEST_SEAMS
void SetFtpDataSilenceSecondsForTests(int seconds)
{
    g_dataSilenceSeconds = seconds;
}
#endif

void FTPConnection::HandleStatus(bool readable, bool writable, bool failed, bool dataReadable, bool dataWritable,
                                 bool dataFailed)
{
    try {
        UpdateIdleTime();
        switch (state) {
        case 0:
            if (idleSeconds >= reconnectDelay && loginState != 2)
                Reconnect();
            return;
        case 1:
            if (failed) {
                int r = CheckConnect(controlSocket, 0);
                if (r == 10060) {
                    Disconnect();
                    replyQueue.Erase();
                    Reconnect();
                    return;
                }
                SetResult(r ? r : 30045);
                if (!IsFatalError(r))
                    Restart();
                else if (lpListItem && ++failCount <= 10)
                    Reconnect();
                else
                    RollBack();
                return;
            }
            if (writable) {
                ProcessWaitConn();
            } else if (idleSeconds >= kReplySeconds) {
                Log("Connection restarted because of timeout\n");
                SetResult(30002);
                OnSendError();
            }
            return;
        case 4:
            if (listenOpen && !dataOpen) {
                int a = Accept();
                if (a && a != 10035) {
                    OnSendError();
                    return;
                }
            }
            if (AwaitingTransferEnd() && !readable && pendingLen == 0) {
                if (idleSeconds >= FtpDataSilenceSeconds(kReplySeconds))
                    OnTransferEnd(ReplyAbsent());
                return;
            }
            if (readable || pendingLen > 0) {
                ProcessWaitReply();
            } else if (idleSeconds >= kReplySeconds) {
                Log("Connection restarted because of timeout\n");
                SetResult(30003);
                OnSendError();
            }
            return;
        case 6:
            OnReceivable(readable, dataReadable);
            return;
        case 7:
            if (readable)
                OnQuitSent(true);
            else if (idleSeconds >= kQuitSeconds)
                OnQuitSent(false);
            return;
        case 8:
            if (dataFailed) {
                int error = DataConnectStatus();
                char line[64];
                std::snprintf(line, sizeof(line), "Except fds set. Error code = %ld\n", (long)error);
                Log(line);
                pasvCapability = kPasvUsePort;
                if ((session && session->ftpPassive) || SendPort())
                    Restart();
            } else if (dataWritable) {
                ProcessWaitDataConn();
            } else if (idleSeconds >= kReplySeconds) {
                Log("Connection restarted because of timeout\n");
                Restart();
            }
            return;
        case 10:
            if (session && session->fileSize > 0)
                ProcessPasvOK();
            return;
        case 11:
            if (readable || pendingLen > 0)
                ProcessWaitTestSequ();
            else if (idleSeconds >= kReplySeconds)
                Restart();
            return;
        case 12:
            if (readable || pendingLen > 0) {
                ProcessWaitSecSeqReply();
            } else if (idleSeconds >= kSecondReplySeconds) {
                Show(20136);
                Restart();
            }
            return;
        case 13:
            if (listenOpen && !dataOpen) {
                int a = Accept();
                if (a && a != 10035)
                    OnSendError();
                return;
            }
            if (dataReadable) {
                int r = RecvListData(false);
                if (r != 0 && r != 1 && r != 30016)
                    OnSendError();
            } else if (idleSeconds >= kReplySeconds) {
                Log("Connection restarted because of timeout\n");
                Restart();
            }
            return;
        case 14:
            if (session && url && url->dataGapMean >= 1.1)
                AuditForRestart();
            return;
        default:
            return;
        }
    } catch (...) {
        Log("Unknown error during FTPConnection::HandleStatus().\n");
        char line[96];
        std::snprintf(line, sizeof(line), "time %I64d, status %d, \n", GetEngineClock().NowMs(), state);
        Log(line);
        SetResult(-1);
    }
}

void FTPConnection::AuditForRestart()
{
    try {
        UpdateIdleTime();
        const int limit = needsRange ? kNeedsRangeSeconds : kReplySeconds;
        if (AwaitingTransferEnd()) {
            if (idleSeconds >= FtpDataSilenceSeconds(kReplySeconds))
                OnTransferEnd(ReplyAbsent());
            return;
        }
        switch (state) {
        case 0:
            if (idleSeconds >= reconnectDelay && loginState != 2)
                Reconnect();
            return;
        case 1:
        case 4:
        case 8:
        case 11:
        case 13:
            if (idleSeconds >= (state == 11 || state == 13 ? kReplySeconds : limit)) {
                Log("Connection restarted because of timeout\n");
                Restart();
            }
            return;
        case 12:
            if (idleSeconds >= kSecondReplySeconds) {
                Show(20136);
                Restart();
            }
            return;
        case 6:
            CheckReceivingSilence(true);
            return;
        case 7:
            if (idleSeconds >= kReplySeconds)
                OnQuitSent(false);
            return;
        case 14: {
            int waiting = 0, busy = 0;
            if (session->resumeCapability != kResumeNotSupported && session->FindStalledConnection(false, &waiting, &busy) &&
                waiting > busy) {
                Log("Reusing connection.\n");
                Reuse();
            }
            return;
        }
        default:
            return;
        }
    } catch (...) {
        Log("Unknown error during FTPConnection::AuditForRestart().\n");
        SetResult(-1);
    }
}

void FTPConnection::ProcessWaitConn()
{
    int r = CheckConnect(controlSocket, 0);
    if (r == 30002)
        return;  // not yet
    if (r) {
        SetResult(r);
        Restart();
        return;
    }
    controlOpen = 1;
    state = 4;
    if (pendingLen > 0 || SelectForRead(controlSocket, 0) == 0) {
        int g = ProcessReplyQueue(0);
        if (g && g != 10035 && g != 30003) {
            OnSendError();
            return;
        }
        if (state != 4)
            return;
    }
    int sent = ProxyHasUser() ? SendProxyUser() : SendUser();
    if (!sent && sequenceCapability && !ProxyHasUser()) {
        if (passwordNeeded != 2)
            sent = SendPassword();
        if (!sent && HasPath() && !url->ftpFullPaths)
            sent = SendCWD();
        if (!sent)
            sent = SendType(kFtpTypeI);
        if (!sent && session && session->sizeState != kFtpSizeNothing)
            sent = SendDataChannelCommand();
    }
    if (sent)
        OnSendError();
}

void FTPConnection::ProcessWaitReply()
{
    int last = 0;
    replyQueue.Back(&last);
    int r = ProcessReplyQueue(0);
    if (r == 0) {
        NextCommand(last);
        return;
    }
    if (last == kFtpFileEnd && r != 30016) {
        UpdateIdleTime();
        if ((r == 10035 || r == 30003) && idleSeconds < FtpDataSilenceSeconds(kReplySeconds))
            return;
        OnTransferEnd(r == 10035 || r == 30003 ? ReplyAbsent() : r);
        return;
    }
    const bool firstOwner = session && lpListItem && lpListItem == session->chunks.head;
    if ((r == 30036 || r == 30015) && restAccepted && start > 0 && firstOwner) {
        // REST was taken and RETR refused: a server that cannot resume after all.
        Log("The server refuses RETR after REST: it cannot resume.\n");
        session->set_rest_cpbl(kResumeNotSupported);
        r = 30035;
    }
    switch (r) {
    case 10035:
        // The start of a reply, then silence: bounded as a reply that never came.
        UpdateIdleTime();
        if (pendingLen > 0 && idleSeconds >= kReplySeconds) {
            SetResult(30003);
            OnSendError();
        }
        return;
    case 30010:
    case 30016:
        return;
    case 30003:
        UpdateIdleTime();
        if (idleSeconds >= kReplySeconds)
            OnSendError();
        return;
    case 30054:
        RollBack();
        return;
    case 30035:
        if (firstOwner && start > 0) {
            if (session->AskRestartFromBeginning(1) != 0) {
                // Kept as it is: what is on disk stays, and the run ends with the refusal.
                session->savedError = 30035;
                for (int i = 0; i < kFtpConnections; ++i)
                    if (session->Conn(i)->inUse)
                        session->Conn(i)->RollBack();
            }
            return;
        }
        OnSendError();
        return;
    default:
        OnSendError();
        return;
    }
}

void FTPConnection::OnLoggedIn()
{
    const int logins = session ? ++session->loginsCounter : 1;
    int sent = 0;
    if (logins == 3 && !sequenceCapability && session && !session->singleConnection) {
        sent = SendTestSequences();
    } else {
        const int queued = replyQueue.Count();
        if (HasPath() && !url->ftpFullPaths)
            sent = SendCWD();
        if (!sent && replyQueue.Count() == queued)
            sent = SendType(kFtpTypeI);
    }
    if (sent)
        OnSendError();
}

void FTPConnection::NextCommand(int last)
{
    int sent = 0;
    switch (last) {
    case kFtpUser:
        if (passwordNeeded == 2)
            OnLoggedIn();
        else
            sent = SendPassword();
        break;
    case kFtpPass:
        OnLoggedIn();
        break;
    case kFtpPasv:
        if (state == 8 && DataConnectStatus() == 0) {
            Show(20090);
            dataOpen = 1;
            OnDataChannelReady();
        }
        break;
    case kFtpPort:
        OnDataChannelReady();
        break;
    case kFtpTypeI: {
        const int n = session ? ++session->typeCounter : 3;
        const bool sizeWanted = session && session->sizeSupported && session->fileSize == 0;
        if (n == 1 && session->loginsCounter == 1) {
            session->typeCounter = 3;
            sent = sizeWanted ? SendSize() : SendDataChannelCommand();
        } else if (n == 2 && sizeWanted) {
            sent = SendSize();
        } else {
            sent = SendDataChannelCommand();
        }
        break;
    }
    case kFtpTransferEnd:
    case kFtpCwd:
        sent = SendType(kFtpTypeI);
        break;
    case kFtpRest:
        sent = SendRetr();
        break;
    case kFtpRetr:
    case kFtpList:
        break;
    case kFtpFileEnd:
        OnTransferEnd(0);
        return;
    case kFtpSize:
        sent = SendDataChannelCommand();
        break;
    case kFtpTypeA:
        sent = SendListFile();
        if (sent && session)
            --session->dataReadyCounter;
        break;
    case kFtpProxyUser:
        sent = proxy && proxy->password ? SendProxyPassword() : SendUser();
        break;
    case kFtpProxyPass:
        sent = SendUser();
        break;
    default:
        OnSendError();
        return;
    }
    if (sent)
        OnSendError();
}

void FTPConnection::ProcessWaitTestSequ()
{
    int r = GetReply("recv() first command of the sequence\n");
    if (r == 10035)
        return;
    if (r) {
        OnSendError();
        return;
    }
    Log("Reply on first command of the sequence:\n");
    Log(replyLine);
    if (replyLine[0] != '2') {
        Show(20136);
        SendQuit();
        ResetIdleTimer();
        state = 7;
        return;
    }
    Show(20093);
    ResetIdleTimer();
    state = 12;
    if (pendingLen > 0 || SelectForRead(controlSocket, 0) == 0)
        ProcessWaitSecSeqReply();
}

void FTPConnection::ProcessWaitSecSeqReply()
{
    int r = GetReply("recv() second command of the sequence\n");
    if (r == 10035)
        return;
    if (r) {
        OnSendError();
        return;
    }
    Log("Reply on second command of the sequence:\n");
    Log(replyLine);
    Show(20137);
    if (session)
        session->set_sequence_cpbl_ok();
    if (replyLine[0] != '2') {
        OnSendError();
        return;
    }
    const int n = session ? ++session->typeCounter : 3;
    int sent = n == 2 && session->sizeSupported && session->fileSize == 0 ? SendSize() : SendDataChannelCommand();
    if (sent)
        OnSendError();
}

void FTPConnection::SendInAddition()
{
    int last = 0;
    if (replyQueue.Back(&last))
        return;
    int sent = 0;
    bool typeSent = false;
    switch (last) {
    case kFtpUser:
        if (passwordNeeded != 2)
            sent = SendPassword();
        // fall through
    case kFtpPass:
        if (!sent && HasPath() && !url->ftpFullPaths)
            sent = SendCWD();
        // fall through
    case kFtpCwd:
        if (!sent) {
            sent = SendType(kFtpTypeI);
            typeSent = true;
        }
        // fall through
    case kFtpTypeI:
        if (!sent && !typeSent && session && session->typeCounter >= 3)
            sent = SendDataChannelCommand();
        break;
    case kFtpSize:
        sent = SendDataChannelCommand();
        break;
    case kFtpRest:
        sent = SendRetr();
        break;
    case kFtpTypeA:
        sent = SendListFile();
        if (sent && session)
            --session->dataReadyCounter;
        break;
    default:
        break;
    }
    if (sent)
        OnSendError();
}

void FTPConnection::ProcessWaitDataConn()
{
    int r = DataConnectStatus();
    if (r == 10035)
        return;
    if (r) {
        SetResult(r);
        Restart();
        return;
    }
    Show(20090);
    dataOpen = 1;
    OnDataChannelReady();
}

void FTPConnection::OnDataChannelReady()
{
    state = 4;
    const bool firstOwner = lpListItem && session && lpListItem == session->chunks.head && !reused;
    if (needsRange && !firstOwner) {
        ProcessPasvOK();
        return;
    }
    if (StartGetChunk())
        OnSendError();
}

void FTPConnection::OnQuitSent(bool readReply)
{
    if (readReply)
        CheckOthersReplies(true);
    Disconnect();
    if (session && session->NeedMoreConnections()) {
        Reuse();
    } else {
        state = 14;
        Show(20088);
    }
}
