// tests/integration/CaptureDialogsTest.cpp
// The capture dialogs driven by real clicks (xdotool) under Xvfb: what the cancel dialog offers,
// what its OK writes (the exception servers, the address list's file, the report record posted to
// the main window), that its site is not caught while it is open; the exception list's editor and
// its add dialog.
#include "integration/CAddExceptionDlg.h"
#include "integration/CCancelAutoDownloadDlg.h"
#include "integration/CExceptionsListDlg.h"
#include "integration/TakeOverReport.h"
#include "integration/UrlExceptionList.h"
#include "dialogs/CancelledAutoDownload.h"
#include "dialogs/MainWndPayloads.h"
#include "foundation/FixedText.h"
#include "tests/options/OptionValueBytes.h"
#include "tests/options/OptionsPageHost.h"
#include "tests/integration/DialogScript.h"
#include "tests/support/InputScript.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include "tests/urlmodel/SiteStoreTestSupport.h"
#include <gtest/gtest.h>
#include <commctrl.h>
#include <functional>
#include <memory>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using orxtest::InputScript;
using orxtest::Stored;
using orxtest::TextBytes;

const char kCancelCaption[] = "Canceling an automatically started download";
const char kListCaption[] = "The list of address exceptions";
const char kAddCaption[] = "Add an address to exceptions list";

std::vector<std::string> Rows(HWND rows)
{
    std::vector<std::string> out;
    for (int i = 0; i < ListView_GetItemCount(rows); ++i) {
        char text[300] = "";
        ListView_GetItemText(rows, i, 0, text, sizeof(text));
        out.push_back(text);
    }
    return out;
}

void PutClipboardText(const char* text)
{
    if (!OpenClipboard(NULL))
        return;
    EmptyClipboard();
    if (text) {
        const size_t n = strlen(text) + 1;
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, n);
        memcpy(GlobalLock(memory), text, n);
        GlobalUnlock(memory);
        SetClipboardData(CF_TEXT, memory);
    }
    CloseClipboard();
}

std::string OneMaskFile(const std::string& mask)
{
    return std::string("\x01\x00", 2) + static_cast<char>(mask.size()) + mask + std::string(4, '\0');
}

bool ClickControl(InputScript& s, HWND dialog, int id)
{
    return orxtest::ClickShownControl(s, dialog, id);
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
    d.cookie = "session=secret";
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
    void Drive(const char* caption, const std::function<void()>& modal,
               const std::function<void(InputScript&, HWND)>& steps)
    {
        orxtest::DriveDialog(caption, modal, steps);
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
        // No cookie: it is a login to the site.
        const char* texts[8] = {"", c.address, "http://ref.example/page.html", "", "browser.exe", "hand-over",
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

// The site and the address are drawn in blue; the other texts in the system's colour.
TEST_F(CaptureDialogsTest, SiteAndAddressAreDrawnInBlue)
{
    const CancelledAutoDownload download = Download("dl.example", "http://dl.example/a.zip");
    std::vector<std::string> colours;
    Drive(
        kCancelCaption, [&] { RunCancelAutoDownloadDialog("dl.example", "http://dl.example/a.zip", download, 0, notify); },
        [&](InputScript& s, HWND dialog) {
            for (int id : {IDC_CAD_SITE, IDC_CAD_ADDRESS, IDC_CAD_TEXT}) {
                HDC dc = CreateCompatibleDC(NULL);
                SendMessageA(dialog, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                             reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
                char text[40];
                sprintf(text, "%d:%06lX", id, static_cast<unsigned long>(GetTextColor(dc)));
                colours.push_back(text);
                DeleteDC(dc);
            }
            ClickControl(s, dialog, IDCANCEL);
        });
    char other[40];
    sprintf(other, "1651:%06lX", static_cast<unsigned long>(GetSysColor(COLOR_WINDOWTEXT)));
    const std::vector<std::string> expected = {"1668:FF0000", "1669:FF0000", other};
    EXPECT_EQ(expected, colours);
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

// The editor lists every mask in the list's order; Delete is offered while rows are selected and
// removes every selected mask from the list and its file.
TEST_F(CaptureDialogsTest, ExceptionsEditorDeletesTheSelectedMasks)
{
    for (const char* mask : {"http://a.example/*", "http://b.example/*", "http://c.example/*.zip"})
        list->Add(mask);
    std::vector<std::string> inOrder;
    for (POSITION at = list->GetStartPosition(); at;)
        inOrder.push_back(static_cast<const char*>(list->GetNextMask(at)));
    CExceptionsListDlg dialog(list.get());
    std::vector<std::string> shown, left;
    BOOL deleteAtStart = TRUE, deleteSelected = FALSE;
    int width = 0;
    Drive(
        kListCaption, [&] { dialog.DoModal(); },
        [&](InputScript& s, HWND window) {
            HWND rows = GetDlgItem(window, IDC_EXL_LIST);
            shown = Rows(rows);
            width = ListView_GetColumnWidth(rows, 0);
            deleteAtStart = IsWindowEnabled(GetDlgItem(window, IDC_EXL_DELETE));
            RECT first = {}, last = {};
            ListView_GetItemRect(rows, 0, &first, LVIR_LABEL);
            ListView_GetItemRect(rows, 2, &last, LVIR_LABEL);
            MapWindowPoints(rows, NULL, reinterpret_cast<POINT*>(&first), 2);
            MapWindowPoints(rows, NULL, reinterpret_cast<POINT*>(&last), 2);
            if (!s.Click(orxtest::Centre(first)) || !s.Xdotool({"keydown", "ctrl"}) || !s.Click(orxtest::Centre(last)) ||
                !s.Xdotool({"keyup", "ctrl"}) ||
                !s.WaitFor([&] { return ListView_GetSelectedCount(rows) == 2; }, "two rows selected"))
                return;
            deleteSelected = IsWindowEnabled(GetDlgItem(window, IDC_EXL_DELETE));
            if (!ClickControl(s, window, IDC_EXL_DELETE) ||
                !s.WaitFor([&] { return ListView_GetItemCount(rows) == 1; }, "one row left"))
                return;
            left = Rows(rows);
            ClickControl(s, window, IDOK);
        });
    EXPECT_EQ(inOrder, shown);
    EXPECT_EQ(350, width);
    EXPECT_FALSE(deleteAtStart);
    EXPECT_TRUE(deleteSelected);
    ASSERT_EQ(1u, left.size());
    EXPECT_EQ(inOrder[1], left[0]);
    EXPECT_EQ(OneMaskFile(inOrder[1]), MaskFile());
    EXPECT_EQ(1, list->masks.GetCount());
}

// The box shows whether the cancel dialog is shown and writes the opposite of DontShowDlgOnCancel.
TEST_F(CaptureDialogsTest, ExceptionsEditorBoxFollowsDontShow)
{
    const struct {
        const char* why;
        int stored;  // -1: missing
        UINT checked;
        DWORD afterClick;
    } cases[] = {
        {"missing", -1, BST_CHECKED, 1},
        {"0", 0, BST_CHECKED, 1},
        {"1", 1, BST_UNCHECKED, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        orxtest::FreshSettingsKey();
        if (c.stored >= 0)
            WriteSettingDword("DontShowDlgOnCancel", c.stored);
        CExceptionsListDlg dialog(list.get());
        UINT checked = 9;
        Drive(
            kListCaption, [&] { dialog.DoModal(); },
            [&](InputScript& s, HWND window) {
                checked = IsDlgButtonChecked(window, IDC_EXL_SHOW_DIALOG);
                if (ClickCheck(s, window, IDC_EXL_SHOW_DIALOG) &&
                    s.WaitFor([&] { return Stored("DontShowDlgOnCancel") == orxtest::DwordBytes(c.afterClick); },
                              "the value written"))
                    ClickControl(s, window, IDOK);
            });
        EXPECT_EQ(c.checked, checked);
        EXPECT_EQ(orxtest::DwordBytes(c.afterClick), Stored("DontShowDlgOnCancel"));
    }
}

// An address typed into the add dialog joins the list and its file only when it is longer than
// 7 characters; a mask already listed keeps its one row.
TEST_F(CaptureDialogsTest, AddedAddressesOfSevenCharactersOrFewerAreRefused)
{
    const struct {
        const char* typed;
        bool added;
    } cases[] = {
        {"http://", false},
        {"http://a", true},
        {"ftp://x", false},
        {"http://a", false},  // already there
    };
    PutClipboardText(nullptr);
    CExceptionsListDlg dialog(list.get());
    std::vector<std::vector<std::string>> rowsAfter;
    Drive(
        kListCaption, [&] { dialog.DoModal(); },
        [&](InputScript& s, HWND window) {
            HWND rows = GetDlgItem(window, IDC_EXL_LIST);
            for (const auto& c : cases) {
                HWND add = NULL;
                if (!ClickControl(s, window, IDC_EXL_ADD) ||
                    !s.WaitFor([&] { return (add = orxtest::ShownDialog(kAddCaption, NULL)) != NULL; }, kAddCaption) ||
                    !orxtest::TypeInto(s, add, IDC_ADDEXC_EDIT, c.typed) || !ClickControl(s, add, IDOK) ||
                    !s.WaitFor([&] { return !IsWindow(add); }, "the add dialog closed"))
                    return;
                rowsAfter.push_back(Rows(rows));
            }
            ClickControl(s, window, IDOK);
        });
    ASSERT_EQ(4u, rowsAfter.size());
    std::vector<std::string> expected;
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].typed);
        if (cases[i].added)
            expected.push_back(cases[i].typed);
        EXPECT_EQ(expected, rowsAfter[i]);
    }
    EXPECT_EQ(OneMaskFile("http://a"), MaskFile());
}

// The add dialog offers the clipboard's address and nothing else.
TEST_F(CaptureDialogsTest, AddDialogOffersTheClipboardsAddress)
{
    const struct {
        const char* clipboard;
        const char* offered;
    } cases[] = {
        {"http://clip.example/x.zip", "http://clip.example/x.zip"},
        {"not an address", ""},
        {nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clipboard ? c.clipboard : "empty");
        PutClipboardText(c.clipboard);
        CAddExceptionDlg dialog;
        std::string offered = "?";
        INT_PTR result = 0;
        Drive(
            kAddCaption, [&] { result = dialog.DoModal(); },
            [&](InputScript& s, HWND window) {
                offered = orxtest::ControlText(window, IDC_ADDEXC_EDIT);
                ClickControl(s, window, IDOK);
            });
        EXPECT_EQ(c.offered, offered);
        EXPECT_EQ(IDOK, result);
        EXPECT_EQ(c.offered, std::string(dialog.address));
    }
    PutClipboardText(nullptr);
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
