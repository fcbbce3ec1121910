// engine/HTTPSession.h
#pragma once
#include <windows.h>
#include "engine/Session.h"

class HTTPConnection;

enum { ID_PRG_REPAINT_CHUNKS = 5107 };  // progress window: the ranges changed, lParam 0
// Without a configured line speed no more connections than this run at once.
enum { kMaxActiveWithoutLineSpeed = 8 };

// The session of HTTP downloads: the first request on connection 0, then up to sixteen connections
// multiplexed in one select loop, and the join.
// Whether a first reply (size S, type T) still gives the file the download's first request found
// (size F, type FT); sizes 0 are unknown.  The resume form also knows the size the record keeps (K).
bool IsSameFile(__int64 S, __int64 F, const char* T, const char* FT, bool zeroLengthSeen);
bool IsSameFileOnResume(__int64 R, __int64 F, __int64 K, const char* T, const char* FT, bool zeroLengthSeen);

class HTTPSession : public Session {
public:
    // connections: the driver's array of 16, numbered 0-15.
    HTTPSession(HTTPConnection* connections, URL* url, QvErrorHandler* log);
    ~HTTPSession() override;

    void SendAllConnInfo() override;
    void CopyConnRows(std::vector<ConnInfo>& rows) override;
    // From another thread: every wait of the run ends with 30016.
    void Stop();
    int getFile() override;

    int ReceiveData();
    bool AnyConnectionBusy();
    int OnRangeReplyStatus(int status);
    bool WantsAnotherConnection();
    HTTPConnection* FindStalledConnection(int* idleCount, int* connectingCount, bool strict);
    int AskRestartFromBeginning();
    void RebuildBasicAuthLines();
    HTTPConnection* Conn(int i);

    BYTE extraRangeByte;
    BYTE zeroLengthSeen;
    BYTE probeOnly;
    int lastModifiedChanged;
    // Watched in every select of the run; connected to itself so that Stop can wake it by a byte
    // without closing a handle another thread could reuse.
    SOCKET wakeSocket;
    int reconnectWaitCap;  // seconds; the reconnect wait grows by 2 s per failure up to this
    int refusedRanges = 0; // range replies refused in this run
    int failedRanges = 0;  // ranges given up in this run: too many attempts in a row brought nothing
    // Connects c again for the range it holds: an attempt.  Once too many in a row brought no new
    // byte the range fails (c leaves the run, the run's result becomes why unless one was kept)
    // and nothing is connected.  A connect's failure becomes the run's result; no Internet
    // connection stops the run.
    void ConnectAgain(HTTPConnection& c, int why);

    // The run's opening lines of the download log.
    void WriteLogHeader();
    // A refused or expired first request tried again with the original address and with cookies the
    // program learned since: 0 when the new reply gives the file, else an error (result when nothing
    // was tried).
    int RetryWithLearnedCookies(int result, bool resuming);
    int TryOriginalUrl(int result, bool resuming);
    // Between passes of the loop: a transfer that stalled long past the site's usual delays asks the
    // owner page for a new address.  0 goes on, else the loop's result.
    int RefreshWhenStalled(__int64& stallStartMs, __int64& loopStartBytes, __int64 passStartBytes);
    // How many connections the transfer opens at once, with the chunk list holding itemCount ranges:
    // at most two while the speed limiter is on, one when its maximum is below 3073 bytes/s.
    int ConnectionsToStart(int itemCount);
    // Steps of two sites the configuration names (HTTPSessionSiteSteps.cpp): the music store's
    // downloads ask for open ranges; a resume the video site refuses (30054) asks for the whole file.
    void ApplyMusicStoreRule();
    int RetryWholeFileForVideoSite(int result);
    // The size the early second connection's reply gave a download without one (0: none); its
    // body must end there: -1 when fewer bytes came, 30064 when more, else 0.
    __int64 probedSize = 0;
    int CheckProbedSize() const;

private:
    void InitSession();
    void CreateWakeSocket();
    int FirstRequest(bool* connectFailed);
    void RememberFirstReply();
    int StartTransfer();
    int Join();
    void PrepareSets(fd_set& readSet, fd_set& writeSet, fd_set& exceptSet);
    int HandleConnection(HTTPConnection& c, bool readable, bool writable, bool failed);
    int OnDisconnected(HTTPConnection& c);
    int OnConnecting(HTTPConnection& c, bool writable, bool failed);
    int OnTlsHandshake(HTTPConnection& c, bool readable);
    int OnReplyWaiting(HTTPConnection& c, bool readable);
    int OnReceivable(HTTPConnection& c);
    int OnRangeDone(HTTPConnection& c);
    bool KeepForNextRange(HTTPConnection& c);
    int StartConnection(HTTPConnection& c, bool reuse);
    // A cut or a silence: what came is kept and the rest asked for again (an attempt, ConnectAgain).
    void RestartConnection(HTTPConnection& c, int why);
    void TryStartNewOptionalConnections();
    void PaceForLimiter(__int64 sampleMs, __int64 sampleBytes);
    void PostRows();
    int CheckByteCount();
    void SettleRace(HTTPConnection& winner);
    bool Completed();
    // A pass whose select found nothing: the waits of connecting, asking and receiving connections
    // are checked by their own periodic step, the others as after any pass.
    int AuditForRestart(HTTPConnection& c);
    void WaitOnWake(__int64 ms);
    void GatherBeforeNextPass(__int64 passStartMs, __int64 bytesBefore);

    // First-reply decisions (HTTPSessionFirstReply.cpp).
    enum { kFirstReplyGoesOn = -100 };
    int StartFresh();
    int RequestAgain();
    int RecoverFirstRequest(int result, bool resuming);
    // The stored parts give way to the whole file from byte 0 when its reply is still the same
    // file (and, with ask, the user agrees); else they stay and the result is the failure.
    int TryFromBeginning(bool ask);
    bool ReplyIsSameFile(bool resuming);
    int RewriteForHostingApi(int result, bool cached);
    bool ClassifyReplyType();
    bool AnswerInfoRequest(bool known);
    bool DecideBodyWanted(bool known, bool cached, int* result);
    int UseCachedCopy();
    bool IsInfoRequestOnly() const;
    // Transfer-loop checks (HTTPTransferChecks.cpp).
    int CheckForWebPage();
    int OnTunnelReply(HTTPConnection& c, bool readable);
    // The early second connection (HTTPSessionEarlyProbe.cpp).
    void StartEarlySecondConnection();
    int OnProbeEvent(HTTPConnection& c, bool readable, bool writable, bool failed);
    void ReadProbeHeaders(HTTPConnection& c, bool readable);
    void TakeProbeAnswer(HTTPConnection& c);

    HTTPConnection* m_connections;
    SOCKET m_wakePeer;
    bool m_webPageChecked = false;
    bool m_turnFull;  // this pass, a connection stopped reading with data still waiting
};
