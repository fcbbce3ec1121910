// platform/RegistryHive.h
#pragma once
#include <windows.h>

// Merges a file written by RegSaveKey into the open key: the file is loaded as a temporary hive of
// this process and its content copied over the key's, so values and subkeys that the file does not
// hold (the download records) stay.  RegRestoreKey would replace the whole key on Windows (and
// restores nothing under Wine), so it is not used.
LONG RestoreKeyFromFile(HKEY key, const char* file);

// Loads the file as HKEY_USERS\<hiveName> (needs SeRestorePrivilege), copies its values and
// subkeys into the key with SHCopyKeyW (names and texts outside the ANSI code page survive) and
// unloads the hive again.  A name that is already in
// use gives ERROR_ALREADY_EXISTS and nothing is touched.
LONG LoadHiveAndCopy(HKEY key, const char* file, const char* hiveName);

// Turns on a privilege the process's token holds but has off (SE_BACKUP_NAME for RegSaveKey,
// SE_RESTORE_NAME for RegRestoreKey and RegLoadKey); nothing happens when the token lacks it.
void EnableProcessPrivilege(const char* name);

