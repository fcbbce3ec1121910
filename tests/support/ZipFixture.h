// tests/support/ZipFixture.h
#pragma once
#include <string>
#include <vector>

namespace orxtest {

// One entry of a stored (uncompressed) zip archive.  declaredBytes >= 0 replaces the size the
// directory states, for archives that lie about it.
struct ZipEntry {
    std::string name;
    std::string bytes;
    long long declaredBytes = -1;
};

// The archive's bytes: local headers, data, central directory and its end record.
std::string MakeStoredZip(const std::vector<ZipEntry>& entries);

} // namespace orxtest
