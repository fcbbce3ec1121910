// tests/app/CancelDialogFlowTest.cpp
// A real main window's cancel flow with the capture dialogs installed, driven by real clicks
// (xdotool) under Xvfb: the second cancel of a handed-over download opens the cancel dialog, its
// site is not caught while it is open, and its OK writes the site and the mask and reaches the
// report sender through the main window.
#include "app/CDownloaderDlg.h"
#include "dialogs/CDownload.h"
#include "dialogs/CancelledAutoDownload.h"
#include "dialogs/MainWndPayloads.h"
#include "engine/CSessionsArray.h"
#include "foundation/AppGlobals.h"
#include "integration/TakeOverReport.h"
#include "integration/UrlExceptionList.h"
#include "resources/OrxApp/CaptureDialogsRes.h"
#include "tests/integration/DialogScript.h"
#include "tests/options/OptionValueBytes.h"
#include "tests/support/InputScript.h"
#include "tests/support/MainWindowTest.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <string>

namespace {

using orxtest::InputScript;

std::string g_reported;

void RecordReport(const TakeOverReportRecord& r)
{
    g_reported += std::string(r.texts[1]) + "|" + std::string(r.texts[2]) + ";";
}

std::string DataFile(const char* name)
{
    return std::string(static_cast<const char*>(g_userDataFolder)) + name;
}

bool ClickControl(InputScript& s, HWND dialog, int id)
{
    return orxtest::ClickShownControl(s, dialog, id);
}

class CancelDialogFlowTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"cnlurllist.dat", "urlexclist.dat", "defextmap.dat"})
            DeleteFileA(DataFile(name).c_str());
        g_reported.clear();
        SetTakeOverReportSender(RecordReport);
        ASSERT_NO_FATAL_FAILURE(orxtest::OpenMainWindowForTest(dlg, array, folder.Path(), &dialogs, &ui));
        open = true;
    }
    void TearDown() override
    {
        if (open)
            orxtest::CloseMainWindowForTest(dlg, array);
        SetTakeOverReportSender(nullptr);
    }
    void Cancel(const char* host, const char* address)
    {
        CancelledAutoDownload* record = new CancelledAutoDownload();
        record->host = host;
        record->address = address;
        record->referrer = "http://ref.example/";
        SendMessageA(dlg.m_hWnd, WM_COMMAND, ID_CANCEL_AUTO_DOWNLOAD,
                     PayloadTable::Put(kPayloadCancelledDownload, record));
    }

    orxtest::ScratchRegistry registry;
    orxtest::ScratchFolder folder{"cancelflow"};
    orxtest::NoIntakeDialogs dialogs;
    orxtest::QuietDownloadUi ui;
    CSessionsArray array;
    CDownloaderDlg dlg;
    bool open = false;
};

TEST_F(CancelDialogFlowTest, TheSecondCancelOpensTheDialogWhoseOkExceptsTheSiteAndAddress)
{
    ASSERT_TRUE(orxtest::SetRawSetting("ExceptionServers", REG_SZ, std::string("old.example", 12)));
    const char address[] = "http://dl.example/a.zip";
    // The first cancel only counts.
    Cancel("dl.example", address);
    int caughtWhileOpen = -1;
    std::string shownAddress;
    InputScript script([&](InputScript& s) {
        HWND window = NULL;
        const char caption[] = "Canceling an automatically started download";
        if (!s.WaitFor([&] { return (window = orxtest::ShownDialog(caption, NULL)) != NULL; }, caption))
            return;
        shownAddress = orxtest::ControlText(window, IDC_CAD_ADDRESS);
        caughtWhileOpen = GetUrlExceptionList()->IsExcepted("http://dl.example/new.zip");
        if (ClickControl(s, window, IDC_CAD_SITE_CHECK) &&
            s.WaitFor([&] { return IsDlgButtonChecked(window, IDC_CAD_SITE_CHECK) == BST_CHECKED; }, "site checked"))
            ClickControl(s, window, IDOK);
        if (!s.WaitFor([&] { return !IsWindow(window); }, "the dialog to close"))
            PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
    });
    Cancel("dl.example", address);
    EXPECT_EQ("", script.Failure());
    EXPECT_EQ(address, shownAddress);
    EXPECT_EQ(1, caughtWhileOpen);
    EXPECT_EQ(0, GetUrlExceptionList()->IsExcepted("http://dl.example/new.zip")) << "the site is caught again";
    EXPECT_EQ(orxtest::TextBytes("old.example dl.example"), orxtest::Stored("ExceptionServers"));
    EXPECT_EQ(1, GetUrlExceptionList()->IsExcepted(address));
    std::string masks;
    orxtest::ReadWholeFile(DataFile("urlexclist.dat"), &masks);
    EXPECT_EQ(std::string("\x01\x00", 2) + static_cast<char>(sizeof(address) - 1) + address + std::string(4, '\0'),
              masks);
    EXPECT_TRUE(orxtest::PumpUntil([] { return !g_reported.empty(); }, 5000));
    EXPECT_EQ(std::string(address) + "|http://ref.example/;", g_reported);
}

} // namespace
