// protocols/MMSConnectionRecovery.cpp
// What keeps a range going when its connection breaks: restarts that leave the part on a packet
// boundary, the bound on connections that bring nothing new, the end of a stream of unknown size
// at a close, and a packet that comes after later ones put back in its place.
#include "protocols/MMSConnection.h"
#include "protocols/MMSSession.h"
#include "engine/ChunksList.h"
#include <algorithm>
#include <cstdio>
#include <new>

namespace {

// The connection was closed or broke on the way: another one may go on where it stopped.
bool IsDrop(int code)
{
    switch (code) {
    case -3: case -4: case 30009: case WSAENETRESET: case WSAECONNABORTED: case WSAECONNRESET: case WSAETIMEDOUT:
    case WSAESHUTDOWN:
        return true;
    default:
        return false;
    }
}

} // namespace

void MMSConnection::OnCommandFailed(int code)
{
    if (!IsDrop(code)) {
        FailRange(code);
        return;
    }
    SetResult(code);
    Abort();
}

void MMSConnection::FailRange(int code)
{
    char line[64];
    std::snprintf(line, sizeof(line), "The range fails with %d.\n", code);
    Log(line);
    SetResult(code);
    Disconnect();
    state = 14;
}

bool MMSConnection::WaitsToReconnect() const
{
    return inUse && state == 0 && start >= 0 && session &&
           !(session->resumeCapability == kResumeNotSupported && start > 0);
}

void MMSConnection::CutPartialPacket()
{
    if (latePacket != kMmsNoLatePacket) {
        // A late packet is read into memory: none of it is in the part.
        latePacket = kMmsNoLatePacket;
        packetReceived = 0;
        return;
    }
    if (packetReceived == 0)
        return;
    char line[80];
    std::snprintf(line, sizeof(line), "Truncate file, delete %ld bytes\n", (long)packetReceived);
    Log(line);
    partFile.CutEnd(packetReceived);
    cutBytes += packetReceived;
    bytesStored -= packetReceived;
    if (downloadedCounter)
        *downloadedCounter -= packetReceived;
    received -= packetReceived;
    totalReceived -= packetReceived;
    packetReceived = 0;
}

void MMSConnection::RestartHeader()
{
    Disconnect();
    if (received > 0 && !keepHeaderCopy) {
        partFile.CutEnd((DWORD)received);
        cutBytes += received;
        if (downloadedCounter)
            *downloadedCounter -= received;
    }
    received = 0;
    lastPacketNumber = 0;
    currentPacket = 0;
    bytesStored = 0;
    packetReceived = 0;
    Reconnect();
}

void MMSConnection::RestartInDataPhase(const char* why)
{
    Log(why);
    const int was = state;
    Disconnect();
    OnChangeBounds();
    if (was == 6)
        CutPartialPacket();
    start += received;
    received = 0;
    if (was == 6 && lastPacketNumber >= currentPacket && lastPacketNumber > 0)
        --lastPacketNumber;
    Reconnect();
}

void MMSConnection::OnDataDrop(int code)
{
    if (code == -4 && fileSize == 0 && lpListItem) {
        // A stream of unknown size (a broadcast) ends when the server closes it: what came, in
        // whole packets, is the download.
        Log("The server closed a stream of unknown size: it ends here.\n");
        CutPartialPacket();
        Disconnect();
        CompleteAtStreamEnd();
        return;
    }
    SetResult(code);
    char line[96];
    std::snprintf(line, sizeof(line), "The connection broke (%d): it asks again from packet %lu.\n", code,
                  (unsigned long)currentPacket);
    RestartInDataPhase(line);
}

bool MMSConnection::FitsLateGap(DWORD n) const
{
    if (!packetSize || skippedPackets <= 0 || n < windowBase || n >= currentPacket)
        return false;
    // Every packet stored since windowBase is listed: a number not among them was counted skipped.
    __int64 after = 0;
    for (DWORD stored : storedPackets) {
        if (stored == n)
            return false;
        if (stored > n)
            ++after;
    }
    return after * packetSize <= kMmsMaxLateShift;
}

void MMSConnection::RememberStoredPacket(DWORD n)
{
    std::deque<DWORD>::iterator at = std::upper_bound(storedPackets.begin(), storedPackets.end(), n);
    storedPackets.insert(at, n);
    size_t most = packetSize && packetSize < kMmsMaxLateShift ? kMmsMaxLateShift / packetSize : 1;
    if (most > kMmsMaxLatePackets)
        most = kMmsMaxLatePackets;
    while (storedPackets.size() > most) {
        windowBase = storedPackets.front() + 1;
        storedPackets.pop_front();
    }
}

void MMSConnection::ForgetStoredPackets()
{
    storedPackets.clear();
    windowBase = currentPacket;
    latePacket = kMmsNoLatePacket;
}

void MMSConnection::RecvLatePacketBody()
{
    while (packetReceived < payloadLength) {
        int got = recv(sock, (char*)&lateBody[packetReceived], (int)(payloadLength - packetReceived), 0);
        if (got == SOCKET_ERROR) {
            if (WSAGetLastError() != WSAEWOULDBLOCK)
                OnDataDrop(-3);
            return;
        }
        if (got == 0) {
            OnDataDrop(-4);
            return;
        }
        packetReceived += (DWORD)got;
        ResetIdleTimer();
    }
    prefixCount = 0;
    commandInData = 0;
    state = kMmsWaitDataPacket;
    packetReceived = 0;
    StoreLatePacket();
}

namespace {

// The last out.size() bytes of the file; the file's position is its end again afterwards.
bool ReadEnd(HANDLE file, std::vector<BYTE>& out)
{
    LARGE_INTEGER back, none;
    back.QuadPart = -(LONGLONG)out.size();
    none.QuadPart = 0;
    DWORD got = 0;
    const bool read = SetFilePointerEx(file, back, NULL, FILE_END) &&
                      ReadFile(file, out.data(), (DWORD)out.size(), &got, NULL) && got == out.size();
    return SetFilePointerEx(file, none, NULL, FILE_END) && read;
}

} // namespace

// The packets stored after the late one are read back, cut off and written again behind it.  The
// skipped count is stored between the cut and the writes: a stop at any point leaves a part whose
// size and count resume right.
void MMSConnection::StoreLatePacket()
{
    const DWORD n = latePacket;
    latePacket = kMmsNoLatePacket;
    const __int64 after = storedPackets.end() - std::upper_bound(storedPackets.begin(), storedPackets.end(), n);
    std::vector<BYTE> tail;
    try {
        tail.assign((size_t)(after * packetSize), 0);
    } catch (const std::bad_alloc&) {
        Log("No memory to put a late packet in its place: it stays skipped.\n");
        return;
    }
    if (!tail.empty() && !ReadEnd(partFile.handle, tail)) {
        Log("The packets after a late one cannot be read back: it stays skipped.\n");
        return;
    }
    if (!tail.empty()) {
        if (partFile.CutEnd((DWORD)tail.size())) {
            FailRange(-2);
            return;
        }
        cutBytes += (__int64)tail.size();
    }
    --skippedPackets;
    if (session)
        --session->skippedPackets;
    if (lpListItem)
        lpListItem->savesk((DWORD)skippedPackets);
    DWORD written = 0;
    if (!partFile.Write(lateBody.data(), packetSize, &written) || written != packetSize ||
        (!tail.empty() && (!partFile.Write(tail.data(), (DWORD)tail.size(), &written) || written != tail.size()))) {
        Log("A late packet cannot be written.\n");
        FailRange(-2);
        return;
    }
    received += packetSize;
    totalReceived += packetSize;
    bytesStored += packetSize;
    if (downloadedCounter)
        *downloadedCounter += packetSize;
    if (cycleCounter)
        *cycleCounter += packetSize;
    RememberStoredPacket(n);
    char line[96];
    std::snprintf(line, sizeof(line), "Packet %lu came late: it goes before the %ld packets stored after it.\n",
                  (unsigned long)n, (long)after);
    Log(line);
}
