// protocols/MmsDriver.cpp
#include "protocols/MmsDriver.h"
#include "protocols/MMSConnection.h"
#include "protocols/MMSSession.h"
#include "urlmodel/UrlScheme.h"
#include <memory>

MmsDriver& GetMmsDriver()
{
    static MmsDriver driver;
    return driver;
}

void InstallMmsDriver()
{
    SetProtocolDriver(kUrlSchemeMms, &GetMmsDriver());
}

int MmsDriver::Run(SessionManager& d)
{
    {
        // On the heap: sixteen connections with their buffers would crowd the worker's stack.
        std::unique_ptr<MMSConnection[]> connections(new MMSConnection[kMmsConnections]);
        MMSConnection* conns[kMmsConnections];
        for (int i = 0; i < kMmsConnections; ++i)
            conns[i] = &connections[i];
        // MMS never goes through a proxy.
        std::unique_ptr<MMSSession> session(new MMSSession(nullptr, conns, &d.url, &d.log, d.context));
        RunDownloadSession(d, *session, [&conns](int quiet) {
            for (int i = 0; i < kMmsConnections; ++i)
                conns[i]->quiet = quiet;
        });
        session.reset();
    }
    d.FinishRun();
    return d.result;
}
