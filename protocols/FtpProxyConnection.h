// protocols/FtpProxyConnection.h
#pragma once
#include "protocols/FTPConnection.h"

// An FTP connection whose control connection goes to the configured proxy (an FTP gateway that
// takes "USER user@host[:port]") instead of the server.  Its data connections go to the proxy too:
// the control connection's peer.
class FtpProxyConnection : public FTPConnection {
public:
    const char* ConnectHost() const override;
    int ConnectPort() const override;
    // 1 when the record has no host; else as Connection::Connect with the proxy's texts.
    int Connect(SOCKET* s) override;
    int CheckConnect(SOCKET s, int timeout) override;
};
