// integration/CBrowsersIntegratorRecords.cpp
#include "integration/CBrowsersIntegrator.h"
#include "integration/BrowserRegistryText.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/SettingsKey.h"
#include "platform/mfc/CException.h"
#include <cstdio>
#include <new>
#include <vector>

namespace {

enum FoundFrom { kFoundOne, kFoundZero, kFoundStored };

struct DetectedRow {
    int type;
    LangTextId listText;  // 0: the list name below
    const char* listName;
    const char* shortName;
    const char* key;
    FoundFrom found;
    const char* installsFrom;  // null: none
};

const DetectedRow kDetectedRows[] = {
    {kBrowserIE, 20746, "", "Internet Explorer", "IEXPLORE", kFoundOne, nullptr},
    {kBrowserFirefox, 0, "Mozilla Firefox", "Mozilla Firefox", "Firefox", kFoundStored, "firefox"},
    {kBrowserOpera, 0, "Opera", "Opera", "OPERA", kFoundZero, "Opera"},
    {kBrowserChrome, 0, "Google Chrome", "Google Chrome", "chrome", kFoundZero, nullptr},
    {kBrowserSafari, 0, "Apple Safari", "Apple Safari", "Safari", kFoundZero, nullptr},
    {kBrowserMozilla, 0, "Mozilla", "Mozilla", "Mozilla", kFoundStored, "mozilla"},
    {kBrowserNetscape9, 0, "Netscape 9", "Netscape", "navigator", kFoundStored, "navigator"},
    {kBrowserNetscape8, 20747, "", "Netscape", "NETSCAPE", kFoundStored, "netscape"},
    {kBrowserNetscape6, 20748, "", "Netscape", "NETSCP", kFoundZero, "NETSCP"},
    {kBrowserSeaMonkey, 0, "SeaMonkey", "SeaMonkey", "seamonkey", kFoundStored, "seamonkey"},
    {kBrowserOrca, 0, "Orca browser", "orca", "orca", kFoundStored, "orca"},
    {kBrowserFirebird, 0, "Mozilla Firebird", "Mozilla Firebird", "MozillaFirebird", kFoundStored, "MozillaFirebird"},
};

// "exe" and "vers" hold at most MAX_PATH bytes; a longer value is no path the program wrote.
const DWORD kMaxInstallText = 260;

const char* const kInstallFlags[] = {"bEnabled", "bExtensionInstalled", "bPluginInstalled", "isExtensionSupported",
                                     "isff15"};

int* InstallFlag(BrowserInstall& install, int index)
{
    int* flags[] = {&install.enabled, &install.extensionInstalled, &install.pluginInstalled,
                    &install.extensionSupported, &install.registryExtension};
    return flags[index];
}

// The program file's name without folder and extension: the subkey of a browser's copies.
CString ProgramBaseName(const CString& path)
{
    const char* text = path;
    const char* start = text;
    for (const char* p = text; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':')
            start = p + 1;
    const char* dot = nullptr;
    for (const char* p = start; *p; ++p)
        if (*p == '.')
            dot = p;
    return dot ? CString(start, static_cast<int>(dot - start)) : CString(start);
}

void WriteInstall(HKEY browserKey, int index, const BrowserInstall& install)
{
    char name[16];
    std::snprintf(name, sizeof(name), "%d", index);
    HKEY sub = NULL;
    if (RegCreateKeyExA(browserKey, name, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &sub, NULL) != ERROR_SUCCESS) {
        GlobalErrorLog().Write("Cannot create regkey in CBrIntr:SaveBIA, s2\n", 1);
        return;
    }
    WriteRegText(sub, "exe", install.exePath);
    WriteRegText(sub, "vers", install.version);
    BrowserInstall copy = install;
    for (int i = 0; i < 5; ++i)
        WriteRegDword(sub, kInstallFlags[i], static_cast<DWORD>(*InstallFlag(copy, i)));
    RegCloseKey(sub);
}

} // namespace

void CBrowsersIntegrator::BuildBrowserList()
{
    for (const DetectedRow& row : kDetectedRows) {
        DetectedBrowser* record = new (std::nothrow) DetectedBrowser;
        if (!record)
            return;
        record->listName = row.listText ? CString(GetFixedText(row.listText)) : CString(row.listName);
        record->shortName = row.shortName;
        record->type = row.type;
        record->integrate = browserList.GetIntegrateFlag(row.key);
        record->found = row.found == kFoundOne ? 1 : row.found == kFoundZero ? 0 : browserList.IsBrowserFound(row.key);
        if (row.installsFrom)
            LoadBrowserInstalls(*record, row.installsFrom);
        try {
            detectedBrowsers.Add(record);
        } catch (CMemoryException* e) {
            e->Delete();
            delete record;
            return;
        }
    }
}

void CBrowsersIntegrator::LoadBrowserInstalls(DetectedBrowser& record, const char* subkeyName)
{
    HKEY sub = NULL;
    if (!browserList.Key() || RegOpenKeyExA(browserList.Key(), subkeyName, 0, KEY_READ, &sub) != ERROR_SUCCESS)
        return;
    for (DWORD index = 0;; ++index) {
        char name[256] = "";
        DWORD length = sizeof(name);
        if (RegEnumKeyExA(sub, index, name, &length, NULL, NULL, NULL, NULL) != ERROR_SUCCESS)
            break;
        HKEY installKey = NULL;
        if (name[0] < '0' || name[0] > '9' || RegOpenKeyExA(sub, name, 0, KEY_READ, &installKey) != ERROR_SUCCESS)
            continue;
        BrowserInstall install;
        install.exePath = ReadBoundedRegText(installKey, "exe", kMaxInstallText, "");
        install.version = ReadBoundedRegText(installKey, "vers", kMaxInstallText, "");
        for (int i = 0; i < 5; ++i)
            *InstallFlag(install, i) = ReadRegDword(installKey, kInstallFlags[i], 0) != 0 ? 1 : 0;
        RegCloseKey(installKey);
        try {
            record.installs.Add(install);
        } catch (CMemoryException* e) {
            e->Delete();
            break;
        }
    }
    RegCloseKey(sub);
}

void CBrowsersIntegrator::SaveBIA()
{
    if (!browserList.Key())
        return;
    for (INT_PTR i = 0; i < detectedBrowsers.GetSize(); ++i) {
        const DetectedBrowser& record = *detectedBrowsers[i];
        if (record.installs.GetSize() == 0)
            continue;
        CString subkeyName = ProgramBaseName(record.installs[0].exePath);
        HKEY sub = NULL;
        if (subkeyName.GetLength() == 0 ||
            RegCreateKeyExA(browserList.Key(), subkeyName, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &sub, NULL) !=
                ERROR_SUCCESS) {
            GlobalErrorLog().Write("Cannot create regkey in CBrIntr:SaveBIA\n", 1);
            continue;
        }
        WriteRegText(sub, "name", record.listName);
        WriteRegDword(sub, "int", static_cast<DWORD>(record.integrate));
        WriteRegDword(sub, "found", static_cast<DWORD>(record.found));
        for (INT_PTR j = 0; j < record.installs.GetSize(); ++j)
            WriteInstall(sub, static_cast<int>(j), record.installs[j]);
        RegFlushKey(sub);
        RegCloseKey(sub);
    }
}

bool CBrowsersIntegrator::GetBrowserName(int type, CString& name) const
{
    for (INT_PTR i = 0; i < detectedBrowsers.GetSize(); ++i)
        if (detectedBrowsers[i]->type == type) {
            name = detectedBrowsers[i]->shortName;
            return true;
        }
    return false;
}

bool CBrowsersIntegrator::GetFileVersionText(const char* path, CString& text, bool fileVersion)
{
    typedef DWORD(WINAPI * SizeFn)(LPCSTR, LPDWORD);
    typedef BOOL(WINAPI * InfoFn)(LPCSTR, DWORD, DWORD, LPVOID);
    typedef BOOL(WINAPI * QueryFn)(LPCVOID, LPCSTR, LPVOID*, PUINT);
    HMODULE library = LoadLibraryA("VERSION.dll");
    if (!library)
        return false;
    SizeFn getSize = reinterpret_cast<SizeFn>(reinterpret_cast<void*>(GetProcAddress(library, "GetFileVersionInfoSizeA")));
    InfoFn getInfo = reinterpret_cast<InfoFn>(reinterpret_cast<void*>(GetProcAddress(library, "GetFileVersionInfoA")));
    QueryFn query = reinterpret_cast<QueryFn>(reinterpret_cast<void*>(GetProcAddress(library, "VerQueryValueA")));
    bool ok = false;
    DWORD handle = 0;
    DWORD size = getSize && getInfo && query ? getSize(path, &handle) : 0;
    HGLOBAL block = size ? GlobalAlloc(GMEM_MOVEABLE, size) : NULL;
    void* data = block ? GlobalLock(block) : nullptr;
    if (data && getInfo(path, 0, size, data)) {
        WORD* translation = nullptr;
        UINT length = 0;
        if (query(data, "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) && translation &&
            length >= 4) {
            char item[96];
            std::snprintf(item, sizeof(item), "\\StringFileInfo\\%04x%04x\\%s", translation[0], translation[1],
                          fileVersion ? "FileVersion" : "ProductVersion");
            char* value = nullptr;
            UINT valueLength = 0;
            if (query(data, item, reinterpret_cast<void**>(&value), &valueLength) && value) {
                // The resource is the file's: its length is not trusted past its own terminator.
                int n = 0;
                while (n < 260 && n < static_cast<int>(valueLength) && value[n])
                    ++n;
                text = CString(value, n);
                ok = true;
            }
        }
    }
    if (data)
        GlobalUnlock(block);
    if (block)
        GlobalFree(block);
    FreeLibrary(library);
    return ok;
}

int CBrowsersIntegrator::ReadIntFrReg(const char* valueName)
{
    try {
        DWORD value = 0, type = 0, size = sizeof(value);
        LONG result = g_orxRegKey ? RegQueryValueExA(g_orxRegKey, valueName, NULL, &type,
                                                     reinterpret_cast<BYTE*>(&value), &size)
                                  : ERROR_INVALID_HANDLE;
        if (result == ERROR_FILE_NOT_FOUND) {
            LONG written = WriteRegDword(g_orxRegKey, valueName, 1);
            if (written != ERROR_SUCCESS)
                LogIntegrationError("RegSetValueEx err %ld in CBrInt:ReadIntFrReg\n", written);
            return 1;
        }
        if (result != ERROR_SUCCESS) {
            LogIntegrationError("Error %ld in CBrInt:ReadIntFrReg\n", result);
            return 1;
        }
        if (type != REG_DWORD || size != sizeof(value))
            return 1;
        return static_cast<int>(value);
    } catch (...) {
        GlobalErrorLog().Write("Unkerrin CBrInt:ReadIntFrReg\n", 1);
        return 1;
    }
}

bool CBrowsersIntegrator::SaveIntToReg(const char* valueName, int value)
{
    try {
        LONG written = g_orxRegKey ? WriteRegDword(g_orxRegKey, valueName, static_cast<DWORD>(value))
                                   : ERROR_INVALID_HANDLE;
        if (written != ERROR_SUCCESS) {
            LogIntegrationError("RegSetValueEx err %ld in CBrInt:SaveIntToReg\n", written);
            return false;
        }
        return true;
    } catch (...) {
        GlobalErrorLog().Write("Unkerrin CBrInt:SaveIntToReg\n", 1);
        return false;
    }
}

void CBrowsersIntegrator::LogIntegrationError(const char* format, long number)
{
    char line[512];
    std::snprintf(line, sizeof(line), format, number);
    GlobalErrorLog().Write(line, 1);
}
