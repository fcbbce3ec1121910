// protocols/RTMPConnectionChunks.cpp
// The simple handshake and the chunk stream both ways: chunk headers of 1 to 3 bytes with
// extended timestamps, messages assembled per chunk stream, and the protocol control messages.
#include "protocols/RTMPConnection.h"
#include "protocols/AmfValue.h"
#include "protocols/RTMPSession.h"
#include "urlmodel/QvErrorHandler.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <tuple>

namespace {

const unsigned kHandshakeSize = 1536;
const unsigned kChunkSizeOut = 128;
// The peer's chunk size is taken up to the largest message there can be.
const unsigned kMaxChunkSizeIn = 0xFFFFFF;
const unsigned kMaxCommandBody = 1024 * 1024;
const unsigned kMaxDataBody = 4194303;
const unsigned kMaxMediaBody = 0xFFFFFF;
// Bytes of unfinished messages held at once over every chunk stream.
const __int64 kMaxHeldBytes = 48 * 1024 * 1024;
const size_t kMaxChunkStreams = 256;
const int kMaxPendingCommands = 32;
const int kHeaderFieldBytes[4] = {11, 7, 3, 0};

bool IsMediaType(BYTE type)
{
    return type == kRtmpAudio || type == kRtmpVideo || type == kRtmpData || type == kRtmpAggregate;
}

} // namespace

void RTMPPacket::Reset()
{
    headerType = messageType = 0;
    channel = 0;
    timestamp = messageStreamId = 0;
    absolute = 0;
    absoluteTimestamp = bodyLength = bytesRead = 0;
    extended = discard = started = 0;
    heldSince = 0;
}

bool RTMPPacket::AllocBody(unsigned n)
{
    try {
        body.assign(n, 0);
        bytesRead = 0;
        return true;
    } catch (...) {
        return false;
    }
}

void RTMPPacket::FreeBody()
{
    std::vector<BYTE>().swap(body);
}

void RTMPConnection::ResetStreamState()
{
    chunkSizeIn = 128;
    bwCheckCount = 0;
    bytesReceived = bytesAcknowledged = 0;
    m_channels.clear();
    m_heldBytes = 0;
    m_channel = 0;
    m_playAnswered = 0;
    for (unsigned i = 0; i < 64; ++i) {
        m_sent[i].Free();
        m_sent[i].channel = i;
    }
    pendingCommands.Clear();
}

int RTMPConnection::RecvSome(void* buffer, int n, const char* operation, int* got)
{
    *got = 0;
    const int r = recv(m_socket, (char*)buffer, n, 0);
    const int code = CheckSocketResult(r, operation);
    if (code == WSAEWOULDBLOCK)
        return 0;
    if (code)
        return code;
    *got = r;
    if (state >= 21)
        bytesReceived += (unsigned)r;
    ResetIdleTimer();
    return 0;
}

int RTMPConnection::SendHandshake()
{
    ResetStreamState();
    streamEnded = 0;
    reachedTime = 0;
    timeAtDisconnect = 0;
    armedAtDisconnect = 0;
    try {
        c0c1Buffer.resize(1 + kHandshakeSize);
    } catch (...) {
        return 8;
    }
    BYTE* c = c0c1Buffer.data();
    c[0] = 0x03;
    WriteBigEndian32(c + 1, (unsigned)time(NULL));
    std::memset(c + 5, 0, 4);
    for (unsigned i = 9; i < 1 + kHandshakeSize; ++i)
        c[i] = (BYTE)(std::rand() & 0xFF);
    const int rc = SendAll(m_socket, (const char*)c, c0c1Buffer.size(), "send handshake");
    char text[64];
    std::snprintf(text, sizeof(text), "sending handshake, res = %ld\n", (long)rc);
    Log(text);
    s1Count = s2Count = 0;
    s0Received = s1Received = 0;
    ResetIdleTimer();
    state = 20;
    return rc;
}

int RTMPConnection::RecvHandshake()
{
    int got = 0;
    if (!s0Received) {
        BYTE type = 0;
        int rc = RecvSome(&type, 1, "recv first byte", &got);
        if (rc || !got)
            return rc;
        s0Received = 1;
        char text[48];
        std::snprintf(text, sizeof(text), "recv handshake, type = %02X\n", type);
        Log(text);
        if (SelectForRead(m_socket, 0) != 0)
            return 0;
    }
    try {
        s1Buffer.resize(kHandshakeSize);
        s2Buffer.resize(kHandshakeSize);
    } catch (...) {
        return 8;
    }
    if (!s1Received) {
        int rc = RecvSome(s1Buffer.data() + s1Count, kHandshakeSize - s1Count, "recv handshake p1", &got);
        if (rc)
            return rc;
        s1Count += got;
        if (s1Count < (int)kHandshakeSize)
            return 0;
        s1Received = 1;
        const BYTE* s1 = s1Buffer.data();
        char text[96];
        std::snprintf(text, sizeof(text), "Server time: %ld\nVersion: %d.%d.%d.%d\n", (long)ReadBigEndian32(s1), s1[4],
                      s1[5], s1[6], s1[7]);
        Log(text);
        if (SelectForRead(m_socket, 0) != 0)
            return 0;
    }
    int rc = RecvSome(s2Buffer.data() + s2Count, kHandshakeSize - s2Count, "recv handshake p2", &got);
    if (rc)
        return rc;
    s2Count += got;
    if (s2Count < (int)kHandshakeSize)
        return 0;
    if (c0c1Buffer.size() == 1 + kHandshakeSize &&
        std::memcmp(s2Buffer.data(), c0c1Buffer.data() + 1, kHandshakeSize) != 0)
        Log("Part2 of server handshake does not match!\n");
    rc = SendAll(m_socket, (const char*)s1Buffer.data(), kHandshakeSize, "send handshake(2)");
    if (rc)
        return rc;
    std::vector<BYTE>().swap(s1Buffer);
    std::vector<BYTE>().swap(s2Buffer);
    std::vector<BYTE>().swap(c0c1Buffer);
    return SendConnect();
}

int RTMPConnection::SendPacket(RTMPPacket& packet)
{
    const unsigned ch = packet.channel;
    if (ch < 2 || ch > 63 || packet.headerType > 3) {
        char text[64];
        std::snprintf(text, sizeof(text), "SendPacket failed! Header type: 0x%02x", packet.headerType);
        Log(text);
        return -1;
    }
    RTMPPacket& last = m_sent[ch];
    const unsigned length = (unsigned)packet.body.size();
    int type = packet.headerType;
    if (last.messageType == 0) {
        type = 0;  // nothing sent on this chunk stream yet: the server knows none of the fields
    } else if (type != 0) {
        // Fields are left out only when the server's copy of them is the same.
        if (type == 1 && last.bodyLength == length && last.messageType == packet.messageType)
            type = 2;
        if (type == 2 && last.messageStreamId == packet.messageStreamId && last.timestamp == packet.timestamp &&
            last.bodyLength == length && last.messageType == packet.messageType)
            type = 3;
    }
    const bool extended = packet.timestamp >= 0xFFFFFF;
    std::vector<BYTE> out;
    try {
        out.reserve(16 + length + (length / kChunkSizeOut + 1) * 5);
    } catch (...) {
        return 8;
    }
    BYTE header[16];
    int n = 0;
    header[n++] = (BYTE)(ch | (type << 6));
    if (type <= 2)
        n += WriteBigEndian24(header + n, extended ? 0xFFFFFF : packet.timestamp);
    if (type <= 1) {
        n += WriteBigEndian24(header + n, length);
        header[n++] = packet.messageType;
    }
    if (type == 0)
        n += WriteLittleEndian32(header + n, packet.messageStreamId);
    if (extended)
        n += WriteBigEndian32(header + n, packet.timestamp);
    out.insert(out.end(), header, header + n);
    for (unsigned done = 0; done < length || done == 0;) {
        if (done) {
            out.push_back((BYTE)(0xC0 | ch));
            if (extended) {
                BYTE ext[4];
                WriteBigEndian32(ext, packet.timestamp);
                out.insert(out.end(), ext, ext + 4);
            }
        }
        const unsigned piece = length - done < kChunkSizeOut ? length - done : kChunkSizeOut;
        out.insert(out.end(), packet.body.begin() + done, packet.body.begin() + done + piece);
        done += piece;
        if (!length)
            break;
    }
    const int rc = SendAll(m_socket, (const char*)out.data(), out.size(), "send rtmp packet");
    if (rc)
        return rc;
    if (packet.messageType == kRtmpInvoke && length >= 3 && packet.body[0] == 0x02 &&
        ReadBigEndian16(&packet.body[1]) <= length - 3) {
        if (pendingCommands.Count() >= kMaxPendingCommands)
            pendingCommands.PopFront();
        pendingCommands.Append(ReadAmfString(&packet.body[1]));
    }
    last.headerType = (BYTE)type;
    last.messageType = packet.messageType;
    last.timestamp = packet.timestamp;
    last.messageStreamId = packet.messageStreamId;
    last.bodyLength = length;
    Log("Send packet: OK\n");
    return 0;
}

int RTMPConnection::SendChunked(unsigned channel, int headerType, int messageType, unsigned streamId,
                                unsigned timestamp, const BYTE* body, unsigned length)
{
    RTMPPacket packet;
    packet.channel = channel;
    packet.headerType = (BYTE)headerType;
    packet.messageType = (BYTE)messageType;
    packet.messageStreamId = streamId;
    packet.timestamp = timestamp;
    try {
        packet.body.assign(body, body + length);
    } catch (...) {
        return 8;
    }
    return SendPacket(packet);
}

RTMPPacket* RTMPConnection::Channel(unsigned id)
{
    auto it = m_channels.find(id);
    if (it != m_channels.end())
        return &it->second;
    if (m_channels.size() >= kMaxChunkStreams)
        return nullptr;
    it = m_channels.emplace(std::piecewise_construct, std::forward_as_tuple(id), std::forward_as_tuple()).first;
    it->second.channel = id;
    return &it->second;
}

int RTMPConnection::RecvBasicHeader()
{
    chunkRemainder = 0;
    BYTE b = 0;
    int got = 0;
    const int rc = RecvSome(&b, 1, "recv pheader type", &got);
    if (rc || !got)
        return rc;
    m_header = HeaderRead();
    m_header.headerType = b >> 6;
    m_header.channel = b & 0x3F;
    // Chunk stream ids 0 and 1 announce a 2- or 3-byte basic header (ids 64 and up).
    m_header.channelBytes = m_header.channel == 0 ? 1 : m_header.channel == 1 ? 2 : 0;
    m_header.fieldBytes = kHeaderFieldBytes[m_header.headerType];
    state = 22;
    if (m_header.channelBytes + m_header.fieldBytes == 0 || SelectForRead(m_socket, 0) == 0)
        return RecvMessageHeader();
    return 0;
}

int RTMPConnection::RecvMessageHeader()
{
    for (;;) {
        const int need = m_header.channelBytes + m_header.fieldBytes + m_header.extendedBytes;
        if (m_header.got < need) {
            int got = 0;
            const int rc = RecvSome(m_header.bytes + m_header.got, need - m_header.got, "recv pheader", &got);
            if (rc)
                return rc;
            m_header.got += got;
            if (m_header.got < need)
                return 0;
        }
        if (m_header.channelBytes == 1)
            m_header.channel = 64 + m_header.bytes[0];
        else if (m_header.channelBytes == 2)
            m_header.channel = 64 + m_header.bytes[0] + 256 * m_header.bytes[1];
        if (m_header.extendedBytes)
            return FinishHeader();
        // An extended timestamp follows a 24-bit field of FFFFFF, and every type-3 chunk of a
        // chunk stream whose last header had one.
        bool extended;
        if (m_header.fieldBytes >= 3) {
            extended = ReadBigEndian24(m_header.bytes + m_header.channelBytes) == 0xFFFFFF;
        } else {
            RTMPPacket* ch = Channel(m_header.channel);
            extended = ch && ch->extended;
        }
        if (!extended)
            return FinishHeader();
        m_header.extendedBytes = 4;
    }
}

// A chunk stream begins with a header that gives the message's length and type (type 0, or type
// 1 as librtmp's peers send it, the stream id then 0): a type 2 or 3 only repeats what the stream
// had, and without it there is no length to read by (each such byte would be a message of its
// own).  False for a chunk stream that began otherwise: the connection ends.
bool RTMPConnection::ChunkStreamBegun(RTMPPacket& ch)
{
    if (m_header.headerType <= 1)
        ch.started = 1;
    if (ch.started)
        return true;
    char text[120];
    std::snprintf(text, sizeof(text), "A chunk on chunk stream %u that never had a full header: the stream is broken.\n",
                  ch.channel);
    Log(text);
    return false;
}

int RTMPConnection::FinishHeader()
{
    RTMPPacket* ch = Channel(m_header.channel);
    if (!ch) {
        Log("Too many chunk streams: the stream is dropped.\n");
        return -1;
    }
    m_channel = m_header.channel;
    if (!ChunkStreamBegun(*ch))
        return -1;
    const BYTE* f = m_header.bytes + m_header.channelBytes;
    const unsigned extendedValue = m_header.extendedBytes ? ReadBigEndian32(f + m_header.fieldBytes) : 0;
    bool continuing = ch->bytesRead > 0 && ch->bytesRead < ch->bodyLength;
    ResetIdleTimer();
    if (m_header.headerType < 3) {
        if (continuing) {
            char text[120];
            std::snprintf(text, sizeof(text), "A new message header interrupts the message on chunk stream %u.\n",
                          m_channel);
            Log(text);
            m_heldBytes -= (__int64)ch->body.size();
            ch->FreeBody();
            ch->bytesRead = 0;
            continuing = false;
        }
        ch->headerType = m_header.headerType;
        ch->extended = m_header.extendedBytes != 0;
        ch->timestamp = ch->extended ? extendedValue : ReadBigEndian24(f);
        if (m_header.fieldBytes >= 7) {
            ch->bodyLength = ReadBigEndian24(f + 3);
            ch->messageType = f[6];
        }
        if (m_header.fieldBytes == 11)
            ch->messageStreamId = f[7] | (f[8] << 8) | (f[9] << 16) | ((unsigned)f[10] << 24);
        ch->absolute = m_header.headerType == 0;
        ch->absoluteTimestamp = ch->absolute ? ch->timestamp : m_lastAbsolute[m_channel] + ch->timestamp;
    } else if (!continuing) {
        // A type-3 chunk that starts a message repeats the last header, its delta included.
        if (m_header.extendedBytes)
            ch->timestamp = extendedValue;
        ch->absolute = 0;
        ch->absoluteTimestamp = m_lastAbsolute[m_channel] + ch->timestamp;
    }
    state = IsMediaType(ch->messageType) ? 24 : 23;
    if (continuing)
        return 0;
    m_lastAbsolute[m_channel] = ch->absoluteTimestamp;
    const int rc = StartMessage(*ch);
    if (rc)
        return rc;
    if (ch->bodyLength == 0) {
        state = 21;
        std::vector<BYTE> empty;
        if (IsMediaType(ch->messageType))
            return ch->messageType == kRtmpAggregate ? 0 : ProcessMediaMessage(ch->messageType, ch->absoluteTimestamp, empty);
        RTMPPacket header;
        header.messageType = ch->messageType;
        return DispatchPacket(header, empty);
    }
    return 0;
}

int RTMPConnection::StartMessage(RTMPPacket& ch)
{
    const unsigned limit = ch.messageType == kRtmpData ? kMaxDataBody
                           : IsMediaType(ch.messageType) ? kMaxMediaBody
                                                          : kMaxCommandBody;
    ch.bytesRead = 0;
    ch.discard = 0;
    ch.FreeBody();
    // Unfinished messages that hold too much: the oldest goes (a message begun and never ended
    // must not starve the stream that goes on).
    while (ch.bodyLength <= limit && m_heldBytes + ch.bodyLength > kMaxHeldBytes && DropOldestHeld(&ch)) {
    }
    if (ch.bodyLength > limit || m_heldBytes + ch.bodyLength > kMaxHeldBytes) {
        char text[120];
        std::snprintf(text, sizeof(text), "Message of type %d with %u bytes is read and dropped.\n", ch.messageType,
                      ch.bodyLength);
        Log(text);
        ch.discard = 1;
        return 0;
    }
    if (!ch.AllocBody(ch.bodyLength)) {
        Log("Err in RTMPConn 17\n");
        return 8;
    }
    m_heldBytes += ch.bodyLength;
    ch.heldSince = ++m_heldCount;
    return 0;
}

// The unfinished message held longest (other than keep) loses its body: the rest of its chunks
// are read and dropped.  False when there is none.
bool RTMPConnection::DropOldestHeld(const RTMPPacket* keep)
{
    RTMPPacket* oldest = nullptr;
    for (auto& entry : m_channels) {
        RTMPPacket& p = entry.second;
        if (&p != keep && !p.body.empty() && (!oldest || p.heldSince < oldest->heldSince))
            oldest = &p;
    }
    if (!oldest)
        return false;
    char text[140];
    std::snprintf(text, sizeof(text), "The unfinished message of %u bytes on chunk stream %u is dropped: unfinished messages hold too much.\n",
                  oldest->bodyLength, oldest->channel);
    Log(text);
    m_heldBytes -= (__int64)oldest->body.size();
    oldest->FreeBody();
    oldest->discard = 1;
    return true;
}

int RTMPConnection::ReadChunk(RTMPPacket& ch, bool* done, std::vector<BYTE>* body)
{
    *done = false;
    unsigned want = chunkRemainder > 0 ? chunkRemainder : chunkSizeIn;
    const unsigned left = ch.bodyLength - ch.bytesRead;
    if (want > left)
        want = left;
    unsigned ask = want;
    BYTE* target;
    BYTE dropped[kRecvBlockSize];  // a message read past goes through here
    if (ch.discard) {
        if (ask > sizeof(dropped))
            ask = sizeof(dropped);
        target = dropped;
    } else {
        target = ch.body.data() + ch.bytesRead;
    }
    int got = 0;
    const int rc = RecvSome(target, (int)ask, IsMediaType(ch.messageType) ? "recv data" : "recv pheader", &got);
    if (rc)
        return rc;
    ch.bytesRead += (unsigned)got;
    chunkRemainder = want - (unsigned)got;
    if (chunkRemainder > 0)
        return 0;
    state = 21;
    if (ch.bytesRead < ch.bodyLength)
        return 0;
    // The message is whole: its body leaves the chunk stream before anything acts on it.
    const bool wasDropped = ch.discard != 0;
    m_heldBytes -= (__int64)ch.body.size();
    body->swap(ch.body);
    ch.FreeBody();
    ch.bytesRead = 0;
    ch.discard = 0;
    *done = !wasDropped;
    return 0;
}

int RTMPConnection::RecvPacketBody()
{
    RTMPPacket* ch = Channel(m_channel);
    if (!ch)
        return -1;
    bool done = false;
    std::vector<BYTE> body;
    const int rc = ReadChunk(*ch, &done, &body);
    if (rc || !done)
        return rc;
    RTMPPacket header;
    header.messageType = ch->messageType;
    header.messageStreamId = ch->messageStreamId;
    header.bodyLength = (unsigned)body.size();
    m_stepResult = 0;
    int result = DispatchPacket(header, body);
    if (result == 0)
        result = m_stepResult;
    m_stepResult = 0;
    return result;
}

int RTMPConnection::DispatchPacket(const RTMPPacket& header, const std::vector<BYTE>& body)
{
    char text[96];
    const unsigned n = (unsigned)body.size();
    m_invokeStreamId = header.messageStreamId;
    switch (header.messageType) {
    case kRtmpChunkSize:
        return HandleChunkSize(header, body);
    case kRtmpAck:
        Log("Report: received\n");
        break;
    case kRtmpUserControl:
        HandlePing(body);
        break;
    case kRtmpWindowAckSize:
        Log("server BW\n");
        break;
    case kRtmpPeerBandwidth:
        Log("client BW\n");
        break;
    case kRtmpFlexStream:
        std::snprintf(text, sizeof(text), "Flex stream send, %lu bytes\n", (unsigned long)n);
        Log(text);
        break;
    case kRtmpFlexObject:
        std::snprintf(text, sizeof(text), "Flex shared object, %lu bytes\n", (unsigned long)n);
        Log(text);
        break;
    case kRtmpFlexMessage:
        std::snprintf(text, sizeof(text), "Flex message, %lu bytes\n", (unsigned long)n);
        Log(text);
        if (n > 1)
            HandleInvoke(body.data() + 1, n - 1);
        break;
    case kRtmpSharedObject:
        Log("shared object\n");
        break;
    case kRtmpInvoke:
        std::snprintf(text, sizeof(text), "Invoke received, %lu bytes\n", (unsigned long)n);
        Log(text);
        HandleInvoke(body.data(), n);
        break;
    default:
        std::snprintf(text, sizeof(text), "Unknown packet type received: 0x%02x\n", header.messageType);
        Log(text);
        break;
    }
    return 0;
}

int RTMPConnection::HandleChunkSize(const RTMPPacket&, const std::vector<BYTE>& body)
{
    if (body.size() < 4)
        return 0;
    unsigned size = ReadBigEndian32(body.data());
    char text[80];
    if (size == 0 || size > 0x7FFFFFFF) {
        std::snprintf(text, sizeof(text), "The server's chunk size %lu is refused.\n", (unsigned long)size);
        Log(text);
        return -1;
    }
    if (size > kMaxChunkSizeIn)
        size = kMaxChunkSizeIn;
    chunkSizeIn = size;
    std::snprintf(text, sizeof(text), "Change chunk size to %ld\n", (long)size);
    Log(text);
    return 0;
}

void RTMPConnection::HandlePing(const std::vector<BYTE>& body)
{
    const int event = body.size() >= 2 ? (int)ReadBigEndian16(body.data()) : -1;
    char text[80];
    std::snprintf(text, sizeof(text), "Received ping. type: %ld, len: %ld\n", (long)event, (long)body.size());
    Log(text);
    if (event == 6 && body.size() > 5)
        SendPing(7, ReadBigEndian32(body.data() + 2), 0);
    // A live server whose publisher stopped says "stream EOF" on our stream and then may fall
    // silent without closing.
    if (event == 1 && body.size() > 5 && ReadBigEndian32(body.data() + 2) == (unsigned)streamId &&
        m_playAnswered && StreamEofEndsPlay()) {
        Log("The stream ended (stream EOF).\n");
        Disconnect();
        EndOfPlay();
    }
}

// A stream without a known duration ends at its stream EOF once media came; one with a duration
// only when the media reached it (within the margin of the stream's end), so that an early EOF
// never makes a short file complete.
bool RTMPConnection::StreamEofEndsPlay() const
{
    if (url->duration <= 0)
        return downloadedDuration && *downloadedDuration > 0;
    const double d = (double)url->duration;
    const double margin = d * 0.01 > 1 ? 1.5 : 0.5;
    return reachedTime > 0 && d <= reachedTime * 0.001 + margin;
}

int RTMPConnection::SendPing(int eventType, unsigned value1, unsigned value2)
{
    char text[48];
    std::snprintf(text, sizeof(text), "Sending ping, type=0x%04x\n", eventType);
    Log(text);
    BYTE body[10];
    int n = WriteBigEndian16(body, (unsigned)eventType);
    n += WriteBigEndian32(body + n, value1);
    if (eventType == 3)
        n += WriteBigEndian32(body + n, value2);
    return SendChunked(2, 1, kRtmpUserControl, 0, GetMsClock(), body, (unsigned)n);
}

int RTMPConnection::SendServerBW()
{
    BYTE body[4];
    WriteBigEndian32(body, 1250000);
    return SendChunked(2, 0, kRtmpWindowAckSize, 0, 0, body, 4);
}

int RTMPConnection::SendBytesReceived()
{
    BYTE body[4];
    WriteBigEndian32(body, bytesReceived);
    bytesAcknowledged = bytesReceived;
    return SendChunked(2, 1, kRtmpAck, 0, 0, body, 4);
}
