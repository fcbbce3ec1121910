// engine/HTTPConnection.h
#pragma once
#include <windows.h>
#include <memory>
#include <string>
#include "engine/Connection.h"
#include "engine/CookieTable.h"
#include "engine/HeaderProbe.h"
#include "engine/SspiContext.h"
#include "engine/TargetChange.h"

class HTTPSession;
class HttpsTransport;
struct PROXY;
class TlsHost;
class RedirectKeeper;

// The address one connection uses after a redirect or a first-address retry of its own.
struct ConnectionTarget {
    std::string server;
    std::string path;
    std::string file;
    int port;
    int scheme;  // UrlScheme
};

enum {
    kMaxReplyLine = 16 * 1024,  // a header line longer than this is no acceptable reply
    kMaxReplyHeaders = 256,     // nor are more header lines than this
    kMaxContinueReplies = 8,    // "100 Continue" replies taken before one that counts
    kMaxAuthLegs = 4,           // challenges one connection answers before its exchange counts as refused
};

// A request header value from outside with its control characters removed: a CR or LF ends the
// value there (what follows could only be another header), others are dropped.
std::string CleanHeaderValue(const char* value);
// A request target with spaces as "%20" and control characters percent-encoded.
std::string CleanRequestTarget(const std::string& target);
// The header line as it may go to the download log: cookie and login values hidden.
std::string MaskedHeaderLine(const char* line);
// A line that starts with a blank or a tab continues the header line before it (obsolete line
// folding): it is added to header, the fold one blank.  False when it is no continuation.
bool FoldHeaderLine(std::string& header, const std::string& line);
// Base64 (RFC 4648, "=" padding) of bytes.
std::string Base64Encode(const unsigned char* data, size_t n);

// The connection that fetches one range of an HTTP download.
class HTTPConnection : public Connection {
public:
    HTTPConnection();
    ~HTTPConnection() override;

    void SetFds(fd_set*, fd_set*, fd_set*) override {}
    void RestartOnNLM() override;
    virtual void Disconnect();
    virtual int SendGet(int head);
    int SendHead() { return SendGet(1); }
    virtual int RecvAllHeaders(int main);
    virtual int Set_szURL();

    // The download's HTTP proxy (borrowed from its controller).  Only a ProxyConnection goes
    // through it; this class connects directly.
    PROXY* proxy = nullptr;
    virtual bool UsesProxy() const;

    // TLS of an https target: the blocking handshake on the connected socket (0, or its result),
    // and whether decrypted bytes wait to be read.
    int StartTls(bool blocking = true);
    // One step of a handshake started without blocking (ConnectionState 15): 0 while it goes on or
    // when it finished (handshake finished set), else its failure.
    int ContinueTls();
    bool TlsPending() const;
    // The server's SSPI exchange (401): its context and challenge, the reply body to drop.
    void TakeServerChallenge(const char* value);
    int OnServerChallenge(int head);
    // wait: wait for the body's bytes (a first request); else WSAEWOULDBLOCK while they are not there.
    int SkipReplyBody(bool wait = true);
    int ReconnectForAuth();
    SspiContext serverSspi;
    BYTE keepAuthContext = 0;  // the first leg's reconnect keeps the context it has just begun
    std::unique_ptr<HttpsTransport> tls;
    std::unique_ptr<TlsHost> tlsHost;

    // The request SendGet sends, without sending it.  0 or the result of Set_szURL.
    int BuildRequest(int head, std::string& request);
    void ResetReplyValues();
    void ResetSizes();
    void SetCookie();
    void SetBasicAuthStr();
    __int64 GetRangeRequestEnd();
    bool NeedsExtraRangeByte() const;
    bool HasChunkList() const;

    // Reply reading.
    int RecvState();
    int GetNextReplyLine();
    int GetReplyIntoStorage();
    // The status line in replyLine: its code into statusCode; 0 or 30049.
    int ParseStatusLine();
    void ProcessHeader(int main);
    void ProcessSetCookieHeader(const char* value);
    __int64 TakeLength(const char* value);
    // A reply whose body is taken: 30049 when its Content-Length cannot be read, two of them
    // differ, or one stands beside a chunked body; else 0.
    int CheckLengthHeaders();
    BYTE lengthSeen = 0;
    BYTE badLength = 0;
    // The reply declared a body of no bytes (a readable Content-Length of 0, nothing chunked).
    bool HasEmptyBody() const
    {
        return lengthSeen && !badLength && contentLength == 0 && !chunked && (statusCode == 200 || statusCode == 206);
    }
    void OnNewLastModified(const char* text);
    int SkipAllHeaders(int takeLocation);
    void ScanSkippedHeader(const char* line, int takeLocation);
    // The reply numbers of a range reply agree with what was asked: 0, or 30018 after a refusal.
    int CheckRangeReply();
    int CheckFirstReply();
    void TakeCachedHeaders();

    // First request and later range replies.
    int GetInfo(int head);
    int FinishConnect(int connectResult);
    int GetState(int head);
    int ProcessState(int head);
    int GetRetrRangeReply();
    // Where a later reply's reading stands between passes of the loop (it never blocks there).
    enum RangeReplyPhase {
        kReplyStatus,
        kReplyContinueHeaders,
        kReplyRangeHeaders,
        kReplyRedirectHeaders,
        kReplyChallengeHeaders,
        kReplyChallengeBody,
    };
    BYTE rangeReplyPhase = kReplyStatus;
    int continueReplies = 0;
    int ReadRangeStatus();
    int FinishRangeHeaders();
    int FinishRangeRedirect();
    virtual int WaitForReply(int seconds);

    // Redirects.
    int setNewLocation();
    bool SetConnectionTarget(const char* address);
    bool MNSP(const char* relative, std::string& out);
    bool ReturnApplies(int result) const;
    // -2 when there is no first address to go back to.
    int ReturnToFirstAddress(int head);

    // The request's host, port and scheme: the connection target's, else the download's.
    const char* TargetHost() const;
    int TargetPort() const;
    int TargetScheme() const;
    const char* TargetPath() const;
    const char* TargetFile() const;

    RequestAddress Target() const;
    // What this request's target may carry of the download's login, cookie and post data.
    TargetAllowance Allowance() const;
    // The login this request's target may carry (engine/TargetChange.h LoginForTarget).
    bool TargetLogin(const char** user, const char** password) const;
    BYTE sendBody = 0;  // the request being sent carries the post data

    int acceptRanges;
    SOCKET socket;
    int requestPending;
    HTTPSession* session;
    BYTE repeatDone;
    BYTE redirectFallbackDone;
    RedirectKeeper* redirectKeeper;
    std::string requestTarget;
    std::string requestCookie;
    bool hasRequestCookie;
    std::string pendingLastModified;
    std::string replyETag;
    std::string basicAuth;
    std::string proxyBasicAuth;
    std::string replyLine;
    std::string lineStore;
    // The header line read last, held until the next line shows whether a folded line continues it.
    std::string pendingHeader;
    int connected;
    std::string location;
    int statusCode;
    BYTE restartFromZero;
    std::string boundary;
    BYTE inPartHeaders;
    BYTE closedRangeSent;
    BYTE portalMarker;
    BYTE originalTried;
    BYTE targetFromRedirect;
    __int64 contentLength;
    __int64 skipLength;
    __int64 rangeTotal;
    __int64 rangeLast;
    __int64 rangeFirst;
    __int64 dispositionSize;
    CookieTable cookies;
    std::string serverAuth;
    int headerCount;
    // The first byte the last request asked for (start, or start + 48 for a second look).
    __int64 requestedFirst;
    __int64 requestedLast;  // last byte of a closed range asked for; -1 for an open one
    BYTE keptOpen;          // the range is done and the socket stays for the next request
    std::string portalPrefix;  // policy reference of the web-mail portal rule; empty: the rule is off

    // Names and the windows that show them (a redirect, a server's file name).
    long DownloadId() const;
    void RecheckLocalName();
    int TakeRedirectedFileName(const std::string& file, bool hasQuery, const std::string& oldHost,
                               const std::string& oldTarget);
    void FollowRedirectedName(const std::string& file, bool hasQuery);
    void PostRefererUpdate();
    void AnnounceAddressChange();
    void AnnounceLocalNameChange();
    void ResetRequestForNewAddress(const RequestAddress& from, bool keepBody, const char* user, const char* password);

    // Steps outside the select result, and two ends of a range the receive loop meets.
    void AFR();
    // Connects again for the same range (an attempt, HTTPSession::ConnectAgain); why is the run's
    // result should the range fail.
    void Reconnect(int why);
    void ReuseForNextRange();
    void OnFileStartRepeated();
    bool EndsAtPortalClose();
    std::string portalPath;  // path part of the web-mail portal's early-close rule; empty: only its P3P marker
    // The later-range rule of the music shop: a 302 that carries the range asked for.
    int SkipAllHeaders2(__int64* length, __int64* first, __int64* last, __int64* total);
    int TakeRedirectCarryingRange();
    // The proxy side: the SSPI exchange of a 407, its line, and the CONNECT tunnel of an https
    // target (states 16, then 15).
    SspiContext proxySspi;
    std::string proxyAuth;
    BYTE authLegs = 0;  // challenges answered on this connection since its last connect
    bool TunnelsTls() const;
    // "Proxy-Authorization" of the record's kind: Basic for 1, the SSPI line for 2.
    std::string ProxyAuthLine();
    int BuildConnectRequest(std::string& request);
    // Sends CONNECT (state 16); with readReply the reply is read: 0 for 200, else its result.
    int HttpsProxyConnect(int readReply);
    int ReadTunnelReply();
    int FinishTunnelReply();  // after its status line
    // One step of state 16 when the socket is readable: 0 while the tunnel is being made or once
    // TLS has started in it (state 15), else the failure.
    int StepTunnel();
    // A fresh socket to the same peer that keeps the authorisation exchange going.
    int ReconnectSocket();
    // The tunnel (when there is one) and TLS on a connected socket.
    int OpenTunnelAndTls();
    void TakeProxyChallenge(const char* value);
    // A 407 of a first request (or of CONNECT, tunnel set): 0 or the result of the new reply.
    int OnProxyChallenge(int head, bool tunnel);
    // A 401 or 407 of a later request: WSAEWOULDBLOCK when the next leg went out on the same
    // socket, else a login result.
    int ContinueLaterChallenge();
    // The early second connection of a download without a size: it asks for the whole file from
    // byte 0, reads only the reply headers (into probeReply) and never stores a byte.
    BYTE headerProbe = 0;
    HeaderProbeReply probeReply;

protected:
    // Through the TLS records once a handshake finished, else the socket.
    int ReceiveRaw(SOCKET s, char* buffer, int n) override;
    int SendRequestBytes(const char* data, size_t n, const char* operation);
    // Whether more reply bytes are waiting now (a zero-second select on the socket).
    virtual bool MoreDataWaiting();

private:
    std::string RangeLine();
    void LogReplyLine(const char* line);
    void TakeContentType(const char* value);
    void TakeDisposition(const char* value);
    void RenameFromDisposition();
    void TakeLastModified(const char* value);
    int ReadHeaders(int main, bool skip, int takeLocation);
    // The held header line acted on (or scanned), once no folded line can continue it.
    void TakePendingHeader(int main, bool skip, int takeLocation);
    int ReadLineBlocking(int mode);  // 0 status line, 1 headers, 2 skipped headers
    int ReconnectAndAsk(int head);
    bool RepeatHelps(int head, int result);
    int RedirectSteps(int head, bool is416);
    int LearnFileSize();
    // What the reply itself says the file's size is (0: nothing), as LearnFileSize takes it.
    __int64 StatedFileSize() const;
    // A closed range's reply ends at the end asked (or at the file's last byte when that was asked
    // past); an open range or an unreadable end is not judged here.
    bool EndsWhereAsked() const;
    // The first reply of a run against the parts the download holds: the size they were fetched
    // for, and the end asked.  -2 when it agrees; else the result (30074: another file; 30018: a
    // range that is not the one asked for), or that of the one repeat from the file's start.
    int AgreeWithStoredParts(int head);
    int RefuseFirstRange();
    int AcceptedReply();
    // The request lines of the server's side: Referer, If-Modified-Since, Keep-Alive, Authorization.
    void ServerLines(std::string& referer, std::string& ifModified, std::string& keepAlive, std::string& auth);
    // The request again after a challenge was answered, and the status table on its reply.
    int AskAgain(int head);
    friend class ProxyConnection;
};
