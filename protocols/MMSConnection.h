// protocols/MMSConnection.h
#pragma once
#include <winsock.h>
#include <windows.h>
#include <deque>
#include <string>
#include <vector>
#include "engine/Connection.h"
#include "engine/SspiContext.h"
#include "protocols/ReplyQueue.h"

class MMSSession;

// Results the MMS run adds: stopped after the header as asked, and the server ended the stream.
enum { kMmsStoppedAfterHeader = 30068, kMmsStreamEnded = 30069 };
const DWORD kMmsNoLatePacket = 0xFFFFFFFF;

// The reply stages a command pushes onto the reply queue.
enum MmsReplyStage {
    kMmsStageHello = 23,
    kMmsStageTransport = 24,
    kMmsStageOpenFile = 25,
    kMmsStageHeader = 26,
    kMmsStageCommand18 = 27,
    kMmsStageStartPlaying = 28,
};

// The connection states of the MMS receiving phases.
enum { kMmsWaitHeaderPacket = 17, kMmsReceivingHeader = 18, kMmsWaitDataPacket = 19 };

enum {
    kMmsMessageHead = 40,
    kMmsMaxMessageLength = 64 * 1024,   // the length field of a server message, at most
    kMmsMaxHeaderCopy = 100000,
    kMmsMaxHeaderSize = 16 * 1024 * 1024,
    kMmsMaxPacketSize = 65535 - 8,      // a packet's length field is 16 bits with its prefix
    // A packet that comes after later ones is put in its place when the packets stored after it
    // are at most this many, of at most this many bytes (they are read back and written again
    // behind it).
    kMmsMaxLatePackets = 1024,
    kMmsMaxLateShift = 1024 * 1024,
};

// One command message: the framing around a command id, its body and its text (ANSI, sent as
// UTF-16LE with room for a terminator), padded to a multiple of 8.
std::string BuildMmsCommand(DWORD sequence, int id, const BYTE* body, size_t bodyLength, const char* text);

// One connection of an MMS download: the command messages, the server's messages, the ASF header
// and the data packets of its range written in order into its part file.  Driven by its session's
// select loop, on the download's worker thread only.
class MMSConnection : public Connection {
public:
    MMSConnection();
    ~MMSConnection() override;

    void SetFds(fd_set* readSet, fd_set* writeSet, fd_set* exceptSet) override;
    void RestartOnNLM() override {}
    virtual void Disconnect();
    // Connect on the connection's socket; a failure becomes the session's result.
    int Reconnect();

    // ---- Commands (MMSConnection.cpp) ----
    int SendCommand(int id, const BYTE* body, size_t bodyLength, const char* text);
    int SendHello();
    int SendCommand18();
    int SendTransport();
    int SendOpenFile();
    int SendHeaderRequest();
    int SendStartPlaying(DWORD packet);
    int SendSecurityResponse();
    int SendPong();
    int SendStopPlaying();

    // ---- Server messages (MMSConnectionReplies.cpp) ----
    // One server message into replyMessage: 0, 10035 (not all there yet), or the failure.
    int RecvCommand(int* id, const BYTE* firstEight);
    int ProcessWaitResponse();
    int ProcessReply();
    int ProcessOpenFileReply();
    void AddReplyTime();
    void FreeReply();
    void Abort();

    // ---- Header and data (MMSConnectionData.cpp) ----
    void PrepareHeaderReception();
    void RecvMediaHeader();
    void OnHeaderComplete();
    int IsHeaderChanged(bool* changed);
    void StartOverFromBeginning();
    int ParseHeaderFromFile();
    void ParseAsfHeader(const BYTE* bytes, size_t length);
    int WriteIndexObjects();
    // 0 a data packet (or a message, isMessage set), 10035 wait, else the failure.
    int RecvStartOfDataPacket(bool dataPhase, bool* isMessage);
    void OnDataPacketStart();
    void RecvDataPacketBody();
    void SetCompleted();
    void EnterDataPhase();
    // The stream ended for good (the server ended it twice at one packet, or closed a stream of
    // unknown size): the range is complete with what came, the last one gets its index objects.
    void CompleteAtStreamEnd();

    // ---- Restarts, drops and late packets (MMSConnectionRecovery.cpp) ----
    void RestartHeader();
    // Connects again and asks for the range from its current packet; the part keeps only whole
    // packets.  why: the log line.
    void RestartInDataPhase(const char* why);
    // The server closed the connection or it broke (-4, -3) in the data phase.
    void OnDataDrop(int code);
    // The range leaves the run with the code stored as the session's result.
    void FailRange(int code);
    // A command or its reply failed: a closed or broken connection connects again later (state
    // 0), any other failure fails the range.
    void OnCommandFailed(int code);
    // In state 0 with a range, and connecting again by itself: still working for the session.
    bool WaitsToReconnect() const;
    // Whether packet n, older than the current packet, is one counted as skipped that can still
    // be put in its place.
    bool FitsLateGap(DWORD n) const;
    void RecvLatePacketBody();
    void StoreLatePacket();
    void RememberStoredPacket(DWORD n);
    void ForgetStoredPackets();
    void CutPartialPacket();

    // ---- State machine (MMSConnectionStates.cpp) ----
    void HandleStatus(bool readable, bool writable, bool failed);
    void OnConnected();
    int TakeRange();
    void OnConnectFailed();
    void Reuse();

    DWORD sequenceNumber;
    DWORD packetSize;
    DWORD packetCount;
    DWORD currentPacket;
    DWORD headerSize;
    double duration;
    int videoStreams;
    DWORD packetReceived;      // bytes of the current header or data packet so far
    DWORD lastPacketNumber;
    DWORD payloadLength;
    __int64 bytesStored;
    BYTE live;
    DWORD endOfStreamPacket;
    ReplyQueue replyQueue;
    SOCKET sock;
    MMSSession* session;
    BYTE dataPrefix[8];
    int prefixCount;
    BYTE replyHeader[kMmsMessageHead];
    std::vector<BYTE> replyMessage;   // the whole message being read; empty between messages
    int replyBodyCount;
    int replyHeaderCount;
    DWORD messageLength;
    BYTE commandInData;
    BYTE connected;
    BYTE started;
    std::vector<BYTE> headerCopy;     // the header received on a resume, at most kMmsMaxHeaderCopy
    BYTE keepHeaderCopy;
    SspiContext sspi;
    DWORD challengeValue;
    BYTE challengeReceived;
    int reconnectDelay;               // seconds
    __int64 cutBytes;                 // bytes this connection cut off its parts: fetched again, they are nothing new
    std::deque<DWORD> storedPackets;  // the numbers of the packets stored last, in file order
    DWORD windowBase;                 // the oldest number a late packet may have
    DWORD latePacket;                 // the late packet being read, kMmsNoLatePacket when none
    std::vector<BYTE> lateBody;

protected:
    void SetResult(int code);
    void ShowText(int id);
    void ClearMessageState();
    bool ReadyForData() const;
    // What a range's packet numbers run to: the base's endPacket, or no end for a live stream.
    __int64 LastPacket() const { return endPacket; }
};
