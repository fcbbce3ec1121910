// engine/ProxyConnection.h
#pragma once
#include <windows.h>
#include "platform/mfc/CString.h"
#include <memory>
#include <string>

struct PROXY;

// The absolute address a request through an HTTP proxy names: "http://" for http and https
// targets, "ftp://" for ftp; for ftp a login other than "anonymous" goes before the host with each
// part percent-encoded (so that no "@", ":" or "/" of a password changes the host); the port
// unless it is 80 for http or 21 for ftp; "/", the path and the file.  Unless the address is
// already encoded, spaces are encoded by InternetCanonicalizeUrlA.  0, or 30011 out of memory.
int MakeProxyRequestAddress(DWORD scheme, const char* host, long port, const char* path, const char* file,
                            const char* user, const char* password, bool alreadyEncoded, CString& out);

// "Proxy-Authorization: Basic %s\r\n" over user:password of the record; empty without a user.
void MakeProxyBasicLine(const PROXY& proxy, CString& line);

// The same as a std::string, wiping the copy; empty without a record.
void StoreProxyBasicLine(const PROXY* proxy, std::string& line);

// A userinfo part with everything but RFC 3986's unreserved characters and sub-delimiters
// percent-encoded.
CString EncodeUserInfo(const char* text);

#include "engine/HTTPConnection.h"

// The proxy steps of a connect that every connection to the configured proxy takes (the HTTP and
// the FTP one): 1 without a host, the resolver's error (with its texts, after 300 ms) when the host
// is unknown, else 0 to go on with the ordinary connect.
int CheckProxyHost(Connection& c, const PROXY* proxy);
// The exit message of a failed or timed-out connect to the proxy; the result unchanged.
int ProxyConnectResult(Connection& c, const PROXY* proxy, int result, int timeout);

// A connection that reaches its server through the download's HTTP proxy: it connects to the
// proxy, names the absolute address in the request and sends the proxy's login.  An https target
// goes through a CONNECT tunnel, inside which the request is the direct one.  It adds no fields:
// the session keeps its sixteen connections as an array of HTTPConnection.
class ProxyConnection : public HTTPConnection {
public:
    bool UsesProxy() const override;
    const char* ConnectHost() const override;
    int ConnectPort() const override;
    // 1 when the record has no host; else as Connection::Connect with the proxy's texts.
    int Connect(SOCKET* s) override;
    int CheckConnect(SOCKET s, int timeout) override;
    int SendGet(int head) override;
    int Set_szURL() override;
    void SetBasicProxyAuthStr();
    // The request SendGet sends to the proxy for a plain target, without sending it.
    int BuildProxyRequest(int head, std::string& request);
};

// The connections of one run: ProxyConnections when the record names a proxy host, else direct
// ones; each gets the record.
class ConnectionArray {
public:
    ConnectionArray(PROXY* proxy, int count);
    ConnectionArray(const ConnectionArray&) = delete;
    ConnectionArray& operator=(const ConnectionArray&) = delete;
    HTTPConnection* Get() const { return m_connections; }
    HTTPConnection& operator[](int i) const { return m_connections[i]; }

private:
    std::unique_ptr<ProxyConnection[]> m_proxied;
    std::unique_ptr<HTTPConnection[]> m_direct;
    HTTPConnection* m_connections;
};
