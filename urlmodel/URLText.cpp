// urlmodel/URLText.cpp
#include "urlmodel/URL.h"
#include "platform/TextHelpers.h"
#include <idn-free.h>
#include <idna.h>
#include <wincrypt.h>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool HasText(const char* text)
{
    return text && *text;
}

bool IsLogin(const char* user)
{
    return HasText(user) && _stricmp(user, "anonymous") != 0;
}

bool IsAceHost(const char* host)
{
    return std::strncmp(host, "xn--", 4) == 0 || std::strstr(host, ".xn--") != NULL;
}

void AppendWide(WideString& out, const char* text, UINT codePage)
{
    if (!HasText(text))
        return;
    WideString part;
    part.AssignMultiByte(text, codePage);
    out.Append(part.GetText());
}

// Host of the display form: an ASCII-compatible host in Unicode, anything that fails unchanged.
void AppendDisplayHost(WideString& out, const char* host)
{
    if (!HasText(host))
        return;
    if (IsAceHost(host)) {
        char* unicode = NULL;
        if (idna_to_unicode_8z8z(host, &unicode, IDNA_USE_STD3_ASCII_RULES) == IDNA_SUCCESS && unicode) {
            WideString part;
            part.AssignMultiByte(unicode, CP_UTF8);
            idn_free(unicode);
            if (!part.IsEmpty()) {
                out.Append(part.GetText());
                return;
            }
        } else if (unicode) {
            idn_free(unicode);
        }
    }
    AppendWide(out, host, CP_ACP);
}


const char* SkipBlanks(const char* p, const char* end)
{
    while (p < end && (*p == '\t' || *p == '\r' || *p == ' '))
        ++p;
    return p;
}

// The header value: after the colon and blanks, up to the line end.  A lone CR ends it too, as some
// servers take it for a line end; a value that still holds another control character (tab aside)
// is not taken: it goes into our own request headers.
bool HeaderValue(const char* colon, const char* lineEnd, CString& value)
{
    const char* p = SkipBlanks(colon + 1, lineEnd);
    const char* stop = p;
    while (stop < lineEnd && *stop != '\r' && *stop != '\n')
        ++stop;
    for (const char* q = p; q < stop; ++q) {
        unsigned char c = (unsigned char)*q;
        if ((c < 0x20 && c != '\t') || c == 0x7F)
            return false;
    }
    value = CString(p, (int)(stop - p));
    return true;
}

// The text after the "=" that follows the name, up to "&"; false when the name or "=" is missing.
bool ParamText(const char* text, const char* name, CString& value)
{
    const char* at = std::strstr(text, name);
    if (!at)
        return false;
    const char* eq = std::strchr(at + std::strlen(name), '=');
    if (!eq)
        return false;
    const char* end = std::strchr(eq + 1, '&');
    value = end ? CString(eq + 1, (int)(end - eq - 1)) : CString(eq + 1);
    return true;
}

// Numbers are read as doubles: they were written with "%f", and a float would lose digits on every
// save and load.
bool ParamNumber(const char* text, const char* name, double& value)
{
    CString s;
    if (!ParamText(text, name, s))
        return false;
    char* end = NULL;
    double d = std::strtod(s, &end);
    if (end == (const char*)s)
        return false;
    value = d;
    return true;
}

bool ParamInt64(const char* text, const char* name, __int64& value)
{
    CString s;
    if (!ParamText(text, name, s))
        return false;
    const char* start = s;
    char* intEnd = NULL;
    __int64 whole = _strtoi64(start, &intEnd, 10);
    if (intEnd != start && *intEnd != 'e' && *intEnd != 'E') {
        value = whole;  // any fraction is dropped
        return true;
    }
    char* end = NULL;
    double d = std::strtod(start, &end);
    if (end == start)
        return false;
    value = (__int64)d;
    return true;
}

bool DecodeBase64(const char* text, std::vector<BYTE>& bytes)
{
    DWORD size = 0;
    if (!CryptStringToBinaryA(text, 0, CRYPT_STRING_BASE64, NULL, &size, NULL, NULL) || size == 0)
        return false;
    bytes.assign(size, 0);
    if (!CryptStringToBinaryA(text, 0, CRYPT_STRING_BASE64, bytes.data(), &size, NULL, NULL))
        return false;
    bytes.resize(size);
    return true;
}

} // namespace

CString& URL::ToString(CString& out, BOOL withLogin) const
{
    out = UrlSchemePrefix(scheme);
    if (withLogin && IsLogin(userName)) {
        out += userName;
        out += ':';
        out += password ? password : "";
        out += '@';
    }
    out += serverName ? serverName : "";
    if (port != UrlSchemeDefaultPort(scheme))
        out.AppendFormat(":%lu", (unsigned long)port);
    if (!serverPath || serverPath[0] != '/')
        out += '/';
    out += serverPath ? serverPath : "";
    if (NormalizeUrlScheme(scheme) == kUrlSchemeRtmp && out[out.GetLength() - 1] != '/')
        out += '/';
    out += fileName ? fileName : "";
    return out;
}

void URL::GetDisplayUrl(WideString& out) const
{
    out.Assign(WideString(UrlSchemePrefix(scheme)).GetText());
    AppendDisplayHost(out, serverName);
    if (port != UrlSchemeDefaultPort(scheme)) {
        wchar_t portText[16];
        wsprintfW(portText, L":%lu", (unsigned long)port);
        out.Append(portText);
    }
    if (!serverPath || serverPath[0] != '/')
        out.Append(L"/");
    AppendWide(out, serverPath, CP_ACP);
    if (NormalizeUrlScheme(scheme) == kUrlSchemeRtmp)
        out.Append(L"/");
    AppendWide(out, fileName, CP_ACP);
}

void URL::ParseExtraHeaders(const char* text)
{
    if (!HasText(text))
        return;
    const char* p = text;
    const char* textEnd = text + std::strlen(text);
    for (;;) {
        p = SkipBlanks(p, textEnd);
        const char* lf = std::strchr(p, '\n');
        if (!lf || p == lf)
            break;  // no line end follows, or the empty line that ends the headers
        const char* lineEnd = lf + 1;
        const char* colon;
        if (StartsWithNoCase(p, "Cookie2:")) {
            colon = p + 7;
            HeaderValue(colon, lineEnd, cookie2);
        } else if (StartsWithNoCase(p, "Accept-Language:")) {
            colon = p + 15;
            HeaderValue(colon, lineEnd, acceptLanguage);
        } else if (StartsWithNoCase(p, "Content-Type:") && isPost) {
            colon = p + 12;
            HeaderValue(colon, lineEnd, postDataType);
        }
        p = lineEnd;
    }
}

void URL::ParseRtmpParams(const char* text)
{
    if (!text)
        return;
    ParamNumber(text, "capabilities", capabilities);
    ParamNumber(text, "audioCodecs", audioCodecs);
    ParamNumber(text, "videoCodecs", videoCodecs);
    ParamNumber(text, "videoFunction", videoFunction);
    ParamInt64(text, "duration", duration);

    CString value;
    if (ParamText(text, "userArgs", value)) {
        userArgs = value;
        std::free(userArgsData);
        userArgsData = NULL;
        userArgsLength = 0;
        std::vector<BYTE> bytes;
        if (!value.IsEmpty() && DecodeBase64(value, bytes)) {
            userArgsData = (BYTE*)std::malloc(bytes.size() + 1);
            if (userArgsData) {
                std::memcpy(userArgsData, bytes.data(), bytes.size());
                userArgsData[bytes.size()] = 0;
                userArgsLength = (DWORD)bytes.size();
            }
        }
    }
    if (ParamText(text, "tcUrl", value)) {
        tcUrl = value;
        std::vector<BYTE> bytes;
        if (!value.IsEmpty() && DecodeBase64(value, bytes)) {
            bytes.push_back(0);
            rtmpApp = (const char*)bytes.data();
        }
    }
    rtmpParamsParsed = 1;
}

CString URL::BuildRtmpParams() const
{
    CString text;
    CString args;
    if (!userArgs.IsEmpty() && userArgsLength != 0)
        args.Format("&userArgs=%s", (const char*)userArgs);
    CString tc;
    if (!rtmpApp.IsEmpty())
        tc.Format("&tcUrl=%s", (const char*)tcUrl);
    text.Format("capabilities=%f&audioCodecs=%f&videoCodecs=%f&videoFunction=%f&duration=%I64d%s%s", capabilities,
                audioCodecs, videoCodecs, videoFunction, duration, (const char*)args, (const char*)tc);
    return text;
}
