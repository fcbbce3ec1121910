// protocols/RTMPConnection.h
#pragma once
#include <winsock.h>
#include <windows.h>
#include <map>
#include <string>
#include <vector>
#include "engine/Connection.h"
#include "protocols/StringList.h"

class RTMPSession;
class AmfValueList;
class AmfValue;
class ChunksList;
struct KeyframeRecord;

// One message being sent, or the state of one chunk stream while its messages arrive.
class RTMPPacket {
public:
    RTMPPacket() { Reset(); }
    virtual ~RTMPPacket() { Free(); }
    RTMPPacket(const RTMPPacket&) = delete;
    RTMPPacket& operator=(const RTMPPacket&) = delete;

    // Clears every header field; the body stays.
    void Reset();
    // n zeroed bytes, bytes read 0; false when memory is short.
    bool AllocBody(unsigned n);
    void FreeBody();
    void Free()
    {
        FreeBody();
        Reset();
    }

    BYTE headerType;
    BYTE messageType;
    unsigned channel;             // chunk stream id, 2..65599
    unsigned timestamp;           // as the header carried it: absolute for type 0, else a delta
    unsigned messageStreamId;
    BYTE absolute;
    unsigned absoluteTimestamp;
    unsigned bodyLength;
    unsigned bytesRead;
    std::vector<BYTE> body;
    BYTE extended;                // the header's timestamp came in the 4-byte extended field
    BYTE discard;                 // the body is read and dropped (a message larger than we keep)
    BYTE started;                 // the chunk stream had a full (type 0) header
    unsigned __int64 heldSince;   // when its unfinished body began to be held (a count)
};

// The RTMP message types this connection knows.
enum {
    kRtmpChunkSize = 1,
    kRtmpAbort = 2,
    kRtmpAck = 3,
    kRtmpUserControl = 4,
    kRtmpWindowAckSize = 5,
    kRtmpPeerBandwidth = 6,
    kRtmpAudio = 8,
    kRtmpVideo = 9,
    kRtmpFlexStream = 15,
    kRtmpFlexObject = 16,
    kRtmpFlexMessage = 17,
    kRtmpData = 18,
    kRtmpSharedObject = 19,
    kRtmpInvoke = 20,
    kRtmpAggregate = 22,
};

// The keyframe a range was last seen at: where its tag is in the part file, its time and size.
struct RtmpKeyframe {
    __int64 offset;
    DWORD timestamp;
    DWORD dataSize;
};

// One connection of an rtmp download: the handshake, the chunk stream both ways, the commands that
// open the stream and the media written as FLV tags into the part file of its time range.  Lives on
// the download's worker thread and is touched only by its session's select loop.
class RTMPConnection : public Connection {
public:
    RTMPConnection();
    ~RTMPConnection() override;

    void SetFds(fd_set* readSet, fd_set* writeSet, fd_set* exceptSet) override;
    void RestartOnNLM() override {}
    void Disconnect();
    // Whether a resume skipping to its stored keyframe got to a later media time since the last
    // call: the run is moving towards new bytes then.
    bool TakeSkipAdvance()
    {
        const bool advanced = m_skipAdvanced != 0;
        m_skipAdvanced = 0;
        return advanced;
    }

    // One step of the state machine after a select pass that reported sockets.
    void HandleStatus();
    // After a select pass that reported none.
    void CheckTimeouts();
    int Restart();

    // Handshake and chunk stream (RTMPConnectionChunks.cpp).
    int SendHandshake();
    int RecvHandshake();
    int SendPacket(RTMPPacket& packet);
    int RecvBasicHeader();
    int RecvMessageHeader();
    int RecvPacketBody();
    int DispatchPacket(const RTMPPacket& header, const std::vector<BYTE>& body);
    void ResetStreamState();
    int SendPing(int eventType, unsigned value1, unsigned value2);
    int SendServerBW();
    int SendBytesReceived();

    // Commands (RTMPConnectionCommands.cpp).
    int SendConnect();
    int SendCreateStream(double transaction);
    void SendPlay();
    int SendCheckBwResult();
    void HandleInvoke(const BYTE* bytes, unsigned length);
    void HandleMetaData(const BYTE* bytes, unsigned length);
    static bool FindAmfValue(const AmfValueList& list, const char* name, const AmfValue** out);

    // Media output (RTMPConnectionMedia.cpp).
    int ReadMediaPacket(RTMPPacket& packet);
    // A whole audio, video, data or aggregate message.
    int ProcessMediaMessage(BYTE type, DWORD timestamp, const std::vector<BYTE>& body);
    int WriteFlvData(const BYTE* bytes, unsigned length);

    // Time ranges, keyframe records and resume (RTMPConnectionRanges.cpp).
    int TakeOrContinueRange();
    void OnRtmpResume();
    int OneKeyFrameBack();
    bool CompareKeyframeInNextPart(DWORD timestamp, __int64 offset, DWORD tagLength, const char* path,
                                   bool* tooSmall);
    void TakeOverNextRange();
    void SetCompleted();
    bool CanReuse();

    SOCKET m_socket;
    RTMPSession* session;
    double startPosition;          // ms: the start argument of play
    double* downloadedDuration;    // the session's seconds of media received
    BYTE reachedNextRange;
    BYTE streamEnded;
    BYTE s0Received, s1Received;
    BYTE writeFlvHeader;
    BYTE skipUntilKeyframe;
    BYTE skippingMessage;
    BYTE keyframeComparePending;
    BYTE keyframeInMessage;
    BYTE resumeCompareArmed;
    BYTE mediaSinceResume;
    BYTE armedAtDisconnect;
    BYTE rebaseTimestamps;
    BYTE connected;
    std::vector<BYTE> s1Buffer, s2Buffer, c0c1Buffer;
    int s1Count, s2Count;
    unsigned chunkRemainder;       // bytes of the current chunk still to read
    __int64 nextPartScanPosition;
    DWORD nextRangeTime;           // where the next range began when reachedNextRange was set
    unsigned chunkSizeIn;
    unsigned bytesReceived, bytesAcknowledged;
    int streamId;
    int bwCheckCount;
    int bufferLength;
    DWORD lastTime;
    DWORD timeAtDisconnect;
    __int64 lastStoredKeyframeOffset;
    RtmpKeyframe lastKeyframe;
    std::vector<BYTE> storedKeyframe;  // the start of the keyframe tag a resume compares, <= 50000 bytes
    int keyframeBackCount;
    int compareCount;
    StringList pendingCommands;

private:
    // The chunk header being read: the basic header's channel bytes, then the message header, then
    // an extended timestamp.
    struct HeaderRead {
        BYTE headerType;
        unsigned channel;
        int channelBytes;          // 0, 1 or 2 bytes of a 2- or 3-byte basic header still ahead
        int fieldBytes;            // 11, 7, 3 or 0
        int extendedBytes;         // 4 when an extended timestamp follows
        int got;
        BYTE bytes[2 + 11 + 4];
    };
    int Step();
    void Connected();
    void OnStepFailed(int code);
    void ReconnectAfterFailure(int code);
    bool ReconnectDue() const;
    void TimedOut();
    int RecvSome(void* buffer, int n, const char* operation, int* got);
    RTMPPacket* Channel(unsigned id);
    int StartMessage(RTMPPacket& ch);
    int FinishHeader();
    bool ChunkStreamBegun(RTMPPacket& ch);
    // Reads from the current chunk; *done when the message became complete (its body moved out).
    int ReadChunk(RTMPPacket& ch, bool* done, std::vector<BYTE>* body);
    void StartRangeOver();
    int HandleChunkSize(const RTMPPacket& packet, const std::vector<BYTE>& body);
    void HandlePing(const std::vector<BYTE>& body);
    bool StreamEofEndsPlay() const;
    int SendChunked(unsigned channel, int headerType, int messageType, unsigned streamId, unsigned timestamp,
                    const BYTE* body, unsigned length);
    void OnStatus(const char* code, const AmfValue& info);
    // The server ended our play after its media (a stop, or the end of a live stream): the range
    // completes, or steps back to a keyframe, or resumes when it fell short of the next range.
    void EndOfPlay();
    void TimestampBase(DWORD t);
    bool IsKeyframe(BYTE type, const BYTE* body, unsigned length) const;
    bool LeftOutAsSmall(BYTE type, const BYTE* body, unsigned length);
    int AggregateTagStep(BYTE type, DWORD t, const BYTE* body, unsigned length, DWORD* written);
    void ResumeMatched();
    // A stream without a known duration (RTMPConnectionAppend.cpp): its resume keeps the whole
    // part while the stored keyframe is awaited, and appends the stream after it when the server
    // no longer has that keyframe.
    bool KeepsPartWithoutDuration(const ChunksListItem* item);
    bool ResumeKeepingPart(const KeyframeRecord& record, __int64 partSize);
    bool AppendAfterPart();
    void CutKeptTail();
    void CutPartBy(__int64 n);
    bool AppendedTime(BYTE type, DWORD t, const BYTE* body, unsigned length, DWORD* written);
    int AppendMessage(BYTE type, DWORD t, const std::vector<BYTE>& body);
    int CompareStored(const BYTE* tag, unsigned length);
    bool IsStoredKind(BYTE type, const BYTE* body, unsigned length) const;
    int ResumeStep(BYTE type, DWORD t, const BYTE* data, unsigned length);
    bool DropOldestHeld(const RTMPPacket* keep);
    bool BeginReconnect();
    bool MediaLeftOut();
    int SkipToStoredKeyframe(BYTE type, DWORD t, const std::vector<BYTE>& body);
    bool PrematureStop();
    int ProcessAggregate(const std::vector<BYTE>& body);
    int WriteTagBytes(const BYTE* bytes, unsigned length);
    int RefuseTimeBeyondStream(BYTE type, DWORD time, DWORD previous);
    void CountWritten(unsigned n);
    void AfterWrite(DWORD timeBefore);
    void ReachNextRange(DWORD boundary, bool tellSession);
    void JoinWithStoredNext();
    void DropTooSmallStoredNext();
    int ReadOwnPart(__int64 offset, BYTE* buffer, DWORD n);
    void GiveBackDuration(DWORD from, DWORD to);
    ChunksList& Chunks() const;
    void DisconnectOther(RTMPConnection* other);
    void WriteEndOfStreamRecord(ChunksListItem* item);
    void JoinAllFollowing(ChunksListItem* item);

    HeaderRead m_header;
    unsigned m_channel;            // the chunk stream whose chunk is being read
    std::map<unsigned, RTMPPacket> m_channels;
    std::map<unsigned, unsigned> m_lastAbsolute;
    RTMPPacket m_sent[64];
    __int64 m_heldBytes;           // bytes of incomplete messages kept in the channels
    unsigned __int64 m_heldCount;  // unfinished bodies begun so far: their order
    BYTE m_firstMediaOfPlay;
    BYTE m_playAnswered;           // the server started the play on our stream: media count from here
    BYTE m_mediaLeftOut;           // media before that answer were logged once
    unsigned m_invokeStreamId;     // the message stream of the command being handled
    int m_resumeBase;              // while a stored keyframe is awaited: the times the server sends
    DWORD m_skipReached;           // the latest media time skipped on the way to it in this play
    BYTE m_skipAdvanced;           // and it moved on since the session last looked
    int m_timesBeyondStream;       // media times far past the stream's end seen in this range
    int m_stepResult;              // a command's outcome that fails the step (0: none)
    BYTE m_keepPart;               // the resume keeps the part whole until its keyframe is met
    BYTE m_append;                 // the stream goes on after the kept part (kAwaitKeyframe...)
    BYTE m_appendKeyType;          // the media type its first tag must be: 9 (a keyframe) or 8
    __int64 m_resumeCut;           // where the kept part is cut when its keyframe is met
    DWORD m_keptEndTime;           // the latest time of the kept part's tags
    DWORD m_appendFrom;            // the server's time of the keyframe the stream goes on from
    DWORD m_appendAt;              // the time that keyframe is written at
};

// The play path as the log may show it: without its query, which can carry a token.
std::string RtmpPathForLog(const char* path);

// Milliseconds of a 32-bit clock: the milliseconds of the second plus (seconds mod 1000000) x 1000.
DWORD GetMsClock();
