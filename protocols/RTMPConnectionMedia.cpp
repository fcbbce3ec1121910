// protocols/RTMPConnectionMedia.cpp
// Media messages into FLV tags: each audio, video and data message is written whole, with its tag
// header and previous tag size, in one write; an aggregate message's tags are written with their
// sizes set right.  A write that fails is taken back out of the part, so no torn tag stays.
#include "protocols/RTMPConnection.h"
#include "protocols/AmfValue.h"
#include "protocols/RTMPSession.h"
#include "foundation/FixedText.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include <cstdio>
#include <cstring>

namespace {

const BYTE kFlvHeader[13] = {'F', 'L', 'V', 0x01, 0x05, 0, 0, 0, 0x09, 0, 0, 0, 0};
const unsigned kAckWindow = 614400;
// A media time that leaps past the last one by more than twice the stream's duration and a minute
// is damage, not the stream; after this many in one range the range is given up.
const int kMostTimesBeyondStream = 3;

void TagHeader(BYTE* out, BYTE type, unsigned size, DWORD timestamp)
{
    out[0] = type;
    WriteBigEndian24(out + 1, size);
    WriteBigEndian24(out + 4, timestamp & 0xFFFFFF);
    out[7] = (BYTE)(timestamp >> 24);
    out[8] = out[9] = out[10] = 0;
}

DWORD TagTime(const BYTE* tag)
{
    return ReadBigEndian24(tag + 4) | ((DWORD)tag[7] << 24);
}

// What a resumed range does with media before it met its stored keyframe.
enum { kResumeSkip, kResumeMatched, kResumeMismatch };
// The times a server sends after a resumed play: not known yet, counted from 0 at the keyframe
// asked for, or the stream's own.
enum { kBaseUnknown, kBaseRelative, kBaseAbsolute };

bool IsMedia(BYTE type)
{
    return type == kRtmpAudio || type == kRtmpVideo;
}

} // namespace

bool RTMPConnection::IsKeyframe(BYTE type, const BYTE* body, unsigned length) const
{
    if (session->audioOnly)
        return type == kRtmpAudio;
    return type == kRtmpVideo && length > 0 && (body[0] >> 4) == 1;
}

int RTMPConnection::ReadMediaPacket(RTMPPacket& packet)
{
    if (m_playAnswered)
        mediaSinceResume = 1;
    bool done = false;
    std::vector<BYTE> body;
    const int rc = ReadChunk(packet, &done, &body);
    if (rc || !done)
        return rc;
    return ProcessMediaMessage(packet.messageType, packet.absoluteTimestamp, body);
}

// A fresh range's first media: a server that counts from the time asked starts near 0, one that
// keeps the stream's own times starts near the time asked, at a keyframe before or after it.
void RTMPConnection::TimestampBase(DWORD t)
{
    if (t == 0)
        return;
    if (t == startTime) {
        rebaseTimestamps = 0;
        return;
    }
    if (received == 0 && !resumedItem && startTime > 0 && (unsigned __int64)t * 2 >= startTime) {
        char text[80];
        std::snprintf(text, sizeof(text), "!ReadMediaPacket s1b2, change RTS, ts=%ld\n", (long)t);
        Log(text);
        startTime = lastTime = t;
        rebaseTimestamps = 0;
    }
}

bool RTMPConnection::IsStoredKind(BYTE type, const BYTE* body, unsigned length) const
{
    if (storedKeyframe.empty() || type != storedKeyframe[0])
        return false;
    return type != kRtmpVideo || (length > 0 && (body[0] >> 4) == 1);
}

// A resumed range writes nothing until it met its stored keyframe: what comes before it is in the
// part already.  After the play a server counts from 0 at the keyframe asked for, keeps the
// stream's own times, or (one that cannot seek) starts the stream over in its own times.  A first
// keyframe at time 0 is compared as the stored one; when it differs, or at any other time, the
// times are the stream's own: media before the stored keyframe's time are skipped, the keyframe at
// its time is compared, and media past it before it came mean it is not there.
int RTMPConnection::ResumeStep(BYTE type, DWORD t, const BYTE* data, unsigned n)
{
    if (!IsMedia(type))
        return kResumeSkip;
    char text[120];
    if (m_resumeBase == kBaseUnknown && t != 0) {
        m_resumeBase = kBaseAbsolute;
        std::snprintf(text, sizeof(text), "The stream keeps its own times after the resume, ts=%ld\n", (long)t);
        Log(text);
    }
    const bool stored = IsStoredKind(type, data, n);
    if (m_resumeBase == kBaseAbsolute) {
        if (t > startTime) {
            std::snprintf(text, sizeof(text), "The stream resumed after the stored keyframe, ts=%ld\n", (long)t);
            Log(text);
            return kResumeMismatch;
        }
        if (t < startTime || !stored)
            return kResumeSkip;
    } else if (!stored) {
        return kResumeSkip;
    }
    std::vector<BYTE> tag;
    try {
        tag.resize(11 + (size_t)n + 4);
    } catch (...) {
        return kResumeMismatch;
    }
    TagHeader(tag.data(), type, n, startTime);
    if (n)
        std::memcpy(tag.data() + 11, data, n);
    WriteBigEndian32(tag.data() + 11 + n, n + 11);
    keyframeInMessage = 1;
    if (CompareStored(tag.data(), (unsigned)tag.size()) == 0) {
        rebaseTimestamps = m_resumeBase == kBaseAbsolute ? 0 : 1;
        return kResumeMatched;
    }
    if (m_resumeBase == kBaseUnknown && startTime != 0) {
        m_resumeBase = kBaseAbsolute;
        Log("The stream starts over in its own times: what comes before the stored keyframe is skipped.\n");
        return kResumeSkip;
    }
    Log("Key frame doesn't match!\r\n");
    return kResumeMismatch;
}

int RTMPConnection::CompareStored(const BYTE* tag, unsigned length)
{
    const size_t n = storedKeyframe.size();
    if (n > length || std::memcmp(tag, storedKeyframe.data(), n) != 0)
        return 30075;
    keyframeComparePending = 0;
    url->keyframeAligned = 1;
    if (session->resumeCapability == kResumeUnknown)
        session->set_rest_cpbl(kResumeSupported);
    Log("The stored keyframe matches: the range goes on.\n");
    return 0;
}

// A damaged stream (a wrong time delta in a chunk header carries on to every later message of its
// chunk stream) would end the range hours past the stream's end and be joined as complete: the
// message is refused and the range goes on from its last keyframe record; a server that keeps
// sending such times gets no more of this range, and the run fails with what it has kept.  The
// first media of a play set where the stream's times begin (a server may count from any time).
int RTMPConnection::RefuseTimeBeyondStream(BYTE type, DWORD time, DWORD previous)
{
    if ((type != kRtmpAudio && type != kRtmpVideo) || url->duration <= 0 || time <= previous ||
        (double)(time - previous) <= (double)url->duration * 2000.0 + 60000.0)
        return 0;
    char text[120];
    std::snprintf(text, sizeof(text), "Media time %lu lies far past the stream's end: the stream is damaged.\n",
                  (unsigned long)time);
    Log(text);
    if (++m_timesBeyondStream > kMostTimesBeyondStream) {
        Log("The range is given up: the server keeps sending times past the stream's end.\n");
        Disconnect();
        inUse = 0;
        state = 14;
        return 0;
    }
    return -2;
}

// Media a server sends before it started our play (or without ever being asked) are not the range's.
bool RTMPConnection::MediaLeftOut()
{
    if (m_playAnswered)
        return false;
    if (!m_mediaLeftOut) {
        Log("Media before the play was started on our stream are left out.\n");
        m_mediaLeftOut = 1;
    }
    return true;
}

// A resumed range's message before its stored keyframe came: skipped, compared when it may be the
// keyframe, or the end of the skip when it is.
int RTMPConnection::SkipToStoredKeyframe(BYTE type, DWORD t, const std::vector<BYTE>& body)
{
    const unsigned n = (unsigned)body.size();
    skippingMessage = 1;
    const int step = ResumeStep(type, t, body.data(), n);
    if (IsMedia(type)) {
        m_firstMediaOfPlay = 0;
        if (t > m_skipReached) {
            m_skipReached = t;
            m_skipAdvanced = 1;
        }
    }
    ResetIdleTimer();
    if (type == kRtmpData)
        HandleMetaData(body.data(), n);
    if (step == kResumeMismatch)
        return AppendAfterPart() ? AppendMessage(type, t, body) : 30075;
    if (step == kResumeMatched) {
        ResumeMatched();
        reachedTime = lastTime = startTime;
    }
    return 0;
}

void RTMPConnection::ResumeMatched()
{
    skipUntilKeyframe = 0;
    CutKeptTail();
}

bool RTMPConnection::LeftOutAsSmall(BYTE type, const BYTE* data, unsigned n)
{
    char text[80];
    if (type == kRtmpVideo && n == 2 && (data[0] >> 4) == 5) {
        Log("Video info/command packet\n");
        return true;
    }
    if (type == kRtmpVideo && n <= 5) {
        std::snprintf(text, sizeof(text), "Small video packet, size=%ld\n", (long)n);
        Log(text);
        return true;
    }
    if (type == kRtmpAudio && n < 2) {
        std::snprintf(text, sizeof(text), "Small audio packet, size=%ld\n", (long)n);
        Log(text);
        return true;
    }
    return false;
}

// A message of a stream that goes on after its kept part: at its time there, or left out.  Its
// metadata are not read: the part stays the one range of the recording whatever they say.
int RTMPConnection::AppendMessage(BYTE type, DWORD t, const std::vector<BYTE>& body)
{
    const unsigned n = (unsigned)body.size();
    const BYTE* data = body.data();
    ResetIdleTimer();
    if (IsMedia(type))
        m_firstMediaOfPlay = 0;
    DWORD current = 0;
    skippingMessage = 1;
    if (!AppendedTime(type, t, data, n, &current) || LeftOutAsSmall(type, data, n))
        return 0;
    if (type == kRtmpData && current < lastTime) {
        Log("A data message before the written media time is left out.\n");
        return 0;
    }
    skippingMessage = 0;
    std::vector<BYTE> tag;
    try {
        tag.resize(11 + (size_t)n + 4);
    } catch (...) {
        return 8;
    }
    TagHeader(tag.data(), type, n, current);
    if (n)
        std::memcpy(tag.data() + 11, data, n);
    WriteBigEndian32(tag.data() + 11 + n, n + 11);
    reachedTime = current;
    if (IsKeyframe(type, data, n)) {
        lastKeyframe.offset = received;
        lastKeyframe.timestamp = current;
        lastKeyframe.dataSize = n;
        keyframeInMessage = 1;
    }
    return WriteFlvData(tag.data(), (unsigned)tag.size());
}

int RTMPConnection::ProcessMediaMessage(BYTE type, DWORD t, const std::vector<BYTE>& body)
{
    if (MediaLeftOut())
        return 0;
    mediaSinceResume = 1;
    if (type == kRtmpAggregate)
        return ProcessAggregate(body);
    const unsigned n = (unsigned)body.size();
    const BYTE* data = body.data();
    const bool firstOfPlay = m_firstMediaOfPlay != 0;
    if (type == kRtmpAudio)
        session->mediaKinds |= 4;
    else if (type == kRtmpVideo)
        session->mediaKinds |= 1;
    session->audioOnly = (session->mediaKinds & 4) && !(session->mediaKinds & 1);
    skippingMessage = 0;
    keyframeInMessage = 0;
    if (m_append)
        return AppendMessage(type, t, body);
    if (skipUntilKeyframe && keyframeComparePending)
        return SkipToStoredKeyframe(type, t, body);
    if (skipUntilKeyframe && rebaseTimestamps)
        TimestampBase(t);
    if (IsMedia(type))
        m_firstMediaOfPlay = 0;
    const DWORD current = t + (rebaseTimestamps ? startTime : 0);
    if (const int refused = firstOfPlay ? 0 : RefuseTimeBeyondStream(type, current, lastTime))
        return refused;
    if (state == 14)
        return 0;
    reachedTime = current;
    bool write = !LeftOutAsSmall(type, data, n);
    if (write && skipUntilKeyframe) {
        if (resumeCompareArmed && !keyframeComparePending) {
            skipUntilKeyframe = 0;
        } else if (t != 0 && (t != startTime || rebaseTimestamps)) {
            skipUntilKeyframe = 0;
        } else {
            write = false;
            skippingMessage = 1;
        }
    }
    // A data message older than what is written (a status event at time 0) would turn the file's
    // times back.
    if (write && type == kRtmpData && current < lastTime) {
        Log("A data message before the written media time is left out.\n");
        write = false;
    }
    std::vector<BYTE> tag;
    if (write) {
        try {
            tag.resize(11 + (size_t)n + 4);
        } catch (...) {
            return 8;
        }
        TagHeader(tag.data(), type, n, current);
        if (n)
            std::memcpy(tag.data() + 11, data, n);
        WriteBigEndian32(tag.data() + 11 + n, n + 11);
    }
    int rc = 0;
    if (write) {
        if (IsKeyframe(type, data, n)) {
            lastKeyframe.offset = received + (writeFlvHeader && startPosition == 0 ? 13 : 0);
            lastKeyframe.timestamp = current;
            lastKeyframe.dataSize = n;
            keyframeInMessage = 1;
        }
        rc = WriteFlvData(tag.data(), (unsigned)tag.size());
    }
    ResetIdleTimer();
    if (type == kRtmpData)
        HandleMetaData(data, n);
    return rc;
}

// One tag of an aggregate message: 0 when it is written (at *current), 1 when it is left out, 30075
// when the stored keyframe is not there.
int RTMPConnection::AggregateTagStep(BYTE type, DWORD t, const BYTE* data, unsigned size, DWORD* current)
{
    *current = t;
    if (!m_append && skipUntilKeyframe && keyframeComparePending) {
        const int step = ResumeStep(type, t, data, size);
        if (IsMedia(type) && t > m_skipReached) {
            m_skipReached = t;
            m_skipAdvanced = 1;
        }
        if (step == kResumeMatched) {
            ResumeMatched();
            reachedTime = lastTime = startTime;
        }
        if (step != kResumeMismatch)
            return 1;
        if (!AppendAfterPart())
            return 30075;
    }
    if (m_append) {
        if (!AppendedTime(type, t, data, size, current))
            return 1;
        reachedTime = *current;
        return 0;
    }
    skipUntilKeyframe = 0;
    reachedTime = t;
    return 0;
}

int RTMPConnection::ProcessAggregate(const std::vector<BYTE>& body)
{
    const unsigned n = (unsigned)body.size();
    const BYTE* b = body.data();
    DWORD previous = lastTime;
    bool first = m_firstMediaOfPlay != 0;
    // The times of a stream that goes on after its kept part are the server's, not the file's.
    for (unsigned at = 0; !m_append && n >= 11 && at <= n - 11;) {
        const BYTE type = b[at];
        const DWORD t = TagTime(b + at);
        if (const int refused = first ? 0 : RefuseTimeBeyondStream(type, t, previous))
            return refused;
        if (type == kRtmpAudio || type == kRtmpVideo) {
            first = false;
            previous = t;
        }
        if (state == 14)
            return 0;
        const unsigned size = ReadBigEndian24(b + at + 1);
        if (size > n - at - 11)
            break;
        at += 11 + size + (n - at - 11 - size >= 4 ? 4 : n - at - 11 - size);
    }
    std::vector<BYTE> out;
    unsigned pos = 0;
    int result = 0;
    char text[160];
    while (pos < n) {
        if (n - pos < 11) {
            std::snprintf(text, sizeof(text), "Stream corrupted, packetBytesRead=%ld, data_size=%ld, packetBodySize=%ld\n",
                          (long)pos, 0L, (long)n);
            Log(text);
            result = -2;
            break;
        }
        const BYTE* tag = b + pos;
        const BYTE type = tag[0];
        const unsigned size = ReadBigEndian24(tag + 1);
        const DWORD t = TagTime(tag);
        if (size > n - pos - 11) {
            std::snprintf(text, sizeof(text), "Stream corrupted, packetBytesRead=%ld, data_size=%ld, packetBodySize=%ld\n",
                          (long)pos, (long)size, (long)n);
            Log(text);
            result = -2;
            break;
        }
        keyframeInMessage = 0;
        if (type == kRtmpAudio)
            session->mediaKinds |= 4;
        else if (type == kRtmpVideo)
            session->mediaKinds |= 1;
        session->audioOnly = (session->mediaKinds & 4) && !(session->mediaKinds & 1);
        DWORD current = t;
        const int step = AggregateTagStep(type, t, tag + 11, size, &current);
        if (step == 30075) {
            result = 30075;
            break;
        }
        skippingMessage = step != 0;
        const bool key = IsKeyframe(type, tag + 11, size);
        if (type == kRtmpData && !m_append)
            HandleMetaData(tag + 11, size);
        const unsigned whole = 11 + size;
        bool sizeThere = n - pos - whole >= 4;
        if (!sizeThere)
            Log("TagSize not found!\n");
        std::vector<BYTE> one(tag, tag + whole);
        one.resize(whole + 4);
        WriteBigEndian32(one.data() + whole, whole);  // a wrong previous tag size is set right
        if (current != t)
            TagHeader(one.data(), type, size, current);
        if (!skippingMessage) {
            if (key) {
                lastKeyframe.offset = received + (writeFlvHeader && startPosition == 0 ? 13 : 0) + (__int64)out.size();
                lastKeyframe.timestamp = current;
                lastKeyframe.dataSize = size;
                keyframeInMessage = 1;
            }
            out.insert(out.end(), one.begin(), one.end());
        }
        pos += whole + (sizeThere ? 4 : n - pos - whole);
    }
    ResetIdleTimer();
    if (!out.empty()) {
        const int rc = WriteFlvData(out.data(), (unsigned)out.size());
        if (rc)
            return rc;
    }
    return result;
}

int RTMPConnection::WriteTagBytes(const BYTE* bytes, unsigned length)
{
    DWORD written = 0;
    if (partFile.Write(bytes, length, &written))
        return 0;
    const DWORD error = GetLastError();
    char text[160];
    std::snprintf(text, sizeof(text), "File write error! Received %d bytes, wrote %d bytes, errCode = %ld\n", (int)length,
                  (int)written, (long)error);
    Log(text);
    // The part ends after its last whole tag: what a short write left goes.
    if (written)
        partFile.CutEnd(written);
    if (error == ERROR_ACCESS_DENIED && log)
        log->SetExitMessage(GetFixedText(20283));
    if (CheckDiskSpace()) {
        session->Stop();
        return -5;
    }
    if (lpListItem && lpListItem->fileName)
        partFile.OpenForAppend(lpListItem->fileName);
    return -2;
}

void RTMPConnection::CountWritten(unsigned n)
{
    received += n;
    totalReceived += n;
    if (downloadedCounter)
        *downloadedCounter += n;
    if (cycleCounter)
        *cycleCounter += n;
}

int RTMPConnection::WriteFlvData(const BYTE* bytes, unsigned length)
{
    const DWORD timeBefore = lastTime;
    if (writeFlvHeader && startPosition == 0) {
        const int rc = WriteTagBytes(kFlvHeader, sizeof(kFlvHeader));
        if (rc)
            return rc;
        writeFlvHeader = 0;
        CountWritten(sizeof(kFlvHeader));
    }
    const int rc = WriteTagBytes(bytes, length);
    if (rc)
        return rc;
    if (bytesReceived - bytesAcknowledged > kAckWindow)
        SendBytesReceived();
    CountWritten(length);
    CountGap();
    ResetIdleTimer();
    failCount = 0;
    if (!reachedNextRange && downloadedDuration)
        *downloadedDuration += ((double)reachedTime - (double)lastTime) * 0.001;
    lastTime = reachedTime;
    AfterWrite(timeBefore);
    return 0;
}
