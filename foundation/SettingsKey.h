// foundation/SettingsKey.h
#pragma once
#include <windows.h>
#include "platform/mfc/CString.h"

class WideString;

// HKEY_CURRENT_USER\Software\OrvexData\, opened once and shared by the whole process; null until opened.
extern HKEY g_orxRegKey;
extern const char kOrxSettingsKeyPath[];  // "Software\\OrvexData"

bool OpenGlobalOrxRegKey();
DWORD ReadSettingDword(const char* name, DWORD defaultValue);
CString ReadSettingString(const char* name, const char* defaultValue);
bool WriteSettingString(const char* name, const char* value);
bool WriteSettingDword(const char* name, DWORD value);
LONG ToggleSettingDword(const char* name);

int InitProgramFolder();
int InitUserDataFolder();
bool GetDefaultDownloadFolder(WideString& folder);
// The program file's own path, wide: a folder outside the ANSI code page would read as "????".
bool CheckNotOnDesktop(const wchar_t* filePath);
bool IsWow64();
void BackupSettings();

// Restores the settings key from "settings.bak" and tells the user; run by OpenGlobalOrxRegKey
// when the key was missing or had lost "orxvers".
void RecoverSettings();
// An unattended start (/n, /q): the recovery is told in the program's error log, not by a box that
// would wait for someone.
void SetUnattendedStart(bool unattended);
// The per-user "QvCache" folder that holds "settings.bak", created when missing, with its final
// backslash; empty when no candidate folder exists.
CString GetSettingsCacheFolder();
