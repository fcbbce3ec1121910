// tests/integration/CaptureDialogsTest.cpp
// The capture dialogs driven by real clicks (xdotool) under Xvfb: what the cancel dialog offers,
// what its OK writes (the exception servers, the address list's file, the report record posted to
// the main window), that its site is not caught while it is open; the exception list's editor and
// its add dialog.
#include "integration/CCancelAutoDownloadDlg.h"
#include "integration/TakeOverReport.h"
#include "integration/UrlExceptionList.h"
#include "dialogs/CancelledAutoDownload.h"
#include "dialogs/MainWndPayloads.h"
#include "foundation/FixedText.h"
#include "tests/options/OptionValueBytes.h"
#include "tests/support/InputScript.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include "tests/urlmodel/SiteStoreTestSupport.h"
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>

namespace {

using orxtest::InputScript;
using orxtest::Stored;
using orxtest::TextBytes;

const char kCancelCaption[] = "Canceling an automatically started download";

std::string OneMaskFile(const std::string& mask)
{
    return std::string("\x01\x00", 2) + static_cast<char>(mask.size()) + mask + std::string(4, '\0');
}

bool ClickControl(InputScript& s, HWND dialog, int id)
{
    HWND control = GetDlgItem(dialog, id);
    RECT r = {};
    if (!control || !GetWindowRect(control, &r)) {
        s.Fail("no control " + std::to_string(id));
        return false;
    }
    const POINT at = orxtest::Centre(r);
    return s.WaitFor([&] { return WindowFromPoint(at) == control; }, "the control on top") && s.Click(at);
}

bool ClickCheck(InputScript& s, HWND dialog, int id)
{
    const UINT before = IsDlgButtonChecked(dialog, id);
    return ClickControl(s, dialog, id) &&
           s.WaitFor([&] { return IsDlgButtonChecked(dialog, id) != before; }, "the box toggled");
}

CancelledAutoDownload Download(const char* host, const char* address)
{
    CancelledAutoDownload d;
    d.host = host;
    d.address = address;
    d.referrer = "http://ref.example/page.html";
    d.cookie = "c=1";
    d.sourceProgram = "browser.exe";
    d.handOverText = "hand-over";
    d.contentType = "application/zip";
    d.userAgent = "Agent/1.0";
    d.handOverValues[0] = 0x11;
    d.handOverValues[1] = 0x22;
    d.fileSize = 0x0000000300000004LL;
    return d;
}

class CaptureDialogsTest : public testing::Test {
protected:
    void SetUp() override
    {
        orxtest::FreshSettingsKey();
        list.reset(new UrlExceptionList(data.Path().c_str(), program.Path().c_str()));
        SetUrlExceptionList(list.get());
        notify = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL);
        ASSERT_TRUE(notify != NULL);
        ASSERT_TRUE(orxtest::SetRawSetting("ExceptionServers", REG_SZ, std::string("old.example", 12)));
    }
    void TearDown() override
    {
        SetUrlExceptionList(nullptr);
        DestroyWindow(notify);
    }
    // Runs the modal call while the steps drive the dialog of the caption from their own thread.
    void Drive(const char* caption, const std::function<void()>& modal,
               const std::function<void(InputScript&, HWND)>& steps)
    {
        InputScript script([&](InputScript& s) {
            HWND window = NULL;
            if (s.WaitFor([&] { return (window = orxtest::ShownDialog(caption, NULL)) != NULL; }, caption))
                steps(s, window);
            if (window && !s.WaitFor([&] { return !IsWindow(window); }, "the dialog to close"))
                PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
        });
        modal();
        EXPECT_EQ("", script.Failure());
    }
    // The report record posted to the main window, taken from the table; null when none came.
    std::unique_ptr<TakeOverReportRecord> PostedReport()
    {
        MSG msg = {};
        while (PeekMessageA(&msg, notify, WM_COMMAND, WM_COMMAND, PM_REMOVE))
            if (msg.wParam == ID_SEND_TAKEOVER_REPORT)
                return std::unique_ptr<TakeOverReportRecord>(
                    static_cast<TakeOverReportRecord*>(PayloadTable::Take(kPayloadTakeOverReport, msg.lParam)));
        return nullptr;
    }
    std::string MaskFile()
    {
        std::string bytes;
        orxtest::ReadWholeFile(data.File("urlexclist.dat"), &bytes);
        return bytes;
    }

    orxtest::ScratchRegistry registry;
    orxtest::ScratchFolder data{"capdlg"};
    orxtest::ScratchFolder program{"capdlgprog"};
    std::unique_ptr<UrlExceptionList> list;
    HWND notify = NULL;
};

// What is checked at OK is written; Cancel writes nothing and sends no report.
TEST_F(CaptureDialogsTest, CancelDialogWritesTheCheckedSiteAndAddressAtOk)
{
    const struct {
        const char* why;
        int mode;
        const char* site;
        const char* address;
        bool clickSite;
        bool clickAddress;  // unchecks it
        int button;
        const char* servers;
        const char* mask;  // null: none added
    } cases[] = {
        {"site and address", 0, "dl.example", "http://dl.example/a.zip", true, false, IDOK,
         "old.example dl.example", "http://dl.example/a.zip"},
        {"address only", 0, "dl.example", "http://dl.example/a.zip", false, false, IDOK, "old.example",
         "http://dl.example/a.zip"},
        {"the domain without the pattern", 1, "*.example.com", "http://*.example.com/files/*", true, true, IDOK,
         "old.example *.example.com", nullptr},
        {"the pattern only", 1, "*.example.com", "http://*.example.com/files/*", false, false, IDOK, "old.example",
         "http://*.example.com/files/*"},
        {"cancel", 0, "dl.example", "http://dl.example/a.zip", true, false, IDCANCEL, "old.example", nullptr},
    };
    const std::string emptyList(2, '\0');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(orxtest::SetRawSetting("ExceptionServers", REG_SZ, std::string("old.example", 12)));
        for (POSITION at = list->GetStartPosition(); at; at = list->GetStartPosition())
            list->Remove(list->GetNextMask(at));
        const CancelledAutoDownload download = Download("dl.example", c.address);
        std::string text, siteShown, addressShown;
        UINT siteChecked = 9, addressChecked = 9;
        Drive(
            kCancelCaption, [&] { RunCancelAutoDownloadDialog(c.site, c.address, download, c.mode, notify); },
            [&](InputScript& s, HWND dialog) {
                text = orxtest::ControlText(dialog, IDC_CAD_TEXT) + "|" + orxtest::ControlText(dialog, IDC_CAD_ADDRESS_CHECK);
                siteShown = orxtest::ControlText(dialog, IDC_CAD_SITE);
                addressShown = orxtest::ControlText(dialog, IDC_CAD_ADDRESS);
                siteChecked = IsDlgButtonChecked(dialog, IDC_CAD_SITE_CHECK);
                addressChecked = IsDlgButtonChecked(dialog, IDC_CAD_ADDRESS_CHECK);
                if ((c.clickSite && !ClickCheck(s, dialog, IDC_CAD_SITE_CHECK)) ||
                    (c.clickAddress && !ClickCheck(s, dialog, IDC_CAD_ADDRESS_CHECK)))
                    return;
                ClickControl(s, dialog, c.button);
            });
        const std::string twice = "You have cancelled this download twice.\n\nIf Orx always takes over this download by "
                                  "mistake, you may add this address or this site to Orx list of exceptions:|Don't "
                                  "start downloading automatically from this address:";
        EXPECT_EQ(c.mode == 0 ? twice : std::string(GetFixedText(20823)) + "|" + GetFixedText(20824), text);
        EXPECT_EQ(c.site, siteShown);
        EXPECT_EQ(c.address, addressShown);
        EXPECT_EQ(static_cast<UINT>(BST_UNCHECKED), siteChecked);
        EXPECT_EQ(static_cast<UINT>(BST_CHECKED), addressChecked);
        EXPECT_EQ(TextBytes(c.servers), Stored("ExceptionServers"));
        EXPECT_EQ(c.mask ? OneMaskFile(c.mask) : emptyList, MaskFile());
        std::unique_ptr<TakeOverReportRecord> report = PostedReport();
        if (c.button == IDCANCEL) {
            EXPECT_TRUE(report == nullptr);
            continue;
        }
        ASSERT_TRUE(report != nullptr);
        const char* texts[8] = {"", c.address, "http://ref.example/page.html", "c=1", "browser.exe", "hand-over",
                                "application/zip", "Agent/1.0"};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(texts[i], std::string(report->texts[i])) << i;
        const DWORD numbers[4] = {0x11, 0x22, 4, 3};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(numbers[i], report->numbers[i]) << i;
    }
}

// While the dialog is open a new link of its site is not caught; once it closed, it is again.
TEST_F(CaptureDialogsTest, TheSiteIsNotCaughtWhileTheCancelDialogIsOpen)
{
    const CancelledAutoDownload download = Download("dl.example", "http://dl.example/a.zip");
    int whileOpen = -1, otherSite = -1;
    Drive(
        kCancelCaption, [&] { RunCancelAutoDownloadDialog("dl.example", "http://dl.example/a.zip", download, 0, notify); },
        [&](InputScript& s, HWND dialog) {
            whileOpen = list->IsExcepted("http://dl.example/b.zip");
            otherSite = list->IsExcepted("http://other.example/b.zip");
            ClickControl(s, dialog, IDCANCEL);
        });
    EXPECT_EQ(1, whileOpen);
    EXPECT_EQ(0, otherSite);
    EXPECT_EQ(0, list->IsExcepted("http://dl.example/b.zip"));
}

// "Don't show this dialog again" is written as it is clicked, before any button.
TEST_F(CaptureDialogsTest, DontShowIsWrittenAtEachClick)
{
    const CancelledAutoDownload download = Download("dl.example", "http://dl.example/a.zip");
    std::string first, second;
    Drive(
        kCancelCaption, [&] { RunCancelAutoDownloadDialog("dl.example", "http://dl.example/a.zip", download, 0, notify); },
        [&](InputScript& s, HWND dialog) {
            if (!ClickCheck(s, dialog, IDC_CAD_DONT_SHOW) ||
                !s.WaitFor([&] { return Stored("DontShowDlgOnCancel") == orxtest::DwordBytes(1); }, "1 written"))
                return;
            first = Stored("DontShowDlgOnCancel");
            if (!ClickCheck(s, dialog, IDC_CAD_DONT_SHOW) ||
                !s.WaitFor([&] { return Stored("DontShowDlgOnCancel") == orxtest::DwordBytes(0); }, "0 written"))
                return;
            second = Stored("DontShowDlgOnCancel");
            ClickControl(s, dialog, IDCANCEL);
        });
    EXPECT_EQ(orxtest::DwordBytes(1), first);
    EXPECT_EQ(orxtest::DwordBytes(0), second);
    EXPECT_EQ(TextBytes("old.example"), Stored("ExceptionServers"));
}

// A site with a blank or a control character would add patterns of its own to the exception
// servers: it is not offered, and OK does not write it even when its box is checked.
TEST_F(CaptureDialogsTest, ASiteThatIsNoSinglePatternIsNeverWritten)
{
    const struct {
        const char* site;
        bool listable;
    } cases[] = {
        {"dl.example", true}, {"*.example.com", true}, {"", false},          {"dl.example *", false},
        {"a\tb", false},      {"a\x7f", false},        {"dl.example\r\n*", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.site);
        EXPECT_EQ(c.listable, CCancelAutoDownloadDlg::IsListableSite(c.site));
    }
    const CancelledAutoDownload download = Download("dl.example *", "http://dl.example/a.zip");
    BOOL enabled = TRUE;
    Drive(
        kCancelCaption, [&] { RunCancelAutoDownloadDialog("dl.example *", "http://dl.example/a.zip", download, 0, notify); },
        [&](InputScript& s, HWND dialog) {
            enabled = IsWindowEnabled(GetDlgItem(dialog, IDC_CAD_SITE_CHECK));
            // Checked behind the disabled box's back, as a message from outside could.
            SendDlgItemMessageA(dialog, IDC_CAD_SITE_CHECK, BM_SETCHECK, BST_CHECKED, 0);
            ClickControl(s, dialog, IDOK);
        });
    EXPECT_FALSE(enabled);
    EXPECT_EQ(TextBytes("old.example"), Stored("ExceptionServers"));
    EXPECT_EQ(OneMaskFile("http://dl.example/a.zip"), MaskFile());
    EXPECT_TRUE(PostedReport() != nullptr);
}

// The main window's handler hands the record of its key to the installed sender once and frees
// it; a key of another kind or one already taken names nothing.
TEST(TakeOverReportCommand, HandsTheRecordOfItsKeyToTheSenderOnce)
{
    static std::string seen;
    seen.clear();
    SetTakeOverReportSender([](const TakeOverReportRecord& r) { seen += std::string(r.texts[1]) + ";"; });
    TakeOverReportRecord* record = new TakeOverReportRecord;
    record->texts[1] = "http://dl.example/a.zip";
    const LPARAM key = PayloadTable::Put(kPayloadTakeOverReport, record);
    CString* other = new CString("x");
    const LPARAM otherKey = PayloadTable::Put(kPayloadProbeText, other);
    HandleTakeOverReportCommand(otherKey);
    HandleTakeOverReportCommand(key);
    HandleTakeOverReportCommand(key);
    SetTakeOverReportSender(nullptr);
    EXPECT_EQ("http://dl.example/a.zip;", seen);
    EXPECT_EQ(other, PayloadTable::Take(kPayloadProbeText, otherKey));
    delete other;
}

} // namespace
