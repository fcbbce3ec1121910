// integration/CBrowsersIntegratorExtension.cpp
#include "integration/CBrowsersIntegrator.h"
#include "integration/BrowserAddOnContract.h"
#include "integration/BrowserRegistryText.h"
#include "integration/ExtensionPackage.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/SettingsKey.h"
#include "foundation/WideString.h"
#include "options/CDownloadComponents.h"
#include "options/UpdateSettings.h"
#include "platform/OrxMessageBox.h"
#include <cstdio>
#include <string>

namespace {

std::string PackagePath()
{
    return std::string(static_cast<const char*>(g_programFolder)) + kExtensionPackageFile;
}

std::string DataFolderPath(const char* name)
{
    return std::string(static_cast<const char*>(g_userDataFolder)) + name;
}

bool FileExists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool UnpackedCopyComplete(const std::string& folder)
{
    for (const char* part : kUnpackedExtensionParts)
        if (!FileExists(folder + part))
            return false;
    return true;
}

// The unpacked folder under the browser's "Extensions" key; created with its parents.
bool RegisterUnder(const char* keyPath, const std::string& folder)
{
    HKEY key = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, keyPath, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL) != ERROR_SUCCESS)
        return false;
    bool ok = WriteRegText(key, kExtensionIdentifier, folder.c_str()) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

// A path that goes into a quoted command line: no quote, no control character.
bool IsQuotablePath(const char* path)
{
    if (!path || !*path)
        return false;
    for (const char* c = path; *c; ++c)
        if (*c == '"' || static_cast<unsigned char>(*c) < 0x20)
            return false;
    return true;
}

void ShowStartFailure(DWORD error)
{
    char system[512] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, error, 0, system,
                   sizeof(system) - 1, NULL);
    std::string text = std::string("Cannot start browser.\r\n") + system;
    OrxMessageBox(NULL, text.c_str(), "Orvex", MB_OK | MB_ICONWARNING | MB_TOPMOST);
}

int Tell(HWND owner, LangTextId text, UINT flags)
{
    return OrxMessageBox(owner, GetFixedText(text), GetFixedText(20713), flags);
}

int TellFormatted(LangTextId format, const char* first, const char* second, UINT flags)
{
    char text[1024];
    std::snprintf(text, sizeof(text), GetFixedText(format), first, second);
    return OrxMessageBox(NULL, text, GetFixedText(20713), flags);
}

bool TakesRegistryExtension(int type, const BrowserInstall& entry)
{
    return (type == kBrowserFirefox && CBrowsersIntegrator::IsExtensionSupported(kBrowserFirefox15, entry.version)) ||
           type == kBrowserSeaMonkey;
}

// Gets the package and starts the browser with it, telling the user first when interactive.
bool StartWithPackage(CBrowsersIntegrator& integrator, BrowserInstall& entry, int type, bool interactive)
{
    if (integrator.CADM("/data/v5/", kExtensionPackageFile) == 3) {
        if (interactive)
            Tell(NULL, 20723, MB_OK | MB_ICONWARNING);
        return false;
    }
    if (interactive) {
        CString name;
        if (!integrator.GetBrowserName(type, name))
            name = "this";
        TellFormatted(20724, name, entry.version, MB_OK | MB_ICONINFORMATION);
    }
    // A browser that did not start has not taken the package.
    if (integrator.InstMzExt(entry.exePath))
        entry.extensionInstalled = 1;
    return true;
}

} // namespace

bool CBrowsersIntegrator::InstallMozillaComponent(bool force)
{
    try {
        const std::string package = PackagePath();
        if (!g_programFolderKnown || !FileExists(package) || g_userDataFolder.GetLength() == 0)
            return false;
        const std::string folder = DataFolderPath(kUnpackedExtensionFolder) + "\\";
        if (force || !UnpackedCopyComplete(folder)) {
            int unpacked = UnpackExtensionPackage(package.c_str(), folder);
            TouchFolder(folder.c_str());
            // A copy that did not unpack whole is no extension for a browser to load.
            if (unpacked != 0) {
                GlobalErrorLog().Write("Cannot unpack orxmzcc.xpi in CBrIntr:InstallMozillaComponent\n", 1);
                return false;
            }
        }
        const std::string registered = folder.substr(0, folder.size() - 1);
        bool result = RegisterUnder("Software\\Mozilla\\Firefox\\Extensions", registered);
        if (!result)
            return false;
        RegisterUnder("Software\\Mozilla\\SeaMonkey\\Extensions", registered);
        if (FileExists(registered)) {
            const char* renames[][2] = {{"orxmzcc", "orxmzcc01"}, {"orxmzcc2", "orxmzcc02"}};
            for (const auto& rename : renames)
                if (FileExists(DataFolderPath(rename[0])))
                    MoveFileA(DataFolderPath(rename[0]).c_str(), DataFolderPath(rename[1]).c_str());
        }
        return true;
    } catch (...) {
        GlobalErrorLog().Write("Unkerrin CBrIntr:InstallMozillaComponent\n", 1);
        return false;
    }
}

bool CBrowsersIntegrator::InstMzExt(const char* exePath)
{
    try {
        const std::string package = PackagePath();
        if (!FileExists(package))
            return false;
        if (!IsQuotablePath(exePath) || !IsQuotablePath(package.c_str())) {
            ShowStartFailure(ERROR_INVALID_NAME);
            return false;
        }
        std::string commandLine = std::string("\"") + exePath + "\" \"" + package + "\"";
        std::string folder = exePath;
        size_t slash = folder.find_last_of('\\');
        folder = slash == std::string::npos || slash < 2 ? std::string() : folder.substr(0, slash + (slash == 2 ? 1 : 0));
        STARTUPINFOA startup = {};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESIZE;
        startup.wShowWindow = SW_SHOWNORMAL;
        startup.dwXSize = 300;
        startup.dwYSize = 200;
        PROCESS_INFORMATION process = {};
        // Nothing of ours is handed down to the browser: no handles, our own folder not its.
        if (folder.empty() || !CreateProcessA(exePath, &commandLine[0], NULL, NULL, FALSE, CREATE_NEW_CONSOLE, NULL,
                                              folder.c_str(), &startup, &process)) {
            ShowStartFailure(folder.empty() ? ERROR_INVALID_NAME : GetLastError());
            return false;
        }
        WaitForInputIdle(process.hProcess, 5000);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return true;
    } catch (...) {
        GlobalErrorLog().Write("Unkerrin InstMzExt\n", 1);
        return false;
    }
}

int CBrowsersIntegrator::CADM(const char* siteFolder, const char* fileName)
{
    try {
        const std::string target = std::string(static_cast<const char*>(g_programFolder)) + fileName;
        if (GetFileAttributesA(target.c_str()) != INVALID_FILE_ATTRIBUTES || GetLastError() != ERROR_FILE_NOT_FOUND)
            return 2;
        WideString path;
        path.AssignMultiByte(target.c_str(), CP_ACP);
        // The dialog keeps the file only when its signature holds.
        return DownloadComponent(NULL, nullptr, UpdateServerAddress(), siteFolder, fileName, path.GetText()) ? 0 : 3;
    } catch (...) {
        GlobalErrorLog().Write("Unkerr in CBrIntr:CADM\n", 1);
        return 1;
    }
}

bool CBrowsersIntegrator::OfferExtensionInstall(BrowserInstall* entry, int type, bool interactive, bool ask)
{
    if (type <= kBrowserIE || !entry)
        return false;
    bool result = false;
    if (TakesRegistryExtension(type, *entry)) {
        if (CADM("/data/v5/", kExtensionPackageFile) == 3) {
            if (interactive)
                Tell(NULL, 20720, MB_OK | MB_ICONWARNING);
            return false;
        }
        if (InstallMozillaComponent(false)) {
            result = true;
            registryExtensionInstalled = 1;
            if (!entry->extensionInstalled) {
                if (interactive)
                    Tell(NULL, type == kBrowserSeaMonkey ? 20718 : 20721, MB_OK | MB_ICONINFORMATION);
                return true;
            }
        } else if (!entry->extensionInstalled) {
            if (interactive)
                Tell(NULL, 20720, MB_OK | MB_ICONWARNING);
            return false;
        }
    }
    if (interactive && ask) {
        CString name;
        if (!GetBrowserName(type, name))
            name = "???";
        if (TellFormatted(20722, name, entry->version, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return result;
    }
    entry->enabled = 1;
    if (!entry->extensionSupported)
        return true;
    return StartWithPackage(*this, *entry, type, interactive);
}

bool CBrowsersIntegrator::ReinstallExtension(BrowserInstall* entry, int type, bool interactive)
{
    if (type <= kBrowserIE || !entry || !entry->extensionSupported || !entry->extensionInstalled)
        return false;
    return StartWithPackage(*this, *entry, type, interactive);
}

bool CBrowsersIntegrator::IsExtensionOfferDone()
{
    return g_orxRegKey && ReadRegDword(g_orxRegKey, "intAOFRWE", 0) != 0;
}
