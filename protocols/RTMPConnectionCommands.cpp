// protocols/RTMPConnectionCommands.cpp
// What the connection says and hears above the chunk stream: connect, createStream and play,
// the server's results, errors and status events, and the stream's metadata.
#include "protocols/RTMPConnection.h"
#include "protocols/AmfValue.h"
#include "protocols/RTMPSession.h"
#include "foundation/FixedText.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A command body, grown as values are added.
class AmfBody {
public:
    void String(const char* text) { Put(AmfStringSize(text), [&](BYTE* p) { AmfEncodeString(p, text); }); }
    void Number(double value) { Put(9, [&](BYTE* p) { AmfEncodeNumber(p, value); }); }
    void Null() { bytes.push_back(0x05); }
    void ObjectStart() { bytes.push_back(0x03); }
    void ObjectEnd()
    {
        const BYTE end[3] = {0, 0, 9};
        bytes.insert(bytes.end(), end, end + 3);
    }
    void NamedString(const char* name, const char* text)
    {
        Put(2 + (int)std::strlen(name) + AmfStringSize(text), [&](BYTE* p) { AmfEncodeNamedString(p, name, text); });
    }
    void NamedNumber(const char* name, double value)
    {
        Put(2 + (int)std::strlen(name) + 9, [&](BYTE* p) { AmfEncodeNamedNumber(p, name, value); });
    }
    void NamedBoolean(const char* name, int flag)
    {
        Put(2 + (int)std::strlen(name) + 2, [&](BYTE* p) { AmfEncodeNamedBoolean(p, name, flag); });
    }
    void Raw(const BYTE* data, size_t n)
    {
        if (data && n)
            bytes.insert(bytes.end(), data, data + n);
    }

    std::vector<BYTE> bytes;

private:
    template <class F> void Put(int n, F encode)
    {
        const size_t at = bytes.size();
        bytes.resize(at + (size_t)n);
        encode(bytes.data() + at);
    }
};

// Control characters of a server's text do not reach a log line or a message.
std::string Printable(const CString& text)
{
    std::string out(text.GetString(), (size_t)text.GetLength());
    for (char& c : out)
        if ((unsigned char)c < 0x20)
            c = ' ';
    return out;
}

// The play path as it may be logged: a query can carry a token.
std::string WithoutQuery(const char* path)
{
    std::string out(path ? path : "");
    const size_t q = out.find('?');
    if (q != std::string::npos)
        out.erase(q);
    return out;
}

const char* const kActingCodes[] = {
    "NetStream.Failed",
    "NetStream.Play.Failed",
    "NetStream.Play.Stop",
    "NetStream.Play.StreamNotFound",
    "NetConnection.Connect.Rejected",
    "NetStream.Play.UnpublishNotify",
    "NetConnection.Connect.InvalidApp",
};

} // namespace

std::string RtmpPathForLog(const char* path)
{
    return WithoutQuery(path);
}

int RTMPConnection::SendConnect()
{
    try {
        Log("Sending connect\n");
        AmfBody body;
        body.String("connect");
        body.Number(1.0);
        body.ObjectStart();
        body.NamedString("app", url->serverPath ? url->serverPath : "");
        if (!url->userAgent.IsEmpty())
            body.NamedString("flashVer", url->userAgent);
        if (url->referer && *url->referer)
            body.NamedString("swfUrl", url->referer);
        const CString& tcUrl = !url->rtmpApp.IsEmpty() ? url->rtmpApp : url->rtmpConnectUrl;
        if (!tcUrl.IsEmpty())
            body.NamedString("tcUrl", tcUrl);
        body.NamedBoolean("fpad", 0);
        const bool stored = url->rtmpParamsParsed != 0;
        const struct {
            const char* name;
            double value;
            double fallback;
        } numbers[] = {{"capabilities", url->capabilities, 15.0},
                       {"audioCodecs", url->audioCodecs, 1639.0},
                       {"videoCodecs", url->videoCodecs, 252.0},
                       {"videoFunction", url->videoFunction, 1.0}};
        for (const auto& n : numbers) {
            if (!stored)
                body.NamedNumber(n.name, n.fallback);
            else if (n.value > 0)
                body.NamedNumber(n.name, n.value);
        }
        if (!url->owWPage.IsEmpty())
            body.NamedString("pageUrl", url->owWPage);
        body.ObjectEnd();
        body.Raw(url->userArgsData, url->userArgsLength);
        const int rc = SendChunked(3, 0, kRtmpInvoke, 0, 0, body.bytes.data(), (unsigned)body.bytes.size());
        if (rc == 0)
            state = 21;
        return rc;
    } catch (...) {
        Log("Unkerr in RTMPConn 16\n");
        return 8;
    }
}

int RTMPConnection::SendCreateStream(double transaction)
{
    try {
        AmfBody body;
        body.String("createStream");
        body.Number(transaction);
        body.Null();
        return SendChunked(3, 1, kRtmpInvoke, 0, 0, body.bytes.data(), (unsigned)body.bytes.size());
    } catch (...) {
        return 8;
    }
}

void RTMPConnection::SendPlay()
{
    try {
        const std::string logged = WithoutQuery(url->fileName);
        char text[600];
        std::snprintf(text, sizeof(text), "Sending play, stime=%f, file=%s\n", startPosition, logged.c_str());
        Log(text);
        AmfBody body;
        body.String("play");
        body.Number(0.0);
        body.Null();
        body.String(url->fileName ? url->fileName : "");
        // A millisecond early: a server that seeks to the first keyframe after the time asked (or
        // whose index in seconds rounds a hair past it) then starts at the keyframe the range
        // stands at; one that seeks to the keyframe at or before it starts a keyframe earlier,
        // which the skip at the range's start leaves out.
        body.Number(startPosition > 1 ? startPosition - 1 : 0.0);
        SendChunked(8, 0, kRtmpInvoke, (unsigned)streamId, 0, body.bytes.data(), (unsigned)body.bytes.size());
        lastTime = reachedTime = startTime;
        m_firstMediaOfPlay = 1;
        m_playAnswered = 0;
        m_resumeBase = 0;
        m_skipReached = 0;
    } catch (...) {
        Log("Unkerr in RTMPConn 18\n");
    }
}

int RTMPConnection::SendCheckBwResult()
{
    try {
        AmfBody body;
        body.String("_result");
        body.Number((double)GetMsClock());
        body.Null();
        body.Number((double)bwCheckCount);
        const unsigned timestamp = (unsigned)bwCheckCount * 22;
        ++bwCheckCount;
        return SendChunked(3, 1, kRtmpInvoke, 0, timestamp, body.bytes.data(), (unsigned)body.bytes.size());
    } catch (...) {
        return 8;
    }
}

void RTMPConnection::HandleInvoke(const BYTE* bytes, unsigned length)
{
    if (!bytes || length < 1 || bytes[0] != 0x02) {
        Log("Error 19, No string in invoke\n");
        return;
    }
    AmfValueList values;
    if (values.DecodeAmf0Properties(bytes, length, false) < 0) {
        Log("Error decoding invoke packet\n");
        return;
    }
    const std::string method = Printable(values.GetAt(0).GetString());
    std::string line = "Server invoking " + method + "\n";
    Log(line.c_str());
    const AmfValue& info = values.GetAt(3);
    if (method == "_result") {
        const std::string command = pendingCommands.Front() ? pendingCommands.Front() : "";
        pendingCommands.PopFront();
        line = "Server sent result for " + command + "\n";
        Log(line.c_str());
        if (command == "connect") {
            SendServerBW();
            SendPing(3, 0, (unsigned)bufferLength);
            SendCreateStream(2.0);
        } else if (command == "createStream") {
            // The server's number as an integer; one outside the int range (or not a number) is 0.
            const double id = values.GetAt(3).GetNumber();
            streamId = id >= 0 && id <= 2147483647.0 ? (int)id : 0;
            SendPlay();
            SendPing(3, 1, (unsigned)bufferLength);
        }
    } else if (method == "_onbwcheck") {
        SendCheckBwResult();
    } else if (method == "_error") {
        Log("Server sent error\n");
        const AmfValue& description = info.GetChildren().FindByName("description");
        const std::string text =
            Printable(description.GetString().IsEmpty() ? info.GetChildren().FindByName("code").GetString()
                                                        : description.GetString());
        if (log)
            log->SetExitMessage(text.c_str());
    } else if (method == "close") {
        Log("Server requested close\n");
        Disconnect();
    } else if (method == "onStatus") {
        const std::string code = Printable(info.GetChildren().FindByName("code").GetString());
        line = "onStatus: " + code + "\n";
        Log(line.c_str());
        OnStatus(code.c_str(), info);
    }
}

void RTMPConnection::OnStatus(const char* code, const AmfValue& info)
{
    // Media count only once the server started our play, on the stream it gave us.
    if ((std::strcmp(code, "NetStream.Play.Start") == 0 || std::strcmp(code, "NetStream.Play.Reset") == 0 ||
         std::strcmp(code, "NetStream.Play.PublishNotify") == 0) &&
        m_invokeStreamId == (unsigned)streamId && m_firstMediaOfPlay)
        m_playAnswered = 1;
    bool acts = false;
    for (const char* c : kActingCodes)
        acts = acts || std::strcmp(code, c) == 0;
    if (!acts)
        return;
    const bool answered = m_playAnswered != 0;
    Disconnect();
    const bool stop = std::strcmp(code, "NetStream.Play.Stop") == 0;
    const bool unpublished = std::strcmp(code, "NetStream.Play.UnpublishNotify") == 0 && url->duration <= 0 &&
                             downloadedDuration && *downloadedDuration > 0;
    if ((stop || unpublished) && answered) {
        EndOfPlay();
        return;
    }
    if (stop || unpublished)
        return;  // not our play's end: the connection reconnects
    if (log)
        log->SetExitMessage(code);
    if (std::strcmp(code, "NetStream.Play.StreamNotFound") == 0) {
        session->savedError = 30077;
        return;
    }
    const CString& description = info.GetChildren().FindByName("description").GetString();
    if (!description.IsEmpty() && log)
        log->SetExitMessage(Printable(description).c_str());
}

void RTMPConnection::EndOfPlay()
{
    if (skipUntilKeyframe && keyframeComparePending) {
        // The stored keyframe never came: the range steps back as for one that differs, or, for a
        // stream without a known duration, the part it kept is the stream up to its end.
        Log("The stream ended before the stored keyframe came.\n");
        if (!AppendAfterPart()) {
            m_stepResult = 30075;
            return;
        }
    }
    if (PrematureStop())
        return;
    streamEnded = 1;
    SetCompleted();
}

bool RTMPConnection::FindAmfValue(const AmfValueList& list, const char* name, const AmfValue** out)
{
    for (int i = 0; i < list.Count(); ++i) {
        const AmfValue& v = list.GetAt(i);
        if (std::strcmp(v.GetName().GetString(), name) == 0) {
            *out = &v;
            return true;
        }
        if (v.GetType() == kAmfObject && FindAmfValue(v.GetChildren(), name, out))
            return true;
    }
    return false;
}

void RTMPConnection::HandleMetaData(const BYTE* bytes, unsigned length)
{
    AmfValueList values;
    if (!bytes || values.DecodeAmf0Properties(bytes, length, false) < 0) {
        Log("Error decoding metadata\n");
        return;
    }
    if (std::strcmp(values.GetAt(0).GetString().GetString(), "onMetaData") != 0)
        return;
    const AmfValue* found = nullptr;
    if (!FindAmfValue(values, "duration", &found) || found->GetType() != kAmfNumber)
        return;
    const double seconds = found->GetNumber();
    char text[96];
    // Times are 32-bit milliseconds: a duration beyond them, or no number at all, is not one.
    if (!(seconds > 0 && seconds < 4294967.0)) {
        std::snprintf(text, sizeof(text), "Duration %f is left out.\n", seconds);
        Log(text);
        return;
    }
    if (startTime != 0 && url->duration > 0) {
        if ((__int64)seconds != url->duration) {
            std::snprintf(text, sizeof(text), "Duration dont match! New duration = %f\n", seconds);
            Log(text);
        }
    } else {
        url->duration = (__int64)seconds;
        session->SaveDuration();
        std::snprintf(text, sizeof(text), "Duration = %f\n", seconds);
        Log(text);
    }
    ShowMessage(GetFixedText(20087), 1);
}
