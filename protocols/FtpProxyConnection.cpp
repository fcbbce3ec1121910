// protocols/FtpProxyConnection.cpp
#include "protocols/FtpProxyConnection.h"
#include "engine/PROXY.h"
#include "engine/ProxyConnection.h"

namespace {

bool HasHost(const PROXY* proxy)
{
    return proxy && proxy->host && *proxy->host;
}

} // namespace

const char* FtpProxyConnection::ConnectHost() const
{
    return HasHost(proxy) ? proxy->host : FTPConnection::ConnectHost();
}

int FtpProxyConnection::ConnectPort() const
{
    return HasHost(proxy) ? proxy->port : FTPConnection::ConnectPort();
}

int FtpProxyConnection::Connect(SOCKET* s)
{
    try {
        int checked = CheckProxyHost(*this, proxy);
        return checked ? checked : FTPConnection::Connect(s);
    } catch (...) {
        Log("Unknown error during FtpProxyConnection::Connect()\n");
        return -1;
    }
}

int FtpProxyConnection::CheckConnect(SOCKET s, int timeout)
{
    return ProxyConnectResult(*this, proxy, FTPConnection::CheckConnect(s, timeout), timeout);
}
