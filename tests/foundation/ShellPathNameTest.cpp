// tests/foundation/ShellPathNameTest.cpp
#include "foundation/ShellPathName.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <string>

namespace {

TEST(GetShellPathNameTest, ShortNamesComeBackInTheirLongForm)
{
    orxtest::ScratchFolder scratch("spn");
    std::string longFolder = scratch.Path() + "Long Folder Name For Shell";
    ASSERT_TRUE(CreateDirectoryA(longFolder.c_str(), NULL));
    std::string longFile = longFolder + "\\A Rather Long File Name.txt";
    ASSERT_TRUE(orxtest::WriteWholeFile(longFile, "x"));
    char shortPath[MAX_PATH] = "";
    ASSERT_NE(0u, GetShortPathNameA(longFile.c_str(), shortPath, MAX_PATH));
    ASSERT_NE(nullptr, strchr(shortPath, '~')) << shortPath;

    EXPECT_EQ(0, lstrcmpiA(longFile.c_str(), GetShellPathName(shortPath))) << shortPath;
    EXPECT_EQ(0, lstrcmpiA(longFile.c_str(), GetShellPathName(longFile.c_str())));
}

TEST(GetShellPathNameTest, WhatTheShellCannotParseIsReturnedUnchanged)
{
    for (const char* path : {"Q:\\NOSUCH~1\\FILE~1.TXT", "relative~1\\x", ""}) {
        SCOPED_TRACE(path);
        EXPECT_STREQ(path, GetShellPathName(path));
    }
    EXPECT_STREQ("", GetShellPathName(NULL));
}

} // namespace
