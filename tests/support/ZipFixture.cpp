// tests/support/ZipFixture.cpp
#include "tests/support/ZipFixture.h"
#include <zlib.h>

namespace orxtest {

namespace {

void Put16(std::string& out, unsigned value)
{
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>((value >> 8) & 0xff);
}

void Put32(std::string& out, unsigned long value)
{
    Put16(out, value & 0xffff);
    Put16(out, (value >> 16) & 0xffff);
}

} // namespace

std::string MakeStoredZip(const std::vector<ZipEntry>& entries)
{
    std::string local, central;
    for (const ZipEntry& entry : entries) {
        unsigned long crc = crc32(0, reinterpret_cast<const Bytef*>(entry.bytes.data()), static_cast<uInt>(entry.bytes.size()));
        unsigned long size = entry.declaredBytes >= 0 ? static_cast<unsigned long>(entry.declaredBytes)
                                                      : static_cast<unsigned long>(entry.bytes.size());
        unsigned long offset = static_cast<unsigned long>(local.size());
        Put32(local, 0x04034b50);
        Put16(local, 10);
        Put16(local, 0);
        Put16(local, 0);  // stored
        Put32(local, 0);
        Put32(local, crc);
        Put32(local, size);
        Put32(local, size);
        Put16(local, static_cast<unsigned>(entry.name.size()));
        Put16(local, 0);
        local += entry.name + entry.bytes;
        Put32(central, 0x02014b50);
        Put16(central, 20);
        Put16(central, 10);
        Put16(central, 0);
        Put16(central, 0);
        Put32(central, 0);
        Put32(central, crc);
        Put32(central, size);
        Put32(central, size);
        Put16(central, static_cast<unsigned>(entry.name.size()));
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put32(central, 0);
        Put32(central, offset);
        central += entry.name;
    }
    std::string out = local + central;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<unsigned>(entries.size()));
    Put16(out, static_cast<unsigned>(entries.size()));
    Put32(out, static_cast<unsigned long>(central.size()));
    Put32(out, static_cast<unsigned long>(local.size()));
    Put16(out, 0);
    return out;
}

} // namespace orxtest
