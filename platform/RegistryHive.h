// platform/RegistryHive.h
#pragma once
#include <windows.h>

// Restores a file written by RegSaveKey into the open key.  On Windows this is RegRestoreKey.
// Wine's RegRestoreKey reports success without restoring anything, so under Wine the file is
// loaded as a temporary hive of this process and its content copied into the key (existing
// values and subkeys that the file does not hold stay).
LONG RestoreKeyFromFile(HKEY key, const char* file);

// Loads the file as HKEY_USERS\<hiveName> (needs SeRestorePrivilege), copies its values and
// subkeys into the key with SHCopyKeyA and unloads the hive again.  A name that is already in
// use gives ERROR_ALREADY_EXISTS and nothing is touched.
LONG LoadHiveAndCopy(HKEY key, const char* file, const char* hiveName);

// Turns on a privilege the process's token holds but has off (SE_BACKUP_NAME for RegSaveKey,
// SE_RESTORE_NAME for RegRestoreKey and RegLoadKey); nothing happens when the token lacks it.
void EnableProcessPrivilege(const char* name);

bool IsRunningOnWine();
