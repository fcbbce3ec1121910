// grabber/links/WideFiles.h
#pragma once
#include <string>

// Whole-file reads and writes by wide path, so that a folder outside the ANSI code page works.

// The whole file, read for shared reading; false when it cannot be opened or read whole, or when it
// is longer than maxSize bytes.
bool ReadWholeFileWide(const wchar_t* path, __int64 maxSize, std::string& content);

// Writes the content beside the target ("<path>.new"), flushes it and then moves it over the target,
// so a failure at any step leaves the old file as it was.  False with the system's last error; nothing
// is left beside the target then.
bool WriteFileReplacingWide(const wchar_t* path, const void* data, size_t size);

// The file's length, or -1 when it cannot be opened.
__int64 FileLengthWide(const wchar_t* path);
