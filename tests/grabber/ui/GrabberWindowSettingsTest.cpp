// tests/grabber/ui/GrabberWindowSettingsTest.cpp
#include "grabber/ui/GrabberWindowSettings.h"
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kColumnsKey[] = "Software\\OrvexData\\GrabberDlgLS";

void WriteValue(const char* subKey, const char* name, DWORD type, const void* data, DWORD size)
{
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, subKey, 0, NULL, 0, KEY_WRITE, NULL, &key, NULL));
    RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
}

void WriteWidth(const char* name, DWORD value)
{
    WriteValue(kColumnsKey, name, REG_DWORD, &value, sizeof value);
}

std::vector<int> Widths()
{
    int widths[GrabberWindowSettings::kColumnCount];
    GrabberWindowSettings::ReadColumnWidths(widths);
    return std::vector<int>(widths, widths + GrabberWindowSettings::kColumnCount);
}

class GrabberWindowSettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        CloseGlobalOrxRegKeyForTests();
        ASSERT_TRUE(OpenGlobalOrxRegKey());
    }
    void TearDown() override { CloseGlobalOrxRegKeyForTests(); }
    orxtest::ScratchRegistry registry;
};

TEST_F(GrabberWindowSettingsTest, ColumnWidthsFallBackToTheDefaultsOnlyWhenAllReadAsZero)
{
    const std::vector<int> defaults = {150, 80, 80, 80, 100, 250, 250};
    EXPECT_EQ(defaults, Widths()) << "no key";
    for (const char* name : {"FileName", "FileType", "Size", "Status", "Description", "URL", "SaveTo"})
        WriteWidth(name, 0);
    EXPECT_EQ(defaults, Widths()) << "all zero";
    WriteWidth("Size", 300);
    WriteWidth("SaveTo", 0xFFFFFFFF);
    const char text[] = "120";
    WriteValue(kColumnsKey, "FileName", REG_SZ, text, sizeof text);
    EXPECT_EQ((std::vector<int>{0, 0, 300, 0, 0, 0, 10000}), Widths());
}

TEST_F(GrabberWindowSettingsTest, ColumnWidthsRoundTripAsDwords)
{
    const int widths[GrabberWindowSettings::kColumnCount] = {10, 20, 30, 40, 50, 60, 70};
    GrabberWindowSettings::WriteColumnWidths(widths);
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, kColumnsKey, "Description", &type, &data));
    EXPECT_EQ((DWORD)REG_DWORD, type);
    EXPECT_EQ(std::string("\x32\0\0\0", 4), data);
    EXPECT_EQ((std::vector<int>{10, 20, 30, 40, 50, 60, 70}), Widths());
}

TEST_F(GrabberWindowSettingsTest, PlacementIsTheSystemsFortyFourBytesOfTypeZero)
{
    WINDOWPLACEMENT placement = {};
    EXPECT_FALSE(GrabberWindowSettings::ReadPlacement(&placement));
    placement.length = sizeof placement;
    placement.showCmd = SW_SHOWMAXIMIZED;
    placement.rcNormalPosition = {10, 20, 700, 420};
    GrabberWindowSettings::WritePlacement(placement);
    DWORD type = 7;
    std::string data;
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData", "GrabberWindowPlacement", &type, &data));
    EXPECT_EQ((DWORD)REG_NONE, type);
    ASSERT_EQ(44u, data.size());
    EXPECT_EQ(0, memcmp(&placement, data.data(), 44));
    WINDOWPLACEMENT back = {};
    ASSERT_TRUE(GrabberWindowSettings::ReadPlacement(&back));
    EXPECT_EQ((UINT)SW_SHOWMAXIMIZED, back.showCmd);
    EXPECT_EQ(700, back.rcNormalPosition.right);
}

TEST_F(GrabberWindowSettingsTest, AStoredPlacementOfAnotherSizeIsNotApplied)
{
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    placement.rcNormalPosition = {1, 2, 3, 4};
    struct Case {
        DWORD size;
        UINT length;
    };
    for (const Case& c : {Case{43, 44}, Case{44, 40}, Case{44, 0}, Case{0, 44}}) {
        SCOPED_TRACE(testing::Message() << c.size << " " << c.length);
        placement.length = c.length;
        WriteValue("Software\\OrvexData", "GrabberWindowPlacement", REG_NONE, &placement, c.size);
        WINDOWPLACEMENT back = {};
        back.rcNormalPosition.right = 99;
        EXPECT_FALSE(GrabberWindowSettings::ReadPlacement(&back));
        EXPECT_EQ(99, back.rcNormalPosition.right);
    }
    std::string longer(48, '\0');
    WINDOWPLACEMENT back = {};
    WriteValue("Software\\OrvexData", "GrabberWindowPlacement", REG_NONE, longer.data(), 48);
    EXPECT_FALSE(GrabberWindowSettings::ReadPlacement(&back));
}

TEST_F(GrabberWindowSettingsTest, TheStatisticsWindowShowsUnlessClosedBefore)
{
    EXPECT_TRUE(GrabberWindowSettings::StatisticsShown());
    ASSERT_TRUE(WriteSettingDword("GrStVsbt", 0));
    EXPECT_FALSE(GrabberWindowSettings::StatisticsShown());
    ASSERT_TRUE(WriteSettingDword("GrStVsbt", 1));
    EXPECT_TRUE(GrabberWindowSettings::StatisticsShown());
}

} // namespace
