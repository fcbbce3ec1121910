// tests/urlmodel/FileTypeLibraryImportsTest.cpp
// Runs from a folder of its own beside a stand-in "orxftype.dll" that imports "orxplanted.dll",
// which is not there (tests/urlmodel/CMakeLists.txt).
#include "urlmodel/ContentSniffing.h"
#include "tests/support/ScratchFolder.h"
#include "tests/urlmodel/SiteStoreTestSupport.h"
#include <gtest/gtest.h>
#include <string>

namespace {

std::string ProgramFolder()
{
    char exe[MAX_PATH];
    GetModuleFileNameA(NULL, exe, MAX_PATH);
    std::string folder(exe);
    folder.resize(folder.rfind('\\') + 1);
    return folder;
}

TEST(FileTypeLibraryImportsTest, TheLibrarysImportsNeverComeFromTheCurrentFolder)
{
    orxtest::FreshSettingsKey();
    const std::string library = ProgramFolder() + "orxftype.dll";
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(library.c_str()));
    orxtest::ScratchFolder current("cwd");
    // The planted library, as tests/platform/CMakeLists.txt builds it.
    ASSERT_TRUE(CopyFileA((ProgramFolder() + "..\\..\\platform\\library_fixtures\\orxplanted.dll").c_str(),
                          current.File("orxplanted.dll").c_str(), FALSE));
    char old[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, old);
    ASSERT_TRUE(SetCurrentDirectoryA(current.Path().c_str()));

    LoadFileTypeLibrary();
    EXPECT_EQ(nullptr, GetOrxFileType());
    EXPECT_EQ(nullptr, GetModuleHandleA("orxplanted.dll"));
    // The usual search takes the import from the current folder: that is what was refused.
    HMODULE usual = LoadLibraryExA(library.c_str(), NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
    EXPECT_NE(nullptr, usual);
    if (usual)
        FreeLibrary(usual);
    SetCurrentDirectoryA(old);
}

} // namespace
