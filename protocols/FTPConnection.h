// protocols/FTPConnection.h
#pragma once
#include <winsock.h>
#include <windows.h>
#include <string>
#include "engine/Connection.h"
#include "protocols/ReplyQueue.h"

class FTPSession;
struct PROXY;

// The commands whose replies a connection awaits (its ReplyQueue holds these).
enum FtpQueueCode {
    kFtpGreeting = 1,
    kFtpUser = 2,
    kFtpPass = 3,
    kFtpPasv = 4,
    kFtpPort = 6,
    kFtpTypeI = 7,
    kFtpTransferEnd = 8,
    kFtpCwd = 9,
    kFtpRest = 10,
    kFtpRetr = 11,
    kFtpFileEnd = 12,  // the end-of-transfer reply after the file's data
    kFtpSize = 14,
    kFtpList = 15,
    kFtpTypeA = 17,
    kFtpQuit = 18,
    kFtpMdtm = 19,
    kFtpProxyUser = 20,
    kFtpProxyPass = 21,
};

// FtpPasvCapability.
enum { kPasvUnknown = 0, kPasvWorks = 1, kPasvUsePort = 2 };

enum {
    kFtpReplyBytes = 1023,               // a reply line, and the pending reply bytes, at most
    kFtpMaxReplyBytes = 256 * 1024,      // a multi-line reply without its final line, at most
    kFtpMaxListingBytes = 1024 * 1024,   // a listing, at most (one file's LIST is a line or two)
    kFtpMaxListingSeconds = 120,         // a listing that takes longer never ends
};

// True when no byte of the text is a control character: such a text never goes into a command.
bool IsCommandSafe(const char* text);

// A size the text states: a number standing alone (after a blank or an opening parenthesis, of at
// most 18 digits) followed by blanks and the word "bytes"; 0 when there is none.
__int64 FindStatedByteCount(const char* text);

// How long a receiving connection may stay silent: normal seconds, or less in tests.
int FtpDataSilenceSeconds(int normal);
#ifdef ORX_TEST_SEAMS
// Test builds only: 0 restores the normal bounds.
void SetFtpDataSilenceSecondsForTests(int seconds);
#endif

// One connection of an FTP download: the control connection, at most one data connection (passive
// to the control connection's peer, or active from it), the commands and their replies, and the
// state machine its session's select loop drives.  On the download's worker thread only.
class FTPConnection : public Connection {
public:
    FTPConnection();
    ~FTPConnection() override;

    void SetFds(fd_set*, fd_set*, fd_set*) override {}
    void RestartOnNLM() override;
    virtual void Disconnect();

    // ---- Senders (FTPConnection.cpp): 0 or the result ----
    int SendUser();
    int SendProxyUser();
    int SendPassword();
    int SendProxyPassword();
    int SendPasv();
    int SendPort();
    int SendCWD();
    int SendType(int code);
    int SendRest(__int64 position);
    int SendRetr();
    int SendSize();
    int SendListFile();
    int SendMdtm();
    int SendNoop();
    int SendQuit();
    int SendTestSequences();
    int SendDataChannelCommand();  // PASV, or PORT once PASV is known not to work
    int TryConnect();
    void ResetNoopTimer();
    // The line for RETR, SIZE, LIST or MDTM: the command, the path prefix (after CWD failed) and the
    // file name, in UTF-8 when the mark asks; converted says whether the conversion took place.
    bool NameLine(const char* command, bool utf8, std::string* line, BYTE* converted) const;

    // ---- Replies (FTPConnectionReplies.cpp) ----
    // One final reply line into replyLine: 0, 10035 (not all there yet), or the result.
    int GetReply(const char* recvName);
    int ProcessReply();
    int ProcessReplyQueue(int seconds);
    // The blocking form: waits (30 s, then 15 s) while replies are incomplete.
    int WaitReplies();
    // A blocking wait that ran out: 30003, and the message says the server did not answer.
    int ReplyTimedOut();
    int CheckReply(int code);
    int CheckConnectReply();
    int CheckUserReply(int code);
    int CheckPasswordReply(int code);
    int ProcessPasvReply();
    int CheckPortReply();
    int CheckTypeReply();
    int CheckTransferEndReply();
    int CheckCWDReply();
    int CheckRestReply();
    int CheckRetrReply();
    int CheckSizeReply();
    int CheckListReply();
    int CheckMdtmReply();
    int CheckOthersReplies(bool afterQuit);
    void FindSizeInRetrReply();
    void AddReplyTime();

    // ---- Data channel and listing (FTPConnectionData.cpp) ----
    int BindSocket();
    int Accept();
    // 0 connected, 10035 still connecting, else the socket's error.
    int DataConnectStatus();
    int OpenDataConnection();
    void CloseDataConnection();
    // Reads what the listing's data socket holds; 1 once the server closed it, 0 while it goes on,
    // else the result.  blocking waits for the whole listing (bounded in bytes and time).
    int RecvListData(bool blocking);
    void ParseListing();
    void OnNewLastModified(const char* text, bool fromMdtm);
    bool TakeListingLine(const char* line, int length);

    // ---- State machine (FTPConnectionStates.cpp) ----
    void HandleStatus(bool readable, bool writable, bool failed, bool dataReadable, bool dataWritable,
                      bool dataFailed);
    void AuditForRestart();
    void ProcessWaitConn();
    void ProcessWaitReply();
    void NextCommand(int lastCode);
    void OnLoggedIn();
    void ProcessWaitTestSequ();
    void ProcessWaitSecSeqReply();
    void SendInAddition();
    void ProcessWaitDataConn();
    void OnDataChannelReady();
    void OnQuitSent(bool readReply);

    // ---- Ranges and recovery (FTPConnectionTransfer.cpp) ----
    void ProcessPasvOK();
    int StartFirstRange();
    void InsInChunksList();
    int StartGetChunk();
    void OnReceivable(bool controlReadable, bool dataReadable);
    void SetCompleted();
    // The data connection closed: the transfer-end reply (read already, or awaited) decides.
    void AwaitTransferEnd();
    // The transfer-end reply's outcome (0 for 2xx), or why there is none: the range is complete,
    // goes on with REST, or the file is not of its size.
    void OnTransferEnd(int result);
    bool AwaitingTransferEnd() const;
    void OnSendError();
    void RollBack();
    void Restart();
    void Reuse();
    void Reconnect();
    void try_set_pasv_cpbl(int value);

    // ---- Single-connection sequence (FTPConnectionSingle.cpp) ----
    int GetFileSize();
    int StartRetr();

    ReplyQueue replyQueue;
    SOCKET controlSocket;
    SOCKET dataSocket;
    int needsRange;
    int sequenceCapability;
    FTPSession* session;
    int loginState;  // 0 unknown, 1 logged in once, 2 refused with 530 before any data
    BYTE noopSent;
    BYTE cwdAsGiven;
    BYTE cwdUtf8;
    BYTE retrUtf8;
    BYTE sizeUtf8;
    int pasvCapability;
    int passwordNeeded;  // 0 unknown, 1 USER answered 3xx, 2 answered 2xx
    SOCKET listenSocket;
    int controlOpen;
    int dataOpen;
    int listenOpen;
    char pending[kFtpReplyBytes + 1];
    int pendingLen;
    char replyLine[kFtpReplyBytes + 1];
    SOCKET boundSocket;
    __int64 sizeFromSize;
    __int64 sizeFromList;
    __int64 sizeFromRetr;
    __int64 lastCommandMs;
    int reconnectDelay;  // seconds
    PROXY* proxy;        // the download's, borrowed
    // The listing received so far, its start, and the bytes of the reply being read.
    std::string listing;
    __int64 listingStartMs;
    int replyBytes;
    BYTE acceptTimedOut;
    BYTE restAccepted;  // the last REST was taken (350)
    BYTE atFileEnd;     // the file's last byte came and is held until the server confirms the end
    char lastByte;
    char endReply;         // the class digit of a transfer-end reply read while data still came
    __int64 shortEndAt;    // where a 2xx ended this range short, -1 when none did

protected:
    void SetResult(int code);
    int ResultOf(int code);
    void Show(int textId);
    void ShowAndExit(int textId);
    void ExitWithReply();
    bool HasPath() const;
    int SendCommand(const std::string& line, int code, int textId, const char* sendName, bool logLine);
    int SendUnqueued(const std::string& line, const char* sendName);
    bool ProxyHasUser() const;

private:
    void OnRecvResult(int c);
    void EndAlternative();
    void WatchWhileReceiving(bool controlReadable);
    // The time limits of a receiving connection; quietRound: no socket of the round was signalled.
    void CheckReceivingSilence(bool quietRound);
    int ReadReplyWhileReceiving();
    void ReadAtFileEnd();
    int WriteLastByte();
    void FailSizeMismatch(const char* why);
    // No transfer-end reply came within its time: 30003.
    int ReplyAbsent();
    void LeaveAfterEmptyAttempts();
};
