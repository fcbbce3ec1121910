// protocols/MMSConnectionReplies.cpp
// The server's messages: read without blocking across passes, every field checked against the
// message's length, and handled by the stage of the command they answer.
#include "protocols/MMSConnection.h"
#include "protocols/MMSBytes.h"
#include "protocols/MMSSession.h"
#include "engine/EngineClock.h"
#include "foundation/FixedText.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include <cstdio>
#include <cstring>
#include <new>

using mmsbytes::Le16;
using mmsbytes::Le32;

namespace {

// The message's bytes: reads a field only when it lies inside them.
struct Fields {
    const std::vector<BYTE>& m;
    bool Has(size_t offset, size_t size) const { return offset <= m.size() && size <= m.size() - offset; }
    bool U32(size_t offset, DWORD* v) const
    {
        if (!Has(offset, 4))
            return false;
        *v = Le32(&m[offset]);
        return true;
    }
    // UTF-16LE text of chars characters at offset, in the ANSI code page, up to its terminator.
    bool Text(size_t offset, size_t chars, std::string* out) const
    {
        if (chars > m.size() / 2 || !Has(offset, chars * 2))
            return false;
        std::wstring wide;
        for (size_t i = 0; i < chars; ++i) {
            wchar_t c = (wchar_t)Le16(&m[offset + 2 * i]);
            if (!c)
                break;
            wide += c;
        }
        out->clear();
        if (wide.empty())
            return true;
        int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), (int)wide.size(), NULL, 0, NULL, NULL);
        if (n <= 0)
            return false;
        out->assign(n, '\0');
        WideCharToMultiByte(CP_ACP, 0, wide.data(), (int)wide.size(), &(*out)[0], n, NULL, NULL);
        return true;
    }
};

} // namespace

void MMSConnection::FreeReply()
{
    replyMessage.clear();
    replyMessage.shrink_to_fit();
}

int MMSConnection::RecvCommand(int* id, const BYTE* firstEight)
{
    try {
        if (firstEight && replyHeaderCount == 0) {
            std::memcpy(replyHeader, firstEight, 8);
            replyHeaderCount = 8;
        }
        while (replyHeaderCount < kMmsMessageHead) {
            int n = recv(sock, (char*)replyHeader + replyHeaderCount, kMmsMessageHead - replyHeaderCount, 0);
            if (n == 0) {
                Log("Recv cmd failed, connection closed by server.\n");
                if (log)
                    log->SetExitMessage(GetFixedText(20056));
                return -4;
            }
            if (n == SOCKET_ERROR) {
                int e = WSAGetLastError();
                if (e == WSAEWOULDBLOCK) {
                    Log("WSAEWOULDBLOCK, lb1\n");
                    return 10035;
                }
                char line[64];
                std::snprintf(line, sizeof(line), "Recv cmd failed, error = %ld\n", (long)e);
                Log(line);
                return -3;
            }
            replyHeaderCount += n;
        }
        if (replyMessage.empty()) {
            messageLength = Le32(replyHeader + 8);
            // Commands are small: a length outside 24..64 KiB is no message of this protocol.
            if (messageLength < 24 || messageLength > kMmsMaxMessageLength) {
                char line[64];
                std::snprintf(line, sizeof(line), "Bad message length %lu\n", (unsigned long)messageLength);
                Log(line);
                return -1;
            }
            try {
                replyMessage.assign(16 + (size_t)messageLength, 0);
            } catch (const std::bad_alloc&) {
                return 30011;
            }
            std::memcpy(&replyMessage[0], replyHeader, kMmsMessageHead);
            replyBodyCount = 0;
        }
        const int bodyLength = (int)messageLength - 24;
        while (replyBodyCount < bodyLength) {
            int n = recv(sock, (char*)&replyMessage[kMmsMessageHead + replyBodyCount], bodyLength - replyBodyCount, 0);
            if (n == 0) {
                Log("Recv cmd failed, connection closed by server.\n");
                if (log)
                    log->SetExitMessage(GetFixedText(20056));
                return -4;
            }
            if (n == SOCKET_ERROR) {
                int e = WSAGetLastError();
                if (e == WSAEWOULDBLOCK) {
                    Log("WSAEWOULDBLOCK, lb2\n");
                    return 10035;
                }
                char line[64];
                std::snprintf(line, sizeof(line), "Recv cmd failed, error = %ld\n", (long)e);
                Log(line);
                return -3;
            }
            replyBodyCount += n;
        }
        *id = replyMessage[36];
        char line[40];
        std::snprintf(line, sizeof(line), "recv %x command\n", *id);
        Log(line);
        DumpData(replyMessage.data(), (int)replyMessage.size());
        replyHeaderCount = replyBodyCount = 0;
        return 0;
    } catch (...) {
        Log("Unknown error during MMSConnection::RecvCommand()\n");
        return -1;
    }
}

void MMSConnection::AddReplyTime()
{
    UpdateIdleTime();
    if (!idleSeconds || !url)
        return;
    double x = idleSeconds;
    int c = url->replyDelayCount;
    if (c > 0) {
        double mean = (c * url->replyDelayMean + x) / (c + 1);
        url->replyDelayVariance = (x - mean) * (x - mean) / (c + 1) + c * url->replyDelayVariance / (c + 1);
        url->replyDelayMean = mean;
    } else {
        url->replyDelayMean = x;
    }
    if (x > url->replyDelayMax)
        url->replyDelayMax = x;
    url->replyDelayCount = c + 1;
}

int MMSConnection::ProcessOpenFileReply()
{
    Fields f{replyMessage};
    DWORD hr = 0;
    if (!f.U32(40, &hr))
        return -1;
    if (hr != 0) {
        char line[40];
        std::snprintf(line, sizeof(line), "errCode 0x%lx\n", (unsigned long)hr);
        Log(line);
        if (hr == 0x80070005)
            return 30040;
        if (hr == 0x80070002 || hr == 0xC00D001A)
            return 30053;
        return -1;
    }
    if (session && session->headerParsed)
        return 0;
    DWORD seconds = 0, size = 0, count = 0, header = 0;
    if (!f.Has(63, 1) || !f.U32(72, &seconds) || !f.U32(92, &size) || !f.U32(96, &count) || !f.U32(108, &header)) {
        Log("The open-file reply is too short.\n");
        return -1;
    }
    // A packet that cannot be framed, or a header past any real one, is no stream to store.
    if (size == 0 || size > kMmsMaxPacketSize || header == 0 || header > kMmsMaxHeaderSize) {
        char line[96];
        std::snprintf(line, sizeof(line), "Bad open-file reply: packet length %lu, header size %lu\n",
                      (unsigned long)size, (unsigned long)header);
        Log(line);
        return -1;
    }
    packetSize = size;
    packetCount = count == 0xFFFFFFFF ? 0 : count;
    headerSize = header;
    if (replyMessage[63] == 2) {
        live = 1;
        Log("Live broadcast flag is set!");
    }
    duration = seconds;
    if (duration > 3.6)
        duration -= 3.6;
    char line[160];
    std::snprintf(line, sizeof(line), "Rarse 6 reply: Packets number %ld, packet length %ld, media length %lld\n",
                  (long)packetCount, (long)packetSize, (__int64)duration);
    Log(line);
    return 0;
}

int MMSConnection::ProcessReply()
{
    try {
        int id = 0;
        int r = RecvCommand(&id, NULL);
        if (r)
            return r;
        int stage = 0;
        if (replyQueue.Front(&stage)) {
            FreeReply();
            return 1;
        }
        Fields f{replyMessage};
        // A ping may come before any reply: it is answered and the stage waits on.
        if (id == 0x1B) {
            FreeReply();
            int s = SendPong();
            return s ? s : 10035;
        }
        int result = 0;
        switch (stage) {
        case kMmsStageHello:
            if (id == 0x01) {
                DWORD l1 = 0, l2 = 0, l3 = 0, lp = 0;
                std::string package;
                if (f.U32(80, &l1) && f.U32(84, &l2) && f.U32(88, &l3) && f.U32(92, &lp) && l1 < 0x8000 &&
                    l2 < 0x8000 && l3 < 0x8000 && lp >= 1 && lp <= 254 &&
                    f.Text(96 + 2 * ((size_t)l1 + l2 + l3), lp, &package) && package.size() < sizeof(url->authScheme))
                    std::snprintf(url->authScheme, sizeof(url->authScheme), "%s", package.c_str());
            }
            break;
        case kMmsStageOpenFile:
            if (id == 0x06) {
                result = ProcessOpenFileReply();
            } else if (id == 0x1A) {
                DWORD value = 0, chars = 0;
                std::string text;
                if (!f.U32(44, &value) || !f.U32(48, &chars) || !f.Text(52, chars, &text)) {
                    Log("The security challenge does not fit its message.\n");
                    result = -1;
                    break;
                }
                challengeReceived = 1;
                challengeValue = value;
                if (!text.empty()) {
                    char* copy = _strdup(text.c_str());
                    if (!copy) {
                        result = 30011;
                        break;
                    }
                    free(sspi.challenge);
                    sspi.challenge = copy;
                }
            }
            break;
        case kMmsStageStartPlaying:
            if (id == 0x21) {
                replyQueue.Push(kMmsStageStartPlaying);
                ResetIdleTimer();
            } else if (id == 0x05) {
                DWORD hr = 1;
                if (f.U32(40, &hr) && hr == 0) {
                    started = 1;
                } else {
                    char line[40];
                    std::snprintf(line, sizeof(line), "err code = 0x%lx\n", (unsigned long)hr);
                    Log(line);
                    result = -1;
                }
            } else {
                result = -1;
            }
            break;
        default:
            break;  // the replies of 0x02, 0x15 and 0x18 carry nothing the download needs
        }
        FreeReply();
        return result;
    } catch (...) {
        Log("Unk err in MMSCn:ProcRpl\n");
        SetResult(-1);
        return -1;
    }
}

void MMSConnection::Abort()
{
    Disconnect();
    if (session && session->resumeCapability == kResumeNotSupported && start > 0) {
        state = 7;
        inUse = 0;
    }
}

int MMSConnection::ProcessWaitResponse()
{
    try {
        int newest = 0;
        if (replyQueue.Back(&newest)) {
            Log("error, emplty reply queue!\n");
            return 0;
        }
        int r = ProcessReply();
        if (r == 10035)
            return r;
        AddReplyTime();
        replyQueue.Pop();
        if (r)
            SetResult(r);
        if (r == 30003) {
            UpdateIdleTime();
            if (idleSeconds >= 30)
                Abort();
            return r;
        }
        if (r) {
            OnCommandFailed(r);
            return r;
        }
        int s = 0;
        switch (newest) {
        case kMmsStageHello: s = SendCommand18(); break;
        case kMmsStageCommand18: s = SendTransport(); break;
        case kMmsStageTransport: s = SendOpenFile(); break;
        case kMmsStageOpenFile:
            if (challengeReceived)
                s = SendSecurityResponse();
            else if (session && session->headerParsed) {
                lastPacketNumber = currentPacket ? currentPacket - 1 : 0;
                s = SendStartPlaying(currentPacket);
            } else
                s = SendHeaderRequest();
            break;
        case kMmsStageHeader: PrepareHeaderReception(); break;
        case kMmsStageStartPlaying:
            if (started)
                EnterDataPhase();
            break;
        default: break;
        }
        if (s)
            OnCommandFailed(s);
        return s;
    } catch (...) {
        Log("Unk err in MMSCn:ProcWR\n");
        SetResult(-1);
        return -1;
    }
}
