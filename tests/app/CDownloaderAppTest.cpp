// tests/app/CDownloaderAppTest.cpp
// The application's help command and the start-up steps that reboot, in a real main window driven
// by its messages.  The system's restart never runs here: the test's function records it.
#include "app/CDownloaderApp.h"
#include "app/CDownloaderDlg.h"
#include "app/DownloaderCmdLine.h"
#include "engine/CSessionsArray.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/WindowsVersion.h"
#include "integration/RebootComputer.h"
#include "options/HelpViewer.h"
#include "platform/MessageBoxSeam.h"
#include "tests/support/MainWindowTest.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<UINT> g_restarts;
void RecordRestart(UINT flags)
{
    g_restarts.push_back(flags);
}

struct OpenedHelp {
    std::string path;
    bool oldStyle;
    DWORD context;
};
std::vector<OpenedHelp> g_opened;

// ID_HELP sent to the main window goes on to the application, which opens the main help file's
// start page (context 1, no topic) by its full path in the program's folder.
TEST(CDownloaderAppTest, HelpCommandOpensTheHelpFilesStartPage)
{
    orxtest::ScratchRegistry registry;
    ASSERT_TRUE(registry.IsActive());
    orxtest::ScratchFolder folder("apphelp");
    CString previousFolder = g_programFolder;
    bool previousKnown = g_programFolderKnown;
    g_programFolder = folder.Path().c_str();
    g_programFolderKnown = true;
    ASSERT_TRUE(orxtest::WriteWholeFile(folder.File("orxapp.chm"), "chm"));
    HelpViewer::SetOpenerForTests([](HWND, const char* path, bool oldStyle, DWORD context) {
        g_opened.push_back({path, oldStyle, context});
    });
    g_opened.clear();
    {
        CDownloaderApp app;
        orxtest::QuietDownloadUi ui;
        CSessionsArray array;
        CDownloaderDlg dlg;
        ASSERT_NO_FATAL_FAILURE(orxtest::OpenMainWindowForTest(dlg, array, folder.Path(), nullptr, &ui));
        SendMessageA(dlg.m_hWnd, WM_COMMAND, ID_HELP, 0);
        orxtest::CloseMainWindowForTest(dlg, array);
    }
    ASSERT_EQ(1u, g_opened.size());
    EXPECT_EQ(folder.File("orxapp.chm"), g_opened[0].path);
    EXPECT_FALSE(g_opened[0].oldStyle);
    EXPECT_EQ(1u, g_opened[0].context);
    HelpViewer::SetOpenerForTests(nullptr);
    g_programFolder = previousFolder;
    g_programFolderKnown = previousKnown;
}

struct Box {
    HWND owner;
    std::string text, caption;
    UINT flags;
};

// /forcerbt and the installer's /rbmsg: the notice or question, the countdown, the restart, and
// the end of the run.  Answered Cancel, /rbmsg restarts nothing.
TEST(CDownloaderAppTest, StartUpRebootsWhereTheCommandLineAsks)
{
    orxtest::ScratchRegistry registry;
    ASSERT_TRUE(registry.IsActive());
    orxtest::ScratchFolder folder("appreboot");
    ResetFixedTextsToEnglish();
    bool previousVista = g_isVistaOrLater;
    g_isVistaOrLater = true;
    SetSystemRestartForTests(&RecordRestart);
    const UINT kAsk = MB_TOPMOST | MB_SETFOREGROUND;
    const struct {
        const char* why;
        bool forceReboot, installerRun, rebootPrompt, isUpdate;
        int answer;
        std::vector<std::string> boxes;  // captions, in order
        UINT firstFlags;
        bool restarted;
    } cases[] = {
        {"/forcerbt", true, false, false, false, IDOK, {"Orvex Network Integration"}, MB_OK | MB_ICONWARNING | kAsk, true},
        {"/rtr /rbmsg, OK", false, true, true, false, IDOK, {"Confirm reboot"}, MB_OKCANCEL | MB_ICONQUESTION | kAsk, true},
        {"/rtr /rbmsg /isupdt, Cancel", false, true, true, true, IDCANCEL, {"Confirm reboot"},
         MB_OKCANCEL | MB_ICONQUESTION | kAsk, false},
        {"/rtr /rbmsg, Cancel", false, true, true, false, IDCANCEL, {"Confirm reboot", "Orvex"},
         MB_OKCANCEL | MB_ICONQUESTION | kAsk, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<Box> boxes;
        ScopedMessageBoxHandler answer([&](HWND owner, const char* text, const char* caption, UINT flags) {
            boxes.push_back({owner, text ? text : "", caption ? caption : "", flags});
            return c.answer;
        });
        g_restarts.clear();
        DownloaderCmdLine cmdLine;
        cmdLine.forceReboot = c.forceReboot;
        cmdLine.installerRun = c.installerRun;
        cmdLine.rebootPrompt = c.rebootPrompt;
        cmdLine.installedIsUpdate = c.isUpdate;
        orxtest::QuietDownloadUi ui;
        CSessionsArray array;
        CDownloaderDlg dlg;
        dlg.cmdLine = &cmdLine;
        bool countdown = false;
        orxtest::RunModalDialog(
            [&] {
                orxtest::OpenMainWindowForTest(dlg, array, folder.Path(), nullptr, &ui);
                return (INT_PTR)0;
            },
            [&](HWND dialog) {
                char caption[64] = "";
                GetWindowTextA(dialog, caption, sizeof(caption));
                countdown = std::string(caption) == "Rebooting computer";
                PostMessageA(dialog, WM_COMMAND, IDOK, 0);
            },
            c.restarted ? 5000 : 300);
        ASSERT_TRUE(dlg.m_hWnd != NULL);
        std::vector<std::string> captions;
        for (const Box& b : boxes)
            captions.push_back(b.caption);
        EXPECT_EQ(c.boxes, captions);
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(NULL, boxes[0].owner);
        EXPECT_EQ(c.firstFlags, boxes[0].flags);
        EXPECT_EQ(std::string(GetFixedText(c.forceReboot ? 20548 : 20756)), boxes[0].text);
        EXPECT_EQ(c.restarted, countdown);
        EXPECT_EQ(c.restarted ? std::vector<UINT>{EWX_REBOOT} : std::vector<UINT>{}, g_restarts);
        EXPECT_EQ(1, dlg.startHidden);
        MSG msg;
        // The run ends through Exit once the window's loop runs.
        EXPECT_TRUE(PeekMessageA(&msg, dlg.m_hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE) && msg.wParam == 32772)
            << "the run ends";
        orxtest::CloseMainWindowForTest(dlg, array);
    }
    SetSystemRestartForTests(nullptr);
    g_isVistaOrLater = previousVista;
}

} // namespace
