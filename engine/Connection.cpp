// engine/Connection.cpp
#include "engine/Connection.h"
#include "engine/ChunksList.h"
#include "engine/DiskSpace.h"
#include "engine/DownloadUi.h"
#include "engine/EngineClock.h"
#include "engine/EngineServices.h"
#include "foundation/FixedText.h"
#include "foundation/WideString.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

template <size_t N> void FormatText(char (&out)[N], int id, const char* arg)
{
    std::snprintf(out, N, GetFixedText(id), arg);
}

} // namespace

Connection::Connection()
    : reused(0), dialUp(NULL), fileSize(0), start(0), position(0), end(0), received(0), totalReceived(0),
      startPacket(0), endPacket(0), skippedPackets(0), inUse(0), number(0), state(0), lpListItem(NULL),
      downloadedCounter(NULL), cycleCounter(NULL), log(NULL), progressWnd(NULL), failCount(0),
      disconnectCount(0), quiet(0), url(NULL), newLocation(NULL), cmpOffset(0), cmpMatched(0), probe48(0),
      comparing(0), sampleDone(0), tlsMore(0), chunked(0), lastChunkSeen(0), resumedItem(0), startTime(0),
      reachedTime(0), stopSocket(NULL), prereadPos(0), prereadLen(0), tlsClosed(0), sizeParsed(0),
      expectCRLF(0), chunkSize(0), chunkDone(0), lastActivity(0), now(0), idleSeconds(0), m_receiveBuffer(NULL)
{
    std::memset(preread, 0, sizeof(preread));
    std::memset(&rowInfo, 0, sizeof(rowInfo));
}

Connection::~Connection()
{
    DropPostedRow();
    delete[] m_receiveBuffer;
}

char* Connection::ReceiveBuffer()
{
    if (!m_receiveBuffer)
        m_receiveBuffer = new (std::nothrow) char[kReceiveBlockSize];
    return m_receiveBuffer;
}

HWND Connection::ProgressWindow() const
{
    return progressWnd && *progressWnd ? **progressWnd : NULL;
}

int Connection::ReceiveRaw(SOCKET s, char* buffer, int n)
{
    return recv(s, buffer, n, 0);
}

void Connection::ShowMessage(const char* text, BYTE logIt)
{
    try {
        HWND wnd = quiet ? NULL : ProgressWindow();
        if (wnd) {
            ConnMessage m = {number, text};
            SendRecordCommand(wnd, ID_PRG_CONN_MESSAGE, kRecordConnMessage, &m);
        }
        if (logIt) {
            std::string line(text ? text : "");
            line += "\n";
            Log(line.c_str());
        }
    } catch (...) {
        if (log)
            log->Write("Conn. err1\n");
    }
}

void Connection::Log(const char* text)
{
    // Unattended runs keep their connection lines too: the log is what tells why a run failed,
    // and a line repeated without end is counted, not written again.
    if (!log || !text)
        return;
    if (std::strlen(text) > 1038) {
        log->Write(text);
        return;
    }
    char line[1100];
    std::snprintf(line, sizeof(line), "C%d:%s", number, text);
    log->Write(line);
}

int Connection::CheckSocketResult(int result, const char* operation)
{
    if (result == SOCKET_ERROR) {
        int e = WSAGetLastError();
        if (e != WSAEWOULDBLOCK) {
            char line[160];
            std::snprintf(line, sizeof(line), "Error during call to %s, err = %d \n", operation, e);
            Log(line);
        }
        return e;
    }
    if (result == 0) {
        ShowMessage(GetFixedText(20056), 1);
        if (log)
            log->SetExitMessage(GetFixedText(20056));
        return 30009;
    }
    return 0;
}

int Connection::IsFatalError(int code)
{
    switch (code) {
    case 10024: case 10035: case 10036: case 10037: case 10053: case 10060: case 11002: case 30002: case 30003:
        return 0;
    default:
        return 1;
    }
}

void Connection::UpdateIdleTime()
{
    now = GetEngineClock().NowMs();
    idleSeconds = (int)((now - lastActivity) / 1000);
}

void Connection::ResetIdleTimer()
{
    lastActivity = GetEngineClock().NowMs();
    idleSeconds = 0;
}

void Connection::FillConnInfo(ConnInfo* info) const
{
    info->number = number;
    info->state = state;
    info->totalReceived = totalReceived;
    if (url && url->scheme == kUrlSchemeRtmp) {
        info->received = reachedTime > startTime ? (__int64)(reachedTime - startTime) : 0;
        info->start = info->position = startTime;
        __int64 e = startTime > reachedTime ? startTime : reachedTime;
        if (lpListItem) {
            if (lpListItem->next)
                e = lpListItem->next->startTime;
            else if (lpListItem->endTime)
                e = lpListItem->endTime;
            else
                e = (__int64)(url->duration * 1000);
        }
        info->end = e;
        return;
    }
    info->received = received;
    info->start = start;
    info->position = position;
    info->end = end;
}

void Connection::OnChangeBounds()
{
    try {
        HWND wnd = ProgressWindow();
        if (!wnd)
            return;
        ConnInfo info;
        FillConnInfo(&info);
        SendRecordCommand(wnd, ID_PRG_CONN_BOUNDS, kRecordConnInfo, &info);
    } catch (...) {
        if (log)
            log->Write("Unknown error during Connection::OnChangeBounds()\n");
    }
}

void Connection::OnComplete(BYTE message)
{
    try {
        HWND wnd = ProgressWindow();
        bool rtmp = url && url->scheme == kUrlSchemeRtmp;
        if (wnd && (!rtmp || lpListItem)) {
            ConnInfo info;
            FillConnInfo(&info);
            SendRecordCommand(wnd, ID_PRG_CONN_DONE, kRecordConnInfo, &info);
        }
        if (message)
            ShowMessage(GetFixedText(20088), 1);
    } catch (...) {
        if (log)
            log->Write("Unknown error during Connection::OnComplete()\n");
    }
}

int ConnectionStateTextId(int state)
{
    static const struct { int state; int text; } kStateTexts[] = {
        {0, 20084}, {1, 20078}, {3, 20078}, {2, 20080}, {4, 20085}, {5, 20086}, {6, 20087}, {17, 20087},
        {18, 20087}, {19, 20087}, {7, 20088}, {14, 20088}, {8, 20089}, {9, 20090}, {10, 20091},
        {11, 20092}, {12, 20093}, {13, 20094},
    };
    for (const auto& row : kStateTexts)
        if (row.state == state)
            return row.text;
    return 0;
}

void Connection::SendConnInfoToDemoWnd()
{
    try {
        HWND wnd = ProgressWindow();
        if (!wnd || !inUse)
            return;
        if (received > 0) {
            ConnInfo info;
            FillConnInfo(&info);
            SendRecordCommand(wnd, ID_PRG_CONN_INFO, kRecordConnInfo, &info);
        }
        if (int text = ConnectionStateTextId(state))
            ShowMessage(GetFixedText(text), 1);
    } catch (...) {
        if (log)
            log->Write("Unknown error during Connection::SendConnInfoToDemoWnd()\n");
    }
}

void Connection::PostConnInfo()
{
    HWND wnd = ProgressWindow();
    KeyedRecords* records = GetKeyedRecords();
    if (!wnd || !records)
        return;
    FillConnInfo(&rowInfo);
    // A row the window has not taken yet is replaced: one copy at most waits for each connection,
    // however long the window's thread is held.
    DropPostedRow();
    // The connection lives on the worker's stack; the window takes a copy of its own by its key.
    ConnInfo* copy = new (std::nothrow) ConnInfo(rowInfo);
    if (!copy)
        return;
    m_postedRowKey = records->Put(kRecordPostedConnInfo, copy);
    if (!m_postedRowKey)
        delete copy;
    else if (!PostMessageA(wnd, WM_COMMAND, ID_PRG_CONN_INFO, m_postedRowKey))
        DropPostedRow();
}

void Connection::DropPostedRow()
{
    KeyedRecords* records = GetKeyedRecords();
    if (m_postedRowKey && records)
        delete static_cast<ConnInfo*>(records->Take(kRecordPostedConnInfo, m_postedRowKey));
    m_postedRowKey = 0;
}

int Connection::CheckDiskSpace()
{
    __int64 needed = end != 0 ? end - received - start : kRecvBlockSize;
    needed += needed / 10;
    __int64 freeBytes;
    if (!GetDiskFreeBytes(url ? url->localFileName : NULL, &freeBytes) || freeBytes > needed)
        return 0;
    char drive[3];
    GetDriveOfPath(url ? url->localFileName : NULL, drive);
    char text[1024];
    FormatText(text, 20033, drive);
    // A notice never holds the worker; an unattended run only keeps the text for its result.
    const WideString wide(text);
    DownloadQuestion notice;
    notice.text = wide.GetText();
    notice.caption = L"Orvex";
    notice.type = MB_OK | MB_ICONWARNING | MB_TOPMOST | MB_SETFOREGROUND;
    notice.quiet = quiet != 0;
    AskDownloadQuestion(notice);
    if (log) {
        log->SetExitMessage(text);
        log->Write("Not enough disk space to store files chunks, canceling download.\n");
    }
    return 1;
}
