// tests/engine/FixtureBytes.h
// For the format tests: the made fixture files, and little-endian fields to lay out bytes by hand.
#pragma once
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <string>

namespace orxtest {

#ifdef ORX_ENGINE_FIXTURES
inline std::string Fixture(const char* name)
{
    std::string data;
    EXPECT_TRUE(orxtest::ReadWholeFile(std::string(ORX_ENGINE_FIXTURES) + name, &data)) << name;
    return data;
}
#endif

inline std::string Le16(unsigned v)
{
    return std::string{(char)(v & 0xFF), (char)((v >> 8) & 0xFF)};
}

inline std::string Le32(DWORD v)
{
    return Le16(v & 0xFFFF) + Le16(v >> 16);
}

} // namespace orxtest
