// integration/CaptureAddress.cpp
#include "integration/CaptureAddress.h"
#include "foundation/HexDigit.h"
#include <windows.h>
#include <idna.h>
#include <idn-free.h>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int DefaultPort(const std::string& scheme)
{
    const struct {
        const char* scheme;
        int port;
    } ports[] = {{"http", 80}, {"https", 443}, {"ftp", 21}, {"mms", 1755}, {"rtmp", 1935}};
    for (const auto& p : ports)
        if (scheme == p.scheme)
            return p.port;
    return -1;
}

std::string Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        int high = i + 2 < text.size() && text[i] == '%' ? HexDigitValue(text[i + 1]) : -1;
        int low = high >= 0 ? HexDigitValue(text[i + 2]) : -1;
        if (high >= 0 && low >= 0) {
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// UTF-8 as it is, else the ANSI code page's text turned into UTF-8.
std::string AsUtf8(const std::string& text)
{
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.c_str(), -1, NULL, 0) > 0)
        return text;
    int units = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, NULL, 0);
    if (units <= 0)
        return text;
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], units);
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, NULL, 0, NULL, NULL);
    if (bytes <= 0)
        return text;
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &utf8[0], bytes, NULL, NULL);
    utf8.resize(static_cast<size_t>(bytes - 1));
    return utf8;
}

std::string CanonicalHost(std::string host)
{
    if (host.find('%') != std::string::npos)
        host = Unescape(host);
    while (!host.empty() && host.back() == '.')
        host.pop_back();
    bool high = false;
    for (char c : host)
        high = high || static_cast<unsigned char>(c) > 0x7F;
    if (high) {
        char* ascii = NULL;
        if (idna_to_ascii_8z(AsUtf8(host).c_str(), &ascii, 0) == IDNA_SUCCESS && ascii)
            host = ascii;
        if (ascii)
            idn_free(ascii);
    }
    for (char& c : host)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return host;
}

} // namespace

CString CanonicalCaptureAddress(const char* url)
{
    std::string text = url ? url : "";
    for (char& c : text)
        if (c == '\\')
            c = '/';
    size_t mark = text.find("://");
    if (mark == std::string::npos)
        return CString(text.c_str());
    std::string scheme = text.substr(0, mark);
    for (char& c : scheme)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    const size_t start = mark + 3;
    size_t end = text.find_first_of("/?#", start);
    if (end == std::string::npos)
        end = text.size();
    std::string authority = text.substr(start, end - start);
    size_t at = authority.rfind('@');
    if (at != std::string::npos)
        authority.erase(0, at + 1);
    std::string host = authority, port;
    size_t colon = authority.rfind(':');
    size_t bracket = authority.rfind(']');
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    std::string out = scheme + "://" + CanonicalHost(host);
    const bool digits = !port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos;
    if (digits && std::atoi(port.c_str()) != DefaultPort(scheme))
        out += ":" + std::to_string(std::atoi(port.c_str()));
    else if (!port.empty() && !digits)
        out += ":" + port;
    out += text.substr(end);
    return CString(out.c_str());
}
