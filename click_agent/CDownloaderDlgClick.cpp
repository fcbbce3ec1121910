// click_agent/CDownloaderDlgClick.cpp
// A navigation of a connected browser: whether the clicked address becomes a download.
#include "click_agent/CDownloaderDlg.h"
#include "click_agent/AgentErrorLog.h"
#include "click_agent/AgentSettings.h"
#include "click_agent/ClickKeys.h"
#include "click_agent/ClickRules.h"
#include "click_agent/LinkHandOff.h"
#include "platform/TextHelpers.h"
#include <mlang.h>
#include <mshtml.h>
#include <wininet.h>
#include <cstdio>
#include <cstring>

namespace click_agent {

namespace {

// IMultiLanguage, which the system's uuid library leaves out.
const IID kMultiLanguage = {0x275C23E1, 0x3747, 0x11D0, {0x9F, 0xEA, 0x00, 0xAA, 0x00, 0x3F, 0x86, 0x46}};
// Post data beyond this is not believed.
const __int64 kMostPostBytes = 16 * 1024 * 1024;

std::string ToCodePage(const std::wstring& text, UINT codePage)
{
    int n = text.empty()
                ? 0
                : WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), NULL, 0, NULL, NULL);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0 &&
        WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), &out[0], n, NULL, NULL) != n)
        out.clear();
    return out;
}

IHTMLDocument2* DocumentOf(IWebBrowser2* browser)
{
    IDispatch* page = nullptr;
    IHTMLDocument2* document = nullptr;
    if (browser && SUCCEEDED(browser->get_Document(&page)) && page) {
        if (FAILED(page->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&document))))
            document = nullptr;
        page->Release();
    }
    return document;
}

// The page's charset, as the multi-language object knows it: its Internet encoding, else its code
// page, whichever converts the address to at least one byte; else the ANSI code page.
UINT AddressCodePage(const std::wstring& charset, const std::wstring& address)
{
    IMultiLanguage* languages = nullptr;
    UINT chosen = CP_ACP;
    if (charset.empty() || FAILED(CoCreateInstance(CLSID_CMultiLanguage, NULL, CLSCTX_INPROC_SERVER, kMultiLanguage,
                                                   reinterpret_cast<void**>(&languages))))
        return chosen;
    MIMECSETINFO info = {};
    BSTR name = SysAllocString(charset.c_str());
    if (name && SUCCEEDED(languages->GetCharsetInfo(name, &info))) {
        for (UINT page : {info.uiInternetEncoding, info.uiCodePage}) {
            if (page && WideCharToMultiByte(page, 0, address.data(), static_cast<int>(address.size()), NULL, 0, NULL,
                                            NULL) > 0) {
                chosen = page;
                break;
            }
        }
    }
    SysFreeString(name);
    languages->Release();
    return chosen;
}

std::string HostOf(const std::string& address)
{
    char host[INTERNET_MAX_HOST_NAME_LENGTH + 1] = "";
    URL_COMPONENTSA parts = {};
    parts.dwStructSize = sizeof(parts);
    parts.lpszHostName = host;
    parts.dwHostNameLength = sizeof(host);
    if (address.empty() || !InternetCrackUrlA(address.c_str(), 0, 0, &parts))
        return std::string();
    return host;
}

// Its bytes up to the first NUL, at most the array's length less one byte.
std::string PostBytes(const VARIANT* postData)
{
    // Browsers hand it by reference once more.
    if (postData && postData->vt == (VT_VARIANT | VT_BYREF))
        postData = postData->pvarVal;
    if (!postData || postData->vt != (VT_ARRAY | VT_UI1) || !postData->parray || SafeArrayGetDim(postData->parray) != 1 ||
        SafeArrayGetElemsize(postData->parray) != 1)
        return std::string();
    LONG low = 0, high = -1;
    SafeArrayGetLBound(postData->parray, 1, &low);
    SafeArrayGetUBound(postData->parray, 1, &high);
    const __int64 length = static_cast<__int64>(high) - low + 1;
    if (length < 1 || length > kMostPostBytes)
        return std::string();
    const char* bytes = nullptr;
    if (FAILED(SafeArrayAccessData(postData->parray, reinterpret_cast<void**>(const_cast<char**>(&bytes)))))
        return std::string();
    std::string taken(bytes, static_cast<size_t>(length - 1));
    SafeArrayUnaccessData(postData->parray);
    return taken.substr(0, taken.find('\0'));
}

// Cuts a download marker off both forms of the address; true when there was one.
bool CutDownloadMarker(ClickedLink& link)
{
    for (const char* marker : {" -orxdownload", "%20-orxdownload"}) {
        size_t at = link.address.find(marker);
        if (at == std::string::npos)
            continue;
        link.address.resize(at);
        std::wstring wideMarker(marker, marker + std::strlen(marker));
        size_t wideAt = link.wideAddress.find(wideMarker);
        if (wideAt != std::wstring::npos)
            link.wideAddress.resize(wideAt);
        return true;
    }
    return false;
}

// Step 11 of a click: the referer, the page's cookies (only for a link to its own site), its
// charset, the browser's user agent and the post data.
void GatherLinkExtras(IWebBrowser2* browser, const VARIANT* postData, ClickedLink& link)
{
    BSTR location = NULL;
    if (browser && SUCCEEDED(browser->get_LocationURL(&location)))
        link.referer = ToCodePage(TakeBstr(location), CP_ACP);
    if (StartsWithNoCase(link.referer.c_str(), "about"))
        link.referer.clear();
    if (IHTMLDocument2* document = DocumentOf(browser)) {
        BSTR text = NULL;
        if (link.referer.empty() || CookieHostsMatch(HostOf(link.referer), HostOf(link.address))) {
            if (SUCCEEDED(document->get_cookie(&text)))
                link.cookies = ToCodePage(TakeBstr(text), CP_ACP);
        }
        text = NULL;
        if (SUCCEEDED(document->get_charset(&text)))
            link.charset = TakeBstr(text);
        IHTMLWindow2* window = nullptr;
        if (SUCCEEDED(document->get_parentWindow(&window)) && window) {
            IOmNavigator* navigator = nullptr;
            if (SUCCEEDED(window->get_navigator(&navigator)) && navigator) {
                text = NULL;
                if (SUCCEEDED(navigator->get_userAgent(&text)))
                    link.userAgent = TakeBstr(text);
                navigator->Release();
            }
            window->Release();
        }
        document->Release();
    }
    link.postData = PostBytes(postData);
}

// Steps 1 to 4: the narrow address in the page's code page; false drops the click.
bool NarrowAddress(IWebBrowser2* browser, const VARIANT* url, ClickedLink& link)
{
    if (!url || url->vt != VT_BSTR || !IsIEIntegrationOn())
        return false;
    link.wideAddress = url->bstrVal ? std::wstring(url->bstrVal, SysStringLen(url->bstrVal)) : std::wstring();
    std::wstring charset;
    if (IHTMLDocument2* document = DocumentOf(browser)) {
        BSTR text = NULL;
        if (SUCCEEDED(document->get_charset(&text)))
            charset = TakeBstr(text);
        document->Release();
    }
    const UINT codePage = AddressCodePage(charset, link.wideAddress);
    const int wideLength = static_cast<int>(link.wideAddress.size());
    int n = WideCharToMultiByte(codePage, 0, link.wideAddress.data(), wideLength, NULL, 0, NULL, NULL);
    char line[128];
    if (n == 0 && wideLength > 0) {
        std::snprintf(line, sizeof(line), "WideCharToMultiByte() has returned with error %ld in BN2()\r\n",
                      static_cast<long>(GetLastError()));
        WriteAgentError(line);
        return false;
    }
    link.address.assign(n, '\0');
    if (n > 0 &&
        WideCharToMultiByte(codePage, 0, link.wideAddress.data(), wideLength, &link.address[0], n, NULL, NULL) != n) {
        std::snprintf(line, sizeof(line), "WideCharToMultiByte() has returned with error %ld in BN2(), step2\r\n",
                      static_cast<long>(GetLastError()));
        WriteAgentError(line);
        return false;
    }
    const char* address = link.address.c_str();
    return StartsWithNoCase(address, "http://") || StartsWithNoCase(address, "ftp://") ||
           StartsWithNoCase(address, "https://");
}

} // namespace

void CDownloaderDlg::BN2(IDispatch* browserDispatch, VARIANT* url, VARIANT*, VARIANT*, VARIANT* postData, VARIANT*,
                         VARIANT_BOOL* cancel)
{
    *cancel = VARIANT_FALSE;
    IWebBrowser2* browser = nullptr;
    try {
        if (browserDispatch &&
            FAILED(browserDispatch->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser))))
            browser = nullptr;
        ClickedLink link;
        bool wanted = NarrowAddress(browser, url, link);
        // The add-on took this click in this very second.
        if (wanted && m_onlyIE && ReadAgentDword(NULL, "lstbhotime2", 0xFFFFFFFF) == static_cast<DWORD>(AgentNow()))
            wanted = false;
        if (wanted && PreventKeysHeld(m_hooks))
            wanted = false;
        if (wanted) {
            link.automatic = !ForceKeysHeld(m_hooks) && !CutDownloadMarker(link);
            if (link.automatic && !IsExtensionListed(link.address.c_str()))
                wanted = false;
            if (wanted && link.automatic && ExceptionServerList().Matches(HostOf(link.address).c_str()))
                wanted = false;
        }
        if (wanted) {
            GatherLinkExtras(browser, postData, link);
            if (OnBN2(link) == 1)
                *cancel = VARIANT_TRUE;
        }
    } catch (...) {
        *cancel = VARIANT_FALSE;
        WriteAgentError("Unknown error during CDownloaderDlg::BN2()\r\n");
    }
    if (browser)
        browser->Release();
}

} // namespace click_agent
