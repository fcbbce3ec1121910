// tests/support/PatternFile.h
#pragma once
#include <string>

namespace orxtest {

// Fixture content that names its own offsets: every 16-byte line is its offset in 15 hex digits
// and a line feed ("000000000000010\n" starts at byte 16), so a range written at the wrong place
// shows where it came from.
std::string PatternBytes(__int64 offset, size_t count);

// Writes or checks a whole file of that content in blocks (sizes past 4 GiB are fine).
bool WritePatternFile(const std::string& path, __int64 size);
// True when the file is exactly `size` bytes of the pattern; else *firstBad (when given) is the
// first offset that differs, or the file's size when it is only too short or too long.
bool CheckPatternFile(const std::string& path, __int64 size, __int64* firstBad = NULL);

} // namespace orxtest
