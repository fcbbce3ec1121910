// dialogs/AddressText.cpp
#include "dialogs/AddressText.h"
#include "urlmodel/UrlReencode.h"
#include "urlmodel/UrlScheme.h"
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A clipboard text never needs more than this for its first line to be seen as an address.
const SIZE_T kMaxClipboardChars = 1 << 20;

// The clipboard's text as UTF-16, bounded by its block; false when it has none.
bool ReadClipboardText(std::wstring& text)
{
    text.clear();
    if (!OpenClipboard(NULL))
        return false;
    bool found = false;
    try {
        if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            SIZE_T chars = GlobalSize(data) / sizeof(wchar_t);
            if (const wchar_t* p = static_cast<const wchar_t*>(GlobalLock(data))) {
                SIZE_T n = 0;
                while (n < chars && n < kMaxClipboardChars && p[n])
                    ++n;
                text.assign(p, n);
                GlobalUnlock(data);
                found = true;
            }
        } else if (HANDLE narrow = GetClipboardData(CF_TEXT)) {
            SIZE_T bytes = GlobalSize(narrow);
            if (const char* p = static_cast<const char*>(GlobalLock(narrow))) {
                SIZE_T n = 0;
                while (n < bytes && n < kMaxClipboardChars && p[n])
                    ++n;
                std::string copy(p, n);
                GlobalUnlock(narrow);
                text = CodePageToWide(copy.c_str(), CP_ACP);
                found = true;
            }
        }
    } catch (...) {
    }
    CloseClipboard();
    return found;
}

} // namespace

std::wstring FirstLineOf(const wchar_t* text)
{
    std::wstring line(text ? text : L"");
    size_t end = line.find_first_of(L"\r\n");
    if (end != std::wstring::npos)
        line.resize(end);
    return line;
}

bool IsAddressText(const wchar_t* text)
{
    if (!text || wcslen(text) <= 6)
        return false;
    static const wchar_t* const kSchemes[] = {L"http://", L"https://", L"ftp://", L"mms://", L"rtmp://"};
    for (const wchar_t* scheme : kSchemes)
        if (_wcsnicmp(text, scheme, wcslen(scheme)) == 0)
            return true;
    return false;
}

bool GetUrlFromClipboardW(WideString& text)
{
    std::wstring all;
    ReadClipboardText(all);
    std::wstring line = FirstLineOf(all.c_str());
    text = line.c_str();
    return IsAddressText(line.c_str());
}

bool GetUrlFromClipboard(CString& text)
{
    std::wstring all;
    ReadClipboardText(all);
    std::wstring line = FirstLineOf(all.c_str());
    text = WideToCodePage(line.c_str(), CP_ACP).c_str();
    return IsAddressText(line.c_str());
}

DWORD LoginSchemeCode(const char* schemeName)
{
    static const struct {
        const char* name;
        DWORD code;
    } kCodes[] = {{"ftp", kUrlSchemeFtp}, {"https", kUrlSchemeHttps}, {"mms", kUrlSchemeMms},
                  {"rtmp", kUrlSchemeRtmp}};
    for (const auto& c : kCodes)
        if (schemeName && _stricmp(schemeName, c.name) == 0)
            return c.code;
    return kUrlSchemeHttp;
}
