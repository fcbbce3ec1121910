// protocols/RTMPConnectionAppend.cpp
// The resume of a stream without a known duration.  Such a stream (a live one above all) cannot be
// fetched again, so its part is never erased: while the stored keyframe is awaited the part stays
// whole, and when the server no longer has that keyframe the stream goes on after the part from its
// next keyframe, in times that continue after the part's last tag.
#include "protocols/RTMPConnection.h"
#include "protocols/AmfValue.h"
#include "protocols/RTMPSession.h"
#include "engine/ChunkFile.h"
#include "urlmodel/URL.h"
#include <cstdio>
#include <cstring>

namespace {

// The appended stream begins this long after the part's last tag: none of its frames overlaps the
// part's last ones.
const DWORD kAppendGapMs = 100;
const DWORD kMaxStoredKeyframe = 50000;
const DWORD kReadBlock = 65536;
const __int64 kFlvHeaderSize = 13;
enum { kAppendNone, kAwaitKeyframe, kAppending };

// A part read forward in blocks, for a walk over its tags.
class PartReader {
public:
    explicit PartReader(const char* path)
        : m_h(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, NULL)),
          m_block(kReadBlock)
    {
    }
    ~PartReader()
    {
        if (m_h != INVALID_HANDLE_VALUE)
            CloseHandle(m_h);
    }
    PartReader(const PartReader&) = delete;
    PartReader& operator=(const PartReader&) = delete;

    bool IsOpen() const { return m_h != INVALID_HANDLE_VALUE; }
    // n bytes (at most a block) at offset; false when the part does not hold them.
    bool Read(__int64 offset, BYTE* out, DWORD n)
    {
        if (n > kReadBlock || offset < 0)
            return false;
        if (offset < m_base || offset + n > m_base + m_have) {
            LARGE_INTEGER at;
            at.QuadPart = offset;
            DWORD got = 0;
            m_have = 0;
            if (!SetFilePointerEx(m_h, at, NULL, FILE_BEGIN) || !ReadFile(m_h, m_block.data(), kReadBlock, &got, NULL))
                return false;
            m_base = offset;
            m_have = got;
            if (got < n)
                return false;
        }
        std::memcpy(out, m_block.data() + (offset - m_base), n);
        return true;
    }

private:
    HANDLE m_h;
    std::vector<BYTE> m_block;
    __int64 m_base = 0;
    __int64 m_have = 0;
};

// What a walk over a part's whole tags found.
struct KeptPart {
    __int64 end = 0;                // after its last whole tag
    DWORD latest = 0;               // the latest time of its tags
    bool video = false;             // a video tag was among them
    RtmpKeyframe key = {-1, 0, 0};  // its last video keyframe
    RtmpKeyframe audio = {-1, 0, 0};  // its last audio tag
};

// Whole tags from `from` up to the end or to the first that is torn or no tag at all.
void WalkTags(PartReader& reader, __int64 from, __int64 size, KeptPart* kept)
{
    __int64 at = from;
    while (size - at >= 15) {
        BYTE head[12];
        BYTE previous[4];
        if (!reader.Read(at, head, 12))
            break;
        const BYTE type = head[0];
        const DWORD n = ReadBigEndian24(head + 1);
        if (size - at - 15 < (__int64)n || !reader.Read(at + 11 + n, previous, 4) ||
            ReadBigEndian32(previous) != n + 11)
            break;
        const DWORD t = ReadBigEndian24(head + 4) | ((DWORD)head[7] << 24);
        if (t > kept->latest)
            kept->latest = t;
        if (type == kRtmpVideo) {
            kept->video = true;
            if (n > 0 && (head[11] >> 4) == 1)
                kept->key = {at, t, n};
        } else if (type == kRtmpAudio) {
            kept->audio = {at, t, n};
        }
        at += 15 + (__int64)n;
    }
    kept->end = at;
}

// The keyframe a resume compares with: the last video keyframe, or the last audio tag of a part
// without video.
RtmpKeyframe LastKeyframe(const KeptPart& kept)
{
    return kept.video ? kept.key : kept.audio;
}

// The record names a tag of the part: a media tag of its size and time.
bool RecordTagThere(PartReader& reader, const KeyframeRecord& record, __int64 size)
{
    BYTE head[12];
    if (record.offset < kFlvHeaderSize || record.offset > size - 15 || !reader.Read(record.offset, head, 12))
        return false;
    return (head[0] == kRtmpAudio || head[0] == kRtmpVideo) && ReadBigEndian24(head + 1) == record.dataSize &&
           (ReadBigEndian24(head + 4) | ((DWORD)head[7] << 24)) == record.timestamp;
}

// The part's whole tags and the keyframe a resume compares with: its last one, walked to from the
// record's tag when that is there, else from the part's first tag; with the keyframe's first bytes.
bool FindKeptPart(const char* path, const KeyframeRecord& record, __int64 size, KeptPart* kept,
                  std::vector<BYTE>* stored)
{
    PartReader reader(path);
    if (!reader.IsOpen())
        return false;
    if (RecordTagThere(reader, record, size))
        WalkTags(reader, record.offset, size, kept);
    if (LastKeyframe(*kept).offset < 0) {
        *kept = KeptPart();
        WalkTags(reader, kFlvHeaderSize, size, kept);
    }
    const RtmpKeyframe key = LastKeyframe(*kept);
    const DWORD n = key.dataSize < kMaxStoredKeyframe ? key.dataSize : kMaxStoredKeyframe;
    if (key.offset < 0 || n < 12)
        return false;
    stored->resize(n);
    return reader.Read(key.offset, stored->data(), n);
}

bool IsOnMetaData(const BYTE* body, unsigned n)
{
    return n >= 13 && body[0] == 0x02 && ReadBigEndian16(body + 1) == 10 &&
           std::memcmp(body + 3, "onMetaData", 10) == 0;
}

} // namespace

// Only the range that holds the whole recording: a stream with a duration has its ranges fetched
// again at will, and a stored part after this one means an earlier run knew the duration.  The
// duration is the one this run's metadata gave, else the one an earlier run stored.
bool RTMPConnection::KeepsPartWithoutDuration(const ChunksListItem* item)
{
    if (!item || item != Chunks().head || item->next || item->endTime != 0 || !item->fileName)
        return false;
    if (url->duration <= 0)
        session->LoadDuration();
    return url->duration <= 0;
}

// The part's whole tags stay (a torn last tag goes), and its last keyframe is the one the stream is
// compared with (the record's, when its tag is there).  False when the part holds no keyframe: the
// resume then goes its usual way.
bool RTMPConnection::ResumeKeepingPart(const KeyframeRecord& record, __int64 partSize)
{
    ChunksListItem* item = lpListItem;
    KeptPart kept;
    std::vector<BYTE> stored;
    try {
        if (!FindKeptPart(item->fileName, record, partSize, &kept, &stored))
            return false;
    } catch (...) {
        return false;
    }
    const RtmpKeyframe key = LastKeyframe(kept);
    if (key.offset != record.offset) {
        const KeyframeRecord found = {key.offset, key.timestamp, key.dataSize};
        session->WriteKeyframeRecord(item->ID, found);
    }
    startTime = key.timestamp;
    m_resumeCut = key.offset + key.dataSize + 15;
    if (!partFile.IsOpen())
        partFile.OpenForAppend(item->fileName);
    char text[160];
    if (partSize > kept.end) {
        std::snprintf(text, sizeof(text), "The part ends in a torn tag: its last %lu bytes go.\n",
                      (unsigned long)(partSize - kept.end));
        Log(text);
        CutPartBy(partSize - kept.end);
    }
    if (start > kept.end && downloadedCounter)
        *downloadedCounter -= start - kept.end;
    received = start = kept.end;
    storedKeyframe.swap(stored);
    keyframeComparePending = resumeCompareArmed = skipUntilKeyframe = 1;
    keyframeInMessage = 0;
    writeFlvHeader = 0;
    startPosition = startTime;
    mediaSinceResume = 0;
    m_keepPart = 1;
    m_keptEndTime = kept.latest;
    m_appendKeyType = kept.video ? kRtmpVideo : kRtmpAudio;
    std::snprintf(text, sizeof(text),
                  "The stream has no known duration: its part is kept whole while the keyframe at %lu ms is awaited.\n",
                  (unsigned long)startTime);
    Log(text);
    return true;
}

// The stored keyframe is not in the stream.  Without a known duration the part stays whole and the
// stream goes on after it; with one (metadata may have given it since) the part is cut back to its
// keyframe and the usual step back follows.
bool RTMPConnection::AppendAfterPart()
{
    if (!m_keepPart || url->duration > 0) {
        CutKeptTail();
        return false;
    }
    m_keepPart = 0;
    m_append = kAwaitKeyframe;
    skipUntilKeyframe = keyframeComparePending = resumeCompareArmed = armedAtDisconnect = 0;
    keyframeInMessage = 0;
    storedKeyframe.clear();
    const unsigned __int64 at = (unsigned __int64)m_keptEndTime + kAppendGapMs;
    m_appendAt = at > 0xFFFFFFFF ? 0xFFFFFFFF : (DWORD)at;
    Log("The stored keyframe is not in the stream: the part is kept whole and the stream goes on after it from its "
        "next keyframe.\n");
    return true;
}

// The part was kept whole while its keyframe was awaited: the resume at that keyframe (or the step
// back from it) goes on right after its tag.
void RTMPConnection::CutKeptTail()
{
    if (!m_keepPart)
        return;
    m_keepPart = 0;
    if (received <= m_resumeCut)
        return;
    CutPartBy(received - m_resumeCut);
    if (downloadedCounter)
        *downloadedCounter -= received - m_resumeCut;
    received = start = m_resumeCut;
}

void RTMPConnection::CutPartBy(__int64 n)
{
    while (n > 0) {
        const DWORD step = n > 0x40000000 ? 0x40000000 : (DWORD)n;
        if (partFile.CutEnd(step) != 0)
            return;
        n -= step;
    }
}

// Whether a tag of the stream goes after the kept part, and at what time: from the first keyframe
// (the first audio tag of a part without video) on, each at its distance from that keyframe after
// the part's end.  Media older than that keyframe would go back in time, and a second onMetaData
// would stand in the middle of the file: both are left out.
bool RTMPConnection::AppendedTime(BYTE type, DWORD t, const BYTE* body, unsigned n, DWORD* written)
{
    const bool media = type == kRtmpAudio || type == kRtmpVideo;
    if (!media && (m_append == kAwaitKeyframe || IsOnMetaData(body, n)))
        return false;
    if (m_append == kAwaitKeyframe) {
        const bool key = m_appendKeyType == kRtmpVideo ? type == kRtmpVideo && n > 5 && (body[0] >> 4) == 1
                                                       : type == kRtmpAudio && n >= 2;
        if (!key)
            return false;
        m_append = kAppending;
        m_appendFrom = t;
        lastTime = reachedTime = m_appendAt;
        char text[160];
        std::snprintf(text, sizeof(text),
                      "The stream goes on after the part from its keyframe at %lu ms, written at %lu ms.\n",
                      (unsigned long)t, (unsigned long)m_appendAt);
        Log(text);
    }
    if (t < m_appendFrom)
        return false;
    const unsigned __int64 at = (unsigned __int64)m_appendAt + (t - m_appendFrom);
    if (at > 0xFFFFFFFF)
        return false;
    *written = (DWORD)at;
    return true;
}
