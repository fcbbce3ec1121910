// engine/LocalFileName.cpp
#include "engine/LocalFileName.h"
#include "engine/DownloadResult.h"
#include <algorithm>
#include <shlwapi.h>
#include <wininet.h>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>
#include "platform/SystemLibrary.h"
#include "urlmodel/TextCodePages.h"
#include "urlmodel/URL.h"

namespace {

const int kMaxConvert = 2000;

bool IsDeviceStem(const std::wstring& stem)
{
    static const wchar_t* const kNames[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* n : kNames)
        if (_wcsicmp(stem.c_str(), n) == 0)
            return true;
    if (stem.size() != 4 || (_wcsnicmp(stem.c_str(), L"COM", 3) && _wcsnicmp(stem.c_str(), L"LPT", 3)))
        return false;
    wchar_t d = stem[3];
    // Windows also takes the superscript digits as port numbers.
    return (d >= L'0' && d <= L'9') || d == 0xB9 || d == 0xB2 || d == 0xB3;
}

typedef HRESULT(WINAPI* UnescapeA)(char*, char*, DWORD*, DWORD);
typedef HRESULT(WINAPI* UnescapeW)(wchar_t*, wchar_t*, DWORD*, DWORD);

// The shell library's unescaping, looked up once from the system folder; null when it is missing.
FARPROC ShellUnescape(const char* name)
{
    static HMODULE shlwapi = LoadSystemLibrary("shlwapi.dll");
    return shlwapi ? GetProcAddress(shlwapi, name) : NULL;
}

} // namespace

bool SanitizeLocalFileName(WideString& name)
{
    std::wstring s(name.GetText());
    std::wstring before = s;
    // Direction marks and overrides would show a name other than the file's ("x\x202Efdp.exe" reads
    // as "xexe.pdf"): they go.
    s.erase(std::remove_if(s.begin(), s.end(),
                           [](wchar_t c) {
                               return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
                                      (c >= 0x2066 && c <= 0x2069);
                           }),
            s.end());
    for (wchar_t& c : s) {
        if (c < 0x20 || c == 0x7F)
            c = L'_';
        else if (wcschr(L"<>:\"/\\|?*", c))
            c = L'-';
    }
    while (!s.empty() && (s.back() == L'.' || s.back() == L' '))
        s.pop_back();
    size_t first = s.find_first_not_of(L' ');
    s = first == std::wstring::npos ? std::wstring() : s.substr(first);
    // Windows ignores what follows the first dot (and trailing blanks) when it matches device names.
    std::wstring stem = s.substr(0, s.find(L'.'));
    while (!stem.empty() && stem.back() == L' ')
        stem.pop_back();
    if (IsDeviceStem(stem))
        s = L"_" + s;
    if (s == L"." || s == L"..")
        s = L"_";
    if (s == before)
        return false;
    name = s.c_str();
    return true;
}

void ReplaceNameChars(WideString& name, bool replaceStar, bool replaceBar, bool underscores)
{
    for (const wchar_t* p = L":?<>\"%\\"; *p; ++p)
        name.ReplaceChar(*p, L'-');
    if (replaceStar)
        name.ReplaceChar(L'*', L'-');
    if (replaceBar)
        name.ReplaceChar(L'|', L'-');
    if (underscores)
        for (const wchar_t* p = L"/',;"; *p; ++p)
            name.ReplaceChar(*p, L'_');
}

void UrlUnescapeToString(char* text, CString& out)
{
    try {
        if (!text || !std::strchr(text, '%'))
            return;
        if (UnescapeA unescape = (UnescapeA)ShellUnescape("UrlUnescapeA")) {
            unescape(text, NULL, NULL, URL_UNESCAPE_INPLACE);
        } else {
            char decoded[kMaxConvert] = "";
            DWORD size = kMaxConvert;
            // Decoding never lengthens a text; anything else is refused rather than overrun the caller's.
            if (!InternetCanonicalizeUrlA(text, decoded, &size, ICU_DECODE | ICU_NO_ENCODE) ||
                std::strlen(decoded) > std::strlen(text))
                return;
            std::strcpy(text, decoded);
        }
        out = text;
    } catch (...) {
    }
}

void UrlUnescapeWide(wchar_t* text, WideString& out)
{
    try {
        if (!text || !wcschr(text, L'%'))
            return;
        if (UnescapeW unescape = (UnescapeW)ShellUnescape("UrlUnescapeW")) {
            unescape(text, NULL, NULL, URL_UNESCAPE_INPLACE);
        } else {
            wchar_t decoded[kMaxConvert] = L"";
            DWORD size = kMaxConvert;
            if (!InternetCanonicalizeUrlW(text, decoded, &size, ICU_DECODE | ICU_NO_ENCODE) ||
                wcslen(decoded) > wcslen(text))
                return;
            wcscpy(text, decoded);
        }
        out = text;
    } catch (...) {
    }
}

int DecodeUtf8(const BYTE* bytes, int& count, wchar_t* out, int& capacity)
{
    int in = 0, used = 0;
    const int total = count;
    while (in < total) {
        BYTE b = bytes[in];
        int length;
        unsigned long value;
        if (b < 0x80) { length = 1; value = b; }
        else if ((b & 0xE0) == 0xC0) { length = 2; value = b & 0x1F; }
        else if ((b & 0xF0) == 0xE0) { length = 3; value = b & 0x0F; }
        else if ((b & 0xF8) == 0xF0) { length = 4; value = b & 0x07; }
        else { count = in; capacity = used; return -1; }
        if (in + length > total) { count = in; capacity = used; return -2; }
        for (int i = 1; i < length; ++i) {
            BYTE c = bytes[in + i];
            if ((c & 0xC0) != 0x80) { count = in; capacity = used; return -1; }
            value = (value << 6) | (c & 0x3F);
        }
        static const unsigned long kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (value < kMinimum[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            count = in; capacity = used; return -1;
        }
        int units = value > 0xFFFF ? 2 : 1;
        if (used + units > capacity)
            break;
        if (units == 2) {
            value -= 0x10000;
            out[used++] = (wchar_t)(0xD800 + (value >> 10));
            out[used++] = (wchar_t)(0xDC00 + (value & 0x3FF));
        } else {
            out[used++] = (wchar_t)value;
        }
        in += length;
    }
    count = in;
    capacity = used;
    return 0;
}

bool Utf8ToWide(const char* text, WideString& out)
{
    if (!text)
        return false;
    std::vector<wchar_t> buffer(kMaxConvert + 1, 0);
    int count = (int)std::strlen(text);
    int capacity = kMaxConvert;
    if (DecodeUtf8((const BYTE*)text, count, buffer.data(), capacity) != 0)
        return false;
    buffer[capacity] = 0;
    out = buffer.data();
    return true;
}

void MakeLocalFileName(const URL& url, const char* name8, UINT codePage, WideString& name, bool replaceStar,
                       bool tryUtf8, bool forceUtf8)
{
    (void)url;
    if (name.GetLength() < kMaxConvert) {
        CString eight;
        if (name8) {
            eight = name8;
        } else {
            int n = WideCharToMultiByte(CP_ACP, 0, name.GetText(), -1, NULL, 0, NULL, NULL);
            std::vector<char> narrow(n > 0 ? n : 1, 0);
            WideCharToMultiByte(CP_ACP, 0, name.GetText(), -1, narrow.data(), (int)narrow.size(), NULL, NULL);
            eight = narrow.data();
        }
        WideString back;
        back.AssignMultiByte(eight, CP_ACP);
        if (!name8 && wcscmp(back.GetText(), name.GetText()) != 0) {
            std::wstring copy(name.GetText());
            UrlUnescapeWide(&copy[0], name);
        } else if (eight.GetLength() < kMaxConvert) {
            std::vector<char> text(eight.GetString(), eight.GetString() + eight.GetLength() + 1);
            CString unescaped = eight;
            UrlUnescapeToString(text.data(), unescaped);
            eight = unescaped;
            name.AssignMultiByte(eight, codePage);
        }
        WideString decoded;
        if (tryUtf8 && (forceUtf8 || IsUtf8Text(eight)) && Utf8ToWide(eight, decoded))
            name = decoded;
    }
    ReplaceNameChars(name, replaceStar, false, true);
}

WideString ExtensionOfName(const wchar_t* name)
{
    const wchar_t* slash = wcsrchr(name, L'\\');
    const wchar_t* file = slash ? slash + 1 : name;
    const wchar_t* dot = wcsrchr(file, L'.');
    return WideString(dot && dot != file ? dot : L"");
}

int FitNameInFolder(const WideString& folder, const WideString& name, WideString& path)
{
    int length = folder.GetLength();
    bool separator = length == 0 || folder.GetText()[length - 1] != L'\\';
    int room = (length >= 3 && length <= 259) ? 259 - length - (separator ? 1 : 0) : 256;
    if (room < 1)
        return kResultPathTooLong;
    WideString kept(name);
    if (kept.GetLength() > room) {
        kept = name.GetText() + (name.GetLength() - room);
        SanitizeLocalFileName(kept);
        if (kept.IsEmpty())
            return kResultPathTooLong;
    }
    path = folder;
    if (separator)
        path.Append(L"\\");
    path.Append(kept.GetText());
    return 0;
}
