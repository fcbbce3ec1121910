// tests/support/ProgramSettings.cpp
#include "tests/support/ProgramSettings.h"
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include <gtest/gtest.h>
#include <windows.h>

namespace orxtest {

void OpenProgramSettings(const std::string& downloadsFolder)
{
    CloseGlobalOrxRegKeyForTests();
    HKEY key = NULL;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\OrvexData", 0, NULL, 0,
                                             KEY_ALL_ACCESS, NULL, &key, NULL));
    RegSetValueExA(key, "orxvers", 0, REG_SZ, reinterpret_cast<const BYTE*>("6.05"), 5);
    std::wstring folder(downloadsFolder.begin(), downloadsFolder.end());
    RegSetValueExA(key, "LocalPathW", 0, REG_NONE, reinterpret_cast<const BYTE*>(folder.c_str()),
                   static_cast<DWORD>(2 * (folder.size() + 1)));
    RegCloseKey(key);
    ASSERT_TRUE(OpenGlobalOrxRegKey());
}

} // namespace orxtest
