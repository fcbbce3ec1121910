// foundation/ShellFolders.h
#pragma once
#include <windows.h>
#include "platform/mfc/CString.h"

class WideString;

// The shell's folder of a CSIDL (SHGetFolderPathA, looked up in shell32 at run time, COM
// initialised for the call); false when the shell has no such folder.
bool GetShellFolderPath(int csidl, CString& folder);
// The shell's known folder (SHGetKnownFolderPath, Vista and later, looked up at run time, COM
// initialised for the call); false when the function or the folder is missing.
bool GetKnownFolderPath(const GUID& folderId, WideString& folder);
// A value of HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders;
// false when it is missing or empty.
bool ReadShellFoldersValue(const char* name, CString& value);
// GetUserNameA with room for 64 characters; "default_user" when that fails.
CString GetUserNameOrDefault();
// The Windows folder (GetWindowsDirectoryA); empty on failure.
CString GetWindowsFolder();

bool FolderExists(const char* path);
bool FolderExistsW(const wchar_t* path);
void AddFinalBackslash(CString& folder);
void AddFinalBackslashW(WideString& folder);

extern const GUID kFolderIdDownloads;
extern const GUID kFolderIdDesktop;
