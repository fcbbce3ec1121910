// click_agent/ClickRules.h
#pragma once
#include <windows.h>
#include <oleauto.h>
#include <string>
#include <vector>

namespace click_agent {

// The address's extension is one of the space-separated words of `extensions` (any case; a "*"
// in a word ends a prefix the extension must begin with).
bool IsExtensionListed(const char* address, const std::string& extensions);
// The same with the list read from `Extensions` (at most 2000 bytes); false without it.
bool IsExtensionListed(const char* address);

// The host patterns of `ExceptionServers`, separated by single spaces, "*" standing for any text.
class ExceptionServerList {
public:
    // Loads `ExceptionServers` whole.
    ExceptionServerList();
    explicit ExceptionServerList(const std::string& patterns) : m_patterns(patterns) {}
    bool Matches(const char* host) const;

private:
    std::string m_patterns;
};

// The cookies of a page on `pageHost` may go with a link to `linkHost`: the hosts are equal (any
// case), or one ends with the other after a dot; addresses in numbers match only when equal.
bool CookieHostsMatch(const std::string& pageHost, const std::string& linkHost);

// A browser program is Internet Explorer: its full path ends with "iexplore.exe" after the last
// "\" (any case); without a path or a "\" in it, its name is one of Internet Explorer's.
bool IsInternetExplorer(const std::wstring& fullName, const std::wstring& name);

// The text of a BSTR that the caller owns, the BSTR freed.
std::wstring TakeBstr(BSTR text);

} // namespace click_agent
