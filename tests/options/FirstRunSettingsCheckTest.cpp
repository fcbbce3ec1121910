// tests/options/FirstRunSettingsCheckTest.cpp
// The first start's questions: which Internet Explorer proxies are offered, what Yes writes and
// that the sheet's Proxy page then shows, what No leaves; the dial-up offer; the quiet start's
// answers; and the mark that the questions were asked, whatever its stored type.
#include "options/FirstRunSettingsCheck.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include "platform/MessageBoxSeam.h"
#include "scheduler/CDUP.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <commctrl.h>
#include <string>
#include <vector>

namespace {

const char kIeKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

struct Box {
    std::string text, caption;
    UINT flags;
};

void SetIe(const char* proxyServer, int enable)
{
    HKEY key = NULL;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kIeKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL));
    RegDeleteValueA(key, "ProxyServer");
    RegDeleteValueA(key, "ProxyEnable");
    if (proxyServer)
        RegSetValueExA(key, "ProxyServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(proxyServer),
                       (DWORD)strlen(proxyServer) + 1);
    if (enable >= 0) {
        DWORD value = (DWORD)enable;
        RegSetValueExA(key, "ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    }
    RegCloseKey(key);
}

std::string Text(const char* name)
{
    char buffer[300] = "";
    DWORD size = sizeof(buffer) - 1, type = 0;
    if (RegQueryValueExA(g_orxRegKey, name, NULL, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
        return "<none>";
    return type == REG_SZ ? std::string(buffer) : "<type>";
}

std::string Dword(const char* name)
{
    DWORD value = 0, size = sizeof(value), type = 0;
    if (RegQueryValueExA(g_orxRegKey, name, NULL, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS)
        return "<none>";
    return type == REG_DWORD ? std::to_string(value) : "<type>";
}

class DialUpInUse : public CDUP {
public:
    explicit DialUpInUse(int use) { useDialUp = use; }
};

class FirstRunSettingsCheckTest : public testing::Test {
protected:
    void SetUp() override
    {
        INITCOMMONCONTROLSEX init = {sizeof(init), ICC_TAB_CLASSES};
        InitCommonControlsEx(&init);
        ResetFixedTextsToEnglish();
        CloseGlobalOrxRegKeyForTests();
        ASSERT_TRUE(OpenGlobalOrxRegKey());
        FirstRunSettingsCheck::SetQuietStart(false);
    }
    void TearDown() override
    {
        FirstRunSettingsCheck::SetQuietStart(false);
        SetDialUpManager(nullptr);
        CloseGlobalOrxRegKeyForTests();
    }
    // Runs the step with every box answered; sheets that show are recorded by caption and closed.
    void Run(const std::function<void()>& step, int answer)
    {
        boxes.clear();
        sheets.clear();
        ScopedMessageBoxHandler handler([&](HWND, const char* text, const char* caption, UINT flags) {
            boxes.push_back({text ? text : "", caption ? caption : "", flags});
            return answer;
        });
        orxtest::RunModalDialog(
            [&] {
                step();
                return 0;
            },
            [&](HWND sheet) {
                char caption[128] = "";
                GetWindowTextA(sheet, caption, sizeof(caption));
                sheets.push_back(caption);
                PostMessageA(sheet, WM_SYSCOMMAND, SC_CLOSE, 0);
            },
            3000);
    }

    orxtest::ScratchRegistry registry;
    std::vector<Box> boxes;
    std::vector<std::string> sheets;
};

TEST_F(FirstRunSettingsCheckTest, OnlyAnEnabledOutsideProxyThatIsNotOursIsOffered)
{
    struct Case {
        const char* proxyServer;
        int enable;          // -1: missing
        const char* stored;  // HttpProxy before, null: missing
        bool asked;
    } cases[] = {
        {"web.example:3128", 1, nullptr, true},
        {"http=web.example:3128;ftp=files.example:21", 1, "other.example", true},
        {"web.example:3128", 0, nullptr, false},
        {"web.example:3128", -1, nullptr, false},
        {"localhost:8080", 1, nullptr, false},
        {"LocalHost:8080", 1, nullptr, false},
        {"127.0.0.5:8080", 1, nullptr, false},
        {"0.0.0.0:8080", 1, nullptr, false},
        {"web.example:3128", 1, "WEB.Example", false},
        {"ftp=files.example:21", 1, nullptr, false},
        {nullptr, 1, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.proxyServer ? c.proxyServer : "(none)") << " enable " << c.enable);
        SetIe(c.proxyServer, c.enable);
        RegDeleteValueA(g_orxRegKey, "HttpProxy");
        RegDeleteValueA(g_orxRegKey, "UseHttpProxy");
        if (c.stored)
            WriteSettingString("HttpProxy", c.stored);
        Run([] { FirstRunSettingsCheck().OfferIEProxy(); }, IDNO);
        ASSERT_EQ(c.asked ? 1u : 0u, boxes.size());
        if (c.asked) {
            EXPECT_EQ(GetFixedText(20533), boxes[0].text);
            EXPECT_EQ("First run of Orvex", boxes[0].caption);
            EXPECT_EQ((UINT)(MB_YESNO | MB_TOPMOST | MB_SETFOREGROUND),
                      boxes[0].flags & (MB_TYPEMASK | MB_TOPMOST | MB_SETFOREGROUND));
        }
        // No takes nothing over.
        EXPECT_EQ("<none>", Dword("UseHttpProxy"));
        EXPECT_EQ(c.stored ? c.stored : "<none>", Text("HttpProxy"));
        EXPECT_TRUE(sheets.empty());
    }
}

TEST_F(FirstRunSettingsCheckTest, YesTakesEveryProtocolsProxyAndShowsTheProxyPage)
{
    SetIe("http=web.example:3128;ftp=files.example:2121;https=secure.example:8443", 1);
    Run([] { FirstRunSettingsCheck().OfferIEProxy(); }, IDYES);
    EXPECT_EQ(1u, boxes.size());
    EXPECT_EQ("1", Dword("UseHttpProxy"));
    EXPECT_EQ("web.example", Text("HttpProxy"));
    EXPECT_EQ("3128", Text("HttpPort"));
    EXPECT_EQ("1", Dword("UseFtpProxy"));
    EXPECT_EQ("files.example", Text("FtpProxy"));
    EXPECT_EQ("2121", Text("FtpPort"));
    EXPECT_EQ("1", Dword("UseHttpsProxy"));
    EXPECT_EQ("secure.example", Text("HttpsProxy"));
    EXPECT_EQ("8443", Text("HttpsPort"));
    ASSERT_EQ(1u, sheets.size());
    EXPECT_EQ("Orvex Configuration", sheets[0]);
}

TEST_F(FirstRunSettingsCheckTest, OneProxyForAllProtocolsIsTakenForEach)
{
    SetIe("all.example:8080", 1);
    Run([] { FirstRunSettingsCheck().OfferIEProxy(); }, IDYES);
    EXPECT_EQ("all.example", Text("HttpProxy"));
    EXPECT_EQ("all.example", Text("FtpProxy"));
    EXPECT_EQ("all.example", Text("HttpsProxy"));
    EXPECT_EQ("8080", Text("HttpsPort"));
}

TEST_F(FirstRunSettingsCheckTest, TheDialUpOfferIsAskedOnlyWhenWindowsDialUpIsInUse)
{
    for (int use : {0, 1}) {
        SCOPED_TRACE(use);
        DialUpInUse dialUp(use);
        SetDialUpManager(&dialUp);
        Run([] { FirstRunSettingsCheck().OfferDialUpOptions(); }, IDNO);
        SetDialUpManager(nullptr);
        ASSERT_EQ(use ? 1u : 0u, boxes.size());
        if (use) {
            EXPECT_EQ(GetFixedText(20535), boxes[0].text);
            EXPECT_EQ("First run of Orvex", boxes[0].caption);
        }
        EXPECT_TRUE(sheets.empty());
    }
}

TEST_F(FirstRunSettingsCheckTest, AQuietStartAsksNothingAndLeavesTheQuestionsForLater)
{
    SetIe("web.example:3128", 1);
    DialUpInUse dialUp(1);
    SetDialUpManager(&dialUp);
    FirstRunSettingsCheck::SetQuietStart(true);
    Run(
        [] {
            FirstRunSettingsCheck check;
            check.OfferIEProxy();
            check.OfferDialUpOptions();
            check.SetDone();
        },
        IDYES);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(sheets.empty());
    EXPECT_EQ("<none>", Dword("UseHttpProxy"));
    EXPECT_EQ("<none>", Dword("FSSettingsChecked"));
    EXPECT_EQ(0, FirstRunSettingsCheck().IsDone());
}

TEST_F(FirstRunSettingsCheckTest, TheMarkCountsOnlyAsANonZeroDword)
{
    struct Case {
        DWORD type;
        std::string bytes;
        int done;
    } cases[] = {
        {REG_DWORD, std::string("\1\0\0\0", 4), 1},
        {REG_DWORD, std::string("\0\0\0\0", 4), 0},
        {REG_SZ, std::string("1\0", 2), 0},
        {REG_BINARY, std::string("\1\0\0\0", 4), 0},
        {REG_BINARY, std::string("\1\0", 2), 0},
    };
    EXPECT_EQ(0, FirstRunSettingsCheck().IsDone());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << c.bytes.size() << " bytes");
        RegSetValueExA(g_orxRegKey, "FSSettingsChecked", 0, c.type, reinterpret_cast<const BYTE*>(c.bytes.data()),
                       (DWORD)c.bytes.size());
        EXPECT_EQ(c.done, FirstRunSettingsCheck().IsDone());
    }
    FirstRunSettingsCheck().SetDone();
    EXPECT_EQ("1", Dword("FSSettingsChecked"));
    EXPECT_EQ(1, FirstRunSettingsCheck().IsDone());
}

} // namespace
