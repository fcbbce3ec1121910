// engine/RedirectKeeper.cpp
#include "engine/RedirectKeeper.h"
#include <mbstring.h>

namespace {

std::string Copy(const char* s)
{
    return s ? s : "";
}

} // namespace

RedirectKeeper::RedirectKeeper(const char* address, const char* server, const char* path, const char* file, int port,
                               int scheme, const char* referer, const char* cookie, const wchar_t* localName)
    : m_server(Copy(server)), m_path(Copy(path)), m_file(Copy(file)), m_referer(Copy(referer)),
      m_cookie(Copy(cookie)), m_address(Copy(address)), m_localName(localName ? localName : L""), m_port(port),
      m_scheme(scheme)
{
}

int RedirectKeeper::AddTarget(const char* address)
{
    if ((int)m_targets.size() >= kMaxTargets)
        return 0;
    int seen = 0;
    for (const std::string& t : m_targets) {
        if (_mbsicmp((const unsigned char*)t.c_str(), (const unsigned char*)(address ? address : "")) == 0)
            ++seen;
    }
    if (seen >= kMaxVisits)
        return 0;
    m_targets.push_back(Copy(address));
    return 1;
}

bool RedirectKeeper::GetOriginal(std::string& server, std::string& path, std::string& file, int& port, int& scheme,
                                 std::string& referer, std::string& cookie, std::wstring& localName) const
{
    if (m_server.empty())
        return false;
    server = m_server;
    path = m_path;
    file = m_file;
    port = m_port;
    scheme = m_scheme;
    referer = m_referer;
    cookie = m_cookie;
    localName = m_localName;
    return true;
}

bool RedirectKeeper::GetOriginalUrl(std::string& address) const
{
    if (m_address.empty())
        return false;
    address = m_address;
    return true;
}
