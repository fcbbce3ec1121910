// protocols/MMSSession.h
#pragma once
#include <winsock.h>
#include <windows.h>
#include <string>
#include "engine/Session.h"

class MMSConnection;
struct PROXY;

enum { kMmsConnections = 16 };

// One run of an MMS download on its worker thread: up to sixteen connections in one select loop,
// more of them once the first receives data, the header repair of a stream with skipped packets or
// a live stream, and the join.
class MMSSession : public Session {
public:
    MMSSession(PROXY* proxySettings, MMSConnection* const* connections, URL* url, QvErrorHandler* log,
               void* context);
    ~MMSSession() override;

    void SendAllConnInfo() override;
    // From another thread: the run ends at once with 30016.
    void Stop() override;
    int getFile() override;

    int ReceiveData();
    // 0 go on, 1 finished, 30012 no connection left working (or -1).
    int PrepareSelect();
    void TryStartNewConnections();
    void SetResumeCapability(bool yes);
    bool StopAfterHeader(bool ask);
    bool CanReuse(DWORD packetSize);
    // Every connection's failure goes through here: the last one stored is the run's.
    void SetResult(int code);
    MMSConnection* Conn(int i) const { return m_connections[i]; }
    bool Resuming() const { return chunks.fromRegistry == 1; }

    BYTE headerParsed;
    fd_set readSet, writeSet, exceptSet;
    SOCKET wakeSocket;
    std::string title, author, description;
    int skippedPackets;
    bool resultStored;

private:
    void WriteRunHeader();
    void Pause(__int64 ms);
    void PostRows(bool all);
    int Finish(int loopResult);
    void RepairHeader();
    int StartConnection(MMSConnection& c);

    MMSConnection* m_connections[kMmsConnections];
};
