// protocols/RTMPSession.cpp
// The run of an rtmp download: its connections tied to the session, the log header, the first
// connection and the join; the keyframe records of the ranges.
#include "protocols/RTMPSession.h"
#include "protocols/RTMPConnection.h"
#include "protocols/AmfValue.h"
#include "engine/ChListRecord.h"
#include "engine/DialUpGate.h"
#include "engine/PROXY.h"
#include "foundation/FixedText.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// A host name that cannot be looked up yet (WSATRY_AGAIN) is asked again this many times.
const int kLookupRetries = 30;

bool ReadPartAt(HANDLE h, __int64 offset, BYTE* buffer, DWORD n)
{
    LARGE_INTEGER at;
    at.QuadPart = offset;
    DWORD got = 0;
    return offset >= 0 && SetFilePointerEx(h, at, NULL, FILE_BEGIN) && ReadFile(h, buffer, n, &got, NULL) && got == n;
}

// The time of a part's first tag (after the FLV header when it has one) or of its last (found by
// its previous tag size); false when the part holds no tag that can be read.
bool PartTagTime(const char* path, bool last, bool flvHeader, DWORD* time)
{
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size = {};
    BYTE b[8];
    __int64 at = flvHeader ? 13 : 0;
    bool ok = GetFileSizeEx(h, &size) && size.QuadPart >= at + 15;
    if (ok && last) {
        ok = ReadPartAt(h, size.QuadPart - 4, b, 4);
        at = size.QuadPart - 4 - ReadBigEndian32(b);
        ok = ok && at >= (flvHeader ? 13 : 0);
    }
    ok = ok && ReadPartAt(h, at, b, 8);
    CloseHandle(h);
    if (ok)
        *time = ReadBigEndian24(b + 4) | ((DWORD)b[7] << 24);
    return ok;
}

} // namespace

RTMPSession::RTMPSession(PROXY* proxySettings, RTMPConnection* const* connections, URL* downloadUrl,
                         QvErrorHandler* downloadLog, void* downloadContext)
    : wakeSocket(INVALID_SOCKET), audioOnly(0), mediaKinds(0), emptyPasses(0), partFilePath(nullptr)
{
    FD_ZERO(&readSet);
    FD_ZERO(&writeSet);
    FD_ZERO(&exceptSet);
    try {
        for (int i = 0; i < kRtmpConnections; ++i)
            m_connections[i] = connections[i];
        url = downloadUrl;
        log = downloadLog;
        proxy = proxySettings;
        context = downloadContext;
        chunks.log = log;
        GetSL();
        fileSize = 0;
        wakeSocket = CreateWakeSocket();
        CDUP* dialUp = GetDialUpManager();
        for (int i = 0; i < kRtmpConnections; ++i) {
            RTMPConnection& c = *m_connections[i];
            c.url = url;
            c.log = log;
            c.number = i;
            c.session = this;
            c.downloadedCounter = &downloaded;
            c.downloadedDuration = &downloadedDuration;
            c.cycleCounter = &cycleBytes;
            c.progressWnd = &progressWnd;
            c.dialUp = dialUp;
            c.quiet = quiet;
            c.stopSocket = wakeSocket != INVALID_SOCKET ? &wakeSocket : nullptr;
        }
    } catch (...) {
        Log("Unknown error in RTMPSession constructor.\n");
    }
}

RTMPSession::~RTMPSession()
{
    try {
        for (int i = 0; i < kRtmpConnections; ++i) {
            m_connections[i]->Disconnect();
            m_connections[i]->stopSocket = nullptr;
        }
    } catch (...) {
        Log("Unknown error in RTMPSession destructor.\n");
    }
    if (wakeSocket != INVALID_SOCKET)
        closesocket(wakeSocket);
    std::free(partFilePath);
}

void RTMPSession::SendAllConnInfo()
{
    try {
        for (int i = 0; i < connectionsInUse && i < kRtmpConnections; ++i)
            m_connections[i]->SendConnInfoToDemoWnd();
    } catch (...) {
        Log("Unkerr in RTMPSess 16\n");
    }
}

void RTMPSession::CopyConnRows(std::vector<ConnInfo>& rows)
{
    // The rows read the ranges' items: their links do not change meanwhile.
    CSingleLock lock(&chunks.m_lock, TRUE);
    for (int i = 0; i < kRtmpConnections; ++i) {
        const RTMPConnection& c = *m_connections[i];
        if (!c.inUse)
            continue;
        ConnInfo info;
        c.FillConnInfo(&info);
        rows.push_back(info);
    }
}

void RTMPSession::Stop()
{
    try {
        // Only the flag and a byte to the wake socket: the run, on its own thread, does the rest.
        stop = 1;
        if (wakeSocket != INVALID_SOCKET)
            send(wakeSocket, "s", 1, 0);
    } catch (...) {
        Log("Unkerr in RTMPSess 15\n");
    }
}

void RTMPSession::WriteKeyframeRecord(int itemId, const KeyframeRecord& record)
{
    if (!chunks.hKey)
        return;
    char name[24];
    ChListValueName(name, itemId, "kf");
    RegSetValueExA(chunks.hKey, name, 0, REG_NONE, (const BYTE*)&record, sizeof(record));
}

bool RTMPSession::ReadKeyframeRecord(int itemId, KeyframeRecord* record)
{
    if (!chunks.hKey)
        return false;
    char name[24];
    ChListValueName(name, itemId, "kf");
    DWORD type = 0, size = sizeof(*record);
    return RegQueryValueExA(chunks.hKey, name, NULL, &type, (BYTE*)record, &size) == ERROR_SUCCESS &&
           size == sizeof(*record);
}

void RTMPSession::DeleteKeyframeRecord(int itemId)
{
    if (!chunks.hKey)
        return;
    char name[24];
    ChListValueName(name, itemId, "kf");
    DeleteChListValue(chunks.hKey, name);
}

void RTMPSession::WriteRunHeader()
{
    char line[800];
    OSVERSIONINFOA version = {sizeof(version)};
    if (GetVersionExA(&version)) {
        std::snprintf(line, sizeof(line), "Windows %d.%d\n", (int)version.dwMajorVersion, (int)version.dwMinorVersion);
        Log(line);
    }
    const time_t now = time(NULL);
    const char* text = ctime(&now);
    SYSTEMTIME st;
    GetLocalTime(&st);
    std::snprintf(line, sizeof(line), "Orvex Time: %.19s.%hu %.4s (%ld sec)\nUrl ", text ? text : "",
                  (unsigned short)st.wMilliseconds, text ? text + 20 : "", (long)now);
    Log(line);
    if (chunks.hKey) {
        const std::string file = RtmpPathForLog(url->fileName);
        std::snprintf(line, sizeof(line), "rtmp://%s %s%s", url->serverName ? url->serverName : "",
                      url->serverPath ? url->serverPath : "", file.c_str());
        Log(line);
        std::snprintf(line, sizeof(line), "\nUser : %s, password : xxx\n", url->userName ? url->userName : "");
        Log(line);
        PROXY* p = static_cast<PROXY*>(proxy);
        if (p && p->host && *p->host) {
            Log("Downloading via proxy server ");
            std::snprintf(line, sizeof(line), "%s:%ld\n", p->host, (long)p->port);
            Log(line);
        }
    }
}

// A part that met no keyframe of the part before it (no bytes of it left out) must begin after that
// part ends: one that begins inside it would add its media a second time.
bool RTMPSession::PartsJoinable()
{
    for (ChunksListItem* p = chunks.head; p && p->next; p = p->next) {
        ChunksListItem* n = p->next;
        DWORD end = 0, begin = 0;
        if (n->skipBytes || !n->fileName || !PartTagTime(n->fileName, false, false, &begin) ||
            !p->fileName || !PartTagTime(p->fileName, true, p == chunks.head, &end) || begin > end)
            continue;
        char text[160];
        std::snprintf(text, sizeof(text), "Part %d begins at %lu ms, inside the part before it (to %lu ms), and met no keyframe there: the parts are not joined.\n",
                      n->ID, (unsigned long)begin, (unsigned long)end);
        Log(text);
        return false;
    }
    return true;
}

int RTMPSession::getFile()
{
    try {
        WriteRunHeader();
        std::free(partFilePath);
        partFilePath = _strdup(url->localFileName ? url->localFileName : "");
        if (!partFilePath) {
            Log("Not enough memory!\n");
            return 30011;
        }
        // Behind its open Download File Info dialog a download with stored parameters waits for Start.
        if (StopsAfterInformation() && url->rtmpParamsParsed)
            return 30016;
        RTMPConnection& first = *m_connections[0];
        first.inUse = 1;
        downloaded = 0;
        downloadedDuration = chunks.downloadedSeconds > 0 ? chunks.downloadedSeconds : 0;
        if (downloadId)
            url->LoadExtraValuesFromReg(downloadId);
        url->rtmpConnectUrl.Format("%s://%s:%d/%s", "rtmp", url->serverName ? url->serverName : "", (int)url->port,
                                   url->serverPath ? url->serverPath : "");
        InfMsg(GetFixedText(20141), 1);
        int rc = first.Connect(&first.m_socket);
        for (int i = 0; rc == WSATRY_AGAIN && i < kLookupRetries && !stop; ++i)
            rc = first.Connect(&first.m_socket);
        if (stop)
            return 30016;
        if (rc)
            return rc;
        connectionsStarted = 1;
        connectionsInUse = CalcConnectionsNumber();
        int r = ReceiveData();
        if (!stop && r == 0) {
            r = PartsJoinable() ? JoinChunks() : 30064;
            if (r == 0 && chunks.realSize > 0)
                set_fileSize(chunks.realSize, false);
        }
        char line[48];
        std::snprintf(line, sizeof(line), "time %ld\n", (long)time(NULL));
        Log(line);
        return r;
    } catch (...) {
        Log("Unkerr in RTMPSess, 11\n");
        return -1;
    }
}
