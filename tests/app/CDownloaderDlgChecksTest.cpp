// tests/app/CDownloaderDlgChecksTest.cpp
// The companion files counted missing from the program folder, and the cleaner-program check.
#include "app/CDownloaderDlg.h"
#include "foundation/AppGlobals.h"
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include "foundation/WideString.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <string>

namespace {

// In a plain folder and in one outside the ANSI code page (whose narrow form reads "????").
TEST(CDownloaderDlgChecksTest, MissingCompanionFiles)
{
    orxtest::ScratchFolder program("program");
    const std::wstring base(program.Path().begin(), program.Path().end());
    for (const std::wstring& sub : {std::wstring(L"plain\\"), std::wstring(L"\x041F\x0440\x043E\x0433\\")}) {
        SCOPED_TRACE(sub.size());
        const std::wstring folder = base + sub;
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), NULL));
        g_programFolderW = folder.c_str();
        char narrow[MAX_PATH] = "";
        WideCharToMultiByte(CP_ACP, 0, folder.c_str(), -1, narrow, MAX_PATH, NULL, NULL);
        g_programFolder = narrow;
        const int all = IsWow64() ? 17 : 12;
        EXPECT_EQ(all, CDownloaderDlg::CountMissingProgramFiles());
        for (const wchar_t* name : {L"OrxGrHlp.exe", L"OrxAppTypeInfo.tlb"}) {
            HANDLE file = CreateFileW((folder + name).c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL);
            ASSERT_NE(INVALID_HANDLE_VALUE, file);
            CloseHandle(file);
        }
        EXPECT_EQ(all - 2, CDownloaderDlg::CountMissingProgramFiles());
    }
    g_programFolder.Empty();
    g_programFolderW = L"";
}

// The cleaner found through its uninstall record; with SPChecked present the answer is 0 whatever
// is installed.
TEST(CDownloaderDlgChecksTest, TheCleanerCheck)
{
    orxtest::ScratchRegistry registry;
    orxtest::ScratchFolder installed("spyhunter");
    CloseGlobalOrxRegKeyForTests();
    ASSERT_TRUE(OpenGlobalOrxRegKey());
    EXPECT_STREQ("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{EE5B8E34-973C-4FBE-AC83-99F064009FC7}",
                 CDownloaderDlg::cleanerUninstallKey);
    // A record of this test's own: the window tests running beside it look for the cleaner too.
    const std::string recordKey = "SOFTWARE\\OrvexTests\\Cleaner" + std::to_string(GetCurrentProcessId());
    const char* const kUninstall = recordKey.c_str();
    const char* const previousKey = CDownloaderDlg::cleanerUninstallKey;
    CDownloaderDlg::cleanerUninstallKey = kUninstall;
    EXPECT_EQ(0, CDownloaderDlg::CheckSpyHunter());
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, kUninstall, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL));
    std::string location = installed.Path().substr(0, installed.Path().size() - 1);
    RegSetValueExA(key, "InstallLocation", 0, REG_SZ, (const BYTE*)location.c_str(), (DWORD)location.size() + 1);
    RegCloseKey(key);
    EXPECT_EQ(0, CDownloaderDlg::CheckSpyHunter()) << "no program in the folder";
    ASSERT_TRUE(orxtest::WriteWholeFile(installed.File("SpyHunter.exe"), "MZ"));
    EXPECT_EQ(1, CDownloaderDlg::CheckSpyHunter());
    WriteSettingDword("SPChecked", 1);
    EXPECT_EQ(0, CDownloaderDlg::CheckSpyHunter());
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kUninstall);
    CDownloaderDlg::cleanerUninstallKey = previousKey;
    CloseGlobalOrxRegKeyForTests();
}

} // namespace
