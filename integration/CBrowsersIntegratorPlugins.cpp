// integration/CBrowsersIntegratorPlugins.cpp
// The plug-in libraries of old installations are only removed: the browsers' extension and the
// advanced integration serve those browsers now.
#include "integration/CBrowsersIntegrator.h"
#include "foundation/ElevatedFileOps.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/WideString.h"
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* const kPluginPair[] = {"NPOrxApp1.dll", "NPOrxApp2.dll"};

// A text value of at most limit bytes, ended inside it.
bool ReadText(HKEY key, const char* name, DWORD limit, std::string& text)
{
    char buffer[261] = "";
    DWORD size = limit < sizeof(buffer) - 1 ? limit : sizeof(buffer) - 1, type = 0;
    if (RegQueryValueExA(key, name, NULL, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    buffer[size < sizeof(buffer) ? size : sizeof(buffer) - 1] = '\0';
    text = buffer;
    return true;
}

std::string WithBackslash(std::string folder)
{
    if (!folder.empty() && folder.back() != '\\')
        folder += '\\';
    return folder;
}

// "Install Directory" of the current version's "Main" subkey, then "Plugins\"; a fault is logged.
bool ReadNetscapeStyleFolder(const char* productKey, CString& folder)
{
    folder = "";
    HKEY product = NULL;
    if (RegOpenKeyExA(IntegrationMachineRoot(), productKey, 0, KEY_ALL_ACCESS, &product) != ERROR_SUCCESS)
        return false;
    std::string version, directory;
    bool found = ReadText(product, "CurrentVersion", 50, version) && !version.empty();
    HKEY main = NULL;
    if (found && RegOpenKeyExA(product, (version + "\\Main").c_str(), 0, KEY_ALL_ACCESS, &main) == ERROR_SUCCESS) {
        found = ReadText(main, "Install Directory", 260, directory) && !directory.empty();
        RegCloseKey(main);
    } else {
        found = false;
    }
    RegCloseKey(product);
    if (found)
        folder = (WithBackslash(directory) + "Plugins\\").c_str();
    return found;
}

bool NetscapeStyleFolder(const char* productKey, CString& folder, const char* faultLog)
{
    try {
        return ReadNetscapeStyleFolder(productKey, folder);
    } catch (...) {
        GlobalErrorLog().Write(faultLog, 1);
        return false;
    }
}

// Gone when deleted or not there at all.
bool DeleteIfThere(const std::string& path)
{
    if (DeleteFileA(path.c_str()))
        return true;
    return GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND;
}

} // namespace

bool CBrowsersIntegrator::GetNN6InstallDir(CString& folder)
{
    return NetscapeStyleFolder("SOFTWARE\\Netscape\\Netscape 6", folder,
                               "Unknown error during CBrowsersIntegrator::GetNN6InstallDir()\n");
}

bool CBrowsersIntegrator::GetNN7InstallDir(CString& folder)
{
    return NetscapeStyleFolder("SOFTWARE\\Netscape\\Netscape", folder,
                               "Unknown error during CBrowsersIntegrator::GetNN7InstallDir()\n");
}

bool CBrowsersIntegrator::GetMozillaInstallDir(CString& folder)
{
    return NetscapeStyleFolder("SOFTWARE\\mozilla.org\\Mozilla", folder,
                               "Unknown error during CBrowsersIntegrator::GetMozillaInstallDir()\n");
}

bool CBrowsersIntegrator::GetOperaPluginDir(CString& folder)
{
    folder = "";
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Opera Software", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return false;
    std::string directory;
    if (!ReadText(key, "Last Directory", 260, directory) || directory.empty()) {
        std::string commandLine;
        if (ReadText(key, "Last CommandLine", 260, commandLine) && commandLine.find(":\\") != std::string::npos)
            directory = commandLine.substr(0, commandLine.find_last_of('\\') + 1);
        else if (!ReadText(key, "Last Directory2", 260, directory))
            directory.clear();
    }
    RegCloseKey(key);
    if (directory.empty())
        return false;
    folder = (WithBackslash(directory) + "Program\\Plugins\\").c_str();
    return true;
}

bool CBrowsersIntegrator::LoadTalkBackPluginDirs()
{
    pluginFolders.RemoveAll();
    HKEY talkBack = NULL;
    if (RegOpenKeyExA(IntegrationMachineRoot(), "SOFTWARE\\FullCircle\\TalkBack", 0, KEY_READ, &talkBack) != ERROR_SUCCESS)
        return false;
    DWORD index = 0;
    // A key with more subkeys than this is not TalkBack's.
    for (; index < 1000; ++index) {
        char name[256];
        DWORD length = sizeof(name);
        if (RegEnumKeyExA(talkBack, index, name, &length, NULL, NULL, NULL, NULL) != ERROR_SUCCESS)
            break;
        HKEY product = NULL;
        if (RegOpenKeyExA(talkBack, name, 0, KEY_READ, &product) != ERROR_SUCCESS)
            continue;
        std::string exe;
        if (ReadText(product, "Mozilla.exe", 260, exe) || ReadText(product, "MozillaFirebird.exe", 260, exe)) {
            size_t cut = exe.find_last_of('\\');
            if (cut != std::string::npos)
                pluginFolders.Add((exe.substr(0, cut + 1) + "Plugins\\").c_str());
        }
        RegCloseKey(product);
    }
    RegCloseKey(talkBack);
    return index > 0;
}

bool CBrowsersIntegrator::DeIntegratePlugin(int codeOrIndex, bool isIndex)
{
    try {
        CString folder;
        bool found = false;
        if (isIndex) {
            found = codeOrIndex >= 0 && codeOrIndex < pluginFolders.GetSize() && !pluginFolders[codeOrIndex].IsEmpty();
            if (found)
                folder = pluginFolders[codeOrIndex];
        } else if (codeOrIndex == 1) {
            found = GetOperaPluginDir(folder);
        } else if (codeOrIndex == 2) {
            found = GetNN6InstallDir(folder);
        } else if (codeOrIndex == 3) {
            found = GetNN7InstallDir(folder);
        } else if (codeOrIndex == 4) {
            found = GetMozillaInstallDir(folder);
        }
        if (!found)
            return false;
        // A plug-in in use stays, and so does its partner: the next start tries again.
        for (const char* name : kPluginPair)
            if (!DeleteIfThere(std::string(folder.GetString()) + name))
                return false;
        return true;
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during CBrowsersIntegrator::DeIntegratePlugin()\n", 1);
        return false;
    }
}

bool CBrowsersIntegrator::RemoveNN6Plugin()
{
    return DeIntegratePlugin(2);
}

bool CBrowsersIntegrator::RemoveNN7Plugin()
{
    return DeIntegratePlugin(3);
}

bool CBrowsersIntegrator::RemoveOperaPlugin()
{
    return DeIntegratePlugin(1);
}

bool CBrowsersIntegrator::RemoveMozillaPlugins()
{
    LoadTalkBackPluginDirs();
    DeIntegratePlugin(4);
    for (int i = 0; i < pluginFolders.GetSize(); ++i)
        DeIntegratePlugin(i, true);
    return true;
}

void CBrowsersIntegrator::RemoveLegacyPlugins(int force)
{
    if (!force)
        return;
    for (INT_PTR i = 0; i < detectedBrowsers.GetSize(); ++i) {
        const DetectedBrowser* record = detectedBrowsers[i];
        for (INT_PTR j = 0; j < record->installs.GetSize(); ++j)
            if (record->installs[j].extensionSupported == 0)
                RemovePluginFiles(record->installs[j].exePath.GetString(), record->type);
    }
}

int CBrowsersIntegrator::RemovePluginFiles(const char* exePath, int type)
{
    std::string exe = exePath ? exePath : "";
    size_t cut = exe.find_last_of('\\');
    if (cut == std::string::npos)
        return 1;
    std::string folder = exe.substr(0, cut + 1) + (type == kBrowserOpera ? "Program\\Plugins\\" : "Plugins\\");
    // The folder comes from the user's own settings, which any program of the user can write:
    // the deletes never ask for elevation.
    const int allowElevation = 0;
    for (int n = 1; n < 10000; ++n) {
        char name[32];
        std::snprintf(name, sizeof(name), "NP_Orx%d.dll", n);
        std::wstring path = WideString((folder + name).c_str()).GetText();
        if (!FileExistsElevated(path.c_str(), allowElevation))
            break;
        DeleteFileElevated(path.c_str(), allowElevation);
    }
    for (const char* name : kPluginPair) {
        std::wstring path = WideString((folder + name).c_str()).GetText();
        if (FileExistsElevated(path.c_str(), allowElevation))
            DeleteFileElevated(path.c_str(), allowElevation);
    }
    return 1;
}
