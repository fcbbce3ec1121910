// engine/SitePageRules.cpp
#include "engine/SitePageRules.h"
#include "foundation/SettingsKey.h"
#include <cctype>
#include <cstring>

namespace {

// A settings text can be anything: these bounds keep every test short.
const size_t kMaxFragments = 64;
const size_t kMaxFragmentLength = 100;

// Placeholders, as in the other host tables: the real services' names are settings of the user's
// ("NoRefreshHosts", "VideoSiteHost").
const char kDefaultNoRefreshHosts[] =
    "rapidshare.example boxfile.example fileriver.example megastash.example quickshare.example dropbin.example "
    "uploadvault.example uploaded. netload.";
const char kDefaultVideoSiteHost[] = "videosite.example";
const char kDefaultMultipartSiteHost[] = "multipart-site.example";

const char* const kKnownExtensions[] = {
    ".htm", ".html", ".asp", ".jsp", ".cgi", ".php", ".exe", ".zip", ".rar", ".z",    ".tar", ".mp3",
    ".m4a", ".wav",  ".ra",  ".rm",  ".aac", ".avi", ".mpg", ".mpeg", ".m4v", ".qt",  ".asf", ".mov",
    ".mp4", ".wma",  ".wmv", ".mpe", ".mpa", ".pdf", ".msi", ".msu", ".ace", ".iso", ".img", ".ogg",
    ".7z",  ".ppt",  ".pps", ".3gp", ".bz2", ".doc", ".asx", ".docx", ".ipg", ".jpe",
};

bool IsHostChar(char c)
{
    return std::isalnum((unsigned char)c) || c == '.' || c == '-' || c == '_';
}

bool IsSeparator(char c)
{
    return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '\r' || c == '\n';
}

// The host characters of one entry, or "" when it holds anything else or is too long.
std::string CleanEntry(const std::string& entry)
{
    if (entry.empty() || entry.size() > kMaxFragmentLength)
        return std::string();
    for (char c : entry)
        if (!IsHostChar(c))
            return std::string();
    return entry;
}

} // namespace

bool ContainsNoCase(const char* text, const char* part)
{
    if (!text || !part || !*part)
        return false;
    const size_t n = std::strlen(part);
    for (const char* p = text; *p; ++p)
        if (_strnicmp(p, part, n) == 0)
            return true;
    return false;
}

SitePageRules::SitePageRules(const char* noRefreshList, const char* videoHost, const char* multipartHost)
    : m_multipart(CleanEntry(multipartHost ? multipartHost : ""))
{
    const char* p = noRefreshList ? noRefreshList : "";
    while (*p && m_noRefresh.size() < kMaxFragments) {
        while (*p && IsSeparator(*p))
            ++p;
        const char* start = p;
        while (*p && !IsSeparator(*p))
            ++p;
        std::string entry = CleanEntry(std::string(start, p));
        if (!entry.empty())
            m_noRefresh.push_back(entry);
    }
    std::string video = videoHost ? videoHost : "";
    while (!video.empty() && video[0] == '.')
        video.erase(0, 1);
    m_videoPlain = CleanEntry(video);
    if (!m_videoPlain.empty())
        m_videoDotted = "." + m_videoPlain;
}

SitePageRules SitePageRules::FromSettings()
{
    CString list = ReadSettingString("NoRefreshHosts", kDefaultNoRefreshHosts);
    CString video = ReadSettingString("VideoSiteHost", kDefaultVideoSiteHost);
    CString multipart = ReadSettingString("MultipartSiteHost", kDefaultMultipartSiteHost);
    return SitePageRules(list.GetString(), video.GetString(), multipart.GetString());
}

const char* SitePageRules::DefaultNoRefreshHosts()
{
    return kDefaultNoRefreshHosts;
}

const char* SitePageRules::DefaultVideoSiteHost()
{
    return kDefaultVideoSiteHost;
}

bool SitePageRules::IsNoRefreshHost(const char* host) const
{
    for (const std::string& fragment : m_noRefresh)
        if (ContainsNoCase(host, fragment.c_str()))
            return true;
    return false;
}

bool SitePageRules::IsVideoHost(const char* host) const
{
    return ContainsNoCase(host, m_videoDotted.c_str());
}

bool SitePageRules::IsVideoPage(const char* address) const
{
    return ContainsNoCase(address, m_videoPlain.c_str());
}

bool SitePageRules::IsMultipartHost(const char* host) const
{
    return ContainsNoCase(host, m_multipart.c_str());
}

bool IsKnownFileExtension(const char* extension)
{
    if (!extension || !*extension)
        return false;
    for (const char* known : kKnownExtensions)
        if (_stricmp(extension, known) == 0)
            return true;
    return false;
}
