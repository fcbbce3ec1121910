// tests/platform/SystemLibraryTest.cpp
#include "platform/SystemLibrary.h"
#include "platform/TextHelpers.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(SystemLibrary, ComesFromTheSystemFolder)
{
    char system[MAX_PATH] = "";
    ASSERT_NE(0u, GetSystemDirectoryA(system, MAX_PATH));
    for (const char* name : {"shell32.dll", "shlwapi.dll", "secur32.dll"}) {
        SCOPED_TRACE(name);
        HMODULE module = LoadSystemLibrary(name);
        ASSERT_TRUE(module != NULL);
        char path[MAX_PATH] = "";
        ASSERT_NE(0u, GetModuleFileNameA(module, path, MAX_PATH));
        EXPECT_TRUE(StartsWithNoCase(path, system)) << path;
    }
}

// A library of the same name in the current directory is never taken, nor a name with a folder.
TEST(SystemLibrary, NeitherTheCurrentDirectoryNorAFolderPart)
{
    orxtest::ScratchFolder current{"syslib"};
    char exe[MAX_PATH] = "";
    ASSERT_NE(0u, GetModuleFileNameA(NULL, exe, MAX_PATH));
    ASSERT_TRUE(CopyFileA(exe, current.File("orxnosuch.dll").c_str(), FALSE));
    char saved[MAX_PATH] = "";
    ASSERT_NE(0u, GetCurrentDirectoryA(MAX_PATH, saved));
    ASSERT_TRUE(SetCurrentDirectoryA(current.Path().c_str()));
    HMODULE found = LoadSystemLibrary("orxnosuch.dll");
    SetCurrentDirectoryA(saved);
    EXPECT_TRUE(found == NULL);
    const char* const names[] = {"..\\shell32.dll", "C:\\windows\\system32\\shell32.dll", "sub/x.dll", "", nullptr};
    for (const char* name : names) {
        SCOPED_TRACE(name ? name : "(null)");
        EXPECT_TRUE(LoadSystemLibrary(name) == NULL);
    }
}

} // namespace
