// tests/scheduler/SpeedLimiterSettingsTest.cpp
#include "scheduler/SpeedLimiterSettings.h"
#include "foundation/SettingsKey.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <shlwapi.h>
#include <string>

namespace {

class SpeedLimiterSettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\OrvexData");
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\OrvexData", 0, NULL, 0, KEY_ALL_ACCESS,
                                                 NULL, &g_orxRegKey, NULL));
    }
    void TearDown() override
    {
        RegCloseKey(g_orxRegKey);
        g_orxRegKey = NULL;
    }
    void SetValue(const char* name, DWORD value) { WriteSettingDword(name, value); }
    std::string Stored(const char* name)
    {
        DWORD type = 0;
        std::string data = "<missing>";
        orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData", name, &type, &data);
        return data;
    }
};

std::string Dword(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

TEST_F(SpeedLimiterSettingsTest, WithoutValuesTenKilobytesAndOff)
{
    SpeedLimiterSettings settings;
    settings.Load();
    EXPECT_EQ(10240, settings.maxSpeed);
    EXPECT_EQ(0, settings.limiterOn);
    EXPECT_EQ(0, settings.turnOnAtStart);
    EXPECT_EQ(0, settings.showCheckbox);
    EXPECT_EQ(0, settings.rememberExceptions);
}

TEST_F(SpeedLimiterSettingsTest, StoredMaximumInKilobytes)
{
    struct Case {
        DWORD stored;
        __int64 maxSpeed;
    } cases[] = {
        {0, 10240},
        {1, 1024},
        {256, 262144},
        {0x80000000u, 0x80000000LL * 1024},  // taken as unsigned
        {0xFFFFFFFFu, 0xFFFFFFFFLL * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        SetValue("sls_maxSpeed", c.stored);
        SpeedLimiterSettings settings;
        settings.Load();
        EXPECT_EQ(c.maxSpeed, settings.maxSpeed);
        settings.Save();
        EXPECT_EQ(Dword(static_cast<DWORD>(c.maxSpeed / 1024)), Stored("sls_maxSpeed"));
    }
}

TEST_F(SpeedLimiterSettingsTest, KilobytesFromTheUser)
{
    const __int64 cases[][2] = {{0, 10240},
                                {-5, 10240},
                                {10, 10240},
                                {4194304, 4194304LL * 1024},
                                {0xFFFFFFFFLL, SpeedLimiterSettings::kLargestMaxSpeed},
                                {0x100000000LL, SpeedLimiterSettings::kLargestMaxSpeed},
                                {0x7FFFFFFFFFFFFFFFLL, SpeedLimiterSettings::kLargestMaxSpeed}};
    for (const auto& c : cases)
        EXPECT_EQ(c[1], SpeedLimiterSettings::MaxSpeedFromKBytes(c[0])) << c[0];
}

TEST_F(SpeedLimiterSettingsTest, TurnOnAtStartTurnsTheLimiterOn)
{
    SetValue("sls_bTOOst", 5);
    SetValue("sls_bShChb", 1);
    SetValue("sls_bRemIndEx", 0);
    SpeedLimiterSettings settings;
    settings.Load();
    EXPECT_EQ(1, settings.turnOnAtStart);
    EXPECT_EQ(1, settings.limiterOn);
    EXPECT_EQ(1, settings.showCheckbox);
    EXPECT_EQ(0, settings.rememberExceptions);
    settings.SetLimiterOn(false);
    SpeedLimiterValues values = settings.Snapshot();
    EXPECT_EQ(0, values.limiterOn);
    EXPECT_EQ(10240, values.maxSpeed);
    settings.Save();
    EXPECT_EQ(Dword(1), Stored("sls_bTOOst"));
    EXPECT_EQ(Dword(10), Stored("sls_maxSpeed"));
    EXPECT_EQ(Dword(0), Stored("sls_bRemIndEx"));
}

TEST_F(SpeedLimiterSettingsTest, TextsOfTheDialogsEdit)
{
    struct Case {
        const char* text;
        __int64 maxSpeed;
    } cases[] = {
        {"", 10240},
        {"0", 10240},
        {"abc", 10240},
        {"-20", 10240},
        {"12abc", 12288},
        {"256", 262144},
        {"99999999999999999999999", SpeedLimiterSettings::kLargestMaxSpeed},
        {nullptr, 10240},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.maxSpeed, SpeedLimiterSettings::MaxSpeedFromText(c.text)) << (c.text ? c.text : "null");
}

// A value that cannot be read as a DWORD leaves its field.
TEST_F(SpeedLimiterSettingsTest, UnreadableValuesLeaveTheirFields)
{
    RegSetValueExA(g_orxRegKey, "sls_maxSpeed", 0, REG_SZ, reinterpret_cast<const BYTE*>("100"), 4);
    RegSetValueExA(g_orxRegKey, "sls_bShChb", 0, REG_BINARY, reinterpret_cast<const BYTE*>("\x01"), 1);
    SpeedLimiterSettings settings;
    settings.maxSpeed = 5000;
    settings.showCheckbox = 1;
    settings.Load();
    EXPECT_EQ(5000, settings.maxSpeed);
    EXPECT_EQ(1, settings.showCheckbox);
}

} // namespace
