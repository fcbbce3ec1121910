// tests/app/CDownloaderDlgChecksTest.cpp
// The companion files counted missing from the program folder, and the cleaner-program check.
#include "app/CDownloaderDlg.h"
#include "foundation/AppGlobals.h"
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(CDownloaderDlgChecksTest, MissingCompanionFiles)
{
    orxtest::ScratchFolder program("program");
    g_programFolder = program.Path().c_str();
    const int all = IsWow64() ? 17 : 12;
    EXPECT_EQ(all, CDownloaderDlg::CountMissingProgramFiles());
    ASSERT_TRUE(orxtest::WriteWholeFile(program.File("OrxGrHlp.exe"), "MZ"));
    ASSERT_TRUE(orxtest::WriteWholeFile(program.File("OrxAppTypeInfo.tlb"), "MSFT"));
    EXPECT_EQ(all - 2, CDownloaderDlg::CountMissingProgramFiles());
    g_programFolder.Empty();
}

// The cleaner found through its uninstall record; with SPChecked present the answer is 0 whatever
// is installed.
TEST(CDownloaderDlgChecksTest, TheCleanerCheck)
{
    orxtest::ScratchRegistry registry;
    orxtest::ScratchFolder installed("spyhunter");
    CloseGlobalOrxRegKeyForTests();
    ASSERT_TRUE(OpenGlobalOrxRegKey());
    const char kUninstall[] =
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{EE5B8E34-973C-4FBE-AC83-99F064009FC7}";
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
    CloseGlobalOrxRegKeyForTests();
}

} // namespace
