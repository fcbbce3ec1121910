// engine/HTTPTransferLoop.cpp
#include "engine/HTTPConnection.h"
#include "engine/HTTPSession.h"
#include "engine/EngineClock.h"
#include "foundation/FixedText.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include <cstdio>

namespace {

enum {
    kConnections = 16,
    kStallSeconds = 30,
    kStallSecondsNoResume = 300,
    kMaxDisconnects = 20,
    kReadsPerTurn = 16,  // blocks one connection takes in a row before the others get their turn
};

} // namespace

bool HTTPSession::Completed()
{
    if (fileSize <= 0)
        return false;
    return chunks.head && chunks.AllCompleted();
}

void HTTPSession::PrepareSets(fd_set& readSet, fd_set& writeSet, fd_set& exceptSet)
{
    FD_ZERO(&readSet);
    FD_ZERO(&writeSet);
    FD_ZERO(&exceptSet);
    if (wakeSocket != INVALID_SOCKET)
        FD_SET(wakeSocket, &readSet);
    for (int i = 0; i < kConnections; ++i) {
        HTTPConnection& c = m_connections[i];
        if (!c.inUse || c.socket == INVALID_SOCKET)
            continue;
        if (c.state == 1) {
            FD_SET(c.socket, &writeSet);
            FD_SET(c.socket, &exceptSet);
        } else if (c.state == 4 || c.state == 6) {
            FD_SET(c.socket, &readSet);
        }
    }
}

int HTTPSession::StartConnection(HTTPConnection& c, bool reuse)
{
    if (reuse) {
        c.Log("Reusing connection.\n");
        c.reused = 1;
    }
    c.inUse = 1;
    c.received = 0;
    c.start = -1;
    c.fileSize = fileSize;
    c.failCount = 0;
    int r = c.Connect(&c.socket);
    if (r) {
        c.state = 0;
        savedError = r;
    }
    return r;
}

int HTTPSession::RestartConnection(HTTPConnection& c)
{
    c.Disconnect();
    if (c.received > 0) {
        c.OnComplete(0);
        c.start += c.received;
        c.received = 0;
        c.OnChangeBounds();
    }
    return c.Connect(&c.socket);
}

void HTTPConnection::RestartOnNLM()
{
    try {
        Disconnect();
        ShowMessage(GetFixedText(20086), 1);
        partFile.Close();
        end = 0;
        if (number == 0) {
            start = 0;
            if (fileSize > 0)
                end = fileSize - 1;
        } else {
            start = -1;
        }
        received = 0;
        OnChangeBounds();
        lpListItem = NULL;
        Connect(&socket);
    } catch (...) {
        Log("Unkerr in HTTP:RestartOnNLM\n");
    }
}

// The connection reached its range end: a barely started neighbour's range is taken over, else the
// range is done.
int HTTPSession::OnRangeDone(HTTPConnection& c)
{
    char line[128];
    std::snprintf(line, sizeof(line), "conn. %d dowload complete\n", c.number);
    c.Log(line);
    ChunksListItem* item = c.lpListItem;
    if (item && item->next && !item->next->isCmpleted && item->next->conn) {
        HTTPConnection* other = static_cast<HTTPConnection*>(item->next->conn);
        if (!c.closedRangeSent && (other->received <= 64 || other->probe48) && other->start == c.end + 1) {
            std::snprintf(line, sizeof(line), "The file chunk of connection %d is reassigned to connection %d.\n",
                          other->number, c.number);
            c.Log(line);
            if (!other->probe48)
                downloaded -= other->received;
            other->probe48 = 0;
            other->Disconnect();
            other->partFile.Close();
            other->received = 0;
            other->lpListItem = NULL;
            other->state = 7;
            chunks.MergeWithNext(item);
            return 0;  // this connection goes on receiving
        }
    }
    c.Disconnect();
    c.disconnectCount = 0;
    c.state = 7;
    c.partFile.Close();
    if (item)
        item->isCmpleted = 1;
    c.OnComplete(1);
    if (item && item->next && item->next->conn) {
        std::snprintf(line, sizeof(line), "next %d\n", item->next->conn->number);
        c.Log(line);
    } else {
        c.Log("This is the last chunk.\n");
    }
    c.lpListItem = NULL;
    return 0;
}

int HTTPSession::OnReceivable(HTTPConnection& c)
{
    for (int turn = 0; turn < kReadsPerTurn; ++turn) {
        int n = c.ProcessRecv(c.socket, 1, 0);
        if (n > 0) {
            c.failCount = 0;
            if (c.fileSize > 0 && c.end > 0 && c.start + c.received > c.end)
                return OnRangeDone(c);
            if (c.chunked && c.lastChunkSeen && fileSize == 0) {
                set_fileSize(downloaded, false);
                fileSize = downloaded;
                c.Disconnect();
                c.partFile.Close();
                if (c.lpListItem)
                    c.lpListItem->isCmpleted = 1;
                c.state = 14;
                savedError = 0;
                return 1;  // a download without a size ends here
            }
            continue;
        }
        if (n == 0)
            return 0;
        if (n == -4 && fileSize == 0 && c.chunked && !c.lastChunkSeen) {
            // A chunked body ends with its last chunk: a close before it cut the file short.
            savedError = 30009;
            c.Disconnect();
            c.inUse = 0;
            c.state = 14;
            return 0;
        }
        if (n == -4 && fileSize == 0) {
            // No size was given: the server's close ends the file.
            savedError = 0;
            c.Disconnect();
            c.partFile.Close();
            if (c.lpListItem)
                c.lpListItem->isCmpleted = 1;
            c.state = 14;
            return 1;
        }
        if (n == -5) {
            stop = 1;
            c.Disconnect();
            return 0;
        }
        if (n == -7) {
            c.probe48 = 1;
            c.Disconnect();
            c.Connect(&c.socket);
            return 0;
        }
        if (n == -8) {
            c.Disconnect();
            savedError = 30015;
            c.inUse = 0;
            c.state = 14;
            return 0;
        }
        if (n == -2 || n == -3 || n == -4 || n == -9) {
            if (c.end == 0 && n == -4) {
                c.Disconnect();
                c.state = 14;
                return 0;
            }
            RestartConnection(c);
            return 0;
        }
        c.Disconnect();
        c.state = 14;
        return 0;
    }
    return 0;
}

int HTTPSession::HandleConnection(HTTPConnection& c, bool readable, bool writable, bool failed)
{
    c.UpdateIdleTime();
    switch (c.state) {
    case 0:
        if (resumeCapability == kResumeUnknown && c.start > 0 && c.disconnectCount > kMaxDisconnects) {
            OnRangeReplyStatus(200);
            return 0;
        }
        if (resumeCapability == kResumeNotSupported && c.start != 0) {
            c.inUse = 0;
            return 0;
        }
        if (c.idleSeconds >= c.failCount || (c.totalReceived && c.disconnectCount < 4)) {
            int r = c.Connect(&c.socket);
            if (r)
                savedError = r;
        }
        return 0;
    case 1:
        if (failed) {
            c.connected = 1;
            c.Disconnect();
            return 0;
        }
        if (writable) {
            c.connected = 1;
            c.state = 2;
            if (c.start == -1) {
                c.fileSize = fileSize;
                if (!chunks.Insert(&c, 0, 0, 0)) {
                    c.Disconnect();
                    c.inUse = 0;
                    c.state = 14;
                    return 0;
                }
                if (c.start > c.end) {
                    OnRangeDone(c);
                    return 0;
                }
            }
            int r = c.SendGet(0);
            if (r) {
                c.Disconnect();
                savedError = r;
            }
            return 0;
        }
        if (c.idleSeconds >= kStallSeconds) {
            c.connected = 1;
            c.Log("Connection restarted because of timeout\n");
            RestartConnection(c);
        }
        return 0;
    case 4:
        if (readable) {
            int r = c.GetRetrRangeReply();
            if (r == 30065) {
                c.Disconnect();
                c.Connect(&c.socket);
                return 0;
            }
            if (r == 30003 || r == WSAEWOULDBLOCK)
                return 0;
            if (r == 0 && resumeCapability == kResumeUnknown && c.start > 0) {
                if (!OnRangeReplyStatus(c.statusCode)) {
                    if (c.number != 0) {
                        c.Disconnect();
                        c.inUse = 0;
                        c.state = 14;
                    }
                    return 0;
                }
            } else if (r == 0 && c.statusCode == 200 && c.start > 0) {
                // A server that ignores ranges: this connection cannot help.
                c.Disconnect();
                c.inUse = 0;
                c.state = 14;
                return 0;
            }
            if (r == 0)
                return OnReceivable(c);
            c.Disconnect();
            if (r == 30018 && savedError == 30071) {
                // The reply disagreed with the range asked for: this connection's range is not written.
                savedError = 30018;
                c.inUse = 0;
                c.state = 14;
                return 0;
            }
            if (c.disconnectCount > kMaxDisconnects) {
                savedError = r;
                c.inUse = 0;
                c.state = 14;
            }
            return 0;
        }
        if (c.idleSeconds >= kStallSeconds) {
            c.ShowMessage(GetFixedText(20052), 1);
            c.Disconnect();
            c.Connect(&c.socket);
        }
        return 0;
    case 6:
        if (readable || c.prereadLen > 0)
            return OnReceivable(c);
        if (c.idleSeconds >= (resumeCapability == kResumeNotSupported ? kStallSecondsNoResume : kStallSeconds)) {
            c.Log("Connection restarted because of timeout\n");
            RestartConnection(c);
        }
        return 0;
    case 7:
        if (WantsAnotherConnection())
            StartConnection(c, true);
        else {
            c.state = 14;
            c.inUse = 0;
        }
        return 0;
    default:
        return 0;
    }
}

void HTTPSession::TryStartNewOptionalConnections()
{
    if (stop || !WantsAnotherConnection())
        return;
    for (int i = 1; i < connectionsInUse && i < kConnections; ++i) {
        HTTPConnection& c = m_connections[i];
        if (!c.inUse && c.state != 14) {
            StartConnection(c, false);
            ++connectionsStarted;
            return;  // one a turn: the split rule decides again with the new range in place
        }
    }
}

int HTTPSession::ReceiveData()
{
    try {
        for (;;) {
            if (stop)
                return 30016;
            if (Completed())
                return 0;
            fd_set readSet, writeSet, exceptSet;
            PrepareSets(readSet, writeSet, exceptSet);
            bool buffered = false;
            for (int i = 0; i < kConnections; ++i)
                buffered = buffered || (m_connections[i].inUse && m_connections[i].state == 6 &&
                                        m_connections[i].prereadLen > 0);
            timeval wait = {buffered ? 0 : 1, 0};
            int n = select(0, &readSet, &writeSet, &exceptSet, &wait);
            if (n == SOCKET_ERROR) {
                int e = WSAGetLastError();
                if (e != WSAEINVAL)
                    return e;
            }
            if (stop || (wakeSocket != INVALID_SOCKET && FD_ISSET(wakeSocket, &readSet)))
                return 30016;
            bool ended = false;
            int active = 0;
            for (int i = 0; i < kConnections; ++i) {
                HTTPConnection& c = m_connections[i];
                if (!c.inUse)
                    continue;
                const bool has = c.socket != INVALID_SOCKET;
                int r = HandleConnection(c, has && FD_ISSET(c.socket, &readSet), has && FD_ISSET(c.socket, &writeSet),
                                         has && FD_ISSET(c.socket, &exceptSet));
                if (r == 1)
                    ended = true;
                if (c.inUse && c.state != 14)
                    ++active;
            }
            if (ended && fileSize == 0)
                return savedError;
            CalcSpeed(false, IsSpeedLimiterOn());
            if (Completed())
                return 0;
            if (chunks.head && !chunks.AllCompleted() && WantsAnotherConnection())
                TryStartNewOptionalConnections();
            if (active == 0 && !WantsAnotherConnection() && !Completed()) {
                // Nothing runs and nothing can start: a range was left that no connection can fetch.
                for (int i = 0; i < kConnections; ++i)
                    if (m_connections[i].inUse && m_connections[i].state == 7) {
                        m_connections[i].state = 14;
                    }
                return savedError ? savedError : 30012;
            }
        }
    } catch (...) {
        Log("Unknown error during HTTPSession::ReceiveData()\n");
        return -1;
    }
}
