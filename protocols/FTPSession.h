// protocols/FTPSession.h
#pragma once
#include <winsock.h>
#include <windows.h>
#include "engine/Session.h"

class FTPConnection;
struct PROXY;
class CDUP;

// FtpSizeState: what the run knows of the file's size.
enum FtpSizeState {
    kFtpSizeNothing = 0,
    kFtpSizeFailed = 1,
    kFtpSizeListSent = 2,
    kFtpSizeKnown = 3,
    kFtpSizeNotListed = 4,
};

enum { kFtpConnections = 16 };

// One run of an FTP download on its worker thread: up to sixteen connections in one select loop,
// more of them while the file arrives, the one-connection sequence when the server takes only one,
// and the join.
class FTPSession : public Session {
public:
    // connections: the driver's sixteen (FTPConnection or FtpProxyConnection).
    FTPSession(PROXY* proxySettings, FTPConnection* const* connections, URL* url, QvErrorHandler* log,
               void* dialUpContext);
    ~FTPSession() override;

    void SendAllConnInfo() override;
    // From another thread: the run ends at its next step with 30016.
    void Stop() override;
    int getFile() override;
    void set_rest_cpbl(int value) override;

    void set_pasv_cpbl(int value);
    void SetPasswordNeeded(int value);
    void set_sequence_cpbl_ok();
    int CreateOptionalConnections();
    // 0 when the download starts again from byte 0, 1 when the user kept what there is.
    int AskRestartFromBeginning(int reason);
    FTPConnection* FindStalledConnection(bool test, int* waiting, int* busyWithoutRange);
    bool NeedMoreConnections();
    bool InitialConnectionsIdle();
    void TryStartNewOptionalConnections();
    FTPConnection* Conn(int i) const { return m_connections[i]; }
    // The connection that owns the chunk list's first range, or null.
    FTPConnection* FirstOwner() const;
    bool Resuming() const { return chunks.fromRegistry == 1; }
    void AllQuit();
    // The chosen size became known (SIZE, the RETR reply or the listing).
    void OnSizeKnown(__int64 size);

    int sizeState;
    int loginsCounter;
    int typeCounter;
    int dataReadyCounter;
    int sizeSupported;
    int mdtmSupported;
    int singleConnection;
    int dateKnown;
    int savedMaximum;
    int fileFoundInListing;
    int ftpPassive;           // FtpPasive: passive data connections only, never PORT
    int connectionsAtStart;   // 4
    int rangesGiven;
    __int64 recordedSize;     // the size the record kept from earlier runs (0 unknown)
    __int64 startedMs;
    SOCKET wakeSocket;
    bool restartPending;
    bool joined = false;
    bool fileEnded = false;     // a file of unknown size ended with the server's 2xx reply
    bool sizeMismatch = false;  // the server's file is not of the size it stated: the run ends

private:
    void InitSession(PROXY* proxySettings, void* dialUpContext);
    int ReceiveData();
    int set_fds(fd_set& readSet, fd_set& writeSet, fd_set& exceptSet);
    int StartFirstConnections(int count);
    int RunSingleConnection(bool quitSent);
    int Join();
    void Pause(__int64 ms);
    void PostRows();
    void QuitAndClose();
    bool IsProbe() const;
    void WriteRunHeader();
    // The restart from the first byte that AskRestartFromBeginning decided, between rounds.
    void ApplyRestartFromBeginning();

    FTPConnection* m_connections[kFtpConnections];
};
