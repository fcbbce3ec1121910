// tests/grabber_helper/CManualLoginDlgTest.cpp
// The manual login page of OrxGrHlp.exe (mode 1), clicked with real X input (xdotool), against a
// window of this test standing in for the engine's window 2.
#include "tests/grabber_helper/GrHlpEngineStandIn.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/UpdateHost.h"
#include <gtest/gtest.h>
#include <string>

namespace {

const DWORD kShownMs = 20000;
const DWORD kEndMs = 15000;

struct Found {
    DWORD process;
    const char* caption;
    HWND window;
};

BOOL CALLBACK FindDialog(HWND window, LPARAM param)
{
    Found* f = reinterpret_cast<Found*>(param);
    DWORD owner = 0;
    char text[256] = "", name[64] = "";
    ::GetWindowThreadProcessId(window, &owner);
    ::GetWindowTextA(window, text, sizeof text);
    ::GetClassNameA(window, name, sizeof name);
    if (owner == f->process && std::string(name) == "#32770" && std::string(text) == f->caption) {
        f->window = window;
        return FALSE;
    }
    return TRUE;
}

// The helper's dialog of this caption, visible or not.
HWND DialogOf(HANDLE process, const char* caption)
{
    Found found{::GetProcessId(process), caption, NULL};
    ::EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&found));
    return found.window;
}

std::string TextOf(HWND window, int id = 0)
{
    char text[256] = "";
    ::GetWindowTextA(id ? ::GetDlgItem(window, id) : window, text, sizeof text);
    return text;
}

// The system's close command, which the close box gives: the dialog is clicked for the focus,
// then Alt+F4.  (With no window manager on the test display, the caption is not on the X side to
// be clicked.)
bool CloseByCaptionCommand(HWND dialog, std::string* error)
{
    return orxtest::ClickControl(dialog, 1003, error) && orxtest::RunXdotool({"key", "alt+F4"}, error);
}

// The login page as the engine writes it before it starts the helper.
std::string LoginParameters(const GrHlpEngineStandIn& engine, const orxtest::ScratchFolder& folder,
                            const std::string& texts)
{
    const std::string page = folder.File("login.htm");
    orxtest::WriteWholeFile(page, "<form method=\"post\" action=\"in.php\"><input name=\"u\"></form>");
    return "/a 1 /w " + engine.Handle() + " /i 2000000000 /fn \"" + page + "\" /ct \"text/html\" /u " +
           "\"http://grhlp.test/login\"" + texts;
}

TEST(CManualLoginDlg, OkCancelAndTheCloseCommandReportOnceAndHide)
{
    struct Case {
        const char* why;
        int button;  // 0: the close command
        LPARAM result;
    } cases[] = {{"OK", 1002, 1}, {"Cancel", 1001, 2}, {"the close command", 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        orxtest::ScratchFolder folder("grhlp");
        GrHlpEngineStandIn engine;
        GrHlpProcess helper;
        helper.process = StartGrHlp(LoginParameters(engine, folder, ""));
        ASSERT_TRUE(helper.process);
        HWND dialog = NULL;
        ASSERT_TRUE(engine.PumpUntil(
            [&] { return (dialog = DialogOf(helper.process, "Manual login page")) && ::IsWindowVisible(dialog); },
            kShownMs));
        ASSERT_EQ(1u, engine.Count(WM_GRHLP_HELLO));
        EXPECT_EQ(GRHLP_LOGIN_ID, engine.events.front().lParam);
        std::string error;
        ASSERT_TRUE(c.button ? orxtest::ClickControl(dialog, c.button, &error) : CloseByCaptionCommand(dialog, &error))
            << error;
        ASSERT_TRUE(engine.PumpUntil([&] { return engine.Count(WM_COMMAND, ID_GRHLP_LOGIN_RESULT) > 0; }, kEndMs));
        EXPECT_EQ(c.result, engine.Last(WM_COMMAND, ID_GRHLP_LOGIN_RESULT)->lParam);
        ASSERT_TRUE(engine.PumpUntil([&] { return !::IsWindowVisible(dialog); }, kEndMs));
        EXPECT_TRUE(::IsWindow(dialog));
        EXPECT_EQ(1u, engine.Count(WM_COMMAND, ID_GRHLP_LOGIN_RESULT));
        EXPECT_EQ(0u, engine.Count(WM_COMMAND, ID_GRHLP_PAGE_DONE));
        ASSERT_EQ(1u, SendHelperCommand(engine, ID_GRHLP_QUIT));
        ASSERT_TRUE(engine.PumpUntil([&] { return helper.Ended(); }, kEndMs));
        EXPECT_EQ(0u, helper.ExitCode());
    }
}

TEST(CManualLoginDlg, TheLanguageTextsApplyOnlyWithACaption)
{
    struct Case {
        const char* why;
        std::string texts;
        const char *caption, *label, *ok, *cancel;
    } cases[] = {
        {"no caption: the template's texts stay", " /lb \"L\" /ok \"Yes\" /cb \"No\"", "Manual login page",
         "Press the OK button when login process completes", "OK", "Cancel"},
        {"a caption: every text given", " /cp \"Anmeldung\" /lb \"Weiter mit OK\" /ok \"Gut\" /cb \"Abbruch\"",
         "Anmeldung", "Weiter mit OK", "Gut", "Abbruch"},
        {"a caption: an empty text keeps its own", " /cp \"Anmeldung\" /lb \"\" /ok \"Gut\" /cb \"\"", "Anmeldung",
         "Press the OK button when login process completes", "Gut", "Cancel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        orxtest::ScratchFolder folder("grhlp");
        GrHlpEngineStandIn engine;
        GrHlpProcess helper;
        helper.process = StartGrHlp(LoginParameters(engine, folder, c.texts));
        ASSERT_TRUE(helper.process);
        HWND dialog = NULL;
        ASSERT_TRUE(engine.PumpUntil(
            [&] { return (dialog = DialogOf(helper.process, c.caption)) && ::IsWindowVisible(dialog); }, kShownMs));
        EXPECT_EQ(c.label, TextOf(dialog, 1003));
        EXPECT_EQ(c.ok, TextOf(dialog, 1002));
        EXPECT_EQ(c.cancel, TextOf(dialog, 1001));
    }
}

TEST(CManualLoginDlg, TheContainerOfAHiddenBrowserCannotBeShown)
{
    GrHlpEngineStandIn engine;
    GrHlpProcess helper;
    helper.process = StartGrHlp("/a 2 /w " + engine.Handle() +
                                " /fl 0 /i 3 /fn \"C:\\none.htm\" /ct \"text/html\" /u \"http://grhlp.test/\"");
    ASSERT_TRUE(helper.process);
    HWND container = NULL;
    ASSERT_TRUE(engine.PumpUntil([&] { return (container = DialogOf(helper.process, "Manual login page")) != NULL; },
                                 kShownMs));
    ::ShowWindow(container, SW_SHOW);
    ::SetWindowPos(container, NULL, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
    EXPECT_FALSE(::IsWindowVisible(container));
}

} // namespace
