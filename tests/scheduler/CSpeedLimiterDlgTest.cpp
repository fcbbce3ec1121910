// tests/scheduler/CSpeedLimiterDlgTest.cpp
#include "scheduler/CSpeedLimiterDlg.h"
#include "foundation/LanguageManager.h"
#include "foundation/SettingsKey.h"
#include "scheduler/QueueCommand.h"
#include "scheduler/SpeedLimiterSettings.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <shlwapi.h>
#include <string>

namespace {

struct Seen {
    std::string caption;
    std::string maxSpeed;
    UINT boxes[3] = {9, 9, 9};
};

class CSpeedLimiterDlgTest : public testing::Test {
protected:
    void SetUp() override
    {
        SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\OrvexData");
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\OrvexData", 0, NULL, 0, KEY_ALL_ACCESS,
                                                 NULL, &g_orxRegKey, NULL));
        MainWindowHandle = m_main.Handle();
    }
    void TearDown() override
    {
        MainWindowHandle = NULL;
        RegCloseKey(g_orxRegKey);
        g_orxRegKey = NULL;
    }
    // Shows the dialog, records what it shows, types the text, sets the boxes (-1 leaves one)
    // and presses the button.
    INT_PTR Run(const char* text, int turnOn, int show, int remember, int button, Seen* seen)
    {
        CSpeedLimiterDlg dialog(m_settings);
        return orxtest::RunModalDialog([&] { return dialog.DoModal(); },
                                       [&](HWND d) {
                                           char caption[64] = "";
                                           GetWindowTextA(d, caption, sizeof(caption));
                                           seen->caption = caption;
                                           seen->maxSpeed = orxtest::ControlText(d, IDC_SL_MAX_SPEED);
                                           const int ids[3] = {IDC_SL_TURN_ON_AT_START, IDC_SL_SHOW_CHECKBOX,
                                                               IDC_SL_REMEMBER_EXCEPTIONS};
                                           const int wanted[3] = {turnOn, show, remember};
                                           for (int i = 0; i < 3; ++i) {
                                               seen->boxes[i] = IsDlgButtonChecked(d, ids[i]);
                                               if (wanted[i] >= 0 && static_cast<UINT>(wanted[i]) != seen->boxes[i])
                                                   SendDlgItemMessageA(d, ids[i], BM_CLICK, 0, 0);
                                           }
                                           if (text)
                                               SetDlgItemTextA(d, IDC_SL_MAX_SPEED, text);
                                           PostMessageA(d, WM_COMMAND, button, 0);
                                       });
    }
    std::vector<WPARAM> Posted()
    {
        m_main.PumpPending();
        return m_main.CommandIds();
    }

    SpeedLimiterSettings m_settings;
    orxtest::MessageRecorder m_main;
};

TEST_F(CSpeedLimiterDlgTest, ShowsTheSettingsInTheLanguageInUse)
{
    m_settings.maxSpeed = 10240;
    m_settings.showCheckbox = 1;
    const LangTableEntry entries[] = {{"Geschwindigkeit", IDD_SPEED_LIMITER}, {"Eingabe", IDC_SL_MAX_SPEED}};
    for (const LangTableEntry& e : entries)
        g_languageManager.controlTable.Add(e);
    g_languageManager.languageFileInUse = TRUE;
    Seen seen;
    EXPECT_EQ(IDCANCEL, Run(nullptr, -1, -1, -1, IDCANCEL, &seen));
    g_languageManager.languageFileInUse = FALSE;
    g_languageManager.controlTable.RemoveAll();
    EXPECT_EQ("Geschwindigkeit", seen.caption);
    EXPECT_EQ("10", seen.maxSpeed);
    EXPECT_EQ(0u, seen.boxes[0]);
    EXPECT_EQ(1u, seen.boxes[1]);
    EXPECT_EQ(0u, seen.boxes[2]);
}

TEST_F(CSpeedLimiterDlgTest, OkStoresSavesAndTellsTheMainWindowOfTheBox)
{
    Seen seen;
    EXPECT_EQ(IDOK, Run("256", 1, 1, 1, IDOK, &seen));
    EXPECT_EQ(262144, m_settings.maxSpeed);
    EXPECT_EQ(1, m_settings.turnOnAtStart);
    EXPECT_EQ(1, m_settings.showCheckbox);
    EXPECT_EQ(1, m_settings.rememberExceptions);
    EXPECT_EQ(0, m_settings.limiterOn);  // only the menu turns it on in this run
    EXPECT_EQ((std::vector<WPARAM>{ID_SPEED_LIMITER_TOGGLED}), Posted());
    EXPECT_EQ(1, m_main.Messages()[0].lParam);
    SpeedLimiterSettings reloaded;
    reloaded.Load();
    EXPECT_EQ(262144, reloaded.maxSpeed);
    EXPECT_EQ(1, reloaded.showCheckbox);

    m_main.Clear();
    EXPECT_EQ(IDOK, Run(nullptr, -1, 0, -1, IDOK, &seen));
    EXPECT_EQ("256", seen.maxSpeed);
    EXPECT_EQ((std::vector<WPARAM>{ID_SPEED_LIMITER_TOGGLED}), Posted());
    EXPECT_EQ(0, m_main.Messages()[0].lParam);
}

TEST_F(CSpeedLimiterDlgTest, OtherChangesPostNothing)
{
    Seen seen;
    EXPECT_EQ(IDOK, Run("64", 1, -1, 1, IDOK, &seen));
    EXPECT_EQ(65536, m_settings.maxSpeed);
    EXPECT_TRUE(Posted().empty());
}

// The other texts that are no speed are in the settings' own test.
TEST_F(CSpeedLimiterDlgTest, ATextThatIsNoNumberStoresTenKilobytes)
{
    m_settings.maxSpeed = 99 * 1024;
    Seen seen;
    EXPECT_EQ(IDOK, Run("abc", -1, -1, -1, IDOK, &seen));
    EXPECT_EQ(10240, m_settings.maxSpeed);
}

TEST_F(CSpeedLimiterDlgTest, CancelChangesNothing)
{
    Seen seen;
    EXPECT_EQ(IDCANCEL, Run("500", 1, 1, 1, IDCANCEL, &seen));
    EXPECT_EQ(10240, m_settings.maxSpeed);
    EXPECT_EQ(0, m_settings.turnOnAtStart);
    EXPECT_EQ(0, m_settings.showCheckbox);
    EXPECT_TRUE(Posted().empty());
    EXPECT_FALSE(orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData", "sls_maxSpeed", nullptr, nullptr));
}

} // namespace
