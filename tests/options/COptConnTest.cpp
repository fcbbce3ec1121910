// tests/options/COptConnTest.cpp
// The Connection page in the program's options sheet, driven by real clicks and key strokes
// (xdotool): what OK stores byte for byte, the refused hours, stored values as shown (hostile ones
// too), and the server list whose Delete and Edit act on the key kept with the row.
#include "options/COptConn.h"
#include "options/CAllControlsSheet.h"
#include "options/CServerConnLimitDlg.h"
#include "foundation/FixedText.h"
#include "platform/MessageBoxSeam.h"
#include "scheduler/DownloadQuota.h"
#include "tests/options/OptionValueBytes.h"
#include "tests/options/SheetInput.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/support/UpdateHost.h"
#include "tests/urlmodel/SiteStoreTestSupport.h"
#include "urlmodel/ServerConnectionLimits.h"
#include "urlmodel/UrlScheme.h"
#include <gtest/gtest.h>
#include <commctrl.h>
#include <shlwapi.h>
#include <algorithm>
#include <string>
#include <vector>

namespace {

using orxtest::DwordBytes;
using orxtest::InputScript;
using orxtest::Stored;
using orxtest::StoredValue;

const char kScheduler[] = "Software\\OrvexData\\Scheduler";
const char kMcn[] = "Software\\OrvexData\\MCN";
const char kServerDialog[] = "Max. connections number for a server";

// The commands the sheet sends the main window.
std::vector<WPARAM> g_commands;

LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND)
        g_commands.push_back(wParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

// The MCN subkeys and their "number" values, in the registry's order.
std::vector<std::string> StoredServers()
{
    std::vector<std::string> out;
    HKEY mcn = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kMcn, 0, KEY_READ, &mcn) != ERROR_SUCCESS)
        return out;
    char name[300];
    for (DWORD i = 0;; ++i) {
        DWORD size = sizeof(name);
        if (RegEnumKeyExA(mcn, i, name, &size, NULL, NULL, NULL, NULL) != ERROR_SUCCESS)
            break;
        DWORD value = 0, type = 0, bytes = sizeof(value);
        HKEY key = NULL;
        std::string number = "none";
        if (RegOpenKeyExA(mcn, name, 0, KEY_READ, &key) == ERROR_SUCCESS) {
            if (RegQueryValueExA(key, "number", NULL, &type, reinterpret_cast<BYTE*>(&value), &bytes) ==
                    ERROR_SUCCESS &&
                type == REG_DWORD && bytes == 4)
                number = std::to_string(value);
            RegCloseKey(key);
        }
        out.push_back(std::string(name) + "=" + number);
    }
    RegCloseKey(mcn);
    return out;
}

std::wstring RowText(HWND page, int row, int column)
{
    return orxtest::ListCell(page, IDC_OC_SERVERS, row, column);
}

std::vector<std::wstring> Rows(HWND page)
{
    std::vector<std::wstring> rows;
    const int count = static_cast<int>(SendDlgItemMessageA(page, IDC_OC_SERVERS, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        rows.push_back(RowText(page, i, 0) + L" " + RowText(page, i, 1));
    return rows;
}

std::wstring WideText(HWND window)
{
    wchar_t text[300] = L"";
    GetWindowTextW(window, text, 300);
    return text;
}

bool ClickOk(InputScript& s, HWND window)
{
    return orxtest::ClickControlOnTop(s, window, IDOK);
}

HWND WaitServerDialog(InputScript& s)
{
    return orxtest::WaitShownDialog(s, kServerDialog);
}

class COptConnTest : public testing::Test {
protected:
    void SetUp() override
    {
        INITCOMMONCONTROLSEX init = {sizeof(init), ICC_TAB_CLASSES | ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&init);
        ResetFixedTextsToEnglish();
        // The process-wide limits outlive a test: emptied, then the registry afresh.
        CArray<ConnectionLimitEntry> entries;
        GetServerConnectionLimits().CopyEntries(entries);
        for (INT_PTR i = 0; i < entries.GetSize(); ++i)
            GetServerConnectionLimits().Delete(CString(UrlSchemePrefix(entries[i].scheme)) + entries[i].pattern);
        orxtest::FreshSettingsKey();
        GetServerConnectionLimits().SetDefault(8);
        SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\OrvexData\\ConfigTime");
        g_commands.clear();
        if (m_main)
            DestroyWindow(m_main);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = MainProc;
        wc.hInstance = GetModuleHandleA(NULL);
        wc.lpszClassName = "OrxConnTestMain";
        RegisterClassA(&wc);
        m_main = CreateWindowA("OrxConnTestMain", "main", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, NULL, NULL,
                               GetModuleHandleA(NULL), NULL);
    }

    void TearDown() override
    {
        DestroyWindow(m_main);
        m_main = NULL;
    }

    // The program's sheet, the Connection tab opened; the script gets the sheet and the page.
    void Run(const std::function<void(InputScript&, HWND, HWND)>& steps)
    {
        const char* caption = GetFixedText(134);
        InputScript script([&](InputScript& s) {
            HWND window = NULL;
            if (s.WaitFor([&] { return (window = orxtest::ShownDialog(caption, NULL)) != NULL; }, "the sheet")) {
                if (HWND page = orxtest::OpenTabNamed(s, window, "Connection"))
                    steps(s, window, page);
            }
            // Whatever went wrong, the dialogs end so that the modal call returns.
            if (HWND dialog = orxtest::ShownDialog(kServerDialog, NULL))
                PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            if (window && !s.WaitFor([&] { return !IsWindow(window); }, "the sheet to close"))
                PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        });
        OptionsSheetContext context = {};
        context.mainWindow = m_main;
        RunProgramOptionsSheet(context);
        EXPECT_EQ("", script.Failure());
    }

    HWND m_main = NULL;
};

TEST_F(COptConnTest, OkWritesTheValueTable)
{
    Run([&](InputScript& s, HWND sheet, HWND page) {
        if (!orxtest::PickInSheet(s, page, IDC_OC_TYPE, 12) ||
            !s.WaitFor([&] { return !(GetWindowLongA(GetDlgItem(page, IDC_OC_SPEED), GWL_STYLE) & ES_READONLY); },
                       "the speed editable") ||
            !orxtest::TypeInSheet(s, page, IDC_OC_SPEED, "100000") ||
            !orxtest::PickInSheet(s, page, IDC_OC_DEFAULT_MAX, 2) ||
            !orxtest::ClickBoxTo(s, page, IDC_OC_LIMITS, BST_CHECKED) ||
            !s.WaitFor([&] { return IsWindowEnabled(GetDlgItem(page, IDC_OC_WARNING)) != FALSE; }, "the limits on") ||
            !orxtest::ClickBoxTo(s, page, IDC_OC_WARNING, BST_CHECKED) ||
            !orxtest::TypeInSheet(s, page, IDC_OC_MBYTES, "500") || !orxtest::TypeInSheet(s, page, IDC_OC_HOURS, "6"))
            return;
        ClickOk(s, sheet);
    });
    const struct {
        const char* path;
        const char* name;
        std::string expected;
    } table[] = {
        {orxtest::kOptionsKey, "ConnectionType", DwordBytes(12)},
        {orxtest::kOptionsKey, "ConnectionSpeed", DwordBytes(100000)},
        {orxtest::kOptionsKey, "MaxConnectionsNumber", DwordBytes(4)},
        {kScheduler, "isLimitEnabled", DwordBytes(1)},
        {kScheduler, "m_MBytes", DwordBytes(500)},
        {kScheduler, "m_hours", DwordBytes(6)},
        {kScheduler, "showLimitExceededWarning", DwordBytes(1)},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.expected, StoredValue(row.path, row.name));
    }
    EXPECT_EQ(4, GetServerConnectionLimits().GetDefault());
    EXPECT_NE("missing", StoredValue("Software\\OrvexData\\ConfigTime", ""));
    EXPECT_EQ(std::vector<WPARAM>{ID_LIMITS_CHANGED}, g_commands);
}

// Hours outside 1..23 with the limits on: told, the limits not stored, the sheet kept at the
// Connection page; corrected, OK stores and closes.
TEST_F(COptConnTest, RefusedHoursKeepTheSheetAtThePage)
{
    std::vector<std::string> told;
    ScopedMessageBoxHandler boxes([&](HWND, const char* text, const char* caption, UINT) {
        told.push_back(std::string(caption) + ": " + text);
        return IDOK;
    });
    for (const char* hours : {"24", "0", ""}) {
        SCOPED_TRACE(hours);
        SetUp();
        told.clear();
        bool keptAtPage = false;
        std::string limitsAfterRefusal;
        Run([&](InputScript& s, HWND sheet, HWND page) {
            if (!orxtest::ClickBoxTo(s, page, IDC_OC_LIMITS, BST_CHECKED) ||
                !orxtest::TypeInSheet(s, page, IDC_OC_MBYTES, "10") ||
                !orxtest::TypeInSheet(s, page, IDC_OC_HOURS, hours) || !ClickOk(s, sheet) ||
                !s.WaitFor([&] { return !told.empty(); }, "the message"))
                return;
            keptAtPage = IsWindowVisible(sheet) &&
                         reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)) == page;
            limitsAfterRefusal = StoredValue(kScheduler, "isLimitEnabled");
            if (orxtest::TypeInSheet(s, page, IDC_OC_HOURS, "23"))
                ClickOk(s, sheet);
        });
        ASSERT_EQ(1u, told.size());
        EXPECT_EQ(std::string(GetFixedText(20231)) + ": " + GetFixedText(20232), told[0]);
        EXPECT_TRUE(keptAtPage);
        EXPECT_EQ("missing", limitsAfterRefusal);
        EXPECT_EQ(DwordBytes(1), StoredValue(kScheduler, "isLimitEnabled"));
        EXPECT_EQ(DwordBytes(23), StoredValue(kScheduler, "m_hours"));
        EXPECT_EQ(DwordBytes(10), StoredValue(kScheduler, "m_MBytes"));
    }
}

// Stored values as the page shows them, and what OK then leaves: a number of connections not in
// the list and a speed of 0 stay as they were; an index outside the table or of another type shows
// no selection.
TEST_F(COptConnTest, StoredValuesAsShown)
{
    const struct {
        const char* what;
        std::string type;  // raw ConnectionType: "" missing
        DWORD typeKind;
        DWORD speed;       // ConnectionSpeed, 0xFFFFFFFF: missing
        DWORD maximum;     // MaxConnectionsNumber
        int shownType;
        const char* shownSpeed;
        bool editable;
        int shownMaximum;
        std::string typeAfter;
        std::string speedAfter;
    } cases[] = {
        {"other with its speed", DwordBytes(12).substr(2), REG_DWORD, 100000, 16, 12, "100000", true, 4,
         DwordBytes(12), DwordBytes(100000)},
        {"a fixed type", DwordBytes(5).substr(2), REG_DWORD, 777, 1, 5, "64000", false, 0, DwordBytes(5),
         DwordBytes(64000)},
        {"the first entry: speed 0 kept", DwordBytes(0).substr(2), REG_DWORD, 777, 2, 0, "0", false, 1,
         DwordBytes(0), DwordBytes(777)},
        {"an index past the table", DwordBytes(13).substr(2), REG_DWORD, 777, 3, -1, "", false, -1,
         DwordBytes(13), DwordBytes(777)},
        {"a text in place of the index", std::string("5\0", 2), REG_SZ, 0xFFFFFFFF, 8, -1, "", false, 3,
         std::to_string(REG_SZ) + ":" + std::string("5\0", 2), "missing"},
        {"nothing stored", "", 0, 0xFFFFFFFF, 8, -1, "", false, 3, "missing", "missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (!c.type.empty()) {
            ASSERT_TRUE(orxtest::SetRawSetting("ConnectionType", c.typeKind, c.type));
        }
        if (c.speed != 0xFFFFFFFF)
            WriteSettingDword("ConnectionSpeed", c.speed);
        // A number the list lacks reaches the store as the registry holds it.
        orxtest::SetDwordValue(orxtest::kOptionsKey, "MaxConnectionsNumber", c.maximum);
        GetServerConnectionLimits().SetDefault(static_cast<int>(c.maximum));
        int shownType = -2, shownMaximum = -2;
        std::string shownSpeed;
        bool editable = false;
        Run([&](InputScript& s, HWND sheet, HWND page) {
            shownType = static_cast<int>(SendDlgItemMessageA(page, IDC_OC_TYPE, CB_GETCURSEL, 0, 0));
            shownMaximum = static_cast<int>(SendDlgItemMessageA(page, IDC_OC_DEFAULT_MAX, CB_GETCURSEL, 0, 0));
            shownSpeed = orxtest::ControlText(page, IDC_OC_SPEED);
            editable = !(GetWindowLongA(GetDlgItem(page, IDC_OC_SPEED), GWL_STYLE) & ES_READONLY);
            ClickOk(s, sheet);
        });
        EXPECT_EQ(c.shownType, shownType);
        EXPECT_EQ(c.shownSpeed, shownSpeed);
        EXPECT_EQ(c.editable, editable);
        EXPECT_EQ(c.shownMaximum, shownMaximum);
        EXPECT_EQ(c.typeAfter, Stored("ConnectionType"));
        EXPECT_EQ(c.speedAfter, Stored("ConnectionSpeed"));
        EXPECT_EQ(DwordBytes(c.maximum), Stored("MaxConnectionsNumber"));
    }
}

// Rows show host labels in "xn--" form in Unicode, one label at a time; Edit and Delete act on the
// stored key of the row, not on what it shows.
TEST_F(COptConnTest, IdnRowsEditAndDeleteTheirStoredEntries)
{
    ASSERT_TRUE(GetServerConnectionLimits().Set(1, "xn--bcher-kva.example", 4));
    ASSERT_TRUE(GetServerConnectionLimits().Set(2, "*.xn--bcher-kva.example", 2));
    ASSERT_TRUE(GetServerConnectionLimits().Set(0, "xn--a.example", 1));
    std::vector<std::wstring> shown;
    std::wstring editShown;
    Run([&](InputScript& s, HWND sheet, HWND page) {
        shown = Rows(page);
        if (!orxtest::ClickListRow(s, page, IDC_OC_SERVERS, 0) || !orxtest::ClickSheetControl(s, page, IDC_OC_EDIT))
            return;
        HWND dialog = WaitServerDialog(s);
        if (!dialog)
            return;
        editShown = WideText(GetDlgItem(dialog, CServerConnLimitDlg::kUnicodeServerId));
        if (!orxtest::PickInSheet(s, dialog, IDC_SCL_MAXIMUM, 3) || !ClickOk(s, dialog) ||
            !s.WaitFor([&] { return !IsWindow(dialog); }, "the dialog closed") ||
            !s.WaitFor([&] { return RowText(page, 0, 1) == L"8"; }, "the row rewritten"))
            return;
        if (!orxtest::ClickListRow(s, page, IDC_OC_SERVERS, 1) ||
            !orxtest::ClickSheetControl(s, page, IDC_OC_DELETE) ||
            !s.WaitFor([&] { return Rows(page).size() == 2; }, "the row deleted"))
            return;
        shown.push_back(L"after: " + Rows(page)[0] + L" | " + Rows(page)[1]);
        ClickOk(s, sheet);
    });
    const std::vector<std::wstring> expected = {
        L"http://b\u00fccher.example 4", L"https://*.b\u00fccher.example 2", L"ftp://xn--a.example 1",
        L"after: http://b\u00fccher.example 8 | ftp://xn--a.example 1"};
    EXPECT_EQ(expected, shown);
    EXPECT_EQ(L"b\u00fccher.example", editShown);
    const std::vector<std::string> servers = {"ftp://xn--a.example=1", "http://xn--bcher-kva.example=8"};
    std::vector<std::string> stored = StoredServers();
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(servers, stored);
}

// The Unicode server field: a path and trailing slashes dropped, an empty field refused; a second
// New of the same server replaces its row.
TEST_F(COptConnTest, NewServersFromTheUnicodeField)
{
    bool stayedOpen = false;
    std::vector<std::wstring> rows;
    Run([&](InputScript& s, HWND sheet, HWND page) {
        // scheme and maximum: the indexes of the dialog's lists.
        auto addServer = [&](int scheme, const char* server, int maximum) {
            if (!orxtest::ClickSheetControl(s, page, IDC_OC_NEW))
                return false;
            HWND dialog = WaitServerDialog(s);
            return dialog && orxtest::PickInSheet(s, dialog, IDC_SCL_SCHEME, scheme) &&
                   orxtest::TypeInSheet(s, dialog, CServerConnLimitDlg::kUnicodeServerId, server) &&
                   orxtest::PickInSheet(s, dialog, IDC_SCL_MAXIMUM, maximum) && ClickOk(s, dialog) &&
                   s.WaitFor([&] { return !IsWindow(dialog); }, "the dialog closed");
        };
        if (!addServer(1, "example.com/some/dir/", 4) || !addServer(1, "example.com", 0))
            return;
        if (!orxtest::ClickSheetControl(s, page, IDC_OC_NEW))
            return;
        HWND dialog = WaitServerDialog(s);
        if (!dialog || !ClickOk(s, dialog))
            return;
        // OK has been handled once the dialog answers a message sent after the click.
        SendMessageA(dialog, WM_NULL, 0, 0);
        stayedOpen = IsWindowVisible(dialog) != FALSE;
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        if (!s.WaitFor([&] { return !IsWindow(dialog); }, "the dialog cancelled"))
            return;
        rows = Rows(page);
        ClickOk(s, sheet);
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(std::vector<std::wstring>{L"https://example.com 1"}, rows);
    EXPECT_EQ(std::vector<std::string>{"https://example.com=1"}, StoredServers());
}

// The list changed while the Edit dialog was up: the edited row is found again by its key.
TEST_F(COptConnTest, EditFindsItsRowAfterTheListChanged)
{
    ASSERT_TRUE(GetServerConnectionLimits().Set(1, "a.example", 1));
    ASSERT_TRUE(GetServerConnectionLimits().Set(1, "b.example", 2));
    ASSERT_TRUE(GetServerConnectionLimits().Set(1, "c.example", 4));
    std::vector<std::wstring> rows;
    Run([&](InputScript& s, HWND sheet, HWND page) {
        if (!orxtest::ClickListRow(s, page, IDC_OC_SERVERS, 1) || !orxtest::ClickSheetControl(s, page, IDC_OC_EDIT))
            return;
        HWND dialog = WaitServerDialog(s);
        if (!dialog)
            return;
        // The first row goes while the dialog is up.
        SendDlgItemMessageA(page, IDC_OC_SERVERS, LVM_DELETEITEM, 0, 0);
        if (!orxtest::PickInSheet(s, dialog, IDC_SCL_MAXIMUM, 4) || !ClickOk(s, dialog) ||
            !s.WaitFor([&] { return !IsWindow(dialog); }, "the dialog closed"))
            return;
        rows = Rows(page);
        ClickOk(s, sheet);
    });
    EXPECT_EQ((std::vector<std::wstring>{L"http://b.example 16", L"http://c.example 4"}), rows);
    std::vector<std::string> stored = StoredServers();
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ((std::vector<std::string>{"http://a.example=1", "http://b.example=16", "http://c.example=4"}), stored);
}

// An edited server the store refuses (too long to name a key): the old entry and its row stay.
TEST_F(COptConnTest, ARefusedEditKeepsTheOldEntry)
{
    ASSERT_TRUE(GetServerConnectionLimits().Set(1, "a.example", 2));
    const std::string tooLong(250, 'b');
    std::vector<std::wstring> rows;
    Run([&](InputScript& s, HWND sheet, HWND page) {
        if (!orxtest::ClickListRow(s, page, IDC_OC_SERVERS, 0) || !orxtest::ClickSheetControl(s, page, IDC_OC_EDIT))
            return;
        HWND dialog = WaitServerDialog(s);
        if (!dialog || !orxtest::TypeInSheet(s, dialog, CServerConnLimitDlg::kUnicodeServerId, tooLong.c_str()) ||
            !ClickOk(s, dialog) || !s.WaitFor([&] { return !IsWindow(dialog); }, "the dialog closed"))
            return;
        rows = Rows(page);
        ClickOk(s, sheet);
    });
    EXPECT_EQ(std::vector<std::wstring>{L"http://a.example 2"}, rows);
    EXPECT_EQ(std::vector<std::string>{"http://a.example=2"}, StoredServers());
}

} // namespace
