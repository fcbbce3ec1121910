// engine/RedirectKeeper.h
#pragma once
#include <windows.h>
#include <string>
#include <vector>
#include "foundation/WideString.h"

// The address a download had before its first redirect and every target it was sent to since:
// it ends redirect loops and lets the download go back to where it started.
class RedirectKeeper {
public:
    enum { kMaxTargets = 21, kMaxVisits = 4 };

    RedirectKeeper(const char* address, const char* server, const char* path, const char* file, int port,
                   int scheme, const char* referer, const char* cookie, const wchar_t* localName);

    // 1 when recorded, 0 when a limit refuses it.
    int AddTarget(const char* address);
    bool GetOriginal(std::string& server, std::string& path, std::string& file, int& port, int& scheme,
                     std::string& referer, std::string& cookie, std::wstring& localName) const;
    bool GetOriginalUrl(std::string& address) const;
    bool IsEmpty() const { return m_targets.empty(); }
    void RemoveAll() { m_targets.clear(); }
    int Count() const { return (int)m_targets.size(); }

private:
    std::vector<std::string> m_targets;
    std::string m_server, m_path, m_file, m_referer, m_cookie, m_address;
    std::wstring m_localName;
    int m_port;
    int m_scheme;
};
