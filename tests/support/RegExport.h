// tests/support/RegExport.h
#pragma once
#include <string>

namespace orxtest {

// The system's registry tool exports root\subKey ("HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE"):
// the ".reg" text as the tool wrote it (UTF-16 turned to ANSI, "\r\n" kept), with the place where
// this process's HKEY_CURRENT_USER really lies cut out of the key lines, so that they read
// "[HKEY_CURRENT_USER\Software\...]".  Empty when the tool failed.  A view switch ("/reg:64",
// "/reg:32") names the registry view of a 64-bit system to export from.
std::string ExportRegistryKey(const std::string& root, const std::string& subKey, const std::string& scratchFile,
                              const std::string& viewSwitch = std::string());

} // namespace orxtest
