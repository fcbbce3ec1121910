// protocols/RtmpDriver.cpp
#include "protocols/RtmpDriver.h"
#include "protocols/RTMPConnection.h"
#include "protocols/RTMPSession.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlScheme.h"
#include <memory>

RtmpDriver& GetRtmpDriver()
{
    static RtmpDriver driver;
    return driver;
}

void InstallRtmpDriver()
{
    SetProtocolDriver(kUrlSchemeRtmp, &GetRtmpDriver());
}

int RtmpDriver::Run(SessionManager& d)
{
    {
        // On the heap: sixteen connections with their buffers would crowd the worker's stack.
        std::unique_ptr<RTMPConnection[]> connections(new RTMPConnection[kRtmpConnections]);
        RTMPConnection* conns[kRtmpConnections];
        for (int i = 0; i < kRtmpConnections; ++i)
            conns[i] = &connections[i];
        std::unique_ptr<RTMPSession> session(new RTMPSession(&d.proxy, conns, &d.url, &d.log, d.context));
        RunDownloadSession(d, *session, [&conns](int quiet) {
            for (int i = 0; i < kRtmpConnections; ++i)
                conns[i]->quiet = quiet;
        });
        if (d.url.duration > 0)
            d.mediaDuration = d.url.duration;
        session.reset();
    }
    d.FinishRun();
    return d.result;
}
