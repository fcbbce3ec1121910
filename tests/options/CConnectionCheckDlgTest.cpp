// tests/options/CConnectionCheckDlgTest.cpp
// The connection check against nginx as the vendor's host: which test pages count, interactive
// and automatic; a failed interactive check offline and online ended by Cancel, its message and
// its stored code; Check after a failure; and the first-run class's two ways into the dialog.
#include "options/CConnectionCheckDlg.h"
#include "engine/DownloadUi.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include "options/FirstRunSettingsCheck.h"
#include "platform/MessageBoxSeam.h"
#include "scheduler/CDUP.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/support/QuietDownloadUi.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include "tests/support/UpdateHost.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using orxtest::UpdateHost;

// The dial-up manager's view of the computer: online or not.
class FixedDialUp : public CDUP {
public:
    explicit FixedDialUp(int online) : m_online(online) {}
    int iCntd(int) override { return m_online; }

private:
    int m_online;
};

struct Box {
    HWND owner;
    std::string text, caption;
};

// How long a check may take against the loopback host.
const DWORD kCheckBoundMs = 20000;

class CConnectionCheckDlgTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        CloseGlobalOrxRegKeyForTests();
        ASSERT_TRUE(OpenGlobalOrxRegKey());
        WriteSettingString("TempPath", temp.Path().c_str());
        SetDownloadUi(&ui);
        std::string error;
        ASSERT_TRUE(host.Start(&error)) << error;
        host.UseAsUpdateHost(false);
        FirstRunSettingsCheck::SetQuietStart(false);
    }
    void TearDown() override
    {
        SetDialUpManager(nullptr);
        SetDownloadUi(nullptr);
        CloseGlobalOrxRegKeyForTests();
    }
    // The dialog modally; every box it shows is recorded and answered by the script.
    INT_PTR Run(CConnectionCheckDlg& dialog, const std::function<void(const Box&)>& onBox = nullptr)
    {
        ScopedMessageBoxHandler answer([&](HWND owner, const char* text, const char* caption, UINT) {
            Box box = {owner, text ? text : "", caption ? caption : ""};
            boxes.push_back(box);
            if (onBox)
                onBox(box);
            return IDOK;
        });
        return orxtest::RunModalDialog([&] { return dialog.DoModal(); }, [](HWND) {}, kCheckBoundMs);
    }
    std::string StoredCode()
    {
        HKEY key = NULL;
        if (RegOpenKeyExA(g_orxRegKey, "netApps", 0, KEY_READ, &key) != ERROR_SUCCESS)
            return "<none>";
        char text[32] = "";
        DWORD size = sizeof(text) - 1, type = 0;
        LONG read = RegQueryValueExA(key, "00000STRes", NULL, &type, reinterpret_cast<BYTE*>(text), &size);
        RegCloseKey(key);
        return read == ERROR_SUCCESS && type == REG_SZ ? std::string(text) : "<none>";
    }

    orxtest::ScratchRegistry registry;
    orxtest::ScratchFolder folder{"checkhost"};
    orxtest::ScratchFolder temp{"checktemp"};
    UpdateHost host{folder.Path()};
    orxtest::QuietDownloadUi ui;
    std::vector<Box> boxes;
};

TEST_F(CConnectionCheckDlgTest, OnlyTheWholeTestPageCountsInAnAutomaticCheck)
{
    struct Case {
        size_t bytes;
        int automatic;
        int expected;
    } cases[] = {{106, 0, 1}, {107, 0, 1}, {108, 0, 1}, {106, 1, -1}, {107, 1, 1}, {108, 1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes, automatic " << c.automatic);
        ASSERT_TRUE(host.PutFile("/testing.html", std::string(c.bytes, 'x')));
        boxes.clear();
        CConnectionCheckDlg dialog(NULL);
        dialog.automatic = c.automatic;
        dialog.firstRun = c.automatic;
        EXPECT_EQ(IDOK, Run(dialog));
        EXPECT_EQ(c.expected, dialog.result);
        EXPECT_EQ(0, dialog.secondResult);
        EXPECT_TRUE(boxes.empty());
    }
    EXPECT_EQ("<none>", StoredCode());
}

TEST_F(CConnectionCheckDlgTest, AFailedInteractiveCheckEndsByCancelWithTheComputersState)
{
    struct Case {
        int online;
        int firstRun;
        int expected;
        int messageId;
    } cases[] = {{0, 1, 0, 20543}, {1, 1, -1, 20543}, {0, 0, 0, 20544}, {1, 0, -1, 20544}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "online " << c.online << ", first run " << c.firstRun);
        FixedDialUp dialUp(c.online);
        SetDialUpManager(&dialUp);
        boxes.clear();
        RegDeleteKeyA(g_orxRegKey, "netApps");
        CConnectionCheckDlg dialog(NULL);
        dialog.firstRun = c.firstRun;
        // No test page: the host answers 404.
        INT_PTR ended = Run(dialog, [](const Box& box) { PostMessageA(box.owner, WM_COMMAND, IDCANCEL, 0); });
        SetDialUpManager(nullptr);
        EXPECT_EQ(IDCANCEL, ended);
        EXPECT_EQ(c.expected, dialog.result);
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ(GetFixedText(c.messageId), boxes[0].text);
        EXPECT_EQ("First run of Orvex", boxes[0].caption);
        std::string code = StoredCode();
        if (c.firstRun)
            EXPECT_EQ("<none>", code);
        else
            EXPECT_TRUE(code != "<none>" && code != "0" && code.find_first_not_of("0123456789") == std::string::npos)
                << code;
    }
}

TEST_F(CConnectionCheckDlgTest, CheckAfterAFailureTriesAgain)
{
    CConnectionCheckDlg dialog(NULL);
    std::string pageError;
    INT_PTR ended = Run(dialog, [&](const Box& box) {
        // The page is there now: Check fetches it and the dialog ends by itself.
        host.PutFile("/testing.html", std::string(107, 'x'));
        PostMessageA(box.owner, WM_COMMAND, MAKEWPARAM(IDC_CC_CHECK, BN_CLICKED), 0);
    });
    EXPECT_EQ(IDOK, ended);
    EXPECT_EQ(1, dialog.result);
    EXPECT_EQ(1u, boxes.size());
}

TEST_F(CConnectionCheckDlgTest, AnAutomaticCheckThatFailsShowsNothing)
{
    CConnectionCheckDlg dialog(NULL);
    dialog.automatic = 1;
    dialog.firstRun = 1;
    EXPECT_EQ(IDOK, Run(dialog));
    EXPECT_EQ(-1, dialog.result);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(CConnectionCheckDlgTest, TheFirstRunClassRunsTheDialogAndAQuietStartDoesNot)
{
    ASSERT_TRUE(host.PutFile("/testing.html", std::string(108, 'x')));
    ScopedMessageBoxHandler never([&](HWND, const char* text, const char*, UINT) {
        ADD_FAILURE() << text;
        return IDOK;
    });
    int first = 7, second = 7;
    orxtest::RunModalDialog([&] {
        FirstRunSettingsCheck().RunConnectionCheck(1, &first, &second);
        return 0;
    }, [](HWND) {}, kCheckBoundMs);
    EXPECT_EQ(1, first);
    EXPECT_EQ(0, second);
    int automatic = 7;
    orxtest::RunModalDialog([&] { return automatic = FirstRunSettingsCheck().CheckConnection(); }, [](HWND) {},
                            kCheckBoundMs);
    EXPECT_EQ(-1, automatic);

    FirstRunSettingsCheck::SetQuietStart(true);
    first = second = 7;
    FirstRunSettingsCheck().RunConnectionCheck(1, &first, &second);
    FirstRunSettingsCheck::SetQuietStart(false);
    EXPECT_EQ(0, first);
    EXPECT_EQ(0, second);
}

} // namespace
