// protocols/MMSConnectionData.cpp
// The ASF header and the data packets: the header into the part file (or, on a resume, into a copy
// compared with the stored one), packets in order with the server's gaps counted, each stored at
// the packet size, the range's end, and the restarts that keep the part file on a packet boundary.
#include "protocols/MMSConnection.h"
#include "protocols/MMSBytes.h"
#include "protocols/AsfHeader.h"
#include "protocols/MMSSession.h"
#include "engine/CFormatParsing.h"
#include "engine/ChunksList.h"
#include "engine/DownloadUi.h"
#include "foundation/FixedText.h"
#include "foundation/WideString.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include <cstdio>
#include <cstring>
#include <new>

using mmsbytes::Le16;
using mmsbytes::Le32;

namespace {

bool IsMessagePrefix(const BYTE* p)
{
    return p[0] == 0x01 && p[1] == 0 && p[2] == 0 && p[4] == 0xCE && p[5] == 0xFA && p[6] == 0x0B && p[7] == 0xB0;
}

} // namespace

void MMSConnection::PrepareHeaderReception()
{
    bytesStored = 0;
    lastPacketNumber = 0;
    keepHeaderCopy = 0;
    headerCopy.clear();
    // A first range that stopped inside the header holds no packet yet: it takes the header again.
    if (start > 0 && start < (__int64)headerSize && session && lpListItem == session->chunks.head) {
        char line[80];
        std::snprintf(line, sizeof(line), "Truncate file, delete %ld bytes\n", (long)start);
        Log(line);
        partFile.CutEnd((DWORD)start);
        if (downloadedCounter)
            *downloadedCounter -= start;
        start = position = 0;
        received = 0;
    }
    if (start > 0 && headerSize) {
        try {
            headerCopy.assign(headerSize < kMmsMaxHeaderCopy ? headerSize : kMmsMaxHeaderCopy, 0);
        } catch (const std::bad_alloc&) {
            Log("Not enough memory for the header copy.\n");
            return;
        }
        keepHeaderCopy = 1;
    }
    ShowMessage("Receiving media header...", 1);
    prefixCount = 0;
    commandInData = 0;
    state = kMmsWaitHeaderPacket;
}

int MMSConnection::RecvStartOfDataPacket(bool dataPhase, bool* isMessage)
{
    *isMessage = false;
    int id = 0;
    int r;
    if (commandInData) {
        r = RecvCommand(&id, NULL);
    } else {
        int n = recv(sock, (char*)dataPrefix + prefixCount, 8 - prefixCount, 0);
        if (n == SOCKET_ERROR) {
            int e = WSAGetLastError();
            if (e == WSAEWOULDBLOCK)
                return 10035;
            char line[80];
            std::snprintf(line, sizeof(line), "RecvStartOfDataPacket failed, step1, res = %ld\n", (long)e);
            Log(line);
            prefixCount = 0;
            return -1;
        }
        if (n == 0) {
            // A readable socket that gives nothing is closed: waiting would spin until the time-out.
            Log("Recv cmd failed, connection closed by server.\n");
            if (log)
                log->SetExitMessage(GetFixedText(20056));
            prefixCount = 0;
            return -4;
        }
        prefixCount += n;
        ResetIdleTimer();
        if (prefixCount < 8)
            return 10035;
        prefixCount = 0;
        if (!IsMessagePrefix(dataPrefix))
            goto packet;
        r = RecvCommand(&id, dataPrefix);
    }
    if (r == 10035) {
        commandInData = 1;
        return 10035;
    }
    commandInData = 0;
    if (r) {
        char line[64];
        std::snprintf(line, sizeof(line), "Error recv command packet, err = %ld\n", (long)r);
        Log(line);
        SetResult(r);
        return r;
    }
    *isMessage = true;
    FreeReply();
    if (id == 0x1B)
        SendPong();
    return id == 0x1E ? kMmsStreamEnded : 0;

packet:
    {
        const DWORD n = Le32(dataPrefix);
        const DWORD length = Le16(dataPrefix + 6);
        if (length <= 8) {
            Log("A data packet without payload.\n");
            return -1;
        }
        const DWORD payload = length - 8;
        if (!dataPhase) {
            // Header packets fill the header and nothing past it.
            if (bytesStored + payload > (__int64)headerSize) {
                Log("A header packet runs past the header size.\n");
                return -1;
            }
        } else {
            if (payload > packetSize) {
                Log("A data packet is longer than the packet size.\n");
                return -1;
            }
            if (n < currentPacket && FitsLateGap(n)) {
                // Sent after later ones: read aside, then put in its place.
                try {
                    lateBody.assign(packetSize, 0);
                } catch (const std::bad_alloc&) {
                    return 30011;
                }
                latePacket = n;
                payloadLength = payload;
                return 0;
            }
            if (n < currentPacket) {
                char line[80];
                std::snprintf(line, sizeof(line), "Packet %lu comes after packet %lu.\n", (unsigned long)n,
                              (unsigned long)lastPacketNumber);
                Log(line);
                return -1;
            }
            // The server skipped packets: they are counted, so that positions and sizes stay right.
            while (n > currentPacket) {
                DWORD g = n - currentPacket;
                skippedPackets += (int)g;
                if (session)
                    session->skippedPackets += (int)g;
                currentPacket += g;
                if (lpListItem)
                    lpListItem->savesk((DWORD)skippedPackets);
                if ((__int64)currentPacket <= LastPacket())
                    break;
                Log("Last packet of this connection is skipped. Complete.\n");
                DWORD over = (DWORD)((__int64)currentPacket - (LastPacket() + 1));
                skippedPackets -= (int)over;
                if (session)
                    session->skippedPackets -= (int)over;
                currentPacket -= over;
                if (lpListItem)
                    lpListItem->savesk((DWORD)skippedPackets);
                SetCompleted();
                if (state == 7 || state == 14 || !inUse)
                    return 0;
                // The next range was taken over: the packet in hand may still lie in it.
            }
        }
        lastPacketNumber = n;
        payloadLength = payload;
        return 0;
    }
}

void MMSConnection::RecvMediaHeader()
{
    static char discard[4096];
    while (packetReceived < payloadLength) {
        DWORD want = payloadLength - packetReceived;
        int got;
        if (keepHeaderCopy) {
            // The copy never grows past its block: what lies beyond is read and dropped.
            __int64 room = (__int64)headerCopy.size() - bytesStored;
            char* into = room > 0 ? (char*)&headerCopy[(size_t)bytesStored] : discard;
            DWORD n = room > 0 ? (room < (__int64)want ? (DWORD)room : want)
                               : (want < sizeof(discard) ? want : (DWORD)sizeof(discard));
            got = recv(sock, into, (int)n, 0);
            if (got == SOCKET_ERROR) {
                int e = WSAGetLastError();
                if (e == WSAEWOULDBLOCK)
                    return;
                ShowText(20082);
                char line[64];
                std::snprintf(line, sizeof(line), "Recv header failed, error = %ld\n", (long)e);
                Log(line);
                SetResult(e ? e : -3);
                RestartHeader();
                return;
            }
            if (got == 0) {
                ShowText(20083);
                if (log)
                    log->SetExitMessage(GetFixedText(20056));
                SetResult(-4);
                RestartHeader();
                return;
            }
        } else {
            got = ProcessRecv(sock, 0, (int)want);
            if (got == 0)
                return;
            if (got < 0) {
                SetResult(got);
                if (got == -5 && session)
                    session->Stop();
                RestartHeader();
                return;
            }
        }
        packetReceived += (DWORD)got;
        bytesStored += got;
        ResetIdleTimer();
    }
    if (bytesStored < (__int64)headerSize) {
        prefixCount = 0;
        commandInData = 0;
        packetReceived = 0;
        state = kMmsWaitHeaderPacket;
        return;
    }
    OnHeaderComplete();
}

int MMSConnection::IsHeaderChanged(bool* changed)
{
    *changed = false;
    const size_t n = headerCopy.size();
    std::vector<BYTE> stored;
    try {
        stored.assign(n, 0);
    } catch (const std::bad_alloc&) {
        return 30011;
    }
    HANDLE h = CreateFileA(url ? url->localFileName : "", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                           OPEN_EXISTING, 0, NULL);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        return e ? (int)e : 1;
    }
    DWORD got = 0;
    BOOL ok = ReadFile(h, stored.data(), (DWORD)n, &got, NULL);
    DWORD e = GetLastError();
    CloseHandle(h);
    if (!ok || got != n)
        return ok ? 1 : (e ? (int)e : 1);
    std::vector<BYTE> copy(headerCopy);
    // A header repaired at the end of an earlier run still is the server's header.
    ClearAsfRepairFields(stored.data(), n);
    ClearAsfRepairFields(copy.data(), n);
    *changed = std::memcmp(stored.data(), copy.data(), n) != 0;
    return 0;
}

void MMSConnection::StartOverFromBeginning()
{
    partFile.Close();
    ChunksList& chunks = session->chunks;
    const bool hadItems = chunks.head != nullptr;
    chunks.Erase();
    chunks.resumedBytes = 0;
    chunks.fileSize = 0;
    session->downloaded = 0;
    session->skippedPackets = 0;
    replyQueue.Erase();
    start = -1;
    position = end = received = 0;
    fileSize = 0;
    lpListItem = nullptr;
    skippedPackets = 0;
    session->headerParsed = 0;
    keepHeaderCopy = 0;
    challengeReceived = 0;
    prefixCount = 0;
    endOfStreamPacket = 0;
    headerCopy.clear();
    currentPacket = 0;
    lastPacketNumber = 0;
    Disconnect();
    attempts.Reset();
    if (hadItems && url) {
        int rc = chunks.InitFirst(this, url->localFileName);
        if (rc) {
            SetResult(rc);
            return;
        }
        start = 0;
        if (fileSize > 0)
            end = fileSize - 1;
        OnChangeBounds();
    }
    Reconnect();
}

int MMSConnection::ParseHeaderFromFile()
{
    const DWORD n = headerSize < kMmsMaxHeaderCopy ? headerSize : kMmsMaxHeaderCopy;
    std::vector<BYTE> bytes;
    try {
        bytes.assign(n, 0);
    } catch (const std::bad_alloc&) {
        return 30011;
    }
    HANDLE h = CreateFileA(url ? url->localFileName : "", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                           OPEN_EXISTING, 0, NULL);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        return e ? (int)e : 1;
    }
    DWORD got = 0;
    BOOL ok = ReadFile(h, bytes.data(), n, &got, NULL);
    DWORD e = GetLastError();
    CloseHandle(h);
    if (!ok || got != n)
        return ok ? 1 : (e ? (int)e : 1);
    ParseAsfHeader(bytes.data(), n);
    return 0;
}

void MMSConnection::ParseAsfHeader(const BYTE* bytes, size_t length)
{
    AsfHeaderInfo info = ParseAsfHeaderBytes(bytes, length);
    if (!info.isHeader)
        return;
    if (info.stoppedAtBadObject)
        Log("The ASF header holds an object whose size does not fit: the rest is not read.\n");
    if (info.fileSize)
        fileSize = info.fileSize;
    if (info.packetCount)
        packetCount = info.packetCount;
    if (info.duration > 0)
        duration = info.duration;
    if (info.broadcast)
        Log("Live broacast flag is set in mms header!\n");
    videoStreams = info.videoStreams;
    if (session) {
        if (!info.title.empty())
            session->title = info.title;
        if (!info.author.empty())
            session->author = info.author;
        if (!info.description.empty())
            session->description = info.description;
    }
}

int MMSConnection::WriteIndexObjects()
{
    BYTE index[kAsfIndexObjectSize];
    BuildAsfIndexObject(index);
    for (int i = 0; i < videoStreams; ++i) {
        DWORD written = 0;
        if (!partFile.Write(index, sizeof(index), &written) || written != sizeof(index)) {
            Log("The index object cannot be written.\n");
            return -2;
        }
        bytesStored += kAsfIndexObjectSize;
        if (downloadedCounter)
            *downloadedCounter += kAsfIndexObjectSize;
    }
    if (lpListItem)
        lpListItem->SetMmsIndexFlag();
    return 0;
}

void MMSConnection::OnHeaderComplete()
{
    session->headerParsed = 1;
    if (keepHeaderCopy) {
        bool changed = false;
        int rc = IsHeaderChanged(&changed);
        if (rc) {
            FailRange(rc);
            return;
        }
        if (changed) {
            int answer = IDOK;
            if (!quiet && !session->quiet) {
                WideString caption(url && url->fileName && *url->fileName ? url->fileName
                                                                           : (url && url->serverName ? url->serverName : ""));
                answer = GetDownloadUi().Ask(NULL,
                                             L"The file has been changed on the server.\nIt will be downloaded from the beginning.",
                                             caption.GetText(), MB_OKCANCEL | MB_ICONINFORMATION | MB_TOPMOST | MB_SETFOREGROUND);
            }
            if (answer == IDCANCEL) {
                Disconnect();
                state = 14;  // the run ends here: no reconnect
                SetResult(30016);
                return;
            }
            Log("The file has been changed on the server: it is downloaded from the beginning.\n");
            StartOverFromBeginning();
            return;
        }
    }
    if (packetCount == 0 || videoStreams == 0) {
        if (!headerCopy.empty())
            ParseAsfHeader(headerCopy.data(), headerCopy.size());
        else {
            int rc = ParseHeaderFromFile();
            if (rc)
                Log("The received header cannot be read back.\n");
        }
        if (url && (!url->description || !*url->description)) {
            __int64 seconds = (__int64)duration;
            CString length = CFormatParsing::LengthText(seconds);
            std::string text = session->title + ", " + session->author + (session->description.empty() ? "" : ", ") +
                               session->description + ", Length: " + length.GetString();
            session->AddDescription(5, 0, text.c_str(), 1);
        }
    }
    headerCopy.clear();
    keepHeaderCopy = 0;
    if (live) {
        fileSize = 0;
        packetCount = 0;
    }
    if (packetCount && packetSize) {
        fileSize = (__int64)packetCount * packetSize + (__int64)kAsfIndexObjectSize * videoStreams + headerSize;
        if (end <= 0)
            end = fileSize - 1;
        endPacket = (int)(packetCount - 1);
        session->set_fileSize(fileSize, true);
        const int kept = session->connectionsStarted;
        session->connectionsInUse = session->CalcConnectionsNumber();
        session->connectionsStarted = kept;
    } else {
        endPacket = 0x7FFFFFFF;  // a live stream runs until the server ends it
    }
    char line[300];
    std::snprintf(line, sizeof(line),
                  "Media header has been parsed:\nPackets number %ld, packet length %ld, media length %lld, "
                  "streams count %d, file size %lld\n",
                  (long)packetCount, (long)packetSize, (__int64)duration, videoStreams, fileSize);
    Log(line);
    if (lpListItem)
        lpListItem->set_mmsPacketSize(packetSize);
    const __int64 total = session->downloaded;
    if (fileSize > 0 && (total == fileSize || total + (__int64)session->skippedPackets * packetSize == fileSize)) {
        SetCompleted();
        session->SetResult(0);
        return;
    }
    if (session->StopAfterHeader(false)) {
        Disconnect();
        state = 14;
        SetResult(kMmsStoppedAfterHeader);
        return;
    }
    __int64 first = 0;
    if (start > 0 && packetSize) {
        first = (start - headerSize) / packetSize;
        DWORD r = (DWORD)((start - headerSize) % packetSize);
        if (r > 0) {
            std::snprintf(line, sizeof(line), "Truncate file, delete %ld bytes\n", (long)r);
            Log(line);
            partFile.CutEnd(r);
            start -= r;
            if (downloadedCounter)
                *downloadedCounter -= r;
        }
        __int64 last = (end - (__int64)headerSize + 1) / packetSize - 1;
        if (packetCount && last > (__int64)packetCount - 1)
            last = packetCount - 1;
        endPacket = (int)last;
        first += skippedPackets;
    }
    currentPacket = (DWORD)first;
    lastPacketNumber = first ? (DWORD)first - 1 : 0;
    int s = SendStartPlaying(currentPacket);
    if (s)
        OnCommandFailed(s);
}

void MMSConnection::EnterDataPhase()
{
    if (session->resumeCapability == kResumeUnknown && start > 0)
        session->SetResumeCapability(true);
    Log("Receiving data...\n");
    ShowText(20087);
    prefixCount = 0;
    commandInData = 0;
    ForgetStoredPackets();
    state = kMmsWaitDataPacket;
}

void MMSConnection::OnDataPacketStart()
{
    bool isMessage = false;
    int r = RecvStartOfDataPacket(true, &isMessage);
    if (r == 10035)
        return;
    if (r == 0) {
        if (!isMessage && state != 7 && state != 14 && inUse) {
            packetReceived = 0;
            state = 6;
        }
        return;
    }
    Log("RecvStartOfDataPacket failed...\n");
    if (r == -3 || r == -4) {
        OnDataDrop(r);
        return;
    }
    SetResult(r);
    if (r != kMmsStreamEnded) {
        Abort();
        return;
    }
    Disconnect();
    if (endOfStreamPacket == currentPacket) {
        // The server ended the stream twice at the same packet: the rest of the range is missing.
        if (fileSize > 0 && LastPacket() >= (__int64)currentPacket) {
            int rest = (int)(LastPacket() - currentPacket + 1);
            skippedPackets += rest;
            session->skippedPackets += rest;
            if (lpListItem)
                lpListItem->savesk((DWORD)skippedPackets);
        }
        CompleteAtStreamEnd();
        return;
    }
    endOfStreamPacket = currentPacket;
    Reconnect();
}

void MMSConnection::CompleteAtStreamEnd()
{
    const bool lastRange = lpListItem && !lpListItem->next;
    if (lastRange && !lpListItem->IsMmsIndex())
        WriteIndexObjects();
    if (fileSize == 0 && lpListItem) {
        // A live stream ends so: what came is the download.
        session->endPartFile = lpListItem->fileName;
        session->SetResult(0);
    }
    state = 7;
    partFile.Close();
    if (lpListItem)
        lpListItem->isCmpleted = 1;
    OnComplete(1);
}

void MMSConnection::RecvDataPacketBody()
{
    if (latePacket != kMmsNoLatePacket) {
        RecvLatePacketBody();
        return;
    }
    while (packetReceived < payloadLength) {
        int r = ProcessRecv(sock, 0, (int)(payloadLength - packetReceived));
        if (r == 0)
            return;
        if (r < 0) {
            if (r == -4 || r == -3) {
                OnDataDrop(r);
            } else if (r == -5) {
                session->Stop();
                Disconnect();
            } else {
                FailRange(r);
            }
            return;
        }
        packetReceived += (DWORD)r;
        bytesStored += r;
    }
    prefixCount = 0;
    commandInData = 0;
    state = kMmsWaitDataPacket;
    packetReceived = 0;
    RememberStoredPacket(currentPacket);
    ++currentPacket;
    if (payloadLength < packetSize) {
        // Every stored packet has the packet size: the server may leave out its padding.
        static const BYTE zeros[kMmsMaxPacketSize] = {};
        DWORD pad = packetSize - payloadLength, written = 0;
        if (!partFile.Write(zeros, pad, &written) || written != pad) {
            Log("The padding of a packet cannot be written.\n");
            FailRange(-2);
            return;
        }
        bytesStored += pad;
        received += pad;
        totalReceived += pad;
        if (downloadedCounter)
            *downloadedCounter += pad;
        if (cycleCounter)
            *cycleCounter += pad;
    }
    if ((__int64)currentPacket > LastPacket())
        SetCompleted();
}

void MMSConnection::SetCompleted()
{
    try {
        char line[128];
        std::snprintf(line, sizeof(line), "conn. %d dowload complete\n", number);
        Log(line);
        ChunksList& chunks = session->chunks;
        ChunksListItem* item = lpListItem;
        ChunksListItem* next = item ? item->next : nullptr;
        if (next && !next->isCmpleted && next->conn && next->conn != this) {
            MMSConnection* other = static_cast<MMSConnection*>(next->conn);
            if (other->start == end + 1 && other->received < 50 && other->skippedPackets == 0) {
                std::snprintf(line, sizeof(line), "The file chunk of connection %d is reassigned to connection %d.\n",
                              other->number, number);
                Log(line);
                std::snprintf(line, sizeof(line), "Connection %d, downloaded %lld.\r\n", other->number,
                              other->received);
                Log(line);
                endPacket = other->endPacket;
                session->downloaded -= other->received;
                MMSConnection* alt = next->altervative ? static_cast<MMSConnection*>(next->altervative->conn) : nullptr;
                for (MMSConnection* c : {other, alt}) {
                    if (!c || c == this)
                        continue;
                    c->Disconnect();
                    c->state = 7;
                }
                chunks.MergeWithNext(item);
                for (MMSConnection* c : {other, alt}) {
                    if (!c || c == this)
                        continue;
                    c->lpListItem = nullptr;
                    c->received = 0;
                }
                return;  // this connection reads on into the range it took over
            }
        }
        SendStopPlaying();
        Disconnect();
        state = 7;
        if (packetCount && currentPacket >= packetCount && item && !item->IsMmsIndex()) {
            Log("Last packet of mediafile received, add index\n");
            WriteIndexObjects();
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
            if (item && fileSize > 0 && end == fileSize - 1)
                session->endPartFile = item->fileName;
        }
    } catch (...) {
        Log("Unkerr in MMSC:SetCmpl\n");
    }
}
