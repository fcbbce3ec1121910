// options/IdnDisplay.cpp
#include "options/IdnDisplay.h"
#include <idn-free.h>
#include <idna.h>
#include <windows.h>
#include <cstring>
#include <string>

namespace {

std::wstring FromCodePage(const std::string& text, UINT codePage)
{
    if (text.empty())
        return std::wstring();
    int length = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), NULL, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring out(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &out[0], length);
    return out;
}

std::wstring DisplayLabel(const std::string& label)
{
    if (_strnicmp(label.c_str(), "xn--", 4) == 0) {
        char* unicode = NULL;
        int rc = idna_to_unicode_8z8z(label.c_str(), &unicode, IDNA_USE_STD3_ASCII_RULES);
        std::wstring converted = rc == IDNA_SUCCESS && unicode ? FromCodePage(unicode, CP_UTF8) : std::wstring();
        if (unicode)
            idn_free(unicode);
        if (!converted.empty())
            return converted;
    }
    return FromCodePage(label, CP_ACP);
}

} // namespace

WideString DisplayPattern(const char* pattern)
{
    std::string text(pattern ? pattern : "");
    size_t hostStart = text.find("://");
    hostStart = hostStart == std::string::npos ? 0 : hostStart + 3;
    size_t hostEnd = text.find_first_of(":/", hostStart);
    if (hostEnd == std::string::npos)
        hostEnd = text.size();
    std::wstring shown = FromCodePage(text.substr(0, hostStart), CP_ACP);
    for (size_t at = hostStart; at <= hostEnd;) {
        size_t dot = text.find('.', at);
        if (dot == std::string::npos || dot > hostEnd)
            dot = hostEnd;
        shown += DisplayLabel(text.substr(at, dot - at));
        if (dot < hostEnd)
            shown += L'.';
        at = dot + 1;
    }
    shown += FromCodePage(text.substr(hostEnd), CP_ACP);
    return WideString(shown.c_str());
}
