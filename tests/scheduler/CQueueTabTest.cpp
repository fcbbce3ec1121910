// tests/scheduler/CQueueTabTest.cpp
// The "Files in the queue" page inside a real Scheduler dialog: its row texts, the rows of a
// queue, moving and removing files, the reports the dialog passes on, and rows dragged within the
// list and onto the tree (mouse messages at real screen points of a visible dialog).
#include "scheduler/CQueueTab.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include "platform/MessageBoxSeam.h"
#include "scheduler/CSchedulerDlg.h"
#include "scheduler/QueueCollection.h"
#include "scheduler/QueueCommand.h"
#include "tests/support/FakeQueueDownloads.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/support/ProgramSettings.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <commctrl.h>
#include <shlwapi.h>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(QueueRowTextsTest, SizesStatusesAndTimesAsTheRowsShowThem)
{
    ResetFixedTextsToEnglish();
    const struct {
        __int64 size;
        const char* separator;
        const char* text;
    } sizes[] = {
        {0, ",", "0  Bytes"},
        {700, ",", "700  Bytes"},
        {1023, ",", "1023  Bytes"},
        {1536, ",", "1,50  KB"},
        {1536, ".", "1.50  KB"},
        {1024000, ",", "0,97  MB"},
        {1048575, ",", "0,99  MB"},
        {1500000, ",", "1,42  MB"},
        {1073741824, ",", "1,00  GB"},
        {5368709120LL + 536870912, ",", "5,50  GB"},
    };
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.size);
        EXPECT_STREQ(s.text, CQueueTab::SizeText(s.size, s.separator));
    }
    const struct {
        int status;
        __int64 size, downloaded;
        int result;
        const char* text;
    } statuses[] = {
        {3, 1000, 1000, 0, "Complete"},
        {0, 1024, 512, 0, "50,00%"},
        {2, 3, 1, 30053, "33,33%"},
        {1, 6000000000LL, 5999999999LL, 0, "99,99%"},
        // Bytes of a file whose size is not known are no share of anything.
        {0, 0, 4096, 0, ""},
        {0, 0, 0, 0, ""},
        {0, 0, 0, 30016, ""},
        {0, 0, 0, 30053, "Not Found"},
        {2, 0, 0, 30067, "Not modified"},
        {0, 500, 0, 30004, "Error"},
    };
    for (const auto& s : statuses) {
        SCOPED_TRACE(s.text);
        QueueRowFacts f = {};
        f.status = s.status, f.size = s.size, f.downloaded = s.downloaded, f.result = s.result;
        EXPECT_STREQ(s.text, CQueueTab::StatusText(f, ","));
    }
    const struct {
        __int64 seconds;
        const char* text;
    } times[] = {
        {-1, "Unknown"},   {0, "0 sec"},  {59, "59 sec"}, {60, "1 min 0 sec"}, {3599, "59 min 59 sec"},
        {3600, "1 hour(s) 0 min"}, {36000000, "10000 hour(s) 0 min"}, {36000001 + 3600, " "},
    };
    for (const auto& t : times) {
        SCOPED_TRACE(t.seconds);
        EXPECT_STREQ(t.text, CQueueTab::TimeLeftText(t.seconds));
    }
}

struct Cells {
    std::string name, size, status, left;
    bool operator==(const Cells& o) const
    {
        return name == o.name && size == o.size && status == o.status && left == o.left;
    }
};

std::ostream& operator<<(std::ostream& out, const Cells& c)
{
    return out << "{" << c.name << "|" << c.size << "|" << c.status << "|" << c.left << "}";
}

class QueueTabTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\OrvexData");
        ASSERT_NO_FATAL_FAILURE(orxtest::OpenProgramSettings(m_folder.Path()));
        WriteSettingDword("bShTtRIT", 1);
        m_savedFolder = g_userDataFolder;
        g_userDataFolder = m_folder.Path().c_str();
        m_queues.reset(new QueueCollection);
        QueueCollectionPtr = m_queues.get();
        m_boxes.reset(new ScopedMessageBoxHandler([this](HWND, const char* text, const char* caption, UINT) {
            m_shownBoxes.push_back(std::string(caption) + ": " + text);
            return IDOK;
        }));
    }
    void TearDown() override
    {
        if (m_dlg)
            m_dlg->DestroyWindow();
        m_dlg.reset();
        m_boxes.reset();
        QueueCollectionPtr = nullptr;
        m_queues.reset();
        g_userDataFolder = m_savedFolder;
        CloseGlobalOrxRegKeyForTests();
    }
    // Queues made afresh from an empty folder.
    void ResetQueues()
    {
        QueueCollectionPtr = nullptr;
        m_queues.reset();
        orxtest::RemoveTree(m_folder.File("Scheduler"));
        // Queue 1 falls back on its old registry copy when its file is gone.
        SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\OrvexData\\Queue");
        m_downloads.facts.clear();
        m_queues.reset(new QueueCollection);
        QueueCollectionPtr = m_queues.get();
    }
    // Downloads 11..(10 + n) named f1.bin... in queue 1.
    void FillMainQueue(int n)
    {
        for (int i = 1; i <= n; ++i) {
            std::wstring name = L"f" + std::to_wstring(i) + L".bin";
            m_downloads.Add(10 + i, name.c_str(), 1000 * i);
            m_queues->FindQueue(1)->AddDownload(10 + i);
        }
    }
    void Open(long queueId = 1, bool visible = false)
    {
        m_dlg.reset(new CSchedulerDlg);
        m_dlg->firstQueueId = queueId;
        m_dlg->firstPage = CSchedulerDlg::kPageFiles;
        m_dlg->limitSettings = &m_limits;
        ASSERT_TRUE(m_dlg->Create(CSchedulerDlg::IDD));
        m_hwnd = m_dlg->GetSafeHwnd();
        m_page = m_dlg->QueuePage().GetSafeHwnd();
        ASSERT_TRUE(m_page != NULL);
        m_list = GetDlgItem(m_page, IDC_QT_LIST);
        if (visible) {
            // Above the windows of the tests that run beside, away from where they open theirs.
            SetWindowPos(m_hwnd, HWND_TOPMOST, 640, 40, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
            UpdateWindow(m_hwnd);
        }
    }
    std::string Cell(int row, int column)
    {
        char text[256] = "";
        LVITEMA item = {};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = sizeof(text);
        SendMessageA(m_list, LVM_GETITEMTEXTA, row, (LPARAM)&item);
        return text;
    }
    Cells Row(int row) { return {Cell(row, 0), Cell(row, 1), Cell(row, 2), Cell(row, 3)}; }
    std::vector<long> RowIds()
    {
        std::vector<long> ids;
        int count = (int)SendMessageA(m_list, LVM_GETITEMCOUNT, 0, 0);
        for (int r = 0; r < count; ++r) {
            LVITEMA item = {};
            item.mask = LVIF_PARAM;
            item.iItem = r;
            SendMessageA(m_list, LVM_GETITEMA, 0, (LPARAM)&item);
            ids.push_back((long)item.lParam);
        }
        return ids;
    }
    std::vector<long> QueueIds(long queueId)
    {
        std::vector<long> ids;
        CDownloadQueue* queue = m_queues->FindQueue(queueId);
        for (POSITION pos = queue->GetHeadPosition(); pos;)
            ids.push_back(queue->GetNext(pos).downloadId);
        return ids;
    }
    void Select(std::initializer_list<int> rows)
    {
        LVITEMA none = {};
        none.stateMask = LVIS_SELECTED;
        SendMessageA(m_list, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&none);
        for (int r : rows) {
            LVITEMA item = {};
            item.stateMask = item.state = LVIS_SELECTED;
            SendMessageA(m_list, LVM_SETITEMSTATE, r, (LPARAM)&item);
        }
    }
    std::vector<long> SelectedIds()
    {
        std::vector<long> ids;
        std::vector<long> all = RowIds();
        for (int r = (int)SendMessageA(m_list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED); r >= 0;
             r = (int)SendMessageA(m_list, LVM_GETNEXTITEM, r, LVNI_SELECTED))
            ids.push_back(all[r]);
        return ids;
    }
    void Press(int id) { SendMessageA(m_page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(m_page, id)); }
    std::string QueueFile(long id)
    {
        std::string data;
        orxtest::ReadWholeFile(m_folder.File(("Scheduler\\q_" + std::to_string(id) + ".dt").c_str()), &data);
        return data;
    }
    DWORD QueueIdValue(long downloadId)
    {
        DWORD type = 0;
        std::string data;
        if (!orxtest::RawReadValue(HKEY_CURRENT_USER, ("Software\\OrvexData\\" + std::to_string(downloadId)).c_str(),
                                   "queueID", &type, &data) ||
            data.size() != 4)
            return 0xFFFFFFFF;
        return *reinterpret_cast<const DWORD*>(data.data());
    }
    // Screen points of a row's label and a tree item.
    POINT RowPoint(int row)
    {
        RECT r = {};
        r.left = LVIR_LABEL;
        SendMessageA(m_list, LVM_GETITEMRECT, row, (LPARAM)&r);
        POINT p = {r.left + 10, (r.top + r.bottom) / 2};
        ClientToScreen(m_list, &p);
        return p;
    }
    POINT ItemPoint(HTREEITEM item)
    {
        RECT r = {};
        m_dlg->Tree().GetItemRect(item, &r, TRUE);
        POINT p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(m_dlg->Tree().GetSafeHwnd(), &p);
        return p;
    }
    HTREEITEM ItemOf(long queueId)
    {
        CTreeCtrl& tree = m_dlg->Tree();
        for (HTREEITEM item = tree.GetRootItem(); item; item = tree.GetNextSiblingItem(item))
            if (item != m_dlg->LimitsItem() && (long)tree.GetItemData(item) == queueId)
                return item;
        return NULL;
    }
    // A drag that starts on a row and ends at a screen point, by the page's mouse messages.
    void Drag(int fromRow, std::vector<POINT> path)
    {
        NMLISTVIEW begin = {};
        begin.hdr.hwndFrom = m_list;
        begin.hdr.idFrom = IDC_QT_LIST;
        begin.hdr.code = LVN_BEGINDRAG;
        begin.iItem = fromRow;
        SendMessageA(m_page, WM_NOTIFY, IDC_QT_LIST, (LPARAM)&begin);
        ASSERT_EQ(m_page, GetCapture());
        for (size_t i = 0; i < path.size(); ++i) {
            POINT client = path[i];
            ScreenToClient(m_page, &client);
            SendMessageA(m_page, i + 1 == path.size() ? WM_LBUTTONUP : WM_MOUSEMOVE, 0, MAKELPARAM(client.x, client.y));
        }
        EXPECT_EQ(NULL, GetCapture());
    }

    orxtest::ScratchFolder m_folder{"queuetab"};
    CString m_savedFolder;
    std::unique_ptr<QueueCollection> m_queues;
    orxtest::FakeQueueDownloads m_downloads;
    DownloadLimitSettings m_limits;
    std::unique_ptr<CSchedulerDlg> m_dlg;
    HWND m_hwnd = NULL, m_page = NULL, m_list = NULL;
    std::unique_ptr<ScopedMessageBoxHandler> m_boxes;
    std::vector<std::string> m_shownBoxes;
};

TEST_F(QueueTabTest, TheRowsFollowTheQueueAndTheFilesAtOnceItKeeps)
{
    m_downloads.Add(21, L"movie.avi", 1536, 0, 3);
    QueueRowFacts& running = m_downloads.Add(22, L"running.iso", 100000, 40000, 1);
    running.speed = 1000;
    m_downloads.Add(23, L"failed.zip", 0, 0, 0).result = 30053;
    QueueCollection& q = *m_queues;
    for (long id : {22L, 99L, 21L, 23L})  // 99 has no download: it gets no row
        q.FindQueue(1)->AddDownload(id);
    q.FindQueue(1)->schedule.FilesAtTheSameTime = 0;
    ASSERT_NO_FATAL_FAILURE(Open(1));
    EXPECT_EQ((std::vector<long>{22, 21, 23}), RowIds());
    EXPECT_EQ("running.iso", Row(0).name);
    EXPECT_EQ("1 min 0 sec", Row(0).left);
    EXPECT_EQ("Complete", Row(1).status);
    EXPECT_EQ("", Row(1).left) << "a complete file has no time left";
    EXPECT_EQ((Cells{"failed.zip", "", "Not Found", ""}), Row(2));
    EXPECT_EQ("4", orxtest::ControlText(m_page, IDC_QT_FILES)) << "0 files at once shows 4";
    // The columns.
    const char* titles[] = {"File Name", "Size", "Status", "Time left"};
    HWND header = (HWND)SendMessageA(m_list, LVM_GETHEADER, 0, 0);
    ASSERT_EQ(4, (int)SendMessageA(header, HDM_GETITEMCOUNT, 0, 0));
    for (int c = 0; c < 4; ++c) {
        char text[64] = "";
        HDITEMA item = {};
        item.mask = HDI_TEXT;
        item.pszText = text;
        item.cchTextMax = sizeof(text);
        SendMessageA(header, HDM_GETITEMA, c, (LPARAM)&item);
        EXPECT_STREQ(titles[c], text);
    }
    EXPECT_EQ(200, (int)SendMessageA(m_list, LVM_GETCOLUMNWIDTH, 0, 0));
    // A value of 0 is stored as 1.
    SetDlgItemTextA(m_page, IDC_QT_FILES, "0");
    ASSERT_TRUE(m_dlg->ApplyChanges(false));
    EXPECT_EQ(1, q.FindQueue(1)->schedule.FilesAtTheSameTime);
}

TEST_F(QueueTabTest, TheSpinsUpArrowRaisesTheNumber)
{
    m_queues->FindQueue(1)->schedule.FilesAtTheSameTime = 4;
    ASSERT_NO_FATAL_FAILURE(Open(1));
    HWND spin = GetDlgItem(m_page, IDC_QT_SPIN);
    ASSERT_EQ(GetDlgItem(m_page, IDC_QT_FILES), (HWND)SendMessageA(spin, UDM_GETBUDDY, 0, 0));
    SendMessageA(spin, UDM_SETPOS32, 0, 4);
    NMUPDOWN change = {};
    change.hdr.hwndFrom = spin;
    change.hdr.idFrom = IDC_QT_SPIN;
    change.hdr.code = UDN_DELTAPOS;
    change.iPos = 4;
    change.iDelta = 1;
    SendMessageA(m_page, WM_NOTIFY, IDC_QT_SPIN, (LPARAM)&change);
    EXPECT_EQ(-1, change.iDelta) << "the page turns the control's step round";
    // The real up arrow: a click on the upper half of the control.
    RECT r;
    GetClientRect(spin, &r);
    SendMessageA(spin, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.right / 2, 2));
    SendMessageA(spin, WM_LBUTTONUP, 0, MAKELPARAM(r.right / 2, 2));
    EXPECT_EQ("5", orxtest::ControlText(m_page, IDC_QT_FILES));
    // And the up key in the edit.
    SendMessageA(GetDlgItem(m_page, IDC_QT_FILES), WM_KEYDOWN, VK_UP, 0);
    SendMessageA(GetDlgItem(m_page, IDC_QT_FILES), WM_KEYUP, VK_UP, 0);
    EXPECT_EQ("6", orxtest::ControlText(m_page, IDC_QT_FILES));
}

TEST_F(QueueTabTest, MovingUpAndDownKeepsTheRowsAndTheQueueInStep)
{
    const struct {
        const char* why;
        int button;
        std::initializer_list<int> rows;
        std::vector<long> order;
    } moves[] = {
        {"a block down", IDC_QT_MOVE_DOWN, {1, 2}, {11, 14, 12, 13, 15}},
        {"the last rows down: nothing", IDC_QT_MOVE_DOWN, {3, 4}, {11, 12, 13, 14, 15}},
        {"one row down", IDC_QT_MOVE_DOWN, {0}, {12, 11, 13, 14, 15}},
        {"a block up", IDC_QT_MOVE_UP, {2, 3}, {11, 13, 14, 12, 15}},
        {"scattered rows up", IDC_QT_MOVE_UP, {1, 3}, {12, 11, 14, 13, 15}},
        // The block at the top stays whole and in its order.
        {"the first rows up: nothing", IDC_QT_MOVE_UP, {0, 1}, {11, 12, 13, 14, 15}},
        {"the top row and one below it up", IDC_QT_MOVE_UP, {0, 2}, {11, 13, 12, 14, 15}},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.why);
        ResetQueues();
        FillMainQueue(5);
        ASSERT_NO_FATAL_FAILURE(Open(1));
        std::vector<long> selected;
        for (int r : m.rows)
            selected.push_back(RowIds()[r]);
        Select(m.rows);
        Press(m.button);
        EXPECT_EQ(m.order, QueueIds(1));
        EXPECT_EQ(m.order, RowIds());
        EXPECT_EQ(selected, SelectedIds()) << "the moved rows stay selected";
        std::string text;
        for (long id : m.order)
            text += (text.empty() ? "" : " ") + std::to_string(id);
        EXPECT_EQ(text, QueueFile(1));
        EXPECT_EQ("f" + std::to_string(m.order[0] - 10) + ".bin", Row(0).name);
        m_dlg->DestroyWindow();
    }
    EXPECT_TRUE(m_shownBoxes.empty());
}

TEST_F(QueueTabTest, EveryButtonAsksForASelection)
{
    FillMainQueue(2);
    ASSERT_NO_FATAL_FAILURE(Open(1));
    Select({});
    for (int id : {IDC_QT_MOVE_DOWN, IDC_QT_MOVE_UP, IDC_QT_DELETE})
        Press(id);
    EXPECT_EQ((std::vector<std::string>{"Move down: No items selected!", "Move up: No items selected!",
                                        "Delete item: No items selected!"}),
              m_shownBoxes);
    EXPECT_EQ((std::vector<long>{11, 12}), QueueIds(1));
}

TEST_F(QueueTabTest, DeleteItemTakesTheSelectedFilesOutOfTheQueueOnly)
{
    FillMainQueue(5);
    ASSERT_NO_FATAL_FAILURE(Open(1));
    Select({0, 2, 4});
    Press(IDC_QT_DELETE);
    EXPECT_EQ((std::vector<long>{12, 14}), QueueIds(1));
    EXPECT_EQ((std::vector<long>{12, 14}), RowIds());
    for (long id : {11L, 13L, 15L}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(0u, QueueIdValue(id));
        EXPECT_EQ(0, m_downloads.queueIds[id]);
        EXPECT_EQ(1u, m_downloads.facts.count(id)) << "the download itself stays";
    }
    EXPECT_EQ(1u, QueueIdValue(12));
}

TEST_F(QueueTabTest, TheReportsTheDialogPassesOnUpdateTheRows)
{
    FillMainQueue(2);
    m_queues->AddQueue(3, "Other");
    ASSERT_NO_FATAL_FAILURE(Open(1));
    auto send = [&](WPARAM id, LPARAM lParam) { SendMessageA(m_hwnd, WM_COMMAND, id, lParam); };
    QueueRowFacts& f = m_downloads.facts[11];

    // Status: stopped with nothing downloaded shows what ended it; complete says so.
    f.result = 30053;
    send(kQueueReportStatus, m_downloads.Report(11, 0, 0));
    EXPECT_EQ("Not Found", Row(0).status);
    f.downloaded = 1000;  // everything of its 1000 bytes
    send(kQueueReportStatus, m_downloads.Report(11, 2, 0));
    EXPECT_EQ("", Row(0).status);
    send(kQueueReportStatus, m_downloads.Report(11, 3, 0));
    EXPECT_EQ("Complete", Row(0).status);
    send(kQueueReportStatus, m_downloads.Report(11, 1, 0));
    EXPECT_EQ("Complete", Row(0).status) << "other statuses change nothing";
    // Assembled bytes show as the size.
    send(kQueueReportAssembled, m_downloads.Report(12, 0, 1536));
    EXPECT_NE(std::string::npos, Row(1).size.find("50  KB"));
    // The session's figures: share and time left against the size the download knows.
    m_downloads.facts[12].size = 4000;
    send(kQueueReportTransfer, m_downloads.Report(12, 0, 1000, 100));
    EXPECT_NE(std::string::npos, Row(1).status.find("25"));
    EXPECT_EQ("30 sec", Row(1).left);
    send(kQueueReportTransfer, m_downloads.Report(12, 0, 2000, 10));  // too slow for a time
    EXPECT_NE(std::string::npos, Row(1).status.find("50"));
    EXPECT_EQ("30 sec", Row(1).left);
    m_downloads.facts[12].size = 0;  // an unknown size changes nothing
    send(kQueueReportTransfer, m_downloads.Report(12, 0, 3000, 100));
    EXPECT_NE(std::string::npos, Row(1).status.find("50"));
    // A key that names no report changes nothing.
    send(kQueueReportStatus, 123456);
    // The new name of a download.
    f.name = L"renamed.bin";
    send(kQueueReportChanged, 11);
    EXPECT_EQ("renamed.bin", Row(0).name);
    // Files joining and leaving queues.
    m_downloads.Add(31, L"joined.bin", 10);
    m_queues->FindQueue(3)->AddDownload(31);
    EXPECT_EQ((std::vector<long>{11, 12}), RowIds()) << "another queue's file is not this page's";
    m_queues->FindQueue(1)->AddDownload(31);
    EXPECT_EQ((std::vector<long>{11, 12, 31}), RowIds());
    m_queues->FindQueue(1)->RemoveDownload(11, 1);
    EXPECT_EQ((std::vector<long>{12, 31}), RowIds());
}

TEST_F(QueueTabTest, DraggedRowsGoWhereTheyAreDropped)
{
    const struct {
        const char* why;
        std::initializer_list<int> selected;
        int from, to;  // to -1: below the last row
        std::vector<long> order;
    } drops[] = {
        {"one row down", {0}, 0, 2, {12, 13, 11, 14, 15}},
        {"one row up", {3}, 3, 1, {11, 14, 12, 13, 15}},
        {"one row below the rows", {1}, 1, -1, {11, 13, 14, 15, 12}},
        {"onto itself: nothing", {2}, 2, 2, {11, 12, 13, 14, 15}},
        {"a block down, in its order", {0, 1}, 0, 3, {13, 14, 11, 12, 15}},
        {"a block up, in its order", {3, 4}, 4, 1, {11, 14, 15, 12, 13}},
        {"a block onto its first row: nothing", {1, 2}, 2, 1, {11, 12, 13, 14, 15}},
    };
    FillMainQueue(5);
    ASSERT_NO_FATAL_FAILURE(Open(1, true));
    CDownloadQueue* queue = m_queues->FindQueue(1);
    for (const auto& d : drops) {
        SCOPED_TRACE(d.why);
        // The queue in its first order again; the page follows the queue's notices.
        for (long id = 11; id <= 15; ++id)
            queue->RemoveDownload(id, 1);
        for (long id = 11; id <= 15; ++id)
            queue->AddDownload(id);
        ASSERT_EQ((std::vector<long>{11, 12, 13, 14, 15}), RowIds());
        Select(d.selected);
        POINT end = d.to >= 0 ? RowPoint(d.to) : RowPoint(4);
        if (d.to < 0)
            end.y += 60;
        ASSERT_NO_FATAL_FAILURE(Drag(d.from, {RowPoint(d.from), end, end}));
        EXPECT_EQ(d.order, QueueIds(1));
        EXPECT_EQ(d.order, RowIds());
    }
}

TEST_F(QueueTabTest, RowsDroppedOnAQueueMoveThereUnlessItCannotTakeThem)
{
    FillMainQueue(3);
    m_downloads.facts[12].status = 3;  // complete
    m_queues->AddQueue(3, "Once");
    ASSERT_NO_FATAL_FAILURE(Open(1, true));
    // A complete file has nothing to do in a one-time queue.
    Select({0, 1});
    ASSERT_NO_FATAL_FAILURE(Drag(0, {RowPoint(0), ItemPoint(ItemOf(3)), ItemPoint(ItemOf(3))}));
    EXPECT_EQ((std::vector<long>{11}), QueueIds(3));
    EXPECT_EQ((std::vector<long>{12, 13}), QueueIds(1));
    EXPECT_EQ((std::vector<long>{12, 13}), RowIds());
    EXPECT_EQ(3u, QueueIdValue(11));
    EXPECT_TRUE(m_dlg->queuesChanged);
    // The synchronization queue takes it.
    Select({0});
    ASSERT_NO_FATAL_FAILURE(Drag(0, {RowPoint(0), ItemPoint(ItemOf(2)), ItemPoint(ItemOf(2))}));
    EXPECT_EQ((std::vector<long>{12}), QueueIds(2));
    EXPECT_EQ((std::vector<long>{13}), RowIds());
    // The shown queue's own item and the limits item take nothing.
    Select({0});
    for (HTREEITEM item : {ItemOf(1), m_dlg->LimitsItem()}) {
        ASSERT_NO_FATAL_FAILURE(Drag(0, {RowPoint(0), ItemPoint(item), ItemPoint(item)}));
        EXPECT_EQ((std::vector<long>{13}), QueueIds(1));
    }
    // While a queue item is under the drag it shows its selected image, and its normal one after.
    Select({0});
    NMLISTVIEW begin = {};
    begin.hdr.hwndFrom = m_list;
    begin.hdr.idFrom = IDC_QT_LIST;
    begin.hdr.code = LVN_BEGINDRAG;
    begin.iItem = 0;
    SendMessageA(m_page, WM_NOTIFY, IDC_QT_LIST, (LPARAM)&begin);
    POINT over = ItemPoint(ItemOf(3));
    ScreenToClient(m_page, &over);
    SendMessageA(m_page, WM_MOUSEMOVE, 0, MAKELPARAM(over.x, over.y));
    int image = 0, selected = 0;
    m_dlg->Tree().GetItemImage(ItemOf(3), image, selected);
    EXPECT_EQ(9, image);
    POINT away = RowPoint(0);
    ScreenToClient(m_page, &away);
    SendMessageA(m_page, WM_MOUSEMOVE, 0, MAKELPARAM(away.x, away.y));
    m_dlg->Tree().GetItemImage(ItemOf(3), image, selected);
    EXPECT_EQ(8, image);
    // Another window taking the mouse ends the drag without a drop.
    ReleaseCapture();
    EXPECT_EQ((std::vector<long>{13}), QueueIds(1));
    EXPECT_EQ(NULL, GetCapture());
}

} // namespace
