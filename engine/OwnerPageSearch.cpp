// engine/OwnerPageSearch.cpp
#include "engine/OwnerPageSearch.h"
#include "engine/CookieTable.h"
#include "engine/SitePageRules.h"
#include "urlmodel/PublicSuffix.h"
#include "urlmodel/UH.h"
#include <cstdio>
#include <cstring>

namespace {

bool SameNoCase(const std::string& a, const std::string& b)
{
    return _stricmp(a.c_str(), b.c_str()) == 0;
}

// A link from a page as one log line: its control characters are shown escaped, never as line
// breaks that would forge lines of their own.
std::string LogLine(const std::string& link)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : link) {
        if (c < 0x20 || c == 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += (char)c;
        }
    }
    return out + "\r\n";
}

} // namespace

OwnerPageSearch::OwnerPageSearch(const Facts& facts, Probe probe, Sink log, Sink show, std::function<bool()> stopped)
    : m_facts(facts), m_probe(probe), m_log(log), m_show(show), m_stopped(stopped), m_knownExtension(false),
      m_matches(0)
{
    m_queryMode = m_facts.current.find('?') != std::string::npos;
    m_extension = ExtensionOf(m_facts.current);
    if (!m_queryMode)
        m_knownExtension = IsKnownFileExtension(m_extension.c_str());
    for (const std::string& owner : {m_facts.downloadHost, HostOf(m_facts.url0), HostOf(m_facts.pageAddress)})
        if (!owner.empty())
            m_ownerSites.push_back(SiteOf(owner));
}

std::string OwnerPageSearch::ExtensionOf(const std::string& address)
{
    std::string head = address.substr(0, address.find_first_of("?#"));
    // Only the last path segment names a file: a dot of the host or of a folder is no extension.
    size_t authority = head.find("://");
    size_t pathStart = head.find('/', authority == std::string::npos ? 0 : authority + 3);
    if (pathStart == std::string::npos)
        return std::string();
    size_t slash = head.rfind('/');
    size_t dot = head.rfind('.');
    if (dot == std::string::npos || dot < slash)
        return std::string();
    return head.substr(dot);
}

std::string OwnerPageSearch::SiteOf(const std::string& host)
{
    if (host.empty() || IsAddressLiteral(host.c_str()))
        return host;
    size_t last = host.rfind('.');
    if (last == std::string::npos || last == 0)
        return host;
    size_t second = host.rfind('.', last - 1);
    if (second == std::string::npos)
        return host;
    std::string two = host.substr(second + 1);
    if (!IsPublicSuffix(two.c_str()))
        return two;
    size_t third = second == 0 ? std::string::npos : host.rfind('.', second - 1);
    return third == std::string::npos ? host : host.substr(third + 1);
}

std::string OwnerPageSearch::HostOf(const std::string& address)
{
    UH parsed;
    if (address.empty() || !parsed.Parse(address.c_str(), CP_ACP))
        return std::string();
    return parsed.host;
}

bool OwnerPageSearch::OwnerCookiesMayGo(const std::string& page, const std::string& link)
{
    if (_strnicmp(page.c_str(), "https://", 8) == 0 && _strnicmp(link.c_str(), "https://", 8) != 0)
        return false;
    const std::string pageHost = HostOf(page), linkHost = HostOf(link);
    return !pageHost.empty() && !linkHost.empty() &&
           CookieTable::DomainMatches(linkHost.c_str(), SiteOf(pageHost).c_str());
}

std::string OwnerPageSearch::DisplayForm(const std::string& link)
{
    if (link.size() <= 40)
        return link;
    size_t slash = link.find('/', 9);
    size_t head = slash == std::string::npos ? 32 : slash + 1;
    if (head > 32)
        head = 32;
    return link.substr(0, head) + "..." + link.substr(link.size() - (41 - head));
}

bool OwnerPageSearch::HoldsCurrent(const std::vector<std::string>& links) const
{
    for (const std::string& link : links)
        if (SameNoCase(link, m_facts.current))
            return true;
    return false;
}

// A page may link anywhere; only hosts of the download's own site (or of the page's) are asked.
bool OwnerPageSearch::SameSiteAsDownload(const std::string& host) const
{
    for (const std::string& site : m_ownerSites)
        if (CookieTable::DomainMatches(host.c_str(), site.c_str()))
            return true;
    return false;
}

bool OwnerPageSearch::IsCandidate(const std::string& link) const
{
    const std::string host = HostOf(link);
    if (host.empty() || !SameSiteAsDownload(host))
        return false;
    const bool hasQuery = link.find('?') != std::string::npos;
    const std::string extension = ExtensionOf(link);
    if (m_queryMode) {
        if (!hasQuery) {
            m_log("step1a\r\n");
            return false;
        }
        if (!m_extension.empty() && !SameNoCase(extension, m_extension)) {
            m_log("step2a\r\n");
            return false;
        }
        return true;
    }
    if (hasQuery) {
        m_log("step1\r\n");
        return false;
    }
    if (m_knownExtension && !m_extension.empty() && !SameNoCase(extension, m_extension)) {
        m_log("step2\r\n");
        return false;
    }
    return true;
}

bool OwnerPageSearch::Matches(const LinkProbeReply& reply) const
{
    if (reply.result != 0 || reply.size <= 0 || reply.size != m_facts.firstSize)
        return false;
    m_log("step4\r\n");
    if (!m_facts.firstType.empty() && !SameNoCase(m_facts.firstType, reply.contentType))
        return false;
    m_log("step5\r\n");
    if (!m_facts.firstName.empty() && !m_facts.videoMode && !SameNoCase(m_facts.firstName, reply.fileName))
        return false;
    m_log("step6\r\n");
    return true;
}

OwnerPageSearch::PassResult OwnerPageSearch::RunPass(const std::vector<std::string>& links, bool ownerCookies)
{
    m_matches = 0;
    m_match.clear();
    m_matchCookie.clear();
    int probes = 0;
    for (const std::string& link : links) {
        if (probes > kMaxProbesPerPass || m_stopped())
            return kPassGivenUp;
        m_log(LogLine(link).c_str());
        if (!IsCandidate(link))
            continue;
        m_log("step3\r\n");
        m_show(DisplayForm(link).c_str());
        LinkProbeReply reply;
        ++probes;
        if (m_probe(link, ownerCookies, reply) == 30016 || m_stopped())
            return kPassStopped;
        char line[96];
        std::snprintf(line, sizeof(line), "dres = %ld, size = %I64d\r\n", (long)reply.result, reply.size);
        m_log(line);
        if (!Matches(reply))
            continue;
        if (m_matches > 0 && SameNoCase(link, m_match))
            continue;  // the same address twice is one match
        if (++m_matches > 1)
            return kPassDone;  // two different files of the same size and type: the page is not trusted
        m_match = link;
        if (!reply.cookie.empty())
            m_matchCookie = reply.cookie;
        if (m_facts.videoMode && reply.size > kVideoSizeEnough)
            return kPassDone;
    }
    return kPassDone;
}
