// scheduler/SafeFileWrite.h
#pragma once
#include <string>

// Writes the whole content to a file beside the target and then moves it over the target, so a
// crash or a failed write leaves the previous file as it was.  False (with the system's last
// error) when any step fails; nothing is left beside the target then.
bool WriteFileReplacing(const char* path, const void* data, size_t size);

// Reads a whole file of at most maxSize bytes; false when it cannot be opened or read whole, or
// when it is longer.
bool ReadWholeFileBounded(const char* path, size_t maxSize, std::string& content);
