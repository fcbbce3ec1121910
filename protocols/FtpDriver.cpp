// protocols/FtpDriver.cpp
#include "protocols/FtpDriver.h"
#include "protocols/FTPSession.h"
#include "protocols/FtpProxyConnection.h"
#include "engine/DownloadResult.h"
#include "engine/HttpDriver.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include "urlmodel/UrlScheme.h"
#include <memory>

FtpDriver& GetFtpDriver()
{
    static FtpDriver driver;
    return driver;
}

void InstallFtpDriver()
{
    SetProtocolDriver(kUrlSchemeFtp, &GetFtpDriver());
}

int FtpDriver::Run(SessionManager& d)
{
    int result;
    if (d.proxy.host && *d.proxy.host) {
        result = GetHttpDriver().RunDirect(d, NULL);
        if (result == kResultInvalidReply && !d.stopRequested) {
            d.log.Write("The proxy is no HTTP proxy: the download asks it in FTP.\n");
            d.result = 0;
            result = RunFtpSession(d, true);
        }
    } else {
        result = RunFtpSession(d, false);
    }
    d.FinishRun();
    return result;
}

int FtpDriver::RunFtpSession(SessionManager& d, bool throughProxy)
{
    // On the heap: sixteen connections with their buffers would crowd the worker's stack.
    std::unique_ptr<FtpProxyConnection[]> proxied;
    std::unique_ptr<FTPConnection[]> direct;
    FTPConnection* conns[kFtpConnections];
    if (throughProxy)
        proxied.reset(new FtpProxyConnection[kFtpConnections]);
    else
        direct.reset(new FTPConnection[kFtpConnections]);
    for (int i = 0; i < kFtpConnections; ++i)
        conns[i] = throughProxy ? static_cast<FTPConnection*>(&proxied[i]) : &direct[i];
    std::unique_ptr<FTPSession> session(
        new FTPSession(throughProxy ? &d.proxy : nullptr, conns, &d.url, &d.log, d.context));
    RunDownloadSession(d, *session, [&conns](int quiet) {
        for (int i = 0; i < kFtpConnections; ++i)
            conns[i]->quiet = quiet;
    });
    session.reset();
    return d.result;
}
