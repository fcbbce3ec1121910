// integration/LayeredProvider.cpp
#include "integration/LayeredProvider.h"
#include "integration/LayeredProviderCatalog.h"
#include "integration/CBrowsersIntegrator.h"
#include "foundation/AppGlobals.h"
#include "foundation/WideString.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/SettingsKey.h"
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

const char kMarkerKey[] = "SOFTWARE\\Orvex";
const char* const kChainGuids[] = {
    "05c4fe6a-5de5-48c2-81e4-3b6c8e4e81cd", "08384171-7129-4e8c-8316-47e84cf9234b", "0b3e4e58-2b0f-4e3d-b194-7d7cb28b2ed1",
    "28029fd1-a3b6-4db7-875c-079228d094d9", "325974f8-363a-4657-9c3d-786d9e89e2d7", "3e6b1d24-aee3-4fa6-8a3f-5299166fd042",
    "3ec16f6f-dc00-4b3c-8432-b7d79b287f80", "52267848-ca76-4e4c-8095-3028ac1f15e2", "53c0874a-3acc-4491-9647-5b2d8e0b4cea",
    "6697986a-4ae8-40c3-b5ce-8c0b5ccdd223", "858174c6-bd87-472b-b354-75ac0d61c155", "95b11725-5529-49d1-ad32-a90c85ec504d",
    "9644ba28-f485-4067-8d71-5deddef79502", "98c3f271-6c3a-4de5-b312-742fec8e311b", "d18a260c-9508-4215-804c-a110ba7ad509",
    "d3b397ed-f05f-4d5e-bb58-b36a62387766", "db86fd3a-a6fb-404f-b155-6aa06c5bf0d5"};
const unsigned kFixedGuids = sizeof(kChainGuids) / sizeof(kChainGuids[0]);
// The template has room for far more; a catalog that takes this many is not a real one.
const unsigned kMaxCandidates = kFixedGuids + 4096;

unsigned g_guidCounter = 0;
bool g_insertedInPlace = false;
#ifdef ORX_TEST_SEAMS
std::wstring g_providerFolderForTests;
#endif

std::wstring ProviderFolder()
{
#ifdef ORX_TEST_SEAMS
    if (!g_providerFolderForTests.empty())
        return g_providerFolderForTests;
#endif
    wchar_t folder[MAX_PATH] = L"";
    UINT n = GetSystemDirectoryW(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
        LogLspError("Error %ld GetSystemDirectory() during InstSPI\r\n", static_cast<long>(GetLastError()));
        return std::wstring();
    }
    return folder;
}

} // namespace

std::wstring PlaceProviderLibrary()
{
    std::wstring folder = ProviderFolder();
    if (folder.empty())
        return folder;
    std::wstring path = folder + L"\\orxmbc.dll";
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return path;
    InitProgramFolder();
    if (!g_programFolderKnown) {
        LogLspError("Error %ld GetModuleFileName() during InstSPI\r\n", static_cast<long>(GetLastError()));
        return std::wstring();
    }
    std::wstring source = std::wstring(g_programFolderW.GetText()) + L"orxmbc.dll";
    if (GetFileAttributesW(source.c_str()) == INVALID_FILE_ATTRIBUTES || !CopyFileW(source.c_str(), path.c_str(), FALSE))
        return std::wstring();
    return path;
}

namespace {

bool MarkerExists(const CString& name)
{
    HKEY key = NULL;
    std::string path = std::string(kMarkerKey) + "\\" + name.GetString();
    if (RegOpenKeyExA(IntegrationMachineRoot(), path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// The next chain GUID of the run that no marker and no catalog entry holds.
bool NextChainGuid(const WinsockCatalog& ws, const std::vector<ProtocolRecord>& entries, GUID& guid, CString& text)
{
    while (g_guidCounter < kMaxCandidates) {
        text = ChainGuidCandidate(g_guidCounter++);
        if (MarkerExists(text))
            continue;
        long rc = ws.uuidFromString(reinterpret_cast<unsigned char*>(const_cast<char*>(text.GetString())), &guid);
        if (rc != 0) {
            LogLspError("UuidToString() Failed, err = %ld\r\n", rc);
            return false;
        }
        if (!FindEntry(entries, guid, nullptr))
            return true;
    }
    return false;
}

void InsertLayerInPlace(const WinsockCatalog& ws, ProtocolRecord entry, DWORD layered)
{
    if (!ws.getPath)
        return;
    std::wstring path = ws.ProviderPath(entry.providerId, 1040);
    for (int i = entry.chainLength; i > 1; --i)
        entry.chainEntries[i] = entry.chainEntries[i - 1];
    entry.chainEntries[1] = layered;
    ++entry.chainLength;
    int error = 0;
    if (ws.update) {
        if (ws.update(&entry.providerId, path.c_str(), &entry, 1, &error) == 0)
            g_insertedInPlace = true;
    } else {
        ReinstallProvider(ws, entry.catalogEntryId, entry.providerId, path, entry);
    }
}

void InstallChainOver(const WinsockCatalog& ws, const ProtocolRecord& entry, DWORD layered, const std::wstring& path)
{
    std::vector<ProtocolRecord> entries;
    if (!ws.Enumerate(entries))
        return;
    if (entry.chainLength == 1) {
        if (IsChainCovered(entries, 1, &entry.catalogEntryId, layered))
            return;
    } else if (entry.chainLength >= 2 && entry.chainLength <= 6) {
        if (IsLeftAlone(entry) || IsOurs(entry) || ContainsId(entry, layered) ||
            IsChainCovered(entries, entry.chainLength, entry.chainEntries, layered))
            return;
        if (IsInsertTarget(entry)) {
            InsertLayerInPlace(ws, entry, layered);
            return;
        }
    } else {
        return;
    }
    GUID guid;
    CString text;
    if (!NextChainGuid(ws, entries, guid, text))
        return;
    HKEY marker = NULL;
    std::string markerPath = std::string(kMarkerKey) + "\\" + text.GetString();
    if (RegCreateKeyExA(IntegrationMachineRoot(), markerPath.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &marker, NULL) ==
        ERROR_SUCCESS)
        RegCloseKey(marker);
    ProtocolRecord chain = entry;
    chain.providerId = guid;
    chain.serviceFlags1 &= ~0x20000u;
    std::wstring name = std::wstring(L"Orx_LAYERED_") + entry.name;
    std::wcsncpy(chain.name, name.c_str(), 255);
    chain.name[255] = L'\0';
    chain.chainEntries[0] = layered;
    if (entry.chainLength == 1)
        chain.chainEntries[1] = entry.catalogEntryId;
    else
        for (int i = 0; i < entry.chainLength; ++i)
            chain.chainEntries[i + 1] = entry.chainEntries[i];
    chain.chainLength = entry.chainLength + 1;
    int error = 0;
    if (ws.install(&guid, path.c_str(), &chain, 1, &error) != 0) {
        char line[700];
        std::snprintf(line, sizeof(line), "Installation over %ls failed with error %ld.\r\n", entry.name, static_cast<long>(error));
        GlobalErrorLog().Write(line, 1);
    }
}

bool InstallLayeredEntry(const WinsockCatalog& ws, const std::wstring& path)
{
    ProtocolRecord entry = {};
    entry.providerFlags = 4;
    entry.providerId = kLayeredGuid;
    entry.addressFamily = 2;
    entry.maxSockAddr = 16;
    entry.minSockAddr = 16;
    entry.socketType = 1;
    entry.protocol = 6;
    std::wcscpy(entry.name, L"Orx_LP");
    GUID guid = kLayeredGuid;
    int error = 0;
    return ws.install(&guid, path.c_str(), &entry, 1, &error) == 0;
}

void WriteChainsFirst(const WinsockCatalog& ws, DWORD layered, DWORD waitMs)
{
    std::vector<ProtocolRecord> entries;
    if (!ws.Enumerate(entries))
        return;
    std::vector<DWORD> order = ChainsFirstOrder(entries, layered);
    long rc = ws.WriteOrder(order, waitMs);
    if (rc != 0)
        LogLspError("Reodering failed with error %ld\r\n", rc);
}

// The coverage CheckLsp asks for, on one enumeration.
bool Covered(const std::vector<ProtocolRecord>& entries, DWORD layered, int* needReorder)
{
    int bases = 0;
    for (const ProtocolRecord& entry : entries) {
        if ((entry.protocol != 6 && entry.protocol != 17) || entry.chainLength != 1)
            continue;
        if (!IsChainCovered(entries, 1, &entry.catalogEntryId, layered))
            return false;
        ++bases;
    }
    for (const ProtocolRecord& entry : entries) {
        if ((entry.protocol != 6 && entry.protocol != 17) || entry.chainLength <= 1 || IsLeftAlone(entry) || IsOurs(entry))
            continue;
        if (!ContainsId(entry, layered) && !IsChainCovered(entries, entry.chainLength, entry.chainEntries, layered))
            return false;
    }
    int seen = 0;
    for (const ProtocolRecord& entry : entries) {
        if (seen >= bases)
            break;
        if (entry.protocol != 6 && entry.protocol != 17)
            continue;
        ++seen;
        if (entry.chainLength < 2 || (!IsOurs(entry) && !ContainsId(entry, layered)))
            *needReorder = 1;
    }
    return true;
}

// Takes the layer out of every chain that holds it: the chain is deinstalled when nothing is
// left of it, or when another entry already is the shorter chain.
void RemoveLayerFromChains(const WinsockCatalog& ws, DWORD layered)
{
    std::vector<ProtocolRecord> entries;
    if (!ws.Enumerate(entries))
        return;
    for (ProtocolRecord entry : entries) {
        if (entry.chainLength <= 1 || !ContainsId(entry, layered))
            continue;
        std::wstring path = ws.ProviderPath(entry.providerId, 1040);
        int j = 0;
        while (entry.chainEntries[j] != layered)
            ++j;
        bool wasLast = j == entry.chainLength - 1;
        for (int i = j; i < entry.chainLength - 1; ++i)
            entry.chainEntries[i] = entry.chainEntries[i + 1];
        entry.chainEntries[--entry.chainLength] = 0;
        bool exists = false;
        for (const ProtocolRecord& other : entries)
            exists = exists || (other.catalogEntryId != entry.catalogEntryId && other.chainLength == entry.chainLength &&
                                std::memcmp(other.chainEntries, entry.chainEntries, entry.chainLength * sizeof(DWORD)) == 0);
        int error = 0;
        if (exists || entry.chainLength == 1 || wasLast)
            ws.deinstall(&entry.providerId, &error);
        else if (ws.update)
            ws.update(&entry.providerId, path.c_str(), &entry, 1, &error);
        else
            ReinstallProvider(ws, entry.catalogEntryId, entry.providerId, path, entry);
    }
}

// Takes out one GUID the program installed: its id from every chain, then the GUID itself.
void RemoveChainGuid(const WinsockCatalog& ws, const char* text)
{
    GUID guid;
    if (ws.uuidFromString(reinterpret_cast<unsigned char*>(const_cast<char*>(text)), &guid) != 0)
        return;
    std::vector<ProtocolRecord> entries;
    DWORD id = 0;
    if (ws.Enumerate(entries) && FindEntry(entries, guid, &id))
        RemoveLayerFromChains(ws, id);
    int error = 0;
    ws.deinstall(&guid, &error);
}

} // namespace

CString ChainGuidCandidate(unsigned position)
{
    if (position < kFixedGuids)
        return CString(kChainGuids[position]);
    char text[40];
    std::snprintf(text, sizeof(text), "db86fd3a-a6fb-404f-b155-%012x", position);
    return CString(text);
}

bool CheckLsp(int* needReorder, int* layeredPresent)
{
    *needReorder = 0;
    *layeredPresent = 1;
    WinsockCatalog ws;
    if (!ws.Loaded())
        return true;
    if (!ws.enumProtocols)
        return false;
    std::vector<ProtocolRecord> entries;
    DWORD layered = 0;
    ws.Enumerate(entries);
    *layeredPresent = FindEntry(entries, kLayeredGuid, &layered) ? 1 : 0;
    if (!*layeredPresent)
        return false;
    return Covered(entries, layered, needReorder);
}

bool InstSPI(bool installLayered)
{
    try {
        std::wstring path = PlaceProviderLibrary();
        if (path.empty())
            return false;
        WinsockCatalog ws;
        if (!ws.install || !ws.enumProtocols || !ws.uuidFromString)
            return false;
        HKEY marker = NULL;
        if (RegCreateKeyExA(IntegrationMachineRoot(), kMarkerKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &marker, NULL) ==
            ERROR_SUCCESS)
            RegCloseKey(marker);
        if (installLayered && !InstallLayeredEntry(ws, path))
            return false;
        std::vector<ProtocolRecord> entries;
        DWORD layered = 0;
        if (!ws.Enumerate(entries) || !FindEntry(entries, kLayeredGuid, &layered))
            return false;
        for (const ProtocolRecord& entry : entries)
            if (IsChainable(entry))
                InstallChainOver(ws, entry, layered, path);
        if (!g_insertedInPlace)
            WriteChainsFirst(ws, layered, 100);
        // A catalog that answers every call and changes nothing has not taken the provider.
        int needReorder = 0;
        return ws.Enumerate(entries) && FindEntry(entries, kLayeredGuid, &layered) && Covered(entries, layered, &needReorder);
    } catch (...) {
        return false;
    }
}

void ReorderLspChains()
{
    WinsockCatalog ws;
    if (!ws.enumProtocols || !ws.writeOrder)
        return;
    std::vector<ProtocolRecord> entries;
    DWORD layered = 0;
    if (!ws.Enumerate(entries) || !FindEntry(entries, kLayeredGuid, &layered))
        return;
    WriteChainsFirst(ws, layered, 200);
}

bool UninstallLsp()
{
    WinsockCatalog ws;
    if (!ws.uuidFromString || !ws.deinstall || !ws.install || !ws.enumProtocols || !ws.getPath)
        return false;
    HKEY markers = NULL;
    if (RegOpenKeyExA(IntegrationMachineRoot(), kMarkerKey, 0, KEY_ALL_ACCESS, &markers) != ERROR_SUCCESS) {
        for (const char* text : kChainGuids)
            RemoveChainGuid(ws, text);
    } else {
        // Bounded by the markers that can be deleted: one that stays ends the loop.
        for (;;) {
            char name[64];
            DWORD length = sizeof(name);
            if (RegEnumKeyExA(markers, 0, name, &length, NULL, NULL, NULL, NULL) != ERROR_SUCCESS)
                break;
            RemoveChainGuid(ws, name);
            if (RegDeleteKeyA(markers, name) != ERROR_SUCCESS)
                break;
        }
        RegCloseKey(markers);
    }
    std::vector<ProtocolRecord> entries;
    DWORD layered = 0;
    bool existed = ws.Enumerate(entries) && FindEntry(entries, kLayeredGuid, &layered);
    GUID guid = kLayeredGuid;
    int error = 0;
    ws.deinstall(&guid, &error);
    if (existed)
        RemoveLayerFromChains(ws, layered);
    if (OpenGlobalOrxRegKey())
        RegDeleteValueA(g_orxRegKey, "lastintres");
    return true;
}

void DumpLspChain(CString& text)
{
    WinsockCatalog ws;
    std::vector<ProtocolRecord> entries;
    if (!ws.enumProtocols || !ws.getPath || !ws.Enumerate(entries))
        return;
    std::wstring dump = L"\r\n\r\nLSP:\r\n";
    for (const ProtocolRecord& entry : entries)
        dump += std::wstring(entry.name) + L": " + ws.ProviderPath(entry.providerId, 256) + L"\r\n";
    int bytes = WideCharToMultiByte(CP_ACP, 0, dump.c_str(), static_cast<int>(dump.size()), NULL, 0, NULL, NULL);
    std::string narrow(bytes > 0 ? bytes : 0, '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_ACP, 0, dump.c_str(), static_cast<int>(dump.size()), &narrow[0], bytes, NULL, NULL);
    text = CString(narrow.c_str(), static_cast<int>(narrow.size()));
}

#ifdef ORX_TEST_SEAMS
void SetProviderFolderForTests(const wchar_t* folder)
{
    g_providerFolderForTests = folder ? folder : L"";
}

void ResetLayeredProviderRunForTests()
{
    g_guidCounter = 0;
    g_insertedInPlace = false;
}
#endif
