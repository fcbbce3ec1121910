// integration/CBrowsersIntegratorDetect.cpp
#include "integration/CBrowsersIntegrator.h"
#include "integration/BrowserRegistryText.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/ShellPathName.h"
#include "platform/OrxMessageBox.h"
#include "platform/mfc/CException.h"
#include <commdlg.h>
#include <shlwapi.h>
#include <shellapi.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct DetectionRow {
    const char* key;
    int type;
    int registryExtension;  // 9: the Firefox 1.5 test decides
    bool onlyWhenNoneYet;
};

const DetectionRow kMozillaRows[] = {
    {"Software\\Mozilla\\Mozilla Firefox", kBrowserFirefox, kBrowserFirefox15, false},
    {"Software\\mozilla.org\\Mozilla Firefox", kBrowserFirefox, 0, true},
    {"SOFTWARE\\mozilla.org\\Mozilla", kBrowserMozilla, 0, false},
    {"SOFTWARE\\Netscape\\Netscape", kBrowserNetscape6, 0, false},
    {"SOFTWARE\\Netscape\\Netscape 6", kBrowserNetscape6, 0, false},
    {"SOFTWARE\\Netscape\\Netscape Browser", kBrowserNetscape8, 0, false},
    {"SOFTWARE\\Mozilla\\Netscape Navigator", kBrowserNetscape9, 0, false},
    {"SOFTWARE\\Mozilla\\SeaMonkey", kBrowserSeaMonkey, 1, false},
};

const DWORD kMaxVersionBytes = 100;
const DWORD kMaxPathBytes = 260;

#ifdef ORX_TEST_SEAMS
std::function<bool(char*, DWORD)> g_httpAssociation;
#endif

// The version text of "CurrentVersion" and the text itself (for the "%s\Main" subkey).
bool ReadCurrentVersion(HKEY key, CString& whole, CString& version)
{
    whole = ReadBoundedRegText(key, "CurrentVersion", kMaxVersionBytes, "");
    if (whole.GetLength() == 0)
        return false;
    const char* text = whole;
    int n = 0;
    while (text[n] && text[n] != ' ')
        ++n;
    if (n > 0 && text[n - 1] == '.')
        --n;
    version = CString(text, n);
    return true;
}

CString ReadMainValue(HKEY key, const CString& whole, const char* name)
{
    CString sub = whole + "\\Main";
    HKEY main = NULL;
    if (RegOpenKeyExA(key, sub, 0, KEY_READ, &main) != ERROR_SUCCESS)
        return CString();
    CString value = ReadBoundedRegText(main, name, kMaxPathBytes, "");
    RegCloseKey(main);
    return value;
}

// A row of the Mozilla kind: true with the program and its version.
bool ReadMozillaRow(const char* keyPath, CString& exe, CString& version)
{
    HKEY key = NULL;
    if (RegOpenKeyExA(IntegrationMachineRoot(), keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    CString whole;
    if (ReadCurrentVersion(key, whole, version))
        exe = ReadMainValue(key, whole, "PathToExe");
    RegCloseKey(key);
    return exe.GetLength() > 0;
}

bool ReadFlock(CString& exe, CString& version)
{
    HKEY key = NULL;
    if (RegOpenKeyExA(IntegrationMachineRoot(), "Software\\Flock\\Flock", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return false;
    CString whole, folder;
    if (ReadCurrentVersion(key, whole, version))
        folder = ReadMainValue(key, whole, "Install Directory");
    RegCloseKey(key);
    if (folder.GetLength() == 0)
        return false;
    exe = folder + "\\flock.exe";
    return true;
}

bool ReadOpera(CString& exe)
{
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Opera Software", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return false;
    CString folder = ReadBoundedRegText(key, "Last Directory", kMaxPathBytes, "");
    if (folder.GetLength() == 0) {
        CString line = ReadBoundedRegText(key, "Last CommandLine", kMaxPathBytes, "");
        const char* text = line;
        const char* slash = std::strrchr(text, '\\');
        if (std::strstr(text, ":\\") && slash)
            folder = CString(text, static_cast<int>(slash - text));
    }
    if (folder.GetLength() == 0)
        folder = ReadBoundedRegText(key, "Last Directory2", kMaxPathBytes, "");
    RegCloseKey(key);
    if (folder.GetLength() == 0)
        return false;
    const char* text = folder;
    exe = folder + (text[folder.GetLength() - 1] == '\\' ? "Opera.exe" : "\\Opera.exe");
    return true;
}

int VersionNumber(const char* text)
{
    long n = std::strtol(text, nullptr, 10);
    return n < 0 ? 0 : n > 100000 ? 100000 : static_cast<int>(n);
}

bool AskShellForHttp(char* path, DWORD size)
{
#ifdef ORX_TEST_SEAMS
    if (g_httpAssociation)
        return g_httpAssociation(path, size);
#endif
    typedef HRESULT(WINAPI * AssocFn)(ASSOCF, ASSOCSTR, LPCSTR, LPCSTR, LPSTR, DWORD*);
    HMODULE shlwapi = GetModuleHandleA("shlwapi.dll");
    if (!shlwapi)
        shlwapi = LoadLibraryA("shlwapi.dll");
    AssocFn assoc = shlwapi ? reinterpret_cast<AssocFn>(reinterpret_cast<void*>(GetProcAddress(shlwapi, "AssocQueryStringA")))
                            : nullptr;
    DWORD length = size;
    return assoc && SUCCEEDED(assoc(0, ASSOCSTR_EXECUTABLE, "http", "open", path, &length)) && path[0];
}

} // namespace

#ifdef ORX_TEST_SEAMS
void SetHttpAssociationForTests(std::function<bool(char* path, DWORD size)> query)
{
    g_httpAssociation = query;
}
#endif

DetectedBrowser* CBrowsersIntegrator::FindRecord(int type) const
{
    for (INT_PTR i = 0; i < detectedBrowsers.GetSize(); ++i)
        if (detectedBrowsers[i]->type == type)
            return detectedBrowsers[i];
    return nullptr;
}

bool CBrowsersIntegrator::IsExtensionSupported(int selector, const char* version)
{
    const char* text = version ? version : "";
    int major = VersionNumber(text);
    const char* dot = std::strchr(text, '.');
    int minor = dot ? VersionNumber(dot + 1) : 0;
    switch (selector) {
    case kBrowserFirefox:
        return major >= 1 || (major == 0 && minor >= 9);
    case kBrowserMozilla:
        return major >= 2 || (major == 1 && minor >= 7);
    case kBrowserFlock:
        return major < 3;
    case kBrowserNetscape8:
    case kBrowserNetscape9:
    case kBrowserOrca:
    case kBrowserSeaMonkey:
        return true;
    case kBrowserFirefox15:
        return major >= 2 || (major == 1 && minor >= 5);
    default:
        return false;
    }
}

int CBrowsersIntegrator::BrowserTypeOfExe(const char* path)
{
    static const struct {
        const char* file;
        int type;
    } kPrograms[] = {
        {"iexplore.exe", kBrowserIE},         {"Firefox.exe", kBrowserFirefox},
        {"OPERA.exe", kBrowserOpera},         {"Mozilla.exe", kBrowserMozilla},
        {"NETSCP.exe", kBrowserNetscape6},    {"Flock.exe", kBrowserFlock},
        {"MozillaFireBird.exe", kBrowserFirebird}, {"NETSCAPE.exe", kBrowserNetscape8},
        {"navigator.exe", kBrowserNetscape9}, {"orca.exe", kBrowserOrca},
        {"seamonkey.exe", kBrowserSeaMonkey},
    };
    const char* name = path ? std::strrchr(path, '\\') : nullptr;
    name = name ? name + 1 : path ? path : "";
    for (const auto& program : kPrograms)
        if (lstrcmpiA(name, program.file) == 0)
            return program.type;
    return kBrowserUnknown;
}

void CBrowsersIntegrator::AddDetectedBrowser(int type, const char* exePath, const char* version,
                                             int registryExtension, BrowserInstall** entry)
{
    CString path = exePath;
    if (std::strchr(exePath, '~'))
        path = GetShellPathName(exePath);
    DetectedBrowser* record = FindRecord(type);
    if (!record)
        return;
    for (INT_PTR i = 0; i < record->installs.GetSize(); ++i) {
        BrowserInstall& install = record->installs[i];
        if (lstrcmpiA(install.exePath, path) != 0)
            continue;
        if (lstrcmpA(install.version, version) != 0) {
            install.version = version;
            if (install.extensionSupported == 0)
                install.extensionSupported = IsExtensionSupported(type, version) ? 1 : 0;
            install.registryExtension = registryExtension;
            if (registryExtension == 1)
                record->found = 1;
        }
        return;
    }
    BrowserInstall install;
    install.exePath = path;
    install.version = version;
    install.extensionSupported = IsExtensionSupported(type, version) ? 1 : 0;
    install.registryExtension = registryExtension;
    try {
        INT_PTR index = record->installs.Add(install);
        if (registryExtension == 1)
            record->found = 1;
        if (entry)
            *entry = &record->installs[index];
    } catch (CMemoryException* e) {
        e->Delete();
    }
}

void CBrowsersIntegrator::DetectBrowsers()
{
    firefox15Detected = 0;
    bool firefoxFound = false;
    for (const DetectionRow& row : kMozillaRows) {
        CString exe, version;
        if ((row.onlyWhenNoneYet && firefoxFound) || !ReadMozillaRow(row.key, exe, version))
            continue;
        int flag = row.registryExtension;
        if (flag == kBrowserFirefox15) {
            flag = IsExtensionSupported(kBrowserFirefox15, version) ? 1 : 0;
            if (flag)
                firefox15Detected = 1;
            firefoxFound = true;
        }
        AddDetectedBrowser(row.type, exe, version, flag, nullptr);
    }
    CString exe, version;
    if (ReadFlock(exe, version))
        AddDetectedBrowser(kBrowserFlock, exe, version, 0, nullptr);
    if (ReadOpera(exe)) {
        CString operaVersion;
        if (!GetFileVersionText(exe, operaVersion, false))
            operaVersion = "?";
        AddDetectedBrowser(kBrowserOpera, exe, operaVersion, 0, nullptr);
    }
}

bool CBrowsersIntegrator::GetDefaultBrowser(CString& path, int& type)
{
    char found[MAX_PATH + 100] = "";
    if (!AskShellForHttp(found, 360)) {
        found[0] = '\0';
        std::string page = std::string(static_cast<const char*>(g_userDataFolder)) + "tmp_test.html";
        HANDLE file = CreateFileA(page.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(file, "<HTML></HTML>", 13, &written, NULL);
            CloseHandle(file);
            HINSTANCE result = FindExecutableA(page.c_str(), NULL, found);
            if (reinterpret_cast<INT_PTR>(result) <= 32)
                found[0] = '\0';
            DeleteFileA(page.c_str());
        }
    }
    if (!found[0])
        return false;
    path = std::strchr(found, '~') ? GetShellPathName(found) : CString(found);
    type = BrowserTypeOfExe(path);
    return true;
}

namespace {

#ifdef ORX_TEST_SEAMS
std::function<bool(HWND, const char*, const char*, CString&)> g_fileChooser;
#endif

struct ProgramFilter {
    int type;
    const char* name;
    const char* file;
};

const ProgramFilter kProgramFilters[] = {
    {kBrowserFirefox, "Firefox", "Firefox"},   {kBrowserOpera, "Opera", "OPERA"},
    {kBrowserMozilla, "Mozilla", "Mozilla"},   {kBrowserNetscape6, "Netscape", "NETSCP"},
    {kBrowserFlock, "Flock", "Flock"},         {kBrowserFirebird, "Firebird", "MozillaFirebird"},
    {kBrowserNetscape8, "Netscape", "NETSCAPE"}, {kBrowserNetscape9, "Netscape", "navigator"},
    {kBrowserSeaMonkey, "SeaMonkey", "seamonkey"},
};

std::string FilterOf(int type)
{
    char filter[256];
    if (type == kBrowserUnknown) {
        std::snprintf(filter, sizeof(filter), "%s (*.exe)|*.exe||", "Executable files");
        return filter;
    }
    const char* name = "Browser";
    const char* file = "*";
    for (const ProgramFilter& row : kProgramFilters)
        if (row.type == type) {
            name = row.name;
            file = row.file;
        }
    std::snprintf(filter, sizeof(filter), "%s executable file (%s.exe)|%s.exe||", name, file, file);
    return filter;
}

bool ChooseProgram(HWND owner, const std::string& filter, const CString& folder, CString& path)
{
#ifdef ORX_TEST_SEAMS
    if (g_fileChooser)
        return g_fileChooser(owner, filter.c_str(), folder, path);
#endif
    std::string pairs = filter;
    for (char& c : pairs)
        if (c == '|')
            c = '\0';
    char chosen[MAX_PATH] = "";
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = pairs.c_str();
    dialog.lpstrFile = chosen;
    dialog.nMaxFile = MAX_PATH;
    dialog.lpstrInitialDir = folder.GetLength() ? static_cast<const char*>(folder) : NULL;
    dialog.lpstrTitle = GetFixedText(20739);
    dialog.lpstrDefExt = "exe";
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_FORCESHOWHIDDEN | OFN_EXPLORER;
    if (!GetOpenFileNameA(&dialog))
        return false;
    path = chosen;
    return true;
}

CString ProgramFilesFolder()
{
    HKEY key = NULL;
    if (RegOpenKeyExA(IntegrationMachineRoot(), "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return CString();
    CString folder = ReadBoundedRegText(key, "ProgramFilesDir", MAX_PATH, "");
    RegCloseKey(key);
    return folder;
}

} // namespace

#ifdef ORX_TEST_SEAMS
void SetBrowserFileChooserForTests(std::function<bool(HWND, const char*, const char*, CString&)> choose)
{
    g_fileChooser = choose;
}
#endif

int CBrowsersIntegrator::AskBrowserExePath(HWND parent, BrowserInstall** entry, CString& path, int type, bool quiet)
{
    if (!ChooseProgram(parent, FilterOf(type), ProgramFilesFolder(), path))
        return kBrowserUnknown;
    if (type == kBrowserUnknown) {
        type = BrowserTypeOfExe(path);
        if (type == kBrowserIE) {
            OrxMessageBox(parent, GetFixedText(20730), GetFixedText(20713), MB_OK | MB_ICONINFORMATION);
            return kBrowserUnknown;
        }
        if (type == kBrowserUnknown) {
            if (!quiet)
                OrxMessageBox(parent, GetFixedText(20731), GetFixedText(20713), MB_OK | MB_ICONWARNING);
            return kBrowserUnknown;
        }
    }
    CString version;
    bool productVersion = type == kBrowserOpera || type == kBrowserNetscape6 || type == kBrowserNetscape8;
    if (!GetFileVersionText(path, version, !productVersion))
        version = "?";
    int registryExtension =
        (type == kBrowserFirefox && IsExtensionSupported(kBrowserFirefox15, version)) || type == kBrowserSeaMonkey;
    BrowserInstall* added = nullptr;
    AddDetectedBrowser(type, path, version, registryExtension, &added);
    if (!added)
        return kBrowserUnknown;
    if (entry)
        *entry = added;
    return type;
}
