// app/LinkFileName.cpp
#include "app/LinkFileName.h"
#include "engine/LocalFileName.h"
#include "foundation/HexDigit.h"
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool HasHighEscape(const std::string& t)
{
    for (size_t i = 0; i + 2 < t.size(); ++i)
        if (t[i] == '%' && HexDigitValue(t[i + 1]) >= 0 && HexDigitValue(t[i + 2]) >= 0 &&
            HexDigitValue(t[i + 1]) * 16 + HexDigitValue(t[i + 2]) > 127)
            return true;
    return false;
}

std::string Unescape(const std::string& t)
{
    std::string out;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '%' && i + 2 < t.size() && HexDigitValue(t[i + 1]) >= 0 && HexDigitValue(t[i + 2]) >= 0) {
            out += (char)(HexDigitValue(t[i + 1]) * 16 + HexDigitValue(t[i + 2]));
            i += 2;
        } else {
            out += t[i];
        }
    }
    return out;
}

bool HasHighBytes(const std::string& t)
{
    for (unsigned char c : t)
        if (c > 127)
            return true;
    return false;
}

void FromAnsi(const std::string& t, WideString& out)
{
    out.AssignMultiByte(t.c_str(), CP_ACP);
}

void DecodeUtf8Form(const std::string& t, WideString& out)
{
    if (HasHighEscape(t) && t.size() < 2000 && Utf8ToWide(Unescape(t).c_str(), out))
        return;
    if (HasHighBytes(t) && t.find('?') == std::string::npos && Utf8ToWide(t.c_str(), out))
        return;
    FromAnsi(t, out);
}

void ReplaceReserved(WideString& name)
{
    for (const wchar_t* p = L":*?|<>\"%\\"; *p; ++p)
        name.ReplaceChar(*p, L'-');
    for (const wchar_t* p = L"/=',;"; *p; ++p)
        name.ReplaceChar(*p, L'_');
}

void AppendFlvForRtmp(const char* address, WideString& name)
{
    if (!address || _strnicmp(address, "rtmp://", 7) != 0)
        return;
    const wchar_t* dot = wcsrchr(name.GetText(), L'.');
    if (dot && _wcsicmp(dot, L".flv") != 0)
        name.Append(L".flv");
}

} // namespace

void DecodeLinkFileName(const char* name, const char* address, WideString& out)
{
    out.Empty();
    if (!name || !*name)
        return;
    std::string text(name);
    if (text.compare(0, 7, "utf-8''") == 0 || text.compare(0, 7, "UTF-8''") == 0) {
        DecodeUtf8Form(text.substr(7), out);
    } else {
        if (text.compare(0, 10, "ISO-8859''") == 0) {
            text = text.substr(10);
        } else if (text.compare(0, 9, "ISO-8859-") == 0) {
            size_t quotes = text.find("''", 9);
            if (quotes != std::string::npos && quotes + 2 < text.size())
                text = text.substr(quotes + 2);
        }
        if (text.find('%') != std::string::npos) {
            std::vector<char> buffer(text.begin(), text.end());
            buffer.push_back(0);
            CString unescaped;
            UrlUnescapeToString(buffer.data(), unescaped);
            text = (const char*)unescaped;
        }
        FromAnsi(text, out);
    }
    ReplaceReserved(out);
    AppendFlvForRtmp(address, out);
    SanitizeLocalFileName(out);
}
