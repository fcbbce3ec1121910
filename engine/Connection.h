// engine/Connection.h
#pragma once
#include <windows.h>
#include <winsock.h>
#include <string>
#include "engine/ChunkFile.h"
#include "engine/DownloadMessages.h"
#include "engine/ProgressBound.h"
#include "engine/RunView.h"

class URL;
class QvErrorHandler;
class ChunksListItem;
struct ConnectionTarget;
class CDUP;

enum {
    kRecvBlockSize = 11680,
    kFileStartSampleSize = 2048,
    // What one receive takes from a plain socket.  Under Wine every recv is a round trip to the
    // Wine server, so a block of 11,680 bytes made the server calls, not the bytes, the cost.
    kReceiveBlockSize = 262144,
};

// Language text id of what a connection in the ConnectionState does ("Receiving data..."), 0 for
// a state that shows no text.
int ConnectionStateTextId(int state);

// Base of every protocol connection: one socket filling one range of the chunk list into its part
// file.  Used on the download's worker thread only.
class Connection {
public:
    Connection();
    virtual ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    virtual int RecvHTTPSData() { return 0; }
    virtual void SetFds(fd_set* readSet, fd_set* writeSet, fd_set* exceptSet) = 0;
    virtual void RestartOnNLM() = 0;
    virtual int WriteDecryptedData(__int64 position, int* taken, int* written) { return 1; }

    // Network operations: the non-blocking connect, its completion test, waits with the stop socket.
    virtual int Connect(SOCKET* s);
    virtual int CheckConnect(SOCKET s, int timeout);
    int SelectForRead(SOCKET s, int timeout);
    // Sends every byte, waiting for room with the stop socket watched: 0, 30009, 30016 or a socket code.
    int SendAll(SOCKET s, const char* data, size_t n, const char* operation);
    // The host and port the connection goes to: newLocation's, else the URL's.
    virtual const char* ConnectHost() const;
    virtual int ConnectPort() const;

    void ShowMessage(const char* text, BYTE log);
    void Log(const char* text);
    void DumpData(const void*, int) {}
    int CheckSocketResult(int result, const char* operation);
    static int IsFatalError(int code);
    void UpdateIdleTime();
    void ResetIdleTimer();
    int ProcessRecv(SOCKET s, BYTE moreAllowed, int wanted);
    int WriteChunkedData(const char* data, int* length, int* written, int* framing);
    int CmpWSF(int length, const BYTE* data, int* code);
    void FillConnInfo(ConnInfo* info) const;
    void OnChangeBounds();
    void OnComplete(BYTE message);
    void SendConnInfoToDemoWnd();
    // Posts the key of a heap copy of the connection's row; the progress window takes and frees
    // it.  A copy not taken by the next post, or by the connection's end, is freed then.
    void PostConnInfo();
    int CheckDiskSpace();

    int reused;
    CDUP* dialUp;  // the dial-up manager, or null: never dial
    ChunkFile partFile;
    __int64 fileSize;
    __int64 start;
    __int64 position;
    __int64 end;
    __int64 received;
    __int64 totalReceived;
    int startPacket;
    int endPacket;
    int skippedPackets;
    int inUse;
    int number;
    int state;
    ChunksListItem* lpListItem;
    __int64* downloadedCounter;
    __int64* cycleCounter;
    QvErrorHandler* log;
    HWND** progressWnd;
    int failCount;
    int disconnectCount;
    int quiet;
    URL* url;
    ConnectionTarget* newLocation;
    int cmpOffset;
    int cmpMatched;
    BYTE probe48;
    BYTE comparing;
    BYTE sampleDone;
    BYTE tlsMore;
    BYTE chunked;
    BYTE lastChunkSeen;
    BYTE resumedItem;
    DWORD startTime;
    DWORD reachedTime;
    SOCKET* stopSocket;
    BYTE preread[512];
    int prereadPos;
    int prereadLen;
    BYTE tlsClosed;
    BYTE sizeParsed;
    BYTE expectCRLF;
    BYTE framingBroken = 0;  // the chunked body broke its framing: no retry can mend it
    int emptyRounds = 0;     // restarts in a row whose reply brought no byte of the range
    AttemptCounter attempts; // connects and restarts in a row that brought no new byte
    // A new attempt of this connection begins: false once too many in a row brought nothing, and
    // the range is to fail.
    bool BeginAttempt() { return attempts.Begin(partFile.BytesWritten()); }
    __int64 chunkSize;   // 64-bit: a hostile size line must not turn negative
    __int64 chunkDone;
    std::string chunkLine;
    ConnInfo rowInfo;
    __int64 lastActivity;  // monotonic milliseconds
    __int64 now;
    int idleSeconds;

protected:
    // Where received bytes come from; the socket in every real connection.
    virtual int ReceiveRaw(SOCKET s, char* buffer, int n);
    HWND ProgressWindow() const;
    // One sample of the time between data arrivals for the URL's statistics.
    void CountGap();

private:
    // The receive buffer, made on the first receive (most of a session's 16 connections never run).
    char* ReceiveBuffer();

    void DropPostedRow();

    char* m_receiveBuffer;
    LPARAM m_postedRowKey = 0;  // the key of the last posted row
    int WriteBlock(const char* data, int got, bool* written);
    int WriteReceived(const char* data, int got);
    bool CompareWithSample(const BYTE* data, int n, int offset, int* matchedLength);
    void AddToSample(const BYTE* data, int n);
    int MatchLength() const;
    int CompareLaterBlock(int n, const BYTE* data, int* code);
    int CompareShiftedBlock(int n, const BYTE* data, int* code);
    void TakeBackRange();
    bool ReadChunkLine(const char*& p, int& n, int* framing, size_t limit);
};

// The effective stop socket of a connection: INVALID_SOCKET when none.
inline SOCKET StopSocketOf(const Connection& c)
{
    return c.stopSocket ? *c.stopSocket : INVALID_SOCKET;
}
