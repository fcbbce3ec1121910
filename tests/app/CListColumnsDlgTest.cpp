// tests/app/CListColumnsDlgTest.cpp
// The Columns dialog over a real download list, driven by its messages and once by the real mouse.
#include "app/CListColumnsDlg.h"
#include "app/COrxListCtrl.h"
#include "foundation/FixedText.h"
#include "foundation/TestHooks.h"
#include "resources/OrxApp/CListColumnsDlgRes.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/support/ProgramSettings.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <commctrl.h>
#include <string>
#include <vector>

namespace {

struct Row {
    std::string title;
    int column;
    bool checked;
};

std::vector<Row> Rows(HWND dialog)
{
    HWND list = GetDlgItem(dialog, IDC_COLUMNS_LIST);
    std::vector<Row> rows;
    const int count = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int r = 0; r < count; ++r) {
        char text[64] = "";
        LVITEMA item = {};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = r;
        item.pszText = text;
        item.cchTextMax = sizeof(text);
        SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
        const UINT state = static_cast<UINT>(SendMessageA(list, LVM_GETITEMSTATE, r, LVIS_STATEIMAGEMASK));
        rows.push_back({text, static_cast<int>(item.lParam), (state >> 12) == 2});
    }
    return rows;
}

void Select(HWND dialog, int row)
{
    HWND list = GetDlgItem(dialog, IDC_COLUMNS_LIST);
    LVITEMA item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
    SendMessageA(list, LVM_SETSELECTIONMARK, 0, row);
}

void Click(HWND dialog, int id)
{
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

bool Enabled(HWND dialog, int id)
{
    return IsWindowEnabled(GetDlgItem(dialog, id)) != 0;
}

// Which of Show, Hide, Move Up and Move Down may be pressed.
std::string Buttons(HWND dialog)
{
    std::string s;
    s += Enabled(dialog, IDC_COLUMN_SHOW) ? "S" : "-";
    s += Enabled(dialog, IDC_COLUMN_HIDE) ? "H" : "-";
    s += Enabled(dialog, IDC_COLUMN_UP) ? "U" : "-";
    s += Enabled(dialog, IDC_COLUMN_DOWN) ? "D" : "-";
    return s;
}

class ColumnsDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_registry.IsActive());
        ResetFixedTextsToEnglish();
        ASSERT_NO_FATAL_FAILURE(orxtest::OpenProgramSettings(m_downloads.Path()));
        INITCOMMONCONTROLSEX init = {sizeof(init), ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&init);
        m_host = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 800, 300, NULL, NULL, NULL, NULL);
        HWND list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 800, 300, m_host,
                                    reinterpret_cast<HMENU>(1002), NULL, NULL);
        ASSERT_TRUE(m_host && list);
        m_list.mainWindow = m_host;
        m_list.Attach(list);
        m_list.Initialize();
        m_list.CreateColumns();
        m_parent.Attach(m_host);
    }
    void TearDown() override
    {
        m_parent.Detach();
        DestroyWindow(m_host);
        CloseGlobalOrxRegKeyForTests();
    }
    INT_PTR Run(const std::function<void(HWND)>& script)
    {
        CListColumnsDlg dialog(&m_list, &m_parent);
        return orxtest::RunModalDialog([&] { return dialog.DoModal(); }, script);
    }
    std::vector<int> ShownOrder()
    {
        std::vector<int> order(COrxListCtrl::kColumnCount);
        m_list.GetColumnOrderArray(order.data(), COrxListCtrl::kColumnCount);
        return order;
    }
    std::string StoredPair(const char* value)
    {
        HKEY key;
        std::string data(8, '\0');
        DWORD size = 8;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\OrvexData\\ListSettings", 0, KEY_READ, &key) != ERROR_SUCCESS)
            return "";
        LONG rc = RegQueryValueExA(key, value, NULL, NULL, reinterpret_cast<BYTE*>(&data[0]), &size);
        RegCloseKey(key);
        if (rc != ERROR_SUCCESS || size != 8)
            return "";
        const INT32* pair = reinterpret_cast<const INT32*>(data.data());
        return std::to_string(pair[0]) + "/" + std::to_string(pair[1]);
    }

    orxtest::ScratchRegistry m_registry;
    orxtest::ScratchFolder m_downloads{"dl"};
    HWND m_host = NULL;
    CWnd m_parent;
    COrxListCtrl m_list;
};

TEST_F(ColumnsDialogTest, RowsFollowTheListAndOkAppliesOrderVisibilityAndWidths)
{
    std::vector<Row> initial;
    std::vector<std::string> buttons;
    std::vector<std::string> widthTexts;
    INT_PTR result = Run([&](HWND d) {
        initial = Rows(d);
        buttons.push_back(Buttons(d));  // nothing selected yet
        Select(d, 0);
        buttons.push_back(Buttons(d));
        widthTexts.push_back(orxtest::ControlText(d, IDC_COLUMN_WIDTH));
        Click(d, IDC_COLUMN_DOWN);  // File Name to the second place
        Select(d, 1);
        Click(d, IDC_COLUMN_HIDE);
        buttons.push_back(Buttons(d));
        // Only a positive decimal number is a width; the last one taken counts.
        for (const char* text : {"123", "abc", "0", "-5", "99999", "12x"})
            SetDlgItemTextA(d, IDC_COLUMN_WIDTH, text);
        Select(d, 10);
        buttons.push_back(Buttons(d));
        Click(d, IDC_COLUMN_SHOW);  // Referer
        SetDlgItemTextA(d, IDC_COLUMN_WIDTH, "90");
        PostMessageA(d, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(IDOK, result);
    ASSERT_EQ(11u, initial.size());
    // The display order, hidden columns last: Date Added, Save To and Referer unchecked.
    const int expectedOrder[] = {0, 2, 3, 4, 5, 6, 7, 8, 1, 9, 10};
    for (int r = 0; r < 11; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(expectedOrder[r], initial[r].column);
        EXPECT_EQ(COrxListCtrl::ColumnTitle(expectedOrder[r]), initial[r].title);
        EXPECT_EQ(r < 8, initial[r].checked);
    }
    EXPECT_EQ((std::vector<std::string>{"----", "-H-D", "S-UD", "S-U-"}), buttons);
    EXPECT_EQ((std::vector<std::string>{"150"}), widthTexts);

    EXPECT_EQ(0, m_list.columns[0].visible);
    EXPECT_EQ(123, m_list.columns[0].width);
    EXPECT_EQ(0, m_list.GetColumnWidth(0));
    EXPECT_EQ(1, m_list.columns[10].visible);
    EXPECT_EQ(90, m_list.GetColumnWidth(10));
    // Referer joins the visible columns at the end; the hidden ones follow (swapped into place,
    // so their own order is not kept).
    EXPECT_EQ((std::vector<int>{2, 3, 4, 5, 6, 7, 8, 10, 1, 9, 0}), ShownOrder());
    EXPECT_EQ("123/0", StoredPair("FileName"));
    EXPECT_EQ("90/1", StoredPair("Referer"));
    EXPECT_EQ(0, m_list.updating);
}

TEST_F(ColumnsDialogTest, MovesAtTheEndsAndCancelAndReset)
{
    std::vector<std::string> buttons;
    INT_PTR result = Run([&](HWND d) {
        Select(d, 1);
        Click(d, IDC_COLUMN_UP);  // the row reaches the top: Move Up greys
        buttons.push_back(Buttons(d).substr(2));
        Select(d, 9);
        Click(d, IDC_COLUMN_DOWN);  // the row reaches the bottom: Move Down greys
        buttons.push_back(Buttons(d).substr(2));
        Click(d, IDC_COLUMN_HIDE);
        PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(IDCANCEL, result);
    EXPECT_EQ((std::vector<std::string>{"-D", "U-"}), buttons);
    // Cancel changes nothing and writes nothing.
    EXPECT_EQ((std::vector<int>{0, 2, 3, 4, 5, 6, 7, 8, 1, 9, 10}), ShownOrder());
    EXPECT_EQ("", StoredPair("FileName"));

    // Reset: the columns in index order with their default widths and visibility.
    m_list.SetColumnWidth(3, 40);
    std::vector<Row> reset;
    result = Run([&](HWND d) {
        Select(d, 2);
        Click(d, IDC_COLUMN_HIDE);
        Click(d, IDC_COLUMNS_RESET);
        reset = Rows(d);
        buttons.push_back(Buttons(d));
        PostMessageA(d, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(IDOK, result);
    ASSERT_EQ(11u, reset.size());
    for (int c = 0; c < 11; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(c, reset[c].column);
        EXPECT_EQ(c != 1 && c != 9 && c != 10, reset[c].checked);
    }
    EXPECT_EQ("----", buttons.back());
    EXPECT_EQ(75, m_list.GetColumnWidth(3));
    EXPECT_EQ("75/1", StoredPair("Size"));
    // A column whose texts need more than its standard width gets what they need.
    EXPECT_GT(m_list.FittedDefaultWidth(7), 65) << "the dates of Last Try Date";
    EXPECT_EQ(m_list.FittedDefaultWidth(7), m_list.GetColumnWidth(7));
    EXPECT_EQ((std::vector<int>{0, 2, 3, 4, 5, 6, 7, 8, 1, 9, 10}), ShownOrder());
}

// One pass with the real mouse (xdotool): a row is picked, hidden and the dialog confirmed.
TEST_F(ColumnsDialogTest, TheMouseHidesAColumn)
{
    std::string failure;
    INT_PTR result = Run([&](HWND d) {
        SetForegroundWindow(d);
        HWND rows = GetDlgItem(d, IDC_COLUMNS_LIST);
        RECT row = {LVIR_LABEL, 0, 0, 0};
        SendMessageA(rows, LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&row));  // Size
        POINT at = {(row.left + row.right) / 2, (row.top + row.bottom) / 2};
        ClientToScreen(rows, &at);
        auto centre = [](HWND w) {
            RECT r;
            GetWindowRect(w, &r);
            return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        };
        const POINT hide = centre(GetDlgItem(d, IDC_COLUMN_HIDE)), ok = centre(GetDlgItem(d, IDOK));
        std::string error;
        for (POINT p : {at, hide, ok}) {
            if (!orxtest::RunXdotool({"mousemove", std::to_string(p.x), std::to_string(p.y), "click", "1"}, &error)) {
                failure = error;
                PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
                return;
            }
        }
    });
    ASSERT_EQ("", failure);
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(0, m_list.columns[3].visible);
    EXPECT_EQ(0, m_list.GetColumnWidth(3));
    EXPECT_EQ("75/0", StoredPair("Size"));
}

} // namespace
