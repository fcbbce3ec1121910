// tests/scheduler/CDownloadLimitsDlgTest.cpp
#include "scheduler/CDownloadLimitsDlg.h"
#include "foundation/FixedText.h"
#include "foundation/LanguageManager.h"
#include "platform/MessageBoxSeam.h"
#include "scheduler/DownloadLimitSettings.h"
#include "scheduler/QueueSchedule.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <shlwapi.h>
#include <string>

namespace {

// The page as a child of a recorder that stands in for the Scheduler dialog.
class CDownloadLimitsDlgTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\OrvexData");
        ASSERT_TRUE(m_schedulerWnd.Attach(m_scheduler.Handle()));
    }
    void TearDown() override { m_schedulerWnd.Detach(); }
    void Open()
    {
        m_page.reset(new CDownloadLimitsDlg(m_settings, &m_schedulerWnd));
        ASSERT_TRUE(m_page->Create(CDownloadLimitsDlg::IDD));
        m_hwnd = m_page->GetSafeHwnd();
        ASSERT_TRUE(IsChild(m_scheduler.Handle(), m_hwnd));
    }
    bool Enabled(int id) { return IsWindowEnabled(GetDlgItem(m_hwnd, id)) != FALSE; }
    size_t ApplyRequests()
    {
        size_t n = 0;
        for (WPARAM id : m_scheduler.CommandIds())
            n += id == ID_SCHEDULER_ENABLE_APPLY;
        return n;
    }
    DWORD Stored(const char* name)
    {
        DWORD type = 0;
        std::string data;
        if (!orxtest::RawReadValue(HKEY_CURRENT_USER, kSchedulerRegKey, name, &type, &data) || data.size() != 4)
            return 0xFFFFFFFF;
        return *reinterpret_cast<const DWORD*>(data.data());
    }

    DownloadLimitSettings m_settings;
    orxtest::MessageRecorder m_scheduler;
    CWnd m_schedulerWnd;
    std::unique_ptr<CDownloadLimitsDlg> m_page;
    HWND m_hwnd = NULL;
};

TEST_F(CDownloadLimitsDlgTest, ShowsTheSettingsWithoutAskingForApply)
{
    m_settings.megabytes = 300;
    m_settings.hours = 7;
    m_settings.warning = 1;
    Open();
    EXPECT_EQ("300", orxtest::ControlText(m_hwnd, IDC_DL_MBYTES));
    EXPECT_EQ("7", orxtest::ControlText(m_hwnd, IDC_DL_HOURS));
    EXPECT_EQ(static_cast<UINT>(BST_UNCHECKED), IsDlgButtonChecked(m_hwnd, IDC_DL_LIMITS_BOX));
    EXPECT_EQ(static_cast<UINT>(BST_CHECKED), IsDlgButtonChecked(m_hwnd, IDC_DL_SHOW_WARNING));
    EXPECT_TRUE(Enabled(IDC_DL_LIMITS_BOX));
    EXPECT_FALSE(Enabled(IDC_DL_MBYTES));
    EXPECT_FALSE(Enabled(IDC_DL_HOURS));
    EXPECT_FALSE(Enabled(IDC_DL_SHOW_WARNING));
    EXPECT_EQ(0u, ApplyRequests());
}

TEST_F(CDownloadLimitsDlgTest, LanguageTextsNeverReplaceTheValues)
{
    const LangTableEntry entries[] = {{"Limits", IDC_DL_LIMITS_BOX}, {"text", IDC_DL_MBYTES}};
    for (const LangTableEntry& e : entries)
        g_languageManager.controlTable.Add(e);
    g_languageManager.languageFileInUse = TRUE;
    Open();
    g_languageManager.languageFileInUse = FALSE;
    g_languageManager.controlTable.RemoveAll();
    EXPECT_EQ("Limits", orxtest::ControlText(m_hwnd, IDC_DL_LIMITS_BOX));
    EXPECT_EQ("200", orxtest::ControlText(m_hwnd, IDC_DL_MBYTES));
}

TEST_F(CDownloadLimitsDlgTest, ZeroAmountsShowEmptyEdits)
{
    m_settings.megabytes = 0;
    m_settings.hours = 0;
    m_settings.limitEnabled = 1;
    Open();
    EXPECT_EQ("", orxtest::ControlText(m_hwnd, IDC_DL_MBYTES));
    EXPECT_EQ("", orxtest::ControlText(m_hwnd, IDC_DL_HOURS));
    EXPECT_TRUE(Enabled(IDC_DL_MBYTES));
}

TEST_F(CDownloadLimitsDlgTest, EveryChangeAsksTheSchedulerToEnableApply)
{
    Open();
    SendDlgItemMessageA(m_hwnd, IDC_DL_LIMITS_BOX, BM_CLICK, 0, 0);
    EXPECT_EQ(static_cast<UINT>(BST_CHECKED), IsDlgButtonChecked(m_hwnd, IDC_DL_LIMITS_BOX));
    EXPECT_TRUE(Enabled(IDC_DL_MBYTES));
    EXPECT_TRUE(Enabled(IDC_DL_HOURS));
    EXPECT_TRUE(Enabled(IDC_DL_SHOW_WARNING));
    EXPECT_EQ(1u, ApplyRequests());
    SetDlgItemTextA(m_hwnd, IDC_DL_MBYTES, "150");
    EXPECT_EQ(2u, ApplyRequests());
    SetDlgItemTextA(m_hwnd, IDC_DL_HOURS, "3");
    EXPECT_EQ(3u, ApplyRequests());
    SendDlgItemMessageA(m_hwnd, IDC_DL_SHOW_WARNING, BM_CLICK, 0, 0);
    EXPECT_EQ(4u, ApplyRequests());
    SendDlgItemMessageA(m_hwnd, IDC_DL_LIMITS_BOX, BM_CLICK, 0, 0);
    EXPECT_FALSE(Enabled(IDC_DL_MBYTES));
    EXPECT_EQ(5u, ApplyRequests());
}

TEST_F(CDownloadLimitsDlgTest, ApplyRefusesHoursOutsideTheDayWhileLimitsAreOn)
{
    m_settings.limitEnabled = 1;
    Open();
    for (const char* hours : {"0", "24", "", "30"}) {
        SCOPED_TRACE(hours);
        SetDlgItemTextA(m_hwnd, IDC_DL_HOURS, hours);
        std::string text, caption;
        HWND owner = NULL;
        {
            ScopedMessageBoxHandler boxes([&](HWND o, const char* t, const char* c, UINT) {
                owner = o;
                text = t;
                caption = c;
                return IDOK;
            });
            EXPECT_FALSE(m_page->Apply());
        }
        EXPECT_EQ("The value of hours in \"Download limits\" must be between 1 and 23. Please correct or uncheck the "
                  "\"Download limits\" box.",
                  text);
        EXPECT_EQ("Invalid data", caption);
        EXPECT_EQ(m_hwnd, owner);
        EXPECT_EQ(5, m_settings.hours);
        EXPECT_EQ(0xFFFFFFFFu, Stored("m_hours"));
    }
}

// A limit of no megabytes would stop every download at its first report.
TEST_F(CDownloadLimitsDlgTest, ApplyRefusesLessThanAMegabyteWhileLimitsAreOn)
{
    m_settings.limitEnabled = 1;
    Open();
    for (const char* megabytes : {"-5", "0", "", "abc"}) {
        SCOPED_TRACE(megabytes);
        SetDlgItemTextA(m_hwnd, IDC_DL_MBYTES, megabytes);
        std::string text, caption;
        {
            ScopedMessageBoxHandler boxes([&](HWND, const char* t, const char* c, UINT) {
                text = t;
                caption = c;
                return IDOK;
            });
            EXPECT_FALSE(m_page->Apply());
        }
        EXPECT_EQ("The amount in \"Download limits\" must be 1 megabyte or more. Please correct or uncheck the "
                  "\"Download limits\" box.",
                  text);
        EXPECT_EQ("Invalid data", caption);
        EXPECT_EQ(200, m_settings.megabytes);
        EXPECT_EQ(0xFFFFFFFFu, Stored("m_MBytes"));
    }
    // With the limits off the amount is not looked at.
    SendDlgItemMessageA(m_hwnd, IDC_DL_LIMITS_BOX, BM_CLICK, 0, 0);
    SetDlgItemTextA(m_hwnd, IDC_DL_MBYTES, "0");
    int boxes = 0;
    ScopedMessageBoxHandler handler([&](HWND, const char*, const char*, UINT) { return ++boxes, IDOK; });
    EXPECT_TRUE(m_page->Apply());
    EXPECT_EQ(0, boxes);
    EXPECT_EQ(0u, Stored("isLimitEnabled"));
}

TEST_F(CDownloadLimitsDlgTest, ApplyStoresAndSaves)
{
    Open();
    // Limits off: any hours are taken.
    SetDlgItemTextA(m_hwnd, IDC_DL_HOURS, "30");
    SetDlgItemTextA(m_hwnd, IDC_DL_MBYTES, "120");
    int boxes = 0;
    ScopedMessageBoxHandler handler([&](HWND, const char*, const char*, UINT) { return ++boxes, IDOK; });
    EXPECT_TRUE(m_page->Apply());
    EXPECT_EQ(30, m_settings.hours);
    EXPECT_EQ(30u, Stored("m_hours"));
    EXPECT_EQ(0u, Stored("isLimitEnabled"));

    SendDlgItemMessageA(m_hwnd, IDC_DL_LIMITS_BOX, BM_CLICK, 0, 0);
    SendDlgItemMessageA(m_hwnd, IDC_DL_SHOW_WARNING, BM_CLICK, 0, 0);
    SetDlgItemTextA(m_hwnd, IDC_DL_HOURS, "12");
    SetDlgItemTextA(m_hwnd, IDC_DL_MBYTES, "200");
    EXPECT_TRUE(m_page->Apply());
    EXPECT_EQ(0, boxes);
    EXPECT_EQ(1, m_settings.limitEnabled);
    EXPECT_EQ(0, m_settings.warning);
    EXPECT_EQ(205520896LL, m_settings.byteLimit);
    EXPECT_EQ(1u, Stored("isLimitEnabled"));
    EXPECT_EQ(12u, Stored("m_hours"));
    EXPECT_EQ(200u, Stored("m_MBytes"));
    EXPECT_EQ(0u, Stored("showLimitExceededWarning"));
}

} // namespace
