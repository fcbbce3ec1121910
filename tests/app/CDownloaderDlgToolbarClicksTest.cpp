// tests/app/CDownloaderDlgToolbarClicksTest.cpp
// Every button of the program's toolbar clicked with the real mouse (xdotool) in the shown main
// window: it is greyed, or it opens what it stands for (its dialog, its question, its menu, the
// mail program) or starts its queue.
#include "app/AppPointers.h"
#include "app/CDownloaderDlg.h"
#include "app/ProgramIntakeDialogs.h"
#include "engine/CSessionsArray.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/LanguageManager.h"
#include "scheduler/CDownloadQueue.h"
#include "scheduler/QueueCollection.h"
#include "tests/support/InputScript.h"
#include "tests/support/MainWindowTest.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <functional>
#include <string>

namespace {

using orxtest::InputScript;
using orxtest::ShownDialog;
using orxtest::ShownMenu;

bool Pump(const std::function<bool()>& done, DWORD ms)
{
    for (DWORD start = GetTickCount(); !done();) {
        if (GetTickCount() - start > ms)
            return false;
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        MsgWaitForMultipleObjects(0, NULL, FALSE, 20, QS_ALLINPUT);
    }
    return true;
}

// The program that stands in for the mail program: it writes how it was started to
// "started.txt" beside itself (tests/app/StartRecorder.cpp).
std::string RecorderFixture()
{
    char self[MAX_PATH];
    GetModuleFileNameA(NULL, self, MAX_PATH);
    std::string path(self);
    path.resize(path.rfind('\\'));
    return path + "\\app\\module_fixtures\\OrxIntegrator64.exe";
}

// The shell's classes of this process, while it lives, are a key of the test's own holding only
// the mail handler: "mailto:" addresses start the recorder.
class MailHandler {
public:
    explicit MailHandler(const std::string& recorder)
    {
        if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\OrxTestClasses", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &m_classes,
                            NULL) != ERROR_SUCCESS)
            return;
        HKEY protocol = NULL, command = NULL;
        RegCreateKeyExA(m_classes, "mailto", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &protocol, NULL);
        RegSetValueExA(protocol, "URL Protocol", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
        RegCreateKeyExA(protocol, "shell\\open\\command", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &command, NULL);
        const std::string line = "\"" + recorder + "\" \"%1\"";
        RegSetValueExA(command, NULL, 0, REG_SZ, reinterpret_cast<const BYTE*>(line.c_str()), (DWORD)line.size() + 1);
        RegCloseKey(command);
        RegCloseKey(protocol);
        m_active = RegOverridePredefKey(HKEY_CLASSES_ROOT, m_classes) == ERROR_SUCCESS;
    }
    ~MailHandler()
    {
        if (m_active)
            RegOverridePredefKey(HKEY_CLASSES_ROOT, NULL);
        if (m_classes)
            RegCloseKey(m_classes);
    }
    bool Active() const { return m_active; }

private:
    HKEY m_classes = NULL;
    bool m_active = false;
};

class ToolbarClicksTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The recommendation mail's link, as the program builds it at start.
        g_languageManager.BuildWebLinks();
        // The shown window would open the tip of the day, and might check for an update, over the buttons.
        ASSERT_NO_FATAL_FAILURE(orxtest::QuietMainWindowStart());
        ASSERT_NO_FATAL_FAILURE(orxtest::OpenMainWindowForTest(dlg, array, folder.Path(), &dialogs, &ui));
        orxtest::ShowMainWindowForInput(dlg);
    }
    void TearDown() override { orxtest::CloseMainWindowForTest(dlg, array); }

    // The centre of the button on the screen.
    POINT ButtonPoint(UINT command)
    {
        RECT r = {};
        dlg.toolbar.GetItemRect(dlg.toolbar.CommandToIndex(command), &r);
        MapWindowPoints(dlg.toolbar.m_hWnd, NULL, reinterpret_cast<POINT*>(&r), 2);
        return orxtest::Centre(r);
    }
    // Runs the script while this thread serves the window, until `done` (within the bound).
    void RunScript(const std::function<void(InputScript&)>& steps, const std::function<bool()>& done)
    {
        InputScript script(steps);
        bool finished = Pump([&] { return script.Done() && done(); }, 30000);
        EXPECT_EQ("", script.Failure());
        EXPECT_TRUE(finished) << "the end of the script did not show";
        if (ShownMenu())
            SendMessageA(dlg.m_hWnd, WM_CANCELMODE, 0, 0);
        Pump([&] { return script.Done(); }, 10000);
    }
    // Clicks the button; the dialog of that caption shows and is closed with the button `close`.
    void ClickOpensDialog(UINT command, const std::string& caption, int close)
    {
        const POINT at = ButtonPoint(command);
        const HWND main = dlg.m_hWnd;
        RunScript(
            [&](InputScript& s) {
                HWND shown = NULL;
                if (!s.Click(at) ||
                    !s.WaitFor([&] { return (shown = ShownDialog(caption.c_str(), main)) != NULL; }, caption.c_str()))
                    return;
                PostMessageA(shown, WM_COMMAND, close, 0);
            },
            [&] { return ShownDialog(caption.c_str(), main) == NULL; });
    }

    orxtest::ScratchRegistry registry;
    orxtest::ScratchFolder folder{"toolbarclicks"};
    ProgramIntakeDialogs dialogs;
    orxtest::QuietDownloadUi ui;
    CSessionsArray array;
    CDownloaderDlg dlg;
};

TEST_F(ToolbarClicksTest, EveryButtonIsGreyedOrOpensWhatItStandsFor)
{
    ASSERT_EQ(CDownloaderDlg::kToolbarButtons, dlg.toolbar.GetButtonCount());
    // Nothing is listed or selected: the download buttons wait for a selection; parts not built
    // yet (the grabber) are greyed.
    for (UINT command : {32790u, 32791u, 32792u, 32793u, 33010u}) {
        SCOPED_TRACE(command);
        EXPECT_FALSE(dlg.toolbar.IsButtonEnabled(command));
    }
    for (UINT command : {32789u, 32794u, 32795u, 32798u, 34030u, 34031u, 32788u}) {
        SCOPED_TRACE(command);
        EXPECT_TRUE(dlg.toolbar.IsButtonEnabled(command));
    }
    {
        SCOPED_TRACE("Add URL");
        ClickOpensDialog(32789, "Enter new address to download", IDCANCEL);
    }
    {
        SCOPED_TRACE("Delete completed");
        ClickOpensDialog(32794, GetFixedText(20837), IDNO);
    }
    {
        SCOPED_TRACE("Options");
        ClickOpensDialog(32795, GetFixedText(134), IDOK);
    }
    {
        SCOPED_TRACE("Scheduler");
        ClickOpensDialog(32798, "Scheduler", IDCANCEL);
    }
    {
        SCOPED_TRACE("Start Queue");
        ASSERT_TRUE(QueueCollectionPtr && QueueCollectionPtr->FindQueue(1));
        const POINT at = ButtonPoint(34030);
        RunScript([&](InputScript& s) { s.Click(at); }, [] { return QueueCollectionPtr->FindQueue(1)->running != 0; });
        dlg.StopQueue(1, TRUE);
    }
    {
        SCOPED_TRACE("Stop Queue: the queue menu, the main queue not running");
        const POINT at = ButtonPoint(34031);
        bool shown = false;
        RunScript(
            [&](InputScript& s) {
                if (s.Click(at) && s.WaitFor([] { return ShownMenu() != NULL; }, "the queue menu")) {
                    shown = true;
                    s.Key("Escape");
                }
            },
            [&] { return shown && !ShownMenu(); });
    }
    {
        SCOPED_TRACE("Tell a Friend: the mail program gets the recommendation");
        orxtest::ScratchFolder mail{"mailprogram"};
        ASSERT_TRUE(CopyFileA(RecorderFixture().c_str(), mail.File("mail.exe").c_str(), FALSE));
        MailHandler handler(mail.File("mail.exe"));
        ASSERT_TRUE(handler.Active());
        const POINT at = ButtonPoint(32788);
        std::string started;
        RunScript([&](InputScript& s) { s.Click(at); },
                  [&] { return orxtest::ReadWholeFile(mail.File("started.txt"), &started); });
        ASSERT_FALSE(g_tellFriendLink.IsEmpty());
        EXPECT_EQ("\"" + std::string(g_tellFriendLink) + "\"", started.substr(0, started.find('\n')));
    }
}

} // namespace
