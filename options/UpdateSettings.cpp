// options/UpdateSettings.cpp
#include "options/UpdateSettings.h"
#include "foundation/SettingsKey.h"
#include "urlmodel/EncRegValue.h"
#include <cctype>
#include <cstdlib>
#include <cstring>

const char kBuildDate[] = "12/28/26";
const char kVersionFileFolder[] = "/data/";
const char kVersionFileName[] = "update601.txt";
const char kUpdaterFileName[] = "orxupdt.exe";

namespace {

const char kDefaultServer[] = "https://www.orvex.com";
const char kDefaultUpdaterFolder[] = "/data/fv/";
const char kUserValue[] = "UpdateEncUser";
const char kPasswordValue[] = "UpdateEncPassword";
// Longer texts are no address or folder of the service.
const size_t kLongestSetting = 255;

bool IsDigits(const char* text, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

int TwoDigits(const char* text)
{
    return (text[0] - '0') * 10 + (text[1] - '0');
}

int DaysInMonth(int month, int year)
{
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// The text from the character after the second line feed (all of it with fewer than two).
std::string AfterSecondLineBreak(const std::string& text)
{
    size_t first = text.find('\n');
    size_t second = first == std::string::npos ? std::string::npos : text.find('\n', first + 1);
    return second == std::string::npos ? text : text.substr(second + 1);
}

std::string PlainNotes(const std::string& text)
{
    std::string notes;
    notes.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\0')
            continue;
        if (c == '\r') {
            notes += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            notes += "\r\n";
        } else {
            notes += c;
        }
    }
    return notes;
}

} // namespace

CString UpdateServerAddress()
{
    CString server = ReadSettingString("UpdateServer", kDefaultServer);
    while (server.GetLength() > 0 && server.Right(1) == "/")
        server = server.Left(server.GetLength() - 1);
    if (!IsServiceServerAddress(server))
        server = kDefaultServer;
    return server;
}

UpdateEndpoint ReadUpdateEndpoint()
{
    UpdateEndpoint endpoint;
    endpoint.server = UpdateServerAddress();
    endpoint.updaterFolder = ReadSettingString("UpdateFolder", kDefaultUpdaterFolder);
    if (!IsServiceFolder(endpoint.updaterFolder))
        endpoint.updaterFolder = kDefaultUpdaterFolder;
    if (g_orxRegKey && QueryEncRegValue(g_orxRegKey, kUserValue, endpoint.user) &&
        !QueryEncRegValue(g_orxRegKey, kPasswordValue, endpoint.password))
        endpoint.password.Empty();
    // A login that a request line or header could not carry as it is, is none.
    for (const CString* text : {&endpoint.user, &endpoint.password})
        for (int i = 0; i < text->GetLength(); ++i)
            if ((unsigned char)(*text)[i] < 0x20 || ((*text)[i] == ':' && text == &endpoint.user)) {
                endpoint.user.Empty();
                endpoint.password.Empty();
                return endpoint;
            }
    return endpoint;
}

bool StoreUpdateLogin(const char* user, const char* password)
{
    if (!g_orxRegKey)
        return false;
    if (!user || !*user) {
        RegDeleteValueA(g_orxRegKey, kUserValue);
        RegDeleteValueA(g_orxRegKey, kPasswordValue);
        return true;
    }
    return SetEncRegValue(g_orxRegKey, kUserValue, user) &&
           SetEncRegValue(g_orxRegKey, kPasswordValue, password ? password : "");
}

const char* UpdaterServerName(const char* folder)
{
    if (folder && (std::strcmp(folder, "/data/fv/") == 0 || std::strcmp(folder, "/a/dc/") == 0))
        return "orxupdt2.exe";
    return kUpdaterFileName;
}

bool IsServiceServerAddress(const char* address)
{
    if (!address || std::strlen(address) > kLongestSetting)
        return false;
    const char* host;
    if (_strnicmp(address, "http://", 7) == 0)
        host = address + 7;
    else if (_strnicmp(address, "https://", 8) == 0)
        host = address + 8;
    else
        return false;
    const char* c = host;
    while (std::isalnum((unsigned char)*c) || *c == '.' || *c == '-')
        ++c;
    if (c == host)
        return false;
    if (*c == ':') {
        const char* digits = ++c;
        while (*c >= '0' && *c <= '9')
            ++c;
        if (c == digits || c - digits > 5 || *c)
            return false;
        long port = std::atol(digits);
        return port >= 1 && port <= 65535;
    }
    return *c == '\0';
}

bool IsServiceFolder(const char* folder)
{
    if (!folder || !*folder || std::strlen(folder) > kLongestSetting)
        return false;
    size_t n = std::strlen(folder);
    if (folder[0] != '/' || folder[n - 1] != '/' || std::strstr(folder, ".."))
        return false;
    for (const char* c = folder; *c; ++c)
        if (!(std::isalnum((unsigned char)*c) || *c == '_' || *c == '-' || *c == '.' || *c == '/'))
            return false;
    return true;
}

long ParseReleaseDate(const char* text)
{
    if (!text || std::strlen(text) < 8)
        return 0;
    if (!IsDigits(text, 2) || text[2] != '/' || !IsDigits(text + 3, 2) || text[5] != '/' || !IsDigits(text + 6, 2))
        return 0;
    int month = TwoDigits(text), day = TwoDigits(text + 3), yy = TwoDigits(text + 6);
    int year = yy >= 70 ? 1900 + yy : 2000 + yy;
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(month, year))
        return 0;
    return (long)year * 10000 + month * 100 + day;
}

VersionVerdict JudgeVersionFile(const std::string& text, const char* buildDate, std::string* notes)
{
    long built = ParseReleaseDate(buildDate);
    long released = text.size() >= 8 ? ParseReleaseDate(text.substr(0, 8).c_str()) : 0;
    if (!built || !released)
        return kVersionUnknown;
    if (released <= built)
        return kVersionCurrent;
    if (notes)
        *notes = PlainNotes(AfterSecondLineBreak(text));
    return kVersionNewer;
}
