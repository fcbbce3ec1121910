// tests/app/LinksListExitTest.cpp
// Exit while the links list is open, in a program of its own: after Exit nothing else may use the
// process's main window.
#include "app/AppPointers.h"
#include "app/CDownloaderDlg.h"
#include "app/MainWndCommands.h"
#include "app/ProgramIntakeDialogs.h"
#include "dialogs/MainWndPayloads.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "foundation/SettingsKey.h"
#include "tests/support/MainWindowTest.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>

namespace {

const WPARAM kExitCommand = 32772;  // Tasks "Exit"

// The list closes and drops its links; the run goes on to its end.
TEST(LinksListExitTest, ExitClosesAnOpenLinksListAndItsLinksGo)
{
    orxtest::ScratchRegistry registry;
    orxtest::ScratchFolder folder{"linksexit"};
    orxtest::DownloadsFolderSetting folderSetting{folder.Path()};
    ProgramIntakeDialogs dialogs;
    orxtest::QuietDownloadUi ui;
    CSessionsArray array;
    CDownloaderDlg dlg;
    ASSERT_NO_FATAL_FAILURE(orxtest::OpenMainWindowForTest(dlg, array, folder.Path(), &dialogs, &ui));
    WriteSettingDword("bQueueSelPnlOnGAL", 0);
    CSessionsArray* links = new CSessionsArray;
    for (const char* address : {"http://127.0.0.1:1/one.zip", "http://127.0.0.1:1/two.zip"})
        ASSERT_GE(links->AddUrl(address, NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL), 0);
    const LPARAM key = PayloadTable::Put(kPayloadLinksArray, links);
    HWND shown = NULL, published = NULL;
    bool closed = false;
    orxtest::RunModalDialog([&] { return (INT_PTR)SendMessageA(dlg.m_hWnd, WM_COMMAND, ID_SHOW_LINKS_LIST, key); },
                            [&](HWND d) {
                                shown = d;
                                published = LinksListDialogPtr ? LinksListDialogPtr->m_hWnd : NULL;
                                SendMessageA(dlg.m_hWnd, WM_COMMAND, kExitCommand, 0);
                                closed = orxtest::PumpUntil([&] { return !IsWindowVisible(d); }, 10000);
                                // Never left hanging: the test ends either way.
                                if (!closed)
                                    PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
                            });
    EXPECT_TRUE(shown) << "no links list";
    EXPECT_EQ(shown, published);
    EXPECT_TRUE(closed) << "Exit left the links list open";
    EXPECT_FALSE(shown && IsWindow(shown));
    EXPECT_EQ(nullptr, LinksListDialogPtr);
    EXPECT_EQ(0, array.GetSize()) << "a link of the closed list joined the downloads";
    EXPECT_FALSE(IsWindowVisible(dlg.m_hWnd));
    orxtest::CloseMainWindowForTest(dlg, array);
}

} // namespace
