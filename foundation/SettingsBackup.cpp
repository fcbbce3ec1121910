// foundation/SettingsBackup.cpp
// Saving the main parts of the settings key to "settings.bak" at exit, and restoring them when the
// key is found missing or damaged at start-up.
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include "foundation/DesktopHelpers.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/ShellFolders.h"
#include "foundation/WindowsVersion.h"
#include "platform/OrxMessageBox.h"
#include "platform/mfc/CException.h"
#include "platform/RegistryHive.h"
#include <shlobj.h>
#include <new>
#include <string>
#include <vector>

namespace {

const wchar_t kBackupKeyPath[] = L"Software\\Backup_Orx";
const char kBackupFileName[] = "settings.bak";
const char kDamagedSettingsHelpUrl[] = "https://www.orvex.com/support/damaged-settings.html";

// The subkeys that the backup keeps, in this order; per-download and per-queue keys are left out.
const char* const kBackedUpSubkeys[] = {"DwnlPanel", "DwnlSelPanel", "FoldersTree", "OrxBI",
                                        "MCN",       "Passwords",    "SpecialKeys", "menuExt",
                                        "ListSettings", "maxID",     "GetAllDlgLS"};

const char kDamagedText[] =
    "Orvex detected that its registry keys had been damaged since the last run. It's possible that you run a flaky "
    "spyware remover program which corrupted system registry. Orvex will try to restore all damaged data, but some "
    "data may remain corrupted.";
const char kDamagedSpyhunterText[] =
    "Orvex detected that its registry keys had been damaged since the last run. It's possible that you run a flaky "
    "spyware remover program like Spyhunter which corrupted system registry. Orvex will try to restore all damaged "
    "data, but some data may remain corrupted.\r\nWould you like to see additional information about this problem?";

bool g_backupBusy = false;
#ifdef ORX_TEST_SEAMS
CString g_cacheFolderForTests;
#endif

bool FileExists(const char* path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// "<base>\QvCache", created; the folder with its final backslash when it exists.
bool TakeCacheFolderUnder(CString base, CString& folder)
{
    if (base.IsEmpty())  // "QvCache" alone would be a folder of the current directory
        return false;
    AddFinalBackslash(base);
    base += "QvCache";
    CreateDirectoryA(base, NULL);
    if (!FolderExists(base))
        return false;
    folder = base + "\\";
    return true;
}

// The copies and the deletion go through the wide calls: the ANSI ones would turn names and texts
// outside the code page into "?" and lose a subkey so named with all it holds.
LONG CopyValues(HKEY source, HKEY destination)
{
    DWORD maxName = 0, maxData = 0;
    LONG rc = RegQueryInfoKeyW(source, NULL, NULL, NULL, NULL, NULL, NULL, NULL, &maxName, &maxData, NULL, NULL);
    if (rc != ERROR_SUCCESS)
        return rc;
    std::vector<wchar_t> name;
    std::vector<BYTE> data;
    try {
        name.resize(maxName + 1);
        data.resize(maxData + 1);
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = maxName + 1;
        DWORD dataSize = maxData + 1;
        DWORD type = 0;
        rc = RegEnumValueW(source, index, name.data(), &nameLength, NULL, &type, data.data(), &dataSize);
        if (rc == ERROR_NO_MORE_ITEMS)
            return ERROR_SUCCESS;
        if (rc != ERROR_SUCCESS)
            return rc;
        rc = RegSetValueExW(destination, name.data(), 0, type, data.data(), dataSize);
        if (rc != ERROR_SUCCESS)
            return rc;
    }
}

// Subkeys first, then the values; stops at the first failure.
LONG CopyKeyTree(HKEY source, HKEY destination)
{
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = sizeof(name) / sizeof(name[0]);
        LONG rc = RegEnumKeyExW(source, index, name, &nameLength, NULL, NULL, NULL, NULL);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        if (rc != ERROR_SUCCESS)
            return rc;
        HKEY from, to;
        rc = RegOpenKeyExW(source, name, 0, KEY_READ, &from);
        if (rc != ERROR_SUCCESS)
            return rc;
        rc = RegCreateKeyExW(destination, name, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &to, NULL);
        if (rc == ERROR_SUCCESS) {
            rc = CopyKeyTree(from, to);
            RegCloseKey(to);
        }
        RegCloseKey(from);
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    return CopyValues(source, destination);
}

// A key that does not exist counts as deleted.
LONG DeleteKeyTree(HKEY parent, const wchar_t* name)
{
    LONG rc = RegDeleteKeyW(parent, name);
    if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    HKEY key;
    rc = RegOpenKeyExW(parent, name, 0, KEY_ALL_ACCESS, &key);
    if (rc != ERROR_SUCCESS)
        return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
    wchar_t sub[256];
    for (;;) {
        DWORD length = sizeof(sub) / sizeof(sub[0]);
        rc = RegEnumKeyExW(key, 0, sub, &length, NULL, NULL, NULL, NULL);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        if (rc == ERROR_SUCCESS)
            rc = DeleteKeyTree(key, sub);
        if (rc != ERROR_SUCCESS) {
            RegCloseKey(key);
            return rc;
        }
    }
    RegCloseKey(key);
    return RegDeleteKeyW(parent, name);
}

// The settings values and the kept subkeys, copied into the backup key and saved from there.
bool SaveThroughBackupKey(const char* file)
{
    DeleteKeyTree(HKEY_CURRENT_USER, kBackupKeyPath);
    HKEY backup;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kBackupKeyPath, 0, NULL, 0, KEY_READ | KEY_WRITE, NULL, &backup, NULL) !=
        ERROR_SUCCESS)
        return false;
    bool copied = CopyValues(g_orxRegKey, backup) == ERROR_SUCCESS;
    if (copied) {
        for (const char* name : kBackedUpSubkeys) {
            HKEY from, to;
            if (RegOpenKeyExA(g_orxRegKey, name, 0, KEY_READ, &from) != ERROR_SUCCESS)
                continue;
            if (RegCreateKeyExA(backup, name, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &to, NULL) == ERROR_SUCCESS) {
                CopyKeyTree(from, to);
                RegCloseKey(to);
            }
            RegCloseKey(from);
        }
        RegSaveKeyA(backup, file, NULL);
    }
    RegCloseKey(backup);
    DeleteKeyTree(HKEY_CURRENT_USER, kBackupKeyPath);
    return copied;
}

bool g_unattendedStart = false;

void TellSettingsWereDamaged()
{
    if (g_unattendedStart) {
        GlobalErrorLog().Write((std::string(kDamagedText) + "\n").c_str(), 1);
        return;
    }
    if (FolderExists("C:\\Program Files\\Spyhunter")) {
        if (OrxMessageBox(NULL, kDamagedSpyhunterText, "Orvex", MB_YESNO | MB_SETFOREGROUND) == IDYES)
            OpenUrlInBrowser(NULL, kDamagedSettingsHelpUrl);
    } else {
        OrxMessageBox(NULL, kDamagedText, "Orvex", MB_OK | MB_SETFOREGROUND);
    }
}

} // namespace

CString GetSettingsCacheFolder()
{
    CString folder;
#ifdef ORX_TEST_SEAMS
    if (!g_cacheFolderForTests.IsEmpty()) {
        folder = g_cacheFolderForTests;
        CreateDirectoryA(folder, NULL);
        AddFinalBackslash(folder);
        return FolderExists(folder) ? folder : CString();
    }
#endif
    EnsureWindowsVersionFlags();
    CString base;
    if (g_isNtFamily) {
        if (GetShellFolderPath(CSIDL_APPDATA, base) && TakeCacheFolderUnder(base, folder))
            return folder;
        if (ReadShellFoldersValue("AppData", base) && TakeCacheFolderUnder(base, folder))
            return folder;
    }
    base = GetWindowsFolder();
    if (base.IsEmpty())
        return CString();
    AddFinalBackslash(base);
    base += "QvCache";
    CreateDirectoryA(base, NULL);
    if (g_isNtFamily) {
        base += "\\";
        base += GetUserNameOrDefault();
        CreateDirectoryA(base, NULL);
    }
    if (!FolderExists(base))
        return CString();
    return base + "\\";
}

#ifdef ORX_TEST_SEAMS
void SetSettingsCacheFolderForTests(const char* folder)
{
    g_cacheFolderForTests = folder;
}
#endif

void SetUnattendedStart(bool unattended)
{
    g_unattendedStart = unattended;
}

void RecoverSettings()
{
    try {
        EnableProcessPrivilege(SE_RESTORE_NAME);
        CString folder = GetSettingsCacheFolder();
        if (folder.IsEmpty())
            return;
        CString file = folder + kBackupFileName;
        if (!FileExists(file))
            return;
        if (g_isNtFamily)
            RestoreKeyFromFile(g_orxRegKey, file);
        else
            LoadHiveAndCopy(g_orxRegKey, file, "orxtmp");
        // Shown whatever the restore gave: the user is told that something may be lost.
        TellSettingsWereDamaged();
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
}

void BackupSettings()
{
    if (g_backupBusy)
        return;
    g_backupBusy = true;
    try {
        EnableProcessPrivilege(SE_BACKUP_NAME);
        CString folder = GetSettingsCacheFolder();
        if (!folder.IsEmpty() && g_orxRegKey) {
            CString file = folder + kBackupFileName;
            if (FileExists(file)) {
                SetFileAttributesA(file, FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(file);
            }
            if (!SaveThroughBackupKey(file))
                RegSaveKeyA(g_orxRegKey, file, NULL);
        }
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    g_backupBusy = false;
}
