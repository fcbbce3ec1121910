// tests/foundation/SettingsKeyTest.cpp
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include "foundation/GlobalErrorLog.h"
#include "platform/MessageBoxSeam.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <shlwapi.h>
#include <string>

namespace {

// Every test starts with no settings key and an empty cache folder; message boxes are counted.
class SettingsKeyTest : public testing::Test {
protected:
    void SetUp() override
    {
        CloseGlobalOrxRegKeyForTests();
        SHDeleteKeyA(HKEY_CURRENT_USER, kOrxSettingsKeyPath);
        SetSettingsCacheFolderForTests(m_cache.Path().c_str());
        SetMessageBoxHandler([this](HWND, const char* text, const char*, UINT) {
            m_boxes.push_back(text ? text : "");
            return IDOK;
        });
        ASSERT_TRUE(OpenGlobalOrxRegKey());
    }
    void TearDown() override
    {
        CloseGlobalOrxRegKeyForTests();
        SetSettingsCacheFolderForTests("");
        SetMessageBoxHandler(nullptr);
    }
    void SetRaw(const char* name, DWORD type, const void* data, DWORD size)
    {
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(g_orxRegKey, name, 0, type, static_cast<const BYTE*>(data), size));
    }
    bool RawValue(const char* name, DWORD* type, std::string* data)
    {
        return orxtest::RawReadValue(HKEY_CURRENT_USER, kOrxSettingsKeyPath, name, type, data);
    }

    orxtest::ScratchFolder m_cache{"skc"};
    std::vector<std::string> m_boxes;
};

TEST_F(SettingsKeyTest, FirstStartCreatesTheKeySilently)
{
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\OrvexData", 0, KEY_READ, &key));
    RegCloseKey(key);
    EXPECT_TRUE(m_boxes.empty());
    HKEY before = g_orxRegKey;
    EXPECT_TRUE(OpenGlobalOrxRegKey());
    EXPECT_EQ(before, g_orxRegKey) << "the key is opened once per process";
}

TEST_F(SettingsKeyTest, UnreadableVersionIsLoggedNotRecovered)
{
    ASSERT_TRUE(orxtest::WriteWholeFile(m_cache.File("settings.bak"), "any"));
    std::string longVersion(100, 'v');
    ASSERT_TRUE(WriteSettingString("orxvers", longVersion.c_str()));
    std::string logPath = GlobalErrorLog().GetPath();
    DeleteFileA(logPath.c_str());
    CloseGlobalOrxRegKeyForTests();
    ASSERT_TRUE(OpenGlobalOrxRegKey());
    std::string log;
    ASSERT_TRUE(orxtest::ReadWholeFile(logPath, &log));
    EXPECT_NE(std::string::npos, log.find("Reading of orxvers failed, errCode = 234\r\n"));
    EXPECT_TRUE(m_boxes.empty()) << "a version that exists is no sign of damage";
}

TEST_F(SettingsKeyTest, DwordValuesAndTheirDefaults)
{
    EXPECT_EQ(77u, ReadSettingDword("Missing", 77));
    EXPECT_TRUE(WriteSettingDword("Number", 0xDEADBEEF));
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(RawValue("Number", &type, &data));
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
    EXPECT_EQ(std::string("\xEF\xBE\xAD\xDE", 4), data);
    EXPECT_EQ(0xDEADBEEFu, ReadSettingDword("Number", 1));

    const char eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    SetRaw("Long", REG_BINARY, eight, sizeof(eight));
    EXPECT_EQ(9u, ReadSettingDword("Long", 9)) << "a value longer than 4 bytes gives the default";
}

TEST_F(SettingsKeyTest, StringValuesAndTheirDefaults)
{
    EXPECT_EQ(CString("fallback"), ReadSettingString("Missing", "fallback"));
    EXPECT_EQ(CString(""), ReadSettingString("Missing", NULL));

    EXPECT_TRUE(WriteSettingString("Text", "C:\\Downloads\\"));
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(RawValue("Text", &type, &data));
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    EXPECT_EQ(std::string("C:\\Downloads\\\0", 14), data) << "stored with its terminator";
    EXPECT_EQ(CString("C:\\Downloads\\"), ReadSettingString("Text", "x"));

    EXPECT_TRUE(WriteSettingString("Empty", ""));
    EXPECT_EQ(CString(""), ReadSettingString("Empty", "x"));

    SetRaw("Unterminated", REG_BINARY, "abc", 3);
    EXPECT_EQ(CString("abc"), ReadSettingString("Unterminated", "x"));
}

TEST_F(SettingsKeyTest, ToggleFlipsOnlyExistingValues)
{
    struct Case {
        DWORD stored;
        DWORD expected;
    } cases[] = {{5, 0}, {0, 1}, {1, 0}, {0xFFFFFFFF, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(WriteSettingDword("Flag", c.stored));
        EXPECT_EQ(ERROR_SUCCESS, ToggleSettingDword("Flag"));
        DWORD type = 0;
        std::string data;
        ASSERT_TRUE(RawValue("Flag", &type, &data));
        EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
        EXPECT_EQ(c.expected, ReadSettingDword("Flag", 99));
    }
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, ToggleSettingDword("NoSuchFlag"));
    DWORD type = 0;
    std::string data;
    EXPECT_FALSE(RawValue("NoSuchFlag", &type, &data)) << "a missing value is not created";
}

TEST_F(SettingsKeyTest, ValueOperationsFailCleanlyWithoutTheKey)
{
    CloseGlobalOrxRegKeyForTests();
    EXPECT_EQ(3u, ReadSettingDword("Any", 3));
    EXPECT_EQ(CString("d"), ReadSettingString("Any", "d"));
    EXPECT_FALSE(WriteSettingDword("Any", 1));
    EXPECT_FALSE(WriteSettingString("Any", "x"));
    EXPECT_NE(ERROR_SUCCESS, ToggleSettingDword("Any"));
}

} // namespace
