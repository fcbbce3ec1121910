// grabber/ui/GrDisplayText.cpp
#include "grabber/ui/GrDisplayText.h"
#include "foundation/FixedText.h"
#include "foundation/WideString.h"
#include <windows.h>
#include <cstdio>

namespace {

std::wstring Fixed(int id)
{
    return WideString(GetFixedText(id)).GetText();
}

std::wstring TwoDigits(int value)
{
    wchar_t text[8];
    _snwprintf(text, 8, L"%02d", value);
    text[7] = 0;
    return text;
}

// "<value><separator><two digits>  <unit>", the fraction from the remainder r of 1024.
std::wstring UnitText(__int64 value, __int64 remainder, const std::wstring& separator, int unitId)
{
    return std::to_wstring(value) + separator + TwoDigits((int)(remainder * 1000 / 1024 / 10)) + L"  " + Fixed(unitId);
}

bool EqualNoCase(char a, char b)
{
    return tolower((unsigned char)a) == tolower((unsigned char)b);
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix)
{
    if (prefix.size() > text.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (!EqualNoCase(text[i], prefix[i]))
            return false;
    return true;
}

std::string WithoutScheme(const std::string& url)
{
    size_t scheme = url.find("://");
    return scheme == std::string::npos ? url : url.substr(scheme + 3);
}

std::string HostPart(const std::string& text)
{
    return text.substr(0, text.find('/'));
}

std::wstring Widen(const std::string& text)
{
    WideString wide;
    wide.AssignMultiByte(text.c_str(), CP_ACP);
    return wide.GetText();
}

} // namespace

std::wstring GrSizeText(__int64 size, const std::wstring& separator)
{
    if (size <= 0)
        return std::wstring();
    const __int64 g = size >> 30, m = (size >> 20) % 1024, k = (size >> 10) % 1024, b = size % 1024;
    if (g > 0 || m > 999)
        return UnitText(g, m, separator, 20576);
    if (m > 0 || k > 999)
        return UnitText(m, k, separator, 20577);
    if (k > 0)
        return UnitText(k, b, separator, 20578);
    return std::to_wstring(b) + L"  " + Fixed(20579);
}

std::wstring GrPercentText(__int64 received, __int64 size, const std::wstring& separator)
{
    if (size <= 0)
        return std::wstring();
    // A count outside 0 to size (a lying record) shows as the nearest bound.
    if (received < 0)
        received = 0;
    if (received > size)
        received = size;
    const double percent = (double)received * 100.0 / (double)size;
    const int whole = (int)percent;
    const int hundredths = (int)((percent - whole) * 100.0);
    return std::to_wstring(whole) + separator + TwoDigits(hundredths) + L"%";
}

std::wstring GrStatusText(int displayStatus, __int64 received, __int64 size, const std::wstring& separator)
{
    switch (displayStatus) {
    case 1:
        return Fixed(20410);
    case 2:
        return Fixed(20674);
    case 3:
        return Fixed(20675);
    case 4:
        return Fixed(20676);
    case 5:
        return GrPercentText(received, size, separator);
    }
    return std::wstring();
}

std::wstring GrDecimalSeparator()
{
    wchar_t separator[8] = L"";
    if (!GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8) || !separator[0])
        return L",";
    separator[2] = 0;
    return separator;
}

bool RelativePageText(const std::string& pageUrl, bool pageOtherHost, const std::string& parentUrl,
                      bool parentOtherHost, std::wstring* text)
{
    if (pageUrl.size() == parentUrl.size() && StartsWithNoCase(pageUrl, parentUrl))
        return false;
    const std::string page = WithoutScheme(pageUrl), parent = WithoutScheme(parentUrl);
    if (StartsWithNoCase(page, HostPart(parent)) && StartsWithNoCase(parent, HostPart(page)) &&
        pageOtherHost == parentOtherHost) {
        // Skip the whole folders both share.
        size_t common = 0;
        for (;;) {
            const size_t pageSlash = page.find('/', common), parentSlash = parent.find('/', common);
            if (pageSlash == std::string::npos || pageSlash != parentSlash ||
                !StartsWithNoCase(page.substr(common, pageSlash + 1 - common), parent.substr(common, parentSlash + 1 - common)))
                break;
            common = pageSlash + 1;
        }
        int ups = 0;
        for (size_t i = common; i < parent.size(); ++i)
            ups += parent[i] == '/';
        if (ups <= 1) {
            std::string relative = (ups ? "../" : "") + page.substr(common);
            *text = Widen(relative.empty() ? "/" : relative);
            return true;
        }
    }
    *text = Widen(page);
    return true;
}
