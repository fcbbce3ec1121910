// integration/ExtensionPackage.h
#pragma once
#include <string>

// The extension package is a zip archive that may have been fetched: before anything is written
// every entry is checked, and a package with one bad entry writes nothing.
const int kMaxPackageEntries = 256;
const __int64 kMaxPackageEntryBytes = 16 * 1024 * 1024;
const __int64 kMaxPackageBytes = 64 * 1024 * 1024;

// The entry's place below the folder (ending with a backslash), "/" turned into "\"; false for a
// name that is empty, absolute, holds "..", ":" or a control character, has an empty, device or
// dot-ended part, or would leave the folder.
bool PackageEntryTarget(const std::string& folder, const char* entryName, std::string& target);

// Unpacks the package into the folder (created when missing).  0 when every entry was written;
// a file in use is written beside it with "~~" and takes its place at the next restart.  A
// refused package gives -1 before any write.
int UnpackExtensionPackage(const char* packagePath, const std::string& folder);

// Sets the folder's creation and last-write times to now.
void TouchFolder(const char* folder);
