// tests/dialogs/StartImmediatelySettingTest.cpp
#include "dialogs/StartImmediatelySetting.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "platform/MessageBoxSeam.h"
#include "tests/urlmodel/SiteStoreTestSupport.h"
#include <gtest/gtest.h>
#include <string>

namespace {

class StartImmediatelySettingTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        orxtest::FreshSettingsKey();
    }
    int m_boxes = 0;
    std::string m_caption;
    ScopedMessageBoxHandler m_handler{[this](HWND owner, const char*, const char* caption, UINT flags) {
        EXPECT_EQ(NULL, owner);
        EXPECT_NE(0u, flags & MB_SETFOREGROUND);
        m_caption = caption;
        ++m_boxes;
        return IDOK;
    }};
};

TEST_F(StartImmediatelySettingTest, NoticeOncePerUserAndNeverWhenNotStartingAtOnce)
{
    StartImmediatelySetting setting;
    setting.Load();
    EXPECT_EQ(1, setting.startImmediately);
    EXPECT_TRUE(setting.ShowDownloadLaterNotice());
    EXPECT_FALSE(setting.ShowDownloadLaterNotice());
    EXPECT_EQ(1, m_boxes);
    EXPECT_EQ("Download later", m_caption);
    EXPECT_EQ(1u, ReadSettingDword("StImmMsg", 0));

    StartImmediatelySetting nextRun;
    nextRun.Load();
    EXPECT_FALSE(nextRun.ShowDownloadLaterNotice());
    EXPECT_EQ(1, m_boxes);
}

TEST_F(StartImmediatelySettingTest, StoredFlagLoadsAndTheNoticeStaysOff)
{
    StartImmediatelySetting setting;
    setting.set_startImmediately(0);
    EXPECT_EQ(0u, ReadSettingDword("startImmediately", 9));
    StartImmediatelySetting loaded;
    loaded.Load();
    EXPECT_EQ(0, loaded.startImmediately);
    EXPECT_FALSE(loaded.ShowDownloadLaterNotice());
    EXPECT_EQ(0, m_boxes);
    EXPECT_EQ(99u, ReadSettingDword("StImmMsg", 99));
}

} // namespace
