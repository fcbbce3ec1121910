// tests/app/SingleInstanceTest.cpp
#include "app/DownloaderCmdLine.h"
#include "app/SingleInstance.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Only this program of this user and session may ever be ended as a stale instance.
TEST(SingleInstanceTest, OnlyTheSameProgramCountsAsAnInstance)
{
    EXPECT_TRUE(IsSameProgramOfSameUser(GetCurrentProcessId()));
    char system[MAX_PATH];
    GetSystemDirectoryA(system, MAX_PATH);
    std::string command = "\"" + std::string(system) + "\\cmd.exe\" /c pause";
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    STARTUPINFOA startup = {sizeof(startup)};
    PROCESS_INFORMATION other = {};
    ASSERT_TRUE(CreateProcessA(NULL, line.data(), NULL, NULL, FALSE, CREATE_NO_WINDOW | CREATE_SUSPENDED, NULL, system,
                               &startup, &other));
    EXPECT_FALSE(IsSameProgramOfSameUser(other.dwProcessId));
    TerminateProcess(other.hProcess, 0);
    WaitForSingleObject(other.hProcess, 10000);
    CloseHandle(other.hThread);
    CloseHandle(other.hProcess);
    EXPECT_FALSE(IsSameProgramOfSameUser(0xFFFFFFF0));
}

TEST(SingleInstanceTest, HandOverValuesNotGivenAreDeleted)
{
    orxtest::ScratchRegistry registry;
    ASSERT_TRUE(registry.IsActive());
    DownloaderCmdLine first;
    first.url = "http://a.example/1.zip";
    first.folderW = L"C:\\\x041F\x0440\x043E\x0433";
    first.localNameW = L"one.zip";
    ASSERT_TRUE(WriteHandOverValues(first));
    // Wide, as given.
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\OrvexData", 0, KEY_READ, &key));
    wchar_t folder[64] = L"";
    DWORD size = sizeof(folder) - sizeof(wchar_t);
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, L"LastDirCmdLine", NULL, NULL, (BYTE*)folder, &size));
    RegCloseKey(key);
    EXPECT_STREQ(L"C:\\\x041F\x0440\x043E\x0433", folder);
    DownloaderCmdLine second;
    second.url = "http://a.example/2.zip";
    second.folderW = L"C";  // one character: not given
    ASSERT_TRUE(WriteHandOverValues(second));
    std::string data;
    DWORD type = 0;
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData", "LastUrlCmdLine", &type, &data));
    EXPECT_EQ(std::string("http://a.example/2.zip", 23), data);
    EXPECT_FALSE(orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData", "LastDirCmdLine", &type, &data));
    EXPECT_FALSE(orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData", "LastFileCmdLine", &type, &data));
}

} // namespace
