// click_agent/ClickRules.cpp
#include "click_agent/ClickRules.h"
#include "click_agent/AgentSettings.h"
#include "platform/TextHelpers.h"
#include <wininet.h>
#include <cstring>

namespace click_agent {

namespace {

const size_t kLongestPatternList = 1024 * 1024;

// The system's canonicaliser, escapes decoded and nothing encoded; empty when it fails.
std::string Decoded(const std::string& address)
{
    DWORD size = static_cast<DWORD>(address.size()) * 3 + 16;
    std::string out(size, '\0');
    if (!InternetCanonicalizeUrlA(address.c_str(), &out[0], &size, ICU_DECODE | ICU_NO_ENCODE))
        return std::string();
    out.resize(std::strlen(out.c_str()));
    return out;
}

std::string AfterLastDot(const std::string& text)
{
    size_t dot = text.rfind('.');
    return dot == std::string::npos ? std::string() : text.substr(dot + 1);
}

bool WordAccepts(const std::string& word, const std::string& extension)
{
    if (word.empty())
        return false;
    if (EqualsNoCase(word.c_str(), extension.c_str()))
        return true;
    size_t star = word.find('*');
    return star != std::string::npos && star < extension.size() && EqualsNoCase(word.c_str(), extension.c_str(), star);
}

bool InList(const std::string& extension, const std::string& list)
{
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(' ', start);
        if (end == std::string::npos)
            end = list.size();
        if (WordAccepts(list.substr(start, end - start), extension))
            return true;
        start = end + 1;
    }
    return false;
}

// Each part between "*" is found after the one before; the first begins the host.
bool WildcardFits(const std::string& pattern, const std::string& host)
{
    size_t star = pattern.find('*');
    if (!EqualsNoCase(pattern.c_str(), host.c_str(), star) || host.size() < star)
        return false;
    size_t at = star;
    while (star != std::string::npos) {
        size_t next = pattern.find('*', star + 1);
        std::string part = pattern.substr(star + 1, next == std::string::npos ? std::string::npos : next - star - 1);
        if (part.empty())
            return true;
        size_t found = host.find(part, at);
        if (found == std::string::npos)
            return false;
        at = found + part.size();
        star = next;
    }
    return true;
}

bool IsNumericHost(const std::string& host)
{
    return host.find_first_not_of("0123456789.") == std::string::npos || host.find(':') != std::string::npos;
}

bool EndsAtLabel(const std::string& longer, const std::string& shorter)
{
    return longer.size() > shorter.size() + 1 && longer[longer.size() - shorter.size() - 1] == '.' &&
           EqualsNoCase(longer.c_str() + longer.size() - shorter.size(), shorter.c_str());
}

} // namespace

bool IsExtensionListed(const char* address, const std::string& extensions)
{
    if (!address || std::strlen(address) > 1999)
        return false;
    std::string extension = AfterLastDot(Decoded(address));
    if (extension.find_first_of("/;?") == std::string::npos && InList(extension, extensions))
        return true;
    const char* query = std::strchr(address, '?');
    if (!query)
        return false;
    extension = AfterLastDot(Decoded(std::string(address, query)));
    return !extension.empty() && extension.find_first_of("/;") == std::string::npos && InList(extension, extensions);
}

bool IsExtensionListed(const char* address)
{
    std::string extensions;
    return ReadAgentText("Extensions", 2000, &extensions) && IsExtensionListed(address, extensions);
}

ExceptionServerList::ExceptionServerList()
{
    // The list may be long, but not without bound.
    ReadAgentText("ExceptionServers", kLongestPatternList, &m_patterns);
}

bool ExceptionServerList::Matches(const char* host) const
{
    if (m_patterns.empty() || !host)
        return false;
    const std::string name(host);
    size_t start = 0;
    while (start <= m_patterns.size()) {
        size_t end = m_patterns.find(' ', start);
        if (end == std::string::npos)
            end = m_patterns.size();
        const std::string pattern = m_patterns.substr(start, end - start);
        start = end + 1;
        if (pattern.empty() || pattern.size() >= 127)
            continue;
        if (EqualsNoCase(pattern.c_str(), name.c_str()) ||
            (pattern.find('*') != std::string::npos && WildcardFits(pattern, name)))
            return true;
    }
    return false;
}

bool CookieHostsMatch(const std::string& pageHost, const std::string& linkHost)
{
    if (pageHost.empty() || linkHost.empty())
        return false;
    if (EqualsNoCase(pageHost.c_str(), linkHost.c_str()))
        return true;
    if (IsNumericHost(pageHost) || IsNumericHost(linkHost))
        return false;
    return EndsAtLabel(pageHost, linkHost) || EndsAtLabel(linkHost, pageHost);
}

bool IsInternetExplorer(const std::wstring& fullName, const std::wstring& name)
{
    size_t slash = fullName.rfind(L'\\');
    if (!fullName.empty() && slash != std::wstring::npos)
        return EqualsNoCase(fullName.c_str() + slash + 1, L"iexplore.exe");
    return name == L"Microsoft Internet Explorer" || name == L"Windows Internet Explorer";
}

std::wstring TakeBstr(BSTR text)
{
    std::wstring out = text ? std::wstring(text, SysStringLen(text)) : std::wstring();
    SysFreeString(text);
    return out;
}

} // namespace click_agent
