// protocols/MMSConnectionStates.cpp
// What a connection does on each pass of its session's select loop, by its state, and how it takes
// a range when it is connected.
#include "protocols/MMSConnection.h"
#include "protocols/MMSSession.h"
#include "engine/ChunksList.h"
#include "foundation/FixedText.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include <cstdio>
#include <ctime>

namespace {

const int kIdleSeconds = 30;
const int kIdleSecondsWithoutResume = 300;
// Packets taken from one readable socket in one pass: enough to keep up, little enough that the
// other connections and a stop are served.
const int kPacketsPerPass = 64;

} // namespace

void MMSConnection::OnConnectFailed()
{
    int error = 0;
    if (received == 0) {
        Sleep(100);
        int length = sizeof(error);
        getsockopt(sock, SOL_SOCKET, SO_ERROR, (char*)&error, &length);
        char line[80];
        std::snprintf(line, sizeof(line), "Except fds set. Error code = %ld\n", (long)error);
        Log(line);
        char text[600];
        std::snprintf(text, sizeof(text), GetFixedText(20036), url && url->serverName ? url->serverName : "",
                      url ? (long)url->port : 0L);
        if (error == 0 || error == WSAENOTCONN) {
            if (url)
                url->connectFailed = 1;
            std::string exit = std::string(text) + "\r\n\r\n" + GetFixedText(20586);
            if (log)
                log->SetExitMessage(exit.c_str());
        } else if (log) {
            log->SetExitMessage(text);
        }
        SetResult(error ? error : 30045);
    }
    connected = 1;
    Disconnect();
    if (received > 0)
        Reconnect();
}

// 0 with a range (or the range already complete), else the failure; the connection is then idle.
int MMSConnection::TakeRange()
{
    ChunksList& chunks = session->chunks;
    if (session->fileSize)
        fileSize = session->fileSize;
    if (!chunks.head) {
        int rc = chunks.InitFirst(this, session->workFileCopy ? session->workFileCopy : url->localFileName);
        if (rc) {
            FailRange(rc);
            return rc;
        }
        if (start == -1)
            start = 0;
        skippedPackets = (int)lpListItem->getsk();
        session->skippedPackets += skippedPackets;
    } else {
        const bool stored = session->Resuming();
        if (!chunks.Insert(this, chunks.fromRegistry, (int)packetSize, headerSize)) {
            Disconnect();
            state = 14;
            return 1;
        }
        if (stored && packetSize) {
            skippedPackets = (int)lpListItem->getsk();
            session->skippedPackets += skippedPackets;
            __int64 first = (start - headerSize) / packetSize;
            DWORD r = (DWORD)((start - headerSize) % packetSize);
            __int64 last = (end - (__int64)headerSize + 1) / packetSize - 1;
            if (packetCount && last > (__int64)packetCount - 1)
                last = packetCount - 1;
            char line[96];
            if (r > 0 && !session->Resuming() && first + skippedPackets == last + 1 &&
                (fileSize - headerSize) % packetSize == r && end + 1 == fileSize) {
                // The last range already holds its packets and the index objects.
                startPacket = (int)(first + skippedPackets);
                endPacket = (int)last;
                currentPacket = (DWORD)startPacket;
                Log("startPacket == (endPacket + 1), truncLen == indexLen\n");
                SetCompleted();
                return 0;
            }
            if (r > 0) {
                std::snprintf(line, sizeof(line), "Truncate file, delete %ld bytes\n", (long)r);
                Log(line);
                partFile.CutEnd(r);
                start -= r;
                if (downloadedCounter)
                    *downloadedCounter -= r;
            }
            endPacket = (int)last;
            startPacket = (int)(first + skippedPackets);
            if (startPacket == endPacket + 1) {
                currentPacket = (DWORD)startPacket;
                Log("startPacket == (endPacket + 1)\n");
                SetCompleted();
                return 0;
            }
        }
    }
    currentPacket = (DWORD)startPacket;
    lastPacketNumber = currentPacket ? currentPacket - 1 : 0;
    if (end == 0 && fileSize > 0)
        end = fileSize - 1;
    return 0;
}

void MMSConnection::OnConnected()
{
    connected = 1;
    ResetIdleTimer();
    if (start == -1) {
        try {
            if (TakeRange())
                return;
        } catch (...) {
            Log("Error in MMSCn:HndlS, st = WAIT_CONN\n");
            return;
        }
        if (state == 7 || state == 14)
            return;
    }
    int r = SendHello();
    if (r)
        OnCommandFailed(r);
}

void MMSConnection::Reuse()
{
    Log("Reusing connection.\n");
    start = -1;
    received = 0;
    reused = 1;
    startPacket = endPacket = 0;
    skippedPackets = 0;
    prefixCount = 0;
    endOfStreamPacket = 0;
    lpListItem = nullptr;
    partFile.Close();
    attempts.Reset();
    Reconnect();
}

bool MMSConnection::ReadyForData() const
{
    return state == kMmsWaitDataPacket || state == 6;
}

void MMSConnection::HandleStatus(bool readable, bool writable, bool failed)
{
    try {
        UpdateIdleTime();
        switch (state) {
        case 0:
            if (received > 0 ||
                (idleSeconds >= reconnectDelay && !(session->resumeCapability == kResumeNotSupported && start > 0)))
                Reconnect();
            break;
        case 1:
            if (failed)
                OnConnectFailed();
            else if (writable)
                OnConnected();
            else if (idleSeconds >= kIdleSeconds) {
                Log("Connection restarted because of timeout\n");
                connected = 1;
                Disconnect();
                Reconnect();
            }
            break;
        case 4:
            if (readable)
                ProcessWaitResponse();
            else if (idleSeconds >= kIdleSeconds) {
                ShowText(20051);
                Disconnect();
                Reconnect();
            }
            break;
        case kMmsWaitHeaderPacket:
        case kMmsReceivingHeader:
            if (readable) {
                if (state == kMmsWaitHeaderPacket) {
                    bool isMessage = false;
                    int r = RecvStartOfDataPacket(false, &isMessage);
                    if (r == 10035 || (r == 0 && isMessage))
                        break;
                    if (r == -3 || r == -4) {
                        RestartHeader();
                        break;
                    }
                    if (r) {
                        FailRange(r);
                        break;
                    }
                    packetReceived = 0;
                    state = kMmsReceivingHeader;
                }
                RecvMediaHeader();
            } else if (idleSeconds >= kIdleSeconds) {
                ShowText(20051);
                RestartHeader();
            }
            break;
        case kMmsWaitDataPacket:
        case 6:
            if (readable) {
                for (int i = 0; i < kPacketsPerPass && ReadyForData() && connected; ++i) {
                    const __int64 before = bytesStored;
                    const int was = state;
                    const int prefixBefore = prefixCount;
                    if (state == kMmsWaitDataPacket)
                        OnDataPacketStart();
                    else
                        RecvDataPacketBody();
                    if (state == was && bytesStored == before && prefixCount == prefixBefore && !commandInData)
                        break;  // nothing more has come
                }
            } else {
                const int limit = state == 6 && session->resumeCapability == kResumeNotSupported
                                      ? kIdleSecondsWithoutResume
                                      : kIdleSeconds;
                if (idleSeconds >= limit)
                    RestartInDataPhase("Connection restarted because of timeout\n");
            }
            break;
        case 7:
            if (session->CanReuse(packetSize))
                Reuse();
            else {
                state = 14;
                OnComplete(1);
            }
            break;
        default:
            break;
        }
    } catch (...) {
        char line[96];
        std::snprintf(line, sizeof(line), "Unk err in MMSCn::HndlSt, time %lld, status %d\n", (__int64)time(NULL),
                      state);
        Log(line);
    }
}
