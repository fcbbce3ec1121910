// integration/LinkReceiverText.cpp
#include "integration/LinkReceiverText.h"
#include "engine/HttpDriver.h"
#include "engine/SessionManager.h"
#include "foundation/ProgramPointers.h"
#include "foundation/SettingsKey.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/WideString.h"
#include "integration/COrxLinkTransmitter.h"
#include "integration/LinkReceiverHost.h"
#include "urlmodel/UrlReencode.h"
#include <mlang.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Of mlang.h; the import libraries lack them.
const CLSID kClsidMultiLanguage = {0x275C23E2, 0x3747, 0x11D0, {0x9F, 0xEA, 0x00, 0xAA, 0x00, 0x3F, 0x86, 0x46}};
const IID kIidMultiLanguage = {0x275C23E1, 0x3747, 0x11D0, {0x9F, 0xEA, 0x00, 0xAA, 0x00, 0x3F, 0x86, 0x46}};

// The full form of a path (".." and "." resolved), with a final backslash.
std::wstring FullFolder(const wchar_t* folder)
{
    if (!folder || !*folder)
        return std::wstring();
    std::vector<wchar_t> full(MAX_PATH * 4, L'\0');
    DWORD n = GetFullPathNameW(folder, static_cast<DWORD>(full.size()), full.data(), NULL);
    if (n == 0 || n >= full.size())
        return std::wstring();
    std::wstring out(full.data());
    if (out.back() != L'\\')
        out += L'\\';
    return out;
}

std::wstring FullFile(const wchar_t* path)
{
    std::wstring full = FullFolder(path);
    if (!full.empty())
        full.pop_back();
    return full;
}

bool IsBelow(const std::wstring& folder, const std::wstring& root)
{
    return !root.empty() && folder.size() >= root.size() && _wcsnicmp(folder.c_str(), root.c_str(), root.size()) == 0;
}

} // namespace

CString NarrowText(const wchar_t* text, UINT codePage, int limit)
{
    if (!text || !*text)
        return CString();
    int bytes = WideCharToMultiByte(codePage, 0, text, -1, NULL, 0, NULL, NULL);
    if (bytes <= 0 || (limit > 0 && bytes - 1 >= limit))
        return CString();
    CString out;
    WideCharToMultiByte(codePage, 0, text, -1, out.GetBuffer(bytes), bytes, NULL, NULL);
    out.ReleaseBuffer();
    return out;
}

bool ConvertsTo(const wchar_t* text, UINT codePage)
{
    return text && WideCharToMultiByte(codePage, 0, text, -1, NULL, 0, NULL, NULL) > 0;
}

UINT CodePageOfCharset(BSTR charset, const wchar_t* address)
{
    IMultiLanguage* languages = NULL;
    UINT result = 0;
    if (FAILED(CoCreateInstance(kClsidMultiLanguage, NULL, CLSCTX_INPROC_SERVER, kIidMultiLanguage,
                                reinterpret_cast<void**>(&languages))) ||
        !languages)
        return 0;
    MIMECSETINFO info = {};
    if (SUCCEEDED(languages->GetCharsetInfo(charset, &info))) {
        if (ConvertsTo(address, info.uiInternetEncoding))
            result = info.uiInternetEncoding;
        else if (ConvertsTo(address, info.uiCodePage))
            result = info.uiCodePage;
    }
    languages->Release();
    return result;
}

bool IsBstrArray(SAFEARRAY* array, UINT dimensions)
{
    VARTYPE type = VT_EMPTY;
    return array && SafeArrayGetDim(array) == dimensions && SUCCEEDED(SafeArrayGetVartype(array, &type)) &&
           type == VT_BSTR;
}

__int64 ParseSizeText(const wchar_t* text)
{
    const CString narrow = NarrowText(text);
    const int length = narrow.GetLength();
    if (length < 1 || length > 63)
        return 0;
    const char* p = narrow;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    if (!*p)
        return 0;
    unsigned __int64 value = 0;
    for (; *p; ++p) {
        if (*p < '0' || *p > '9')
            return 0;
        const unsigned digit = static_cast<unsigned>(*p - '0');
        const unsigned __int64 limit = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
        if (value > (limit - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return negative ? static_cast<__int64>(0 - value) : static_cast<__int64>(value);
}

HRESULT ConvertLinkAddress(const wchar_t* url, UINT codePage, CString& out, UINT& usedCodePage)
{
    UINT chosen = ConvertsTo(url, codePage) ? codePage : CP_ACP;
    if (!ConvertsTo(url, chosen))
        return E_FAIL;
    out = NarrowText(url, chosen);
    if (out.IsEmpty() && *url) {
        char text[96];
        wsprintfA(text, "WideCharToMultiByte() has returned with error %ld in SendLinkToOrx()\r\n", GetLastError());
        GlobalErrorLog().Write(text, 0);
        return E_FAIL;
    }
    WideString roundTrip;
    roundTrip.AssignMultiByte(out, chosen);
    if (!roundTrip.GetText() || wcscmp(roundTrip.GetText(), url) != 0) {
        chosen = CP_UTF8;
        if (char* escaped = UrlReencode(NarrowText(url, CP_UTF8))) {
            out = escaped;
            std::free(escaped);
        }
    }
    usedCodePage = chosen;
    return S_OK;
}

bool IsCacheEntryOf(const char* url, const wchar_t* localCopy)
{
    if (!url || !*url || !localCopy || !*localCopy)
        return false;
    INTERNET_CACHE_ENTRY_INFOA* entry = NULL;
    if (!GetUrlCacheEntry(url, &entry) || !entry)
        return false;
    bool same = false;
    if (entry->lpszLocalFileName && *entry->lpszLocalFileName) {
        WideString cached;
        cached.AssignMultiByte(entry->lpszLocalFileName, CP_ACP);
        const std::wstring a = FullFile(cached.GetText()), b = FullFile(localCopy);
        same = !a.empty() && a.size() == b.size() && _wcsicmp(a.c_str(), b.c_str()) == 0;
    }
    delete[] reinterpret_cast<BYTE*>(entry);
    return same;
}

bool IsSaveFolderAllowed(const wchar_t* folder)
{
    const std::wstring full = FullFolder(folder);
    if (full.empty())
        return false;
    WideString downloads;
    if (GetDefaultDownloadFolder(downloads) && IsBelow(full, FullFolder(downloads.GetText())))
        return true;
    LinkReceiverHost* host = GetLinkReceiverHost();
    return host && host->IsCategoryFolder(full.c_str());
}

void SetOwnerPageAndFirstUrl(SessionManager& download, const CString& ownerPage, const CString& ownerCookies,
                             const CString& ownerUser, const CString& ownerPassword, const CString& firstUrl,
                             const CString& firstPostData, const CString& firstCookies, const CString& firstUser,
                             const CString& firstPassword, const CString& firstPostDataType)
{
    URL& url = download.url;
    if (!ownerPage.IsEmpty()) {
        url.owWPage = ownerPage;
        if (!ownerCookies.IsEmpty())
            url.owWPCookies = ownerCookies;
        if (!ownerUser.IsEmpty())
            url.owWPUser = ownerUser;
        if (!ownerPassword.IsEmpty())
            url.owWPEncPwd = ownerPassword;
    }
    if (firstUrl.IsEmpty())
        return;
    url.Url0 = firstUrl;
    const struct {
        CString URL::*field;
        const CString& value;
    } first[] = {{&URL::U0_PD, firstPostData},
                 {&URL::U0_c, firstCookies},
                 {&URL::U0_u, firstUser},
                 {&URL::U0_EncP, firstPassword},
                 {&URL::U0_PDMT, firstPostDataType}};
    for (const auto& f : first)
        if (!f.value.IsEmpty())
            url.*(f.field) = f.value;
}

bool WaitForMainWindow()
{
    const DWORD bound = COrxLinkTransmitter::WindowWaitMs();
    DWORD start = GetTickCount();
    while (!MainWindowHandle || !IsWindow(MainWindowHandle)) {
        if (GetTickCount() - start >= bound)
            return false;
        WaitPumpingMessages(50);
    }
    return true;
}
