// tests/platform/SystemLibraryTest.cpp
#include "platform/SystemLibrary.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <string>

namespace {

// The libraries of tests/platform/CMakeLists.txt, beside this program's folder.
std::string FixtureFolder()
{
    char exe[MAX_PATH];
    GetModuleFileNameA(NULL, exe, MAX_PATH);
    std::string folder(exe);
    folder.resize(folder.rfind('\\') + 1);
    return folder + "platform\\library_fixtures\\";
}

std::string SystemFolder()
{
    char system[MAX_PATH];
    GetSystemDirectoryA(system, MAX_PATH);
    return system;
}

std::string ModulePath(HMODULE module)
{
    char path[MAX_PATH] = "";
    GetModuleFileNameA(module, path, MAX_PATH);
    return path;
}

// Runs with a folder as the current one and puts the old one back.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::string& folder)
    {
        GetCurrentDirectoryA(MAX_PATH, m_old);
        EXPECT_TRUE(SetCurrentDirectoryA(folder.c_str()));
    }
    ~CurrentFolder() { SetCurrentDirectoryA(m_old); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    char m_old[MAX_PATH] = "";
};

class SystemLibraryTest : public testing::Test {
protected:
    void Plant(const orxtest::ScratchFolder& folder, const char* name)
    {
        ASSERT_TRUE(CopyFileA((FixtureFolder() + name).c_str(), folder.File(name).c_str(), FALSE)) << name;
    }
    orxtest::ScratchFolder m_current{"cwd"};
    orxtest::ScratchFolder m_library{"lib"};
};

TEST_F(SystemLibraryTest, SystemLibrariesComeFromTheSystemFolder)
{
    for (const char* name : {"secur32.dll", "security.dll", "urlmon.dll"}) {
        SCOPED_TRACE(name);
        HMODULE module = LoadSystemLibrary(name);
        ASSERT_NE(nullptr, module);
        EXPECT_EQ(0, lstrcmpiA((SystemFolder() + "\\" + name).c_str(), ModulePath(module).c_str()));
        FreeLibrary(module);
    }
}

// A library of that name in the current folder is what a bare LoadLibrary takes.
TEST_F(SystemLibraryTest, ALibraryInTheCurrentFolderIsNeverTaken)
{
    Plant(m_current, "orxplanted.dll");
    CurrentFolder current(m_current.Path());
    EXPECT_EQ(nullptr, LoadSystemLibrary("orxplanted.dll"));
    HMODULE planted = LoadLibraryA("orxplanted.dll");
    ASSERT_NE(nullptr, planted);  // the plant itself loads: the refusal above is the loader's choice
    FreeLibrary(planted);
}

TEST_F(SystemLibraryTest, NamesWithAPathAreRefused)
{
    const std::string full = SystemFolder() + "\\secur32.dll";
    const char* const names[] = {"..\\secur32.dll", "sub/secur32.dll", full.c_str(), "C:secur32.dll", "", "..", NULL};
    for (const char* name : names) {
        SCOPED_TRACE(name ? name : "(null)");
        SetLastError(0);
        EXPECT_EQ(nullptr, LoadSystemLibrary(name));
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    }
}

// What an outside library imports comes from its own folder or the system folder, never from the
// current one.
TEST_F(SystemLibraryTest, ImportsOfALibraryNeverComeFromTheCurrentFolder)
{
    Plant(m_library, "orxdependent.dll");
    Plant(m_current, "orxplanted.dll");
    const std::string path = m_library.File("orxdependent.dll");
    {
        CurrentFolder current(m_current.Path());
        EXPECT_EQ(nullptr, LoadLibraryFromFolder(path.c_str()));
        EXPECT_EQ(nullptr, GetModuleHandleA("orxplanted.dll"));
    }
    Plant(m_library, "orxplanted.dll");
    CurrentFolder current(m_current.Path());
    HMODULE module = LoadLibraryFromFolder(path.c_str());
    ASSERT_NE(nullptr, module);
    typedef int (*ValueFunction)();
    ValueFunction value = reinterpret_cast<ValueFunction>(GetProcAddress(module, "OrxDependentValue"));
    ASSERT_NE(nullptr, value);
    EXPECT_EQ(8, value());
    EXPECT_EQ(0, lstrcmpiA(m_library.File("orxplanted.dll").c_str(),
                           ModulePath(GetModuleHandleA("orxplanted.dll")).c_str()));
    FreeLibrary(module);

    SetLastError(0);
    EXPECT_EQ(nullptr, LoadLibraryFromFolder("orxdependent.dll"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

// A library of the same name in the current directory is never taken, nor a name with a folder.
TEST(SystemLibraryNames, NeitherTheCurrentDirectoryNorAFolderPart)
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
