// protocols/FtpDriver.h
#pragma once
#include "engine/SessionManager.h"

// The driver of ftp downloads.  Directly: sixteen FTP connections and one FTP session.  Through the
// configured proxy: first as a request to an HTTP proxy; when the proxy's answer is no HTTP reply
// (30049), once more with sixteen connections that speak FTP to the proxy.
class FtpDriver : public ProtocolDriver {
public:
    int Run(SessionManager& download) override;

private:
    int RunFtpSession(SessionManager& download, bool throughProxy);
};

FtpDriver& GetFtpDriver();
// Puts the FTP driver in the engine's table (the program does so at start).
void InstallFtpDriver();
