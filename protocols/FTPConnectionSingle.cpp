// protocols/FTPConnectionSingle.cpp
// The blocking sequence of a run on one connection: login, the size (SIZE, else the listing), the
// date, and the start of the one range.  Every wait sees the stop.
#include "protocols/FTPConnection.h"
#include "protocols/FTPSession.h"
#include "engine/ChunksList.h"
#include "engine/EngineClock.h"
#include "engine/PROXY.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include <cstring>

namespace {

const int kConnectSeconds = 30;
const int kListingSeconds = 60;

} // namespace

int FTPConnection::GetFileSize()
{
    try {
        std::memset(pending, 0, sizeof(pending));
        pendingLen = 0;
        int r = TryConnect();
        if (r)
            return r;
        r = CheckConnect(controlSocket, kConnectSeconds);
        if (r)
            return ResultOf(r);
        controlOpen = 1;
        state = 4;
        const bool waitEach = !sequenceCapability;
        if (ProxyHasUser()) {
            if ((r = SendProxyUser()) != 0 || (r = WaitReplies()) != 0)
                return r;
            if (proxy->password && ((r = SendProxyPassword()) != 0 || (r = WaitReplies()) != 0))
                return r;
        }
        if ((r = SendUser()) != 0 || (waitEach && (r = WaitReplies()) != 0))
            return r;
        if (passwordNeeded != 2 && ((r = SendPassword()) != 0 || (waitEach && (r = WaitReplies()) != 0)))
            return r;
        if (HasPath() && !url->ftpFullPaths && ((r = SendCWD()) != 0 || (waitEach && (r = WaitReplies()) != 0)))
            return r;
        if ((r = SendType(kFtpTypeI)) != 0 || (waitEach && (r = WaitReplies()) != 0))
            return r;
        if (session->sizeSupported && session->fileSize == 0 && (r = SendSize()) != 0)
            return r;
        if ((r = WaitReplies()) != 0)
            return r;
        if (sizeFromSize > 0) {
            fileSize = sizeFromSize;
            if (session->dateKnown)
                return 0;
            if (session->mdtmSupported) {
                if ((r = SendMdtm()) != 0 || (r = WaitReplies()) != 0)
                    return r;
                if (session->dateKnown)
                    return 0;
            }
        }
        if ((r = OpenDataConnection()) != 0 || (r = SendListFile()) != 0 || (r = WaitReplies()) != 0)
            return r;
        if (listenOpen && !dataOpen) {
            while ((r = Accept()) == 10035) {
                int w = SelectForRead(listenSocket, 1);
                if (w == 30016)
                    return w;
            }
            if (r)
                return r;
        }
        r = SelectForRead(dataSocket, kListingSeconds);
        if (r)
            return ResultOf(r);
        r = RecvListData(true);
        if (r != 1)
            return r;
        if (sizeFromList > 0) {
            fileSize = sizeFromList;
            return 0;
        }
        return 30014;
    } catch (...) {
        Log("Unknown error during FTPConnection::GetFileSize().\n");
        return ResultOf(-1);
    }
}

int FTPConnection::StartRetr()
{
    try {
        int r = OpenDataConnection();
        if (r)
            return r;
        ChunksList& chunks = session->chunks;
        const bool resuming = session->Resuming();
        if (!resuming && session->downloaded > 0 && session->dataReadyCounter == 1 &&
            session->resumeCapability != kResumeNotSupported && chunks.head && chunks.head->fileName) {
            // The one range goes on where the earlier connection left it.
            lpListItem = chunks.head;
            chunks.head->conn = this;
            partFile.OpenForAppend(chunks.head->fileName);
            start = session->downloaded;
            received = 0;
            end = session->fileSize > 0 ? session->fileSize - 1 : 0;
            fileSize = session->fileSize;
            needsRange = 0;
            r = SendRest(start);
            if (r == 0)
                r = WaitReplies();
            if (r == 0)
                return SendRetr();
            if (r != 30035)
                return r;
        }
        if (!resuming && chunks.head) {
            // Only parts of this run's failed start: the file starts afresh.
            chunks.Erase();
            session->downloaded = 0;
        }
        session->dataReadyCounter = 0;
        start = received = 0;
        end = session->fileSize > 0 ? session->fileSize - 1 : 0;
        fileSize = session->fileSize;
        ProcessPasvOK();
        int last = 0;
        if (replyQueue.Back(&last))
            return -1;
        if (last == kFtpRest || last == kFtpRetr || last == kFtpList || last == kFtpTypeA || state == 4)
            return 0;
        return 30018;
    } catch (...) {
        Log("Unknown error during FTPConnection::StartRetr().\n");
        return ResultOf(-1);
    }
}
