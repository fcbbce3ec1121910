// tests/options/CTipDlgTest.cpp
// The tips file's reading rules and the Tip of the Day dialog: which line is a tip, where the
// next one starts, a replaced file, and what the dialog stores.
#include "options/CTipDlg.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/LanguageManager.h"
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include "foundation/WideString.h"
#include "options/TipsFile.h"
#include "platform/MessageBoxSeam.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include "tests/support/UpdateHost.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::wstring Wide(const std::string& text)
{
    return WideString(text.c_str()).GetText();
}

TEST(TipsFileTest, WhichLinesAreTipsAndWhereTheNextStarts)
{
    orxtest::ScratchFolder folder("tips");
    const std::string longTip(999, 'L'), tooLong(1000, 'X');
    const struct {
        const char* why;
        std::string text;
        __int64 offset;
        std::vector<std::string> tips;  // "-" for no tip
    } cases[] = {
        {"one after the other, then from the start", "A\r\nB\r\nC\r\n", 0, {"A", "B", "C", "A"}},
        {"comment lines only: no tip and no hang", "; x\r\n\tindented\r\n  spaced\r\n\r\n;\r\n", 0, {"-", "-"}},
        {"skipped kinds between tips", "; c\r\n\r\n\tT\r\nTip1\r\n Tip\r\nTip2\n", 0, {"Tip1", "Tip2", "Tip1"}},
        {"999 characters are a tip, 1000 none", tooLong + "\r\n" + longTip + "\r\nshort\r\n", 0,
         {longTip, "short", longTip}},
        {"LF line ends, no last line end", "A\nB", 0, {"A", "B", "A"}},
        {"an offset at a line's start", "AAAA\r\nBBBB\r\nCCCC\r\n", 6, {"BBBB", "CCCC", "AAAA"}},
        {"an offset inside a line: the next line", "AAAA\r\nBBBB\r\nCCCC\r\n", 2, {"BBBB", "CCCC"}},
        {"an offset past the end: from the start", "AAAA\r\nBBBB\r\n", 5000, {"AAAA", "BBBB"}},
        {"an offset at the very end: from the start", "AAAA\r\nBBBB\r\n", 12, {"AAAA"}},
        {"a tip only before the offset", "; x\r\nONLY\r\n; y\r\n; z\r\n", 12, {"ONLY", "ONLY"}},
        {"empty", "", 0, {"-"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(orxtest::WriteWholeFile(folder.File("tips.txt"), c.text));
        TipsFile tips;
        ASSERT_TRUE(tips.Open(Wide(folder.File("tips.txt")).c_str()));
        EXPECT_EQ(static_cast<__int64>(c.text.size()), tips.Size());
        ASSERT_TRUE(tips.SeekTip(c.offset));
        std::vector<std::string> got;
        for (size_t i = 0; i < c.tips.size(); ++i) {
            std::string tip;
            TipsFile::Result r = tips.Next(&tip);
            got.push_back(r == TipsFile::kTip ? tip : r == TipsFile::kNoTip ? "-" : "failed");
        }
        EXPECT_EQ(c.tips, got);
    }
    TipsFile missing;
    EXPECT_FALSE(missing.Open(Wide(folder.File("none.txt")).c_str()));
    EXPECT_FALSE(missing.Open(Wide(folder.Path()).c_str()));
}

void SetModified(const std::string& path, WORD year)
{
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, NULL, OPEN_EXISTING, 0, NULL);
    SYSTEMTIME when = {year, 3, 0, 14, 12, 0, 0, 0};
    FILETIME stamp;
    SystemTimeToFileTime(&when, &stamp);
    SetFileTime(file, NULL, NULL, &stamp);
    CloseHandle(file);
}

class CTipDlgTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        CloseGlobalOrxRegKeyForTests();
        ASSERT_TRUE(OpenGlobalOrxRegKey());
        previousFolderW = g_programFolderW;
        previousInUse = g_languageManager.languageFileInUse;
        previousTips = g_languageManager.tipsFile;
        g_programFolderW = WideString(program.Path().c_str());
        g_languageManager.languageFileInUse = FALSE;
    }
    void TearDown() override
    {
        g_programFolderW = previousFolderW;
        g_languageManager.languageFileInUse = previousInUse;
        g_languageManager.tipsFile = previousTips;
        CloseGlobalOrxRegKeyForTests();
    }
    struct Shown {
        std::vector<std::string> tips;
        bool startupChecked = false;
        bool nextEnabled = false;
    };
    // Shows the dialog: reads its tip, presses Next (next) times, sets the box and ends with end.
    Shown Run(int next, bool check, int end)
    {
        Shown shown;
        orxtest::RunModalDialog(
            [&] {
                CTipDlg tip(NULL);
                return tip.DoModal();
            },
            [&](HWND dialog) {
                shown.tips.push_back(orxtest::ControlText(dialog, 1005));
                shown.startupChecked = IsDlgButtonChecked(dialog, 1001) == BST_CHECKED;
                shown.nextEnabled = IsWindowEnabled(GetDlgItem(dialog, 1003)) != FALSE;
                for (int i = 0; i < next; ++i) {
                    SendMessageA(dialog, WM_COMMAND, 1003, 0);
                    shown.tips.push_back(orxtest::ControlText(dialog, 1005));
                }
                CheckDlgButton(dialog, 1001, check ? BST_CHECKED : BST_UNCHECKED);
                PostMessageA(dialog, WM_COMMAND, end, 0);
            });
        return shown;
    }

    orxtest::ScratchRegistry registry;
    orxtest::ScratchFolder program{"tipsprogram"};
    WideString previousFolderW;
    BOOL previousInUse = FALSE;
    CString previousTips;
};

TEST_F(CTipDlgTest, TheDialogGoesOnWhereItStoppedAndStoresItsChoices)
{
    const std::string tips = program.File("tips.txt");
    ASSERT_TRUE(orxtest::WriteWholeFile(tips, "; tips\r\nT1\r\nT2\r\nT3\r\n"));
    SetModified(tips, 2024);
    Shown first = Run(1, false, 1079);
    EXPECT_EQ((std::vector<std::string>{"T1", "T2"}), first.tips);
    EXPECT_TRUE(first.startupChecked);  // TipStartUp missing: 0, shown at start-up
    EXPECT_TRUE(first.nextEnabled);
    // The box cleared and Close: no more tips at start-up; the next starts after T2.
    EXPECT_EQ(1u, ReadSettingDword("TipStartUp", 0));
    EXPECT_EQ(16u, ReadSettingDword("TipFilePos", 0));

    Shown second = Run(1, true, 1079);
    EXPECT_EQ((std::vector<std::string>{"T3", "T1"}), second.tips);
    EXPECT_FALSE(second.startupChecked);
    EXPECT_EQ(0u, ReadSettingDword("TipStartUp", 1));

    // Escape stores where it stopped, not the box.
    Shown third = Run(0, false, IDCANCEL);
    EXPECT_EQ(std::vector<std::string>{"T2"}, third.tips);
    EXPECT_EQ(0u, ReadSettingDword("TipStartUp", 1));
    EXPECT_EQ(16u, ReadSettingDword("TipFilePos", 0));

    // A replaced file (another time) starts again from its first tip.
    ASSERT_TRUE(orxtest::WriteWholeFile(tips, "N1\r\nN2\r\nN3\r\n"));
    SetModified(tips, 2025);
    Shown replaced = Run(0, true, 1079);
    EXPECT_EQ(std::vector<std::string>{"N1"}, replaced.tips);
}

TEST_F(CTipDlgTest, WithoutATipsFileTheMessageShowsAndNextIsOff)
{
    Shown shown = Run(0, true, 1079);
    char expected[256] = "";
    LoadStringA(GetModuleHandleA(NULL), 109, expected, sizeof(expected));
    ASSERT_STRNE("", expected);
    EXPECT_EQ(std::vector<std::string>{expected}, shown.tips);
    EXPECT_FALSE(shown.nextEnabled);
}

TEST_F(CTipDlgTest, CommentLinesOnlyShowNoTipAndDoNotHang)
{
    ASSERT_TRUE(orxtest::WriteWholeFile(program.File("tips.txt"), "; one\r\n\r\n\tthree\r\n four\r\n"));
    DWORD start = GetTickCount();
    Shown shown = Run(3, true, 1079);
    EXPECT_EQ((std::vector<std::string>{"", "", "", ""}), shown.tips);
    EXPECT_LT(GetTickCount() - start, 5000u);
}

// The language's tips file when it names one that exists, else the program folder's.
TEST_F(CTipDlgTest, TheLanguagesTipsFileComesFirst)
{
    ASSERT_TRUE(orxtest::WriteWholeFile(program.File("tips.txt"), "Program tip\r\n"));
    const std::string own = program.File("deutsch_tips.txt");
    g_languageManager.languageFileInUse = TRUE;
    g_languageManager.tipsFile = own.c_str();
    EXPECT_EQ(std::vector<std::string>{"Program tip"}, Run(0, true, 1079).tips);
    ASSERT_TRUE(orxtest::WriteWholeFile(own, "Tipp\r\n"));
    EXPECT_EQ(std::vector<std::string>{"Tipp"}, Run(0, true, 1079).tips);
}

struct ClickScript {
    HWND dialog = NULL;
    std::vector<std::string> tips;
    std::string failure;
};

bool WaitForText(HWND dialog, const std::string& text)
{
    return orxtest::WaitUntil([&] { return orxtest::ControlText(dialog, 1005) == text; }, 5000);
}

// Real clicks through xdotool: "Next Tip", the box, "Close".
DWORD WINAPI ClickThrough(LPVOID parameter)
{
    ClickScript* s = static_cast<ClickScript*>(parameter);
    s->dialog = orxtest::WaitForOwnWindow("Tip of the Day", 10000);
    if (!s->dialog) {
        s->failure = "no dialog";
        return 0;
    }
    if (!WaitForText(s->dialog, "T1") || !orxtest::ClickControl(s->dialog, 1003, &s->failure) ||
        !WaitForText(s->dialog, "T2")) {
        s->failure += " the next tip did not come";
    } else if (orxtest::ClickControl(s->dialog, 1001, &s->failure)) {
        orxtest::WaitUntil([&] { return IsDlgButtonChecked(s->dialog, 1001) == BST_UNCHECKED; }, 5000);
        orxtest::ClickControl(s->dialog, 1079, &s->failure);
    }
    if (!orxtest::WaitForWindowGone(s->dialog, 5000))
        PostMessageA(s->dialog, WM_COMMAND, IDCANCEL, 0);
    return 0;
}

TEST_F(CTipDlgTest, RealClicksGoToTheNextTipAndCloseWithTheBoxCleared)
{
    ASSERT_TRUE(orxtest::WriteWholeFile(program.File("tips.txt"), "T1\r\nT2\r\nT3\r\n"));
    ClickScript script;
    HANDLE clicker = CreateThread(NULL, 0, &ClickThrough, &script, 0, NULL);
    INT_PTR result;
    {
        CTipDlg tip(NULL);
        result = tip.DoModal();
    }
    WaitForSingleObject(clicker, 20000);
    CloseHandle(clicker);
    EXPECT_EQ("", script.failure);
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(1u, ReadSettingDword("TipStartUp", 0));
    EXPECT_EQ(8u, ReadSettingDword("TipFilePos", 0));
}

TEST_F(CTipDlgTest, TheStartUpShowsTheDialogOnlyWhenAsked)
{
    for (DWORD value : {0u, 1u}) {
        SCOPED_TRACE(value);
        WriteSettingDword("TipStartUp", value);
        CTipDlg tip(NULL);
        EXPECT_EQ(value == 0, tip.ShowAtStartup());
    }
}

} // namespace
