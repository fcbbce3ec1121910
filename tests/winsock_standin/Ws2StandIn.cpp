// tests/winsock_standin/Ws2StandIn.cpp
// Stands in for the Winsock 2 library's catalog functions (built as ws2_32.dll and put in the
// test prefix's system folder, loaded through a native override).  The catalog lives in the
// values of HKEY_CURRENT_USER\Ws2StandIn of the process that loads it, so that it outlives each
// load of the library:
//   Catalog  the entries, each a WSAPROTOCOL_INFOW followed by its provider path (260 WCHARs);
//            Wine's seven base entries when missing
//   NextId   the catalog id the next installed entry takes
//   Orders   what each order write answers, one number per call, separated by ','; 0 when none
//            is left
//   Silent   1: install, update, deinstall and order writes answer 0 and change nothing, as
//            Wine's own functions do
//   SilentAfter  installs after this many answer 0 and change nothing
// and every call that changes something adds a line to the value Log.
#include <winsock2.h>
#include <ws2spi.h>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const char kKey[] = "Ws2StandIn";

struct Entry {
    WSAPROTOCOL_INFOW info;
    WCHAR path[260];
};

HKEY OpenState()
{
    HKEY key = NULL;
    RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL);
    return key;
}

DWORD ReadDword(const char* name, DWORD fallback)
{
    HKEY key = OpenState();
    DWORD value = fallback, size = sizeof(value), type = 0;
    if (RegQueryValueExA(key, name, NULL, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        value = fallback;
    RegCloseKey(key);
    return value;
}

void WriteDword(const char* name, DWORD value)
{
    HKEY key = OpenState();
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
}

std::string ReadText(const char* name)
{
    HKEY key = OpenState();
    char text[4096] = "";
    DWORD size = sizeof(text) - 1, type = 0;
    if (RegQueryValueExA(key, name, NULL, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS)
        text[0] = '\0';
    RegCloseKey(key);
    return text;
}

void WriteText(const char* name, const std::string& text)
{
    HKEY key = OpenState();
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
}

void Log(const std::string& line)
{
    WriteText("Log", ReadText("Log") + line + "\n");
}

std::string GuidText(const GUID& g)
{
    char text[40];
    std::snprintf(text, sizeof(text), "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

Entry Base(DWORD flags, const GUID& id, DWORD catalogId, int family, int addressSize, int type, int protocol,
           int maxOffset, DWORD messageSize, const wchar_t* name)
{
    Entry e = {};
    e.info.dwServiceFlags1 = flags;
    e.info.dwProviderFlags = 8;  // PFL_MATCHES_PROTOCOL_ZERO
    e.info.ProviderId = id;
    e.info.dwCatalogEntryId = catalogId;
    e.info.ProtocolChain.ChainLen = 1;
    e.info.iVersion = 2;
    e.info.iAddressFamily = family;
    e.info.iMaxSockAddr = addressSize;
    e.info.iMinSockAddr = family == 6 ? 14 : addressSize;
    e.info.iSocketType = type;
    e.info.iProtocol = protocol;
    e.info.iProtocolMaxOffset = maxOffset;
    e.info.dwMessageSize = messageSize;
    lstrcpyW(e.info.szProtocol, name);
    lstrcpyW(e.path, L"%SystemRoot%\\system32\\mswsock.dll");
    return e;
}

// Wine 8.0's base entries.
std::vector<Entry> WineEntries()
{
    const GUID tcp = {0xe70f1aa0, 0xab8b, 0x11cf, {0x8c, 0xa3, 0x00, 0x80, 0x5f, 0x48, 0xa1, 0x92}};
    const GUID ipx = {0x11058240, 0xbe47, 0x11cf, {0x95, 0xc8, 0x00, 0x80, 0x5f, 0x48, 0xa1, 0x92}};
    const GUID spx = {0x11058241, 0xbe47, 0x11cf, {0x95, 0xc8, 0x00, 0x80, 0x5f, 0x48, 0xa1, 0x92}};
    return {Base(0x20066, tcp, 1001, 2, 16, 1, 6, 0, 0, L"TCP/IP"),
            Base(0x20609, tcp, 1002, 2, 16, 2, 17, 0, 0xffbb, L"UDP/IP"),
            Base(0x20066, tcp, 1003, 23, 28, 1, 6, 0, 0, L"TCP/IPv6"),
            Base(0x20609, tcp, 1004, 23, 28, 2, 17, 0, 0xffbb, L"UDP/IPv6"),
            Base(0x20609, ipx, 1030, 6, 16, 2, 1000, 255, 0x238, L"IPX"),
            Base(0x2005e, spx, 1031, 6, 16, 5, 1256, 0, 0xffffffff, L"SPX"),
            Base(0x2005e, spx, 1033, 6, 16, 5, 1257, 0, 0xffffffff, L"SPX II")};
}

std::vector<Entry> Load()
{
    HKEY key = OpenState();
    DWORD size = 0, type = 0;
    std::vector<Entry> entries;
    if (RegQueryValueExA(key, "Catalog", NULL, &type, NULL, &size) == ERROR_SUCCESS && size % sizeof(Entry) == 0) {
        entries.resize(size / sizeof(Entry));
        RegQueryValueExA(key, "Catalog", NULL, &type, reinterpret_cast<BYTE*>(entries.data()), &size);
    } else {
        entries = WineEntries();
    }
    RegCloseKey(key);
    return entries;
}

void Save(const std::vector<Entry>& entries)
{
    HKEY key = OpenState();
    RegSetValueExA(key, "Catalog", 0, REG_BINARY, reinterpret_cast<const BYTE*>(entries.data()),
                   static_cast<DWORD>(entries.size() * sizeof(Entry)));
    RegCloseKey(key);
}

bool Silent()
{
    return ReadDword("Silent", 0) == 1;
}

} // namespace

extern "C" {

__declspec(dllexport) int WINAPI Ws2StandInReset()
{
    RegDeleteKeyA(HKEY_CURRENT_USER, kKey);
    Save(WineEntries());
    WriteDword("NextId", 1100);
    return 1;
}

__declspec(dllexport) int WINAPI WSCEnumProtocols(LPINT protocols, LPWSAPROTOCOL_INFOW buffer, LPDWORD length, LPINT error)
{
    std::vector<Entry> entries = Load();
    DWORD needed = static_cast<DWORD>(entries.size() * sizeof(WSAPROTOCOL_INFOW));
    if (protocols || !buffer || *length < needed) {
        *length = needed;
        *error = WSAENOBUFS;
        return SOCKET_ERROR;
    }
    for (size_t i = 0; i < entries.size(); ++i)
        buffer[i] = entries[i].info;
    return static_cast<int>(entries.size());
}

__declspec(dllexport) int WINAPI WSCInstallProvider(LPGUID id, const WCHAR* path, LPWSAPROTOCOL_INFOW list, DWORD count,
                                                     LPINT error)
{
    char line[400];
    std::snprintf(line, sizeof(line), "install %s %ls", GuidText(*id).c_str(), count ? list[0].szProtocol : L"");
    Log(line);
    DWORD installs = ReadDword("Installs", 0) + 1;
    WriteDword("Installs", installs);
    if (Silent() || installs > ReadDword("SilentAfter", 0xFFFFFFFF))
        return 0;
    std::vector<Entry> entries = Load();
    for (const Entry& e : entries)
        if (IsEqualGUID(e.info.ProviderId, *id)) {
            *error = WSAEINVAL;
            return SOCKET_ERROR;
        }
    DWORD next = ReadDword("NextId", 1100);
    for (DWORD i = 0; i < count; ++i) {
        Entry e = {};
        e.info = list[i];
        e.info.ProviderId = *id;
        e.info.dwCatalogEntryId = next++;
        lstrcpynW(e.path, path, 260);
        entries.push_back(e);
    }
    WriteDword("NextId", next);
    Save(entries);
    return 0;
}

__declspec(dllexport) int WINAPI WSCDeinstallProvider(LPGUID id, LPINT error)
{
    Log("deinstall " + GuidText(*id));
    if (Silent())
        return 0;
    std::vector<Entry> entries = Load(), kept;
    for (const Entry& e : entries)
        if (!IsEqualGUID(e.info.ProviderId, *id))
            kept.push_back(e);
    if (kept.size() == entries.size()) {
        *error = WSAEINVAL;
        return SOCKET_ERROR;
    }
    Save(kept);
    return 0;
}

__declspec(dllexport) int WINAPI WSCUpdateProvider(LPGUID id, const WCHAR* path, const LPWSAPROTOCOL_INFOW list,
                                                    DWORD count, LPINT error)
{
    Log("update " + GuidText(*id));
    if (Silent())
        return 0;
    std::vector<Entry> entries = Load();
    for (Entry& e : entries)
        if (IsEqualGUID(e.info.ProviderId, *id) && count == 1) {
            DWORD keptId = e.info.dwCatalogEntryId;
            e.info = list[0];
            e.info.ProviderId = *id;
            e.info.dwCatalogEntryId = keptId;
            lstrcpynW(e.path, path, 260);
            Save(entries);
            return 0;
        }
    *error = WSAEINVAL;
    return SOCKET_ERROR;
}

__declspec(dllexport) int WINAPI WSCGetProviderPath(LPGUID id, WCHAR* path, LPINT length, LPINT error)
{
    for (const Entry& e : Load())
        if (IsEqualGUID(e.info.ProviderId, *id)) {
            lstrcpynW(path, e.path, *length);
            return 0;
        }
    *error = WSAEINVAL;
    return SOCKET_ERROR;
}

#ifndef WS2_STANDIN_NO_ORDER_WRITER
__declspec(dllexport) int WINAPI WSCWriteProviderOrder(LPDWORD ids, DWORD count)
{
    std::string plan = ReadText("Orders"), rest;
    int answer = 0;
    if (!plan.empty()) {
        size_t comma = plan.find(',');
        answer = std::atoi(plan.substr(0, comma).c_str());
        rest = comma == std::string::npos ? "" : plan.substr(comma + 1);
        WriteText("Orders", rest);
    }
    std::string line = "order";
    for (DWORD i = 0; i < count; ++i)
        line += " " + std::to_string(ids[i]);
    Log(line + " -> " + std::to_string(answer));
    if (answer != 0 || Silent())
        return answer;
    std::vector<Entry> entries = Load(), ordered;
    if (count != entries.size())
        return WSAEINVAL;
    for (DWORD i = 0; i < count; ++i) {
        bool found = false;
        for (const Entry& e : entries)
            if (e.info.dwCatalogEntryId == ids[i]) {
                ordered.push_back(e);
                found = true;
            }
        if (!found)
            return WSAEINVAL;
    }
    Save(ordered);
    return 0;
}
#endif

} // extern "C"
