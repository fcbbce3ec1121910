// protocols/MMSConnection.h
#pragma once
#include <winsock.h>
#include <windows.h>
#include <string>
#include <vector>
#include "engine/Connection.h"
#include "engine/SspiContext.h"
#include "protocols/ReplyQueue.h"

class MMSSession;

// Results the MMS run adds: stopped after the header as asked, and the server ended the stream.
enum { kMmsStoppedAfterHeader = 30068, kMmsStreamEnded = 30069 };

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
    void RestartHeader();
    void RestartInDataPhase();
    void EnterDataPhase();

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

protected:
    void SetResult(int code);
    void ShowText(int id);
    void ClearMessageState();
    bool ReadyForData() const;
    // What a range's packet numbers run to: the base's endPacket, or no end for a live stream.
    __int64 LastPacket() const { return endPacket; }
};
