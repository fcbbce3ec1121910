// tests/foundation/WindowsVersionTest.cpp
#include "foundation/WindowsVersion.h"
#include <gtest/gtest.h>
#include <windows.h>

namespace {

TEST(WindowsVersionTest, FlagsOfEachSystemFamily)
{
    struct Case {
        const char* name;
        unsigned long platform, major, minor;
        bool nt, vista, win7, wide;
    } cases[] = {
        {"Windows 95", VER_PLATFORM_WIN32_WINDOWS, 4, 0, false, false, false, false},
        {"Windows ME", VER_PLATFORM_WIN32_WINDOWS, 4, 90, false, false, false, false},
        {"NT 4", VER_PLATFORM_WIN32_NT, 4, 0, true, false, false, true},
        {"XP", VER_PLATFORM_WIN32_NT, 5, 1, true, false, false, true},
        {"Server 2003", VER_PLATFORM_WIN32_NT, 5, 2, true, false, false, true},
        {"Vista", VER_PLATFORM_WIN32_NT, 6, 0, true, true, false, true},
        {"Windows 7", VER_PLATFORM_WIN32_NT, 6, 1, true, true, true, true},
        {"Windows 8", VER_PLATFORM_WIN32_NT, 6, 2, true, true, true, true},
        // A later major version with minor 0 is still later than Windows 7.
        {"Windows 10", VER_PLATFORM_WIN32_NT, 10, 0, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApplyWindowsVersion(c.platform, c.major, c.minor);
        EXPECT_EQ(c.nt, g_isNtFamily);
        EXPECT_EQ(c.vista, g_isVistaOrLater);
        EXPECT_EQ(c.win7, g_isWin7OrLater);
        EXPECT_EQ(c.wide, g_wideFileFunctions);
        EXPECT_EQ(c.major, g_winMajorVersion);
    }
}

TEST(WindowsVersionTest, FlagsSetOnceAreKept)
{
    ApplyWindowsVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 10);
    EnsureWindowsVersionFlags();
    EXPECT_FALSE(g_isNtFamily) << "a version already applied is not read again";
    InitWindowsVersionFlags();
    OSVERSIONINFOA info = {sizeof(info)};
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwPlatformId == VER_PLATFORM_WIN32_NT, g_isNtFamily);
    EXPECT_EQ(info.dwMajorVersion, g_winMajorVersion);
}

} // namespace
