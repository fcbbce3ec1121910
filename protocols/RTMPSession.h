// protocols/RTMPSession.h
#pragma once
#include <winsock.h>
#include <windows.h>
#include "engine/Session.h"

class RTMPConnection;
struct PROXY;

enum { kRtmpConnections = 16 };

// The value "%dkf" of a range in the download's ChList key (REG_NONE, 16 bytes): the keyframe tag
// the range can be resumed after, its time (kRtmpEndOfStream: the range reaches the stream's end)
// and its data size.  The tag ends, with its previous tag size, at offset + dataSize + 15.
struct KeyframeRecord {
    __int64 offset;
    DWORD timestamp;
    DWORD dataSize;
};
static_assert(sizeof(KeyframeRecord) == 16, "keyframe records are 16 bytes on disk");
const DWORD kRtmpEndOfStream = 0xFFFFFFFF;

// One run of an rtmp download on its worker thread: up to sixteen connections, each on its own
// time range, in one select loop; more of them once the stream's duration is known; complete by
// the media time received; the parts joined.
class RTMPSession : public Session {
public:
    RTMPSession(PROXY* proxySettings, RTMPConnection* const* connections, URL* url, QvErrorHandler* log,
                void* context);
    ~RTMPSession() override;

    void SendAllConnInfo() override;
    void CopyConnRows(std::vector<ConnInfo>& rows) override;
    // From any thread: the run ends at its next step with 30016.
    void Stop() override;
    int getFile() override;

    int ReceiveData();
    int PrepareSelect();
    void TryStartNewConnections();
    void CheckTimeoutsAll();
    void CheckAllDone();
    void WriteKeyframeRecord(int itemId, const KeyframeRecord& record);
    bool ReadKeyframeRecord(int itemId, KeyframeRecord* record);
    void DeleteKeyframeRecord(int itemId);
    RTMPConnection* Conn(int i) const { return m_connections[i]; }

    fd_set readSet, writeSet, exceptSet;
    SOCKET wakeSocket;
    BYTE audioOnly;
    BYTE mediaKinds;  // 4: audio seen, 1: video seen
    int emptyPasses;
    char* partFilePath;

private:
    void WriteRunHeader();
    bool ReconnectPending() const;
    bool SkipsAdvanced();
    int SelectPass();
    bool NothingNewForTheBound();
    bool TailEndsTheStream();
    bool PartsJoinable();
    void PauseFor(__int64 ms);
    void PostRows();
    int Finish(int loopResult);
    bool LimiterPause(__int64 sampleMs, __int64 sampleBytes);

    RTMPConnection* m_connections[kRtmpConnections];
};
