// tests/support/RegExport.h
#pragma once
#include <string>

namespace orxtest {

// The system's registry tool exports root\subKey ("HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE"):
// the ".reg" text as the tool wrote it (UTF-16 turned to ANSI, "\r\n" kept), with the place where
// this process's HKEY_CURRENT_USER really lies cut out of the key lines, so that they read
// "[HKEY_CURRENT_USER\Software\...]".  Empty when the tool failed.
std::string ExportRegistryKey(const std::string& root, const std::string& subKey, const std::string& scratchFile);

} // namespace orxtest
