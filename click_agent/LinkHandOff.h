// click_agent/LinkHandOff.h
#pragma once
#include <windows.h>
#include <string>

namespace click_agent {

// The link receiver's flags the agent sets.
const long TF_FORCED = 4;
const long TF_AUTOMATIC = 8;
// Addresses of this many characters or more are never handed over.
const size_t kLongestAddress = 2000;

// What goes with a clicked link.  Narrow texts are in the ANSI code page.
struct ClickedLink {
    std::wstring wideAddress;
    std::string address;
    std::string referer;
    std::string cookies;
    std::string postData;
    std::wstring userAgent;
    std::wstring charset;
    bool automatic = true;
};

// Gives the link to the main program's link receiver (a local server: the call starts the
// program when it is not running); true when the receiver answered S_OK.
bool HandOffLink(const wchar_t* wideAddress, const char* address, const char* cookies, const char* user,
                 const char* password, const char* referer, const char* localFileName, const char* postData,
                 int postLength, const wchar_t* userAgent, const wchar_t* charset, long flags);
// An automatic click whose address holds "?" stays in the browser; 1 when the receiver took it.
int OnBN2(const ClickedLink& link);

} // namespace click_agent
