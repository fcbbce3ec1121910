// app/CDownloaderDlgChecks.cpp
// Two checks that the timers run: the companion files missing from the program folder, and a
// cleaner program known to damage the program's settings.
#include "app/CDownloaderDlg.h"
#include "foundation/AppGlobals.h"
#include "foundation/SettingsKey.h"
#include "foundation/WideString.h"
#include <string>

namespace {

// The files the installation places beside the program.
const char* const kCompanionFiles[] = {
    "orxmkb.dll",      "OrxUninstall.exe", "OrxAppTypeInfo.tlb", "OrxGrHlp.exe",
    "OrxIECC.dll",     "OrxGetAll.dll",    "OrxIECC.htm",        "OrxGetAll.htm",
    "orx_mozilla.xpi", "OrxShellExt.dll",  "downlWithOrx.dll",   "OrxIEBtn.dll",
};
// And on 64-bit Windows the 64-bit builds of these.
const char* const kCompanionFiles64[] = {
    "OrxShellExt64.dll", "OrxIECC64.dll", "OrxGetAll64.dll", "downlWithOrx64.dll", "OrxIEBtn64.dll",
};

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool Exists(const std::wstring& folder, const char* name)
{
    std::wstring path = folder;
    for (const char* c = name; *c; ++c)
        path += static_cast<wchar_t>(*c);
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

int CDownloaderDlg::CountMissingProgramFiles()
{
    // Wide: a program folder outside the ANSI code page holds every file all the same.
    std::wstring folder = g_programFolderW.GetText();
    if (folder.empty())
        return 0;
    int missing = 0;
    for (const char* name : kCompanionFiles)
        missing += Exists(folder, name) ? 0 : 1;
    if (IsWow64())
        for (const char* name : kCompanionFiles64)
            missing += Exists(folder, name) ? 0 : 1;
    return missing;
}

namespace {
const char kCleanerUninstallKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{EE5B8E34-973C-4FBE-AC83-99F064009FC7}";
}

#ifdef ORX_TEST_SEAMS
const char* CDownloaderDlg::cleanerUninstallKey = kCleanerUninstallKey;
#endif

int CDownloaderDlg::CheckSpyHunter()
{
    if (g_orxRegKey && RegQueryValueExA(g_orxRegKey, "SPChecked", NULL, NULL, NULL, NULL) == ERROR_SUCCESS)
        return 0;
    if (Exists("C:\\Program Files\\SpyHunter\\SpyHunter.exe"))
        return 1;
    HKEY uninstall = NULL;
#ifdef ORX_TEST_SEAMS
    const char* const cleanerKey = cleanerUninstallKey;
#else
    const char* const cleanerKey = kCleanerUninstallKey;
#endif
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, cleanerKey, 0, KEY_READ, &uninstall) != ERROR_SUCCESS)
        return 0;
    char location[521] = "";
    DWORD size = 520, type = 0;
    bool found = RegQueryValueExA(uninstall, "InstallLocation", NULL, &type, reinterpret_cast<BYTE*>(location),
                                  &size) == ERROR_SUCCESS &&
                 (type == REG_SZ || type == REG_EXPAND_SZ);
    RegCloseKey(uninstall);
    location[size < sizeof(location) ? size : sizeof(location) - 1] = '\0';
    return found && *location && Exists(std::string(location) + "\\SpyHunter.exe") ? 1 : 0;
}
