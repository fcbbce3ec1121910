// protocols/RTMPConnectionRanges.cpp
// Time ranges: taking and continuing a range, the resume at a stored keyframe, the step back by
// one keyframe, the match of a keyframe in the next range's part, taking the next range over and
// completing a range.
#include "protocols/RTMPConnection.h"
#include "protocols/AmfValue.h"
#include "protocols/RTMPSession.h"
#include "engine/ChunkFile.h"
#include "foundation/FixedText.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const DWORD kMaxStoredKeyframe = 50000;
const int kMaxKeyframeSteps = 10;
const int kMaxCompares = 10;
const DWORD kCompareBlock = 65536;

bool ReadAt(HANDLE h, __int64 offset, BYTE* buffer, DWORD n, DWORD* got)
{
    LARGE_INTEGER at;
    at.QuadPart = offset;
    *got = 0;
    return SetFilePointerEx(h, at, NULL, FILE_BEGIN) && ReadFile(h, buffer, n, got, NULL);
}

HANDLE OpenShared(const char* path)
{
    return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, NULL);
}

} // namespace

void RTMPConnection::GiveBackDuration(DWORD from, DWORD to)
{
    if (downloadedDuration && to > from)
        *downloadedDuration -= (to - from) * 0.001;
}

void RTMPConnection::DisconnectOther(RTMPConnection* other)
{
    if (!other || other == this)
        return;
    other->Disconnect();
    other->state = 7;
    other->reachedNextRange = 0;
    other->nextRangeTime = 0;
}

int RTMPConnection::TakeOrContinueRange()
{
    ChunksList& list = Chunks();
    if (start == -1 || !lpListItem) {
        if (session->fileSize)
            fileSize = session->fileSize;
        keyframeBackCount = compareCount = 0;
        m_timesBeyondStream = 0;
        m_keepPart = m_append = 0;
        keyframeComparePending = resumeCompareArmed = armedAtDisconnect = 0;
        streamEnded = reachedNextRange = 0;
        nextRangeTime = 0;
        nextPartScanPosition = 0;
        lastStoredKeyframeOffset = lastKeyframe.offset = -1;
        storedKeyframe.clear();
        if (list.head) {
            if (!list.Insert(this, list.fromRegistry, 0, 0)) {
                Disconnect();
                state = 14;
                return 1;
            }
            if (resumedItem) {
                OnRtmpResume();
                OnChangeBounds();
                url->keyframeAligned = 1;
                session->set_rest_cpbl(kResumeSupported);
            } else {
                startPosition = startTime;
                start = 0;
                received = 0;
                skipUntilKeyframe = 1;
                rebaseTimestamps = 1;
            }
        } else {
            const int rc = list.InitFirst(this, session->partFilePath);
            if (rc)
                return rc;
            if (start < 0)
                start = 0;
            received = 0;
            if (start > 0) {
                OnRtmpResume();
                OnChangeBounds();
            }
        }
        if (end == 0)
            end = fileSize - 1;
        if (state == 7)
            return 1;  // the stored range was complete already
        return 0;
    }
    if (mediaSinceResume) {
        if (received > start)
            start = received;
        received = 0;
        OnRtmpResume();
    } else {
        resumeCompareArmed = armedAtDisconnect;
    }
    if (state == 7)
        return 1;
    if (received == 0) {
        partFile.Create(lpListItem->fileName);
        start = 0;
        startPosition = startTime;
        skipUntilKeyframe = !(writeFlvHeader && startTime == 0);
    }
    if (timeAtDisconnect > startTime) {
        if (reachedNextRange && nextRangeTime > startTime) {
            GiveBackDuration(startTime, nextRangeTime);
            reachedNextRange = 0;
            nextRangeTime = 0;
        } else {
            GiveBackDuration(startTime, timeAtDisconnect);
        }
    }
    timeAtDisconnect = 0;
    return 0;
}

// A range whose stored keyframe record says it reached the stream's end is complete: its part ends
// where the record says and nothing more is fetched for it.
static bool EndsTheStream(const KeyframeRecord& kf)
{
    return kf.timestamp == kRtmpEndOfStream;
}

void RTMPConnection::OnRtmpResume()
{
    rebaseTimestamps = 1;
    m_keepPart = m_append = 0;
    ChunksListItem* item = lpListItem;
    if (!item)
        return;
    ChunksList& list = Chunks();
    KeyframeRecord kf = {};
    const bool have = session->ReadKeyframeRecord(item->ID, &kf) && kf.offset >= 0 && kf.dataSize <= 0xFFFFFF;
    __int64 resumePoint = 0;
    if (have) {
        resumePoint = kf.offset + kf.dataSize + 15;
        if (!EndsTheStream(kf))
            startTime = kf.timestamp;
    } else if (item->startTime != 0) {
        return;
    }
    storedKeyframe.clear();
    __int64 partSize = 0;
    partFile.GetSize(&partSize);
    if (have && EndsTheStream(kf)) {
        if (partSize < resumePoint) {
            Log("OnRtmpResume err 3042\n");
            StartRangeOver();
            return;
        }
        // The range was complete: the record gives its part's end.  A record naming a keyframe (as
        // earlier versions wrote it) says nothing of the tags after it, which are the range's too:
        // the part is kept whole.
        if (kf.dataSize == 0 && partSize > resumePoint)
            partFile.CutEnd((DWORD)(partSize - resumePoint));
        else if (kf.dataSize != 0)
            resumePoint = partSize;
        if (start > resumePoint && downloadedCounter)
            *downloadedCounter -= start - resumePoint;
        received = start = resumePoint;
        Log("The stored range reached the stream's end.\n");
        Disconnect();
        state = 7;
        partFile.Close();
        item->isCmpleted = 1;
        item->conn = nullptr;
        OnComplete(0);
        return;
    }
    // A stream that cannot be fetched again keeps its part, at time 0 too.
    if (have && KeepsPartWithoutDuration(item) && ResumeKeepingPart(kf, partSize))
        return;
    if (!have || (startTime == 0 && item == list.head)) {
        startTime = 0;
        Log("OnRtmpResume, ts=0, this is first part!\n");
        session->DeleteKeyframeRecord(item->ID);
        partFile.Create(item->fileName);
        if (downloadedCounter)
            *downloadedCounter -= received > start ? received : (start > 0 ? start : 0);
        writeFlvHeader = 1;
        skipUntilKeyframe = 0;
        received = start = 0;
        startPosition = 0;
        keyframeComparePending = keyframeInMessage = 0;
        keyframeBackCount = 0;
        streamEnded = reachedNextRange = 0;
        nextRangeTime = 0;
        armedAtDisconnect = 0;
        mediaSinceResume = 0;
        return;
    }
    const DWORD stored = kf.dataSize < kMaxStoredKeyframe ? kf.dataSize : kMaxStoredKeyframe;
    // A part shorter than its record cannot be resumed there: extending it would add bytes that
    // were never received.
    if (partSize < resumePoint || stored < 12) {
        Log("OnRtmpResume err 3042\n");
        StartRangeOver();
        return;
    }
    try {
        storedKeyframe.resize(stored);
    } catch (...) {
        StartRangeOver();
        return;
    }
    BYTE read = 0;
    if (partFile.ReadTagAt(kf.offset, kf.dataSize + 11, storedKeyframe.data(), stored, &read) != 0) {
        partFile.OpenForAppend(item->fileName);
        StartRangeOver();
        return;
    }
    if (!read)
        storedKeyframe.clear();
    keyframeComparePending = read;
    startPosition = startTime;
    if (start > resumePoint && downloadedCounter)
        *downloadedCounter -= start - resumePoint;
    received = start = resumePoint;
    skipUntilKeyframe = 1;
    resumeCompareArmed = keyframeComparePending;
    if (url->duration <= 0)
        session->LoadDuration();
    mediaSinceResume = 0;
}

int RTMPConnection::OneKeyFrameBack()
{
    if (keyframeBackCount >= kMaxKeyframeSteps || !lpListItem)
        return -1;
    Log("OneKeyFrameBack\n");
    KeyframeRecord kf = {};
    if (!session->ReadKeyframeRecord(lpListItem->ID, &kf) || kf.offset <= 0)
        return -1;
    const __int64 oldResume = kf.offset + kf.dataSize + 15;
    storedKeyframe.clear();
    __int64 position = kf.offset;
    BYTE* bytes = nullptr;
    DWORD length = 0;
    BYTE read = 0;
    const int rc = partFile.FindLastFlvKeyframe(session->audioOnly, &position, &bytes, &length, &read);
    if (rc != 0 || !bytes || length < 12) {
        std::free(bytes);
        if (!partFile.IsOpen())
            partFile.OpenForAppend(lpListItem->fileName);
        return -1;
    }
    try {
        storedKeyframe.assign(bytes, bytes + length);
    } catch (...) {
        std::free(bytes);
        return -1;
    }
    std::free(bytes);
    const DWORD size = ReadBigEndian24(storedKeyframe.data() + 1);
    startTime = ReadBigEndian24(storedKeyframe.data() + 4) | ((DWORD)storedKeyframe[7] << 24);
    KeyframeRecord back = {position, startTime, size};
    session->WriteKeyframeRecord(lpListItem->ID, back);
    lastStoredKeyframeOffset = lastKeyframe.offset = position;
    lastKeyframe.timestamp = startTime;
    lastKeyframe.dataSize = size;
    startPosition = startTime;
    const __int64 newResume = position + size + 15;
    if (oldResume > newResume && downloadedCounter)
        *downloadedCounter -= oldResume - newResume;
    received = start = newResume;
    skipUntilKeyframe = 1;
    keyframeComparePending = read;
    if (!read)
        storedKeyframe.clear();
    resumeCompareArmed = keyframeComparePending;
    mediaSinceResume = 0;
    ++keyframeBackCount;
    return 0;
}

void RTMPConnection::StartRangeOver()
{
    ChunksListItem* item = lpListItem;
    if (!item)
        return;
    Log("OneKeyFrameBack failed, Erase outfile\n");
    m_keepPart = m_append = 0;
    attempts.Reset();  // the range begins anew: the steps back before are not its attempts
    session->DeleteKeyframeRecord(item->ID);
    partFile.Create(item->fileName);
    if (downloadedCounter)
        *downloadedCounter -= received > start ? received : (start > 0 ? start : 0);
    start = received = 0;
    startTime = item->startTime;
    startPosition = startTime;
    skipUntilKeyframe = startTime != 0;
    if (startTime == 0 && item == Chunks().head) {
        Log("This is first part!\n");
        writeFlvHeader = 1;
        skipUntilKeyframe = 0;
    } else if (startTime == 0) {
        skipUntilKeyframe = 1;
    }
    storedKeyframe.clear();
    keyframeComparePending = keyframeInMessage = 0;
    keyframeBackCount = 0;
    streamEnded = reachedNextRange = 0;
    nextRangeTime = 0;
    armedAtDisconnect = 0;
    mediaSinceResume = 0;
    lastStoredKeyframeOffset = lastKeyframe.offset = -1;
}

int RTMPConnection::ReadOwnPart(__int64 offset, BYTE* buffer, DWORD n)
{
    if (!lpListItem || !lpListItem->fileName)
        return -1;
    HANDLE h = OpenShared(lpListItem->fileName);
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    DWORD got = 0;
    const bool ok = ReadAt(h, offset, buffer, n, &got) && got == n;
    CloseHandle(h);
    return ok ? 0 : -1;
}

bool RTMPConnection::CompareKeyframeInNextPart(DWORD timestamp, __int64 offset, DWORD tagLength, const char* path,
                                               bool* tooSmall)
{
    *tooSmall = false;
    if (!path || !*path || tagLength < 15)
        return false;
    HANDLE h = OpenShared(path);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool equal = false;
    std::vector<BYTE> mine, theirs;
    for (;;) {
        BYTE tag[12];
        DWORD got = 0;
        if (!ReadAt(h, nextPartScanPosition, tag, 12, &got) || got < 12) {
            LARGE_INTEGER size;
            __int64 n = 0;
            if (GetFileSizeEx(h, &size)) {
                n = size.QuadPart;
            } else {
                char text[80];
                std::snprintf(text, sizeof(text), "Error during GetFileSize(), errcode = %d.\n", (int)GetLastError());
                Log(text);
            }
            if (n < nextPartScanPosition + 12) {
                Log("Next file in cmpkf is too small\n");
                *tooSmall = true;
            }
            break;
        }
        const DWORD size = ReadBigEndian24(tag + 1);
        const DWORD t = ReadBigEndian24(tag + 4) | ((DWORD)tag[7] << 24);
        if (t > timestamp)
            break;
        const bool key = session->audioOnly ? tag[0] == kRtmpAudio : (tag[0] == kRtmpVideo && (tag[11] >> 4) == 1);
        if (t == timestamp && key) {
            if (size + 15 != tagLength)
                break;
            // The two tags, block by block: the first 12 bytes of theirs are read already.
            try {
                mine.resize(kCompareBlock);
                theirs.resize(kCompareBlock);
            } catch (...) {
                break;
            }
            equal = true;
            for (DWORD done = 0; done < tagLength && equal;) {
                const DWORD n = tagLength - done < kCompareBlock ? tagLength - done : kCompareBlock;
                DWORD have = 0;
                if (ReadOwnPart(offset + done, mine.data(), n) != 0 ||
                    !ReadAt(h, nextPartScanPosition + done, theirs.data(), n, &have) || have != n ||
                    std::memcmp(mine.data(), theirs.data(), n) != 0)
                    equal = false;
                done += n;
            }
            break;
        }
        nextPartScanPosition += size + 15;
    }
    CloseHandle(h);
    return equal;
}

void RTMPConnection::ReachNextRange(DWORD boundary, bool tellSession)
{
    reachedNextRange = 1;
    nextRangeTime = boundary;
    ShowMessage(GetFixedText(20898), 1);
    if (tellSession)
        session->CheckAllDone();
}

void RTMPConnection::AfterWrite(DWORD timeBefore)
{
    ChunksListItem* item = lpListItem;
    if (!item)
        return;
    ChunksListItem* next = item->next;
    if (!reachedNextRange) {
        if (next) {
            if (reachedTime >= next->startTime) {
                if (timeBefore < next->startTime)
                    GiveBackDuration(next->startTime, reachedTime);
                ReachNextRange(next->startTime, true);
            }
        } else if (item->endTime && reachedTime >= item->endTime) {
            if (timeBefore < item->endTime)
                GiveBackDuration(item->endTime, reachedTime);
            ReachNextRange(item->endTime, false);
        }
    }
    if (lastKeyframe.offset < 0 || lastKeyframe.offset == lastStoredKeyframeOffset ||
        received < lastKeyframe.offset + lastKeyframe.dataSize + 15)
        return;
    KeyframeRecord record = {lastKeyframe.offset, lastKeyframe.timestamp, lastKeyframe.dataSize};
    session->WriteKeyframeRecord(item->ID, record);
    lastStoredKeyframeOffset = lastKeyframe.offset;
    const DWORD tagLength = lastKeyframe.dataSize + 15;
    const __int64 tagEnd = lastKeyframe.offset + tagLength;
    bool tooSmall = false;
    if (next && reachedTime >= next->startTime) {
        if (CompareKeyframeInNextPart(lastKeyframe.timestamp, lastKeyframe.offset, tagLength, next->fileName,
                                      &tooSmall)) {
            next->skipBytes = (DWORD)(nextPartScanPosition + tagLength);
            next->UpdateStartInReg();
            if (received > tagEnd)
                partFile.CutEnd((DWORD)(received - tagEnd));
            url->keyframeAligned = 1;
            session->set_rest_cpbl(kResumeSupported);
            SetCompleted();
        } else if (tooSmall) {
            TakeOverNextRange();
        } else if (++compareCount > kMaxCompares && !url->keyframeAligned &&
                   session->resumeCapability == kResumeUnknown) {
            Log("cmpkfcount > MAX_CMP_KEYFRAMES, set NO_REST\n");
            session->set_rest_cpbl(kResumeNotSupported);
            RTMPConnection* other = static_cast<RTMPConnection*>(next->conn);
            const DWORD t = other ? (other->reachedTime ? other->reachedTime : other->startTime) : 0;
            TakeOverNextRange();
            if (other) {
                other->state = 14;
                other->inUse = 0;
            }
            if (reachedTime < t)
                GiveBackDuration(reachedTime, t);
        }
    } else if (!next && item->endTime && reachedTime >= item->endTime) {
        if (CompareKeyframeInNextPart(lastKeyframe.timestamp, lastKeyframe.offset, tagLength,
                                      item->nextPartName.c_str(), &tooSmall)) {
            JoinWithStoredNext();
            if (received > tagEnd)
                partFile.CutEnd((DWORD)(received - tagEnd));
            url->keyframeAligned = 1;
            session->set_rest_cpbl(kResumeSupported);
            SetCompleted();
        } else if (tooSmall) {
            DropTooSmallStoredNext();
        }
    }
}

// The stored part after this range holds the matching keyframe: the join leaves out its bytes up
// to and including it.
void RTMPConnection::JoinWithStoredNext()
{
    ChunksList& list = Chunks();
    ChListRecord r;
    if (!list.hKey || ReadChListRecord(list.hKey, lpListItem->nextRecID, &r) != ERROR_SUCCESS) {
        Log("Error!!! rtmpcn,l=1983\n");
        return;
    }
    const unsigned __int64 skip = ((unsigned __int64)r.startPos >> 32) + nextPartScanPosition + lastKeyframe.dataSize + 15;
    r.startPos = (__int64)((skip << 32) | (DWORD)r.startPos);
    WriteChListRecord(list.hKey, r.ID, r);
    char text[120];
    std::snprintf(text, sizeof(text), "The stored part %d is met at a keyframe: its first %lu bytes are left out.\n",
                  r.ID, (unsigned long)skip);
    Log(text);
}

// The stored part after this range is too small to hold the keyframe: it goes, and this range
// reaches on to the stored part after it.
void RTMPConnection::DropTooSmallStoredNext()
{
    ChunksListItem* item = lpListItem;
    ChunksList& list = Chunks();
    char text[240];
    if (DeleteFileA(item->nextPartName.c_str()))
        std::snprintf(text, sizeof(text), "Delete temp file %s\n", item->nextPartName.c_str());
    else
        std::snprintf(text, sizeof(text), "Could not delete temp file %s\n", item->nextPartName.c_str());
    Log(text);
    nextPartScanPosition = 0;
    reachedNextRange = 0;
    nextRangeTime = 0;
    ChListRecord r;
    const LONG rc = list.hKey ? ReadChListRecord(list.hKey, item->nextRecID, &r) : ERROR_INVALID_HANDLE;
    if (rc != ERROR_SUCCESS) {
        std::snprintf(text, sizeof(text), "Error reading registry, errCode = %d.\n", (int)rc);
        Log(text);
        return;
    }
    double added = 0;
    KeyframeRecord rk;
    if (session->ReadKeyframeRecord(r.ID, &rk) && rk.timestamp != kRtmpEndOfStream) {
        if (rk.timestamp < reachedTime) {
            added = (reachedTime - rk.timestamp) * 0.001;
            if (downloadedDuration)
                *downloadedDuration += added;
        } else {
            std::snprintf(text, sizeof(text), "error 2099, id=%d, next=%d, starttime=%ld, ts=%ld\n", r.ID, r.nextID,
                          (long)(DWORD)r.startPos, (long)rk.timestamp);
            Log(text);
        }
    }
    if (r.nextID == -1) {
        item->endTime = 0;
        item->nextPartName.clear();
        item->nextRecID = -1;
    } else {
        ChListRecord r2;
        if (ReadChListRecord(list.hKey, r.nextID, &r2) == ERROR_SUCCESS) {
            item->endTime = (DWORD)r2.startPos;
            item->nextRecID = r2.ID;
            item->nextPartName = PartFileName(list.head->fileName, r2.ID);
            r2.startPos &= 0xFFFFFFFF;
            WriteChListRecord(list.hKey, r2.ID, r2);
            if (reachedTime >= item->endTime) {
                reachedNextRange = 1;
                nextRangeTime = item->endTime;
                if (downloadedDuration)
                    *downloadedDuration -= added;
            }
        }
    }
    char name[24];
    ChListValueName(name, r.ID);
    DeleteChListValue(list.hKey, name);
    session->DeleteKeyframeRecord(r.ID);
    std::snprintf(text, sizeof(text), "Join with next, deleting record with num %s\n", name);
    Log(text);
    item->m_recordNext = r.nextID;
    if (r.nextID == -1) {
        list.lastID = list.maxID;
        list.fromRegistry = 0;
    } else {
        list.lastID = r.nextID - 1;
    }
    item->WriteRecord();
    std::snprintf(text, sizeof(text), "Updating record with num %d: set ID %d, startPos %I64d, nextID %d\n", item->ID,
                  item->ID, item->m_recordStart, item->m_recordNext);
    Log(text);
    OnChangeBounds();
}

void RTMPConnection::TakeOverNextRange()
{
    ChunksListItem* item = lpListItem;
    ChunksListItem* n = item ? item->next : nullptr;
    if (!n)
        return;
    char text[120];
    const DWORD c = reachedTime;
    const bool untilNext = !n->next || n->next->startTime >= c;
    if (n->isCmpleted) {
        if (untilNext && n->endTime && n->endTime < c && downloadedDuration)
            *downloadedDuration += (c - n->endTime) * 0.001;
        std::snprintf(text, sizeof(text), "The file chunk %d is reassigned to connection %d.\n", n->ID, number);
        Log(text);
    } else if (RTMPConnection* other = static_cast<RTMPConnection*>(n->conn)) {
        std::snprintf(text, sizeof(text), "The file chunk of connection %d is reassigned to connection %d.\n",
                      other->number, number);
        Log(text);
        if (downloadedCounter)
            *downloadedCounter -= other->received;
        const DWORD t = other->reachedTime ? other->reachedTime : other->startTime;
        if (untilNext && t < c && downloadedDuration)
            *downloadedDuration += (c - t) * 0.001;
        if (other->reachedNextRange && other->nextRangeTime && other->nextRangeTime < t && untilNext && t < c &&
            downloadedDuration)
            *downloadedDuration -= (c - t) * 0.001;
        DisconnectOther(other);
        if (n->altervative && n->altervative->conn)
            DisconnectOther(static_cast<RTMPConnection*>(n->altervative->conn));
    }
    reachedNextRange = 0;
    nextRangeTime = 0;
    Chunks().MergeWithNext(item);
    nextPartScanPosition = 0;
    OnChangeBounds();
    ShowMessage(GetFixedText(20087), 1);
}

// The range reached the stream's end: its record names the part's end (a tag of no data that ends
// there), so that a resume keeps every tag of it.
void RTMPConnection::WriteEndOfStreamRecord(ChunksListItem* item)
{
    if (!item || received < 15)
        return;
    KeyframeRecord record = {received - 15, kRtmpEndOfStream, 0};
    session->WriteKeyframeRecord(item->ID, record);
}

// Whether a range's part holds any media.
static bool PartHoldsMedia(const ChunksListItem* p)
{
    if (p->conn)
        return p->conn->received > 0;
    __int64 size = 0;
    return p->fileName && GetFileSizeByName(p->fileName, &size) && size > 0;
}

// A stop short of the next range's start while a range after it holds media of its own: the
// server ended this play early (the stream goes on there), and the range resumes.
bool RTMPConnection::PrematureStop()
{
    ChunksListItem* next = lpListItem ? lpListItem->next : nullptr;
    if (!next || reachedTime >= next->startTime)
        return false;
    for (const ChunksListItem* p = next; p; p = p->next) {
        if (PartHoldsMedia(p)) {
            char text[140];
            std::snprintf(text, sizeof(text), "The stream stopped at %lu ms, short of the next range at %lu ms: the range resumes.\n",
                          (unsigned long)reachedTime, (unsigned long)next->startTime);
            Log(text);
            return true;
        }
    }
    return false;
}

// The range reached the stream's end: every range after it lies inside its part (or past the
// stream's end, empty), whether a connection still fetches it or it is complete already; none is
// ever joined after it.
void RTMPConnection::JoinAllFollowing(ChunksListItem* item)
{
    const double d = (double)url->duration;
    const double c = reachedTime * 0.001;
    const double margin = d * 0.01 > 1 ? 1.5 : 0.5;
    Log("Join all (1).\n");
    item->conn = this;  // the merge takes the following ranges into this one
    while (ChunksListItem* n = item->next) {
        if (n->isCmpleted)
            Log("next chunk was completed too.\n");
        if (RTMPConnection* other = static_cast<RTMPConnection*>(n->conn)) {
            if (downloadedCounter)
                *downloadedCounter -= other->received;
            DisconnectOther(other);
            if (n->altervative && n->altervative->conn)
                DisconnectOther(static_cast<RTMPConnection*>(n->altervative->conn));
        }
        Chunks().MergeWithNext(item);
        if (item->next == n)
            break;  // the list would not merge it
    }
    item->conn = nullptr;
    nextPartScanPosition = 0;
    WriteEndOfStreamRecord(item);
    if (downloadedDuration && d > 0 && reachedTime > 0 && d <= c + margin)
        *downloadedDuration += d - c;
}

void RTMPConnection::SetCompleted()
{
    try {
        ChunksListItem* item = lpListItem;
        char text[64];
        std::snprintf(text, sizeof(text), "conn. %d dowload complete\n", number);
        Log(text);
        Disconnect();
        disconnectCount = 0;
        state = 7;
        reachedNextRange = 0;
        nextRangeTime = 0;
        partFile.Close();
        if (!item)
            return;
        item->isCmpleted = 1;
        OnComplete(1);
        // A complete range keeps no connection: the connection goes on to other ranges.
        item->conn = nullptr;
        ChunksListItem* next = item->next;
        if (next && next->conn) {
            std::snprintf(text, sizeof(text), "next %d\n", next->conn->number);
            Log(text);
        }
        if (next && streamEnded) {
            JoinAllFollowing(item);
        } else if (!next) {
            Log("This is the last chunk.\n");
            // The range reaches the stream's end: a later run must not fetch it again.
            if (streamEnded)
                WriteEndOfStreamRecord(item);
        }
        CanReuse();
    } catch (...) {
        Log("Unkerr in RTMPC 2699\n");
    }
}

bool RTMPConnection::CanReuse()
{
    try {
        ChunksList& list = Chunks();
        list.splitUnit = url->dataGapMean >= 1.1 || 50 * kRecvBlockSize >= session->speed ? kRecvBlockSize
                                                                                         : 5 * kRecvBlockSize;
        if (!list.NeedNewConnection(0))
            return false;
        Log("Reusing connection.\n");
        attempts.Reset();
        start = -1;
        received = 0;
        reused = 1;
        resumedItem = 0;
        lpListItem = nullptr;
        return Connect(&m_socket) == 0;
    } catch (...) {
        return false;
    }
}
