// tests/app/CDownloaderDlgSchedulerTest.cpp
// The main window's Scheduler commands over a real main window: the button and menu command
// open the Scheduler dialog, the new-queue commands ask for a name first, and the reports of a
// download reach the dialog's queue page through the main window.
#include "app/AppPointers.h"
#include "app/CQueueNameDlg.h"
#include "foundation/AppGlobals.h"
#include "foundation/SettingsKey.h"
#include "resources/OrxApp/CQueueTabRes.h"
#include "resources/OrxApp/CSchedulerDlgRes.h"
#include "scheduler/CDownloadQueue.h"
#include "scheduler/QueueCollection.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ModalDialogDriver.h"
#include <functional>
#include <string>
#include <vector>

namespace {

// Hands each new visible dialog of this thread to the next script, from a timer inside the modal
// loops; the scripts end their dialogs.
struct DialogSequence {
    std::vector<std::function<void(HWND)>> scripts;
    size_t next = 0;
    std::vector<HWND> seen;
    DWORD started = 0;
};
DialogSequence* g_sequence = nullptr;

BOOL CALLBACK FirstNewDialog(HWND window, LPARAM result)
{
    char className[16] = "";
    GetClassNameA(window, className, sizeof(className));
    if (lstrcmpA(className, "#32770") != 0 || !IsWindowVisible(window))
        return TRUE;
    for (HWND seen : g_sequence->seen)
        if (seen == window)
            return TRUE;
    *reinterpret_cast<HWND*>(result) = window;
    return FALSE;
}

void CALLBACK SequenceTimer(HWND, UINT, UINT_PTR timer, DWORD)
{
    if (!g_sequence || g_sequence->next >= g_sequence->scripts.size() ||
        GetTickCount() - g_sequence->started > 15000) {
        KillTimer(NULL, timer);
        return;
    }
    HWND dialog = NULL;
    EnumThreadWindows(GetCurrentThreadId(), FirstNewDialog, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog)
        return;
    g_sequence->seen.push_back(dialog);
    g_sequence->scripts[g_sequence->next++](dialog);
}

size_t RunDialogs(const std::function<void()>& action, std::vector<std::function<void(HWND)>> scripts)
{
    DialogSequence sequence;
    sequence.scripts = std::move(scripts);
    sequence.started = GetTickCount();
    g_sequence = &sequence;
    UINT_PTR timer = SetTimer(NULL, 0, 20, SequenceTimer);
    action();
    KillTimer(NULL, timer);
    g_sequence = nullptr;
    return sequence.next;
}

std::string Caption(HWND window)
{
    char text[128] = "";
    GetWindowTextA(window, text, sizeof(text));
    return text;
}

std::string SelectedTreeText(HWND dialog)
{
    HWND tree = GetDlgItem(dialog, IDC_SCH_TREE);
    HTREEITEM item = (HTREEITEM)SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0);
    char text[128] = "";
    TVITEMA tv = {};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = sizeof(text);
    SendMessageA(tree, TVM_GETITEMA, 0, (LPARAM)&tv);
    return text;
}

BOOL CALLBACK FindQueuePage(HWND child, LPARAM result)
{
    if (GetDlgItem(child, IDC_QT_LIST) && GetDlgItem(child, IDC_QT_FILES)) {
        *reinterpret_cast<HWND*>(result) = child;
        return FALSE;
    }
    return TRUE;
}

HWND QueuePageOf(HWND scheduler)
{
    HWND found = NULL;
    EnumChildWindows(scheduler, FindQueuePage, reinterpret_cast<LPARAM>(&found));
    return found;
}

class SchedulerCommandsTest : public orxtest::MainWindowFixture {
protected:
    void SetUp() override
    {
        // The queues of the tests before are gone when the window loads its own.
        orxtest::RemoveTree(std::string(g_userDataFolder.GetString()) + "Scheduler");
        orxtest::MainWindowFixture::SetUp();
        // The queues notice has been shown before.
        WriteSettingDword("bShTtRIT", 1);
    }
    void Close(HWND scheduler) { PostMessageA(scheduler, WM_COMMAND, MAKEWPARAM(IDC_SCH_CLOSE, BN_CLICKED), 0); }
};

TEST_F(SchedulerCommandsTest, TheButtonAndTheMenuOpenTheSchedulerOnTheMainQueue)
{
    for (WPARAM id : {32798, 32801}) {
        SCOPED_TRACE(id);
        std::string caption, selected;
        HWND owner = NULL, handle = NULL;
        size_t shown = RunDialogs([&] { Command(id); },
                                  {[&](HWND dialog) {
                                      caption = Caption(dialog);
                                      selected = SelectedTreeText(dialog);
                                      owner = GetWindow(dialog, GW_OWNER);
                                      handle = SchedulerWindowHandle;
                                      EXPECT_EQ(dialog, handle);
                                      Close(dialog);
                                  }});
        EXPECT_EQ(1u, shown);
        EXPECT_EQ("Scheduler", caption);
        EXPECT_EQ("Main download queue", selected);
        EXPECT_EQ(dlg.m_hWnd, owner);
        EXPECT_EQ(NULL, SchedulerWindowHandle) << "cleared once the dialog is gone";
    }
}

TEST_F(SchedulerCommandsTest, ANewQueueIsNamedFirstThenShownInTheScheduler)
{
    // Cancelled at its name: nothing is made.
    std::string offered;
    EXPECT_EQ(1u, RunDialogs([&] { Command(10245); },
                             {[&](HWND prompt) {
                                 offered = orxtest::ControlText(prompt, IDC_QNAME_EDIT);
                                 PostMessageA(prompt, WM_COMMAND, IDCANCEL, 0);
                             }}));
    EXPECT_EQ("Queue # 3", offered);
    ASSERT_NE(nullptr, QueueCollectionPtr);
    EXPECT_EQ(nullptr, QueueCollectionPtr->FindQueue(3));

    std::string selected, page;
    size_t shown = RunDialogs([&] { Command(10245); },
                              {[&](HWND prompt) {
                                   SetDlgItemTextA(prompt, IDC_QNAME_EDIT, "Evening");
                                   PostMessageA(prompt, WM_COMMAND, IDOK, 0);
                               },
                               [&](HWND scheduler) {
                                   selected = SelectedTreeText(scheduler);
                                   Close(scheduler);
                               }});
    EXPECT_EQ(2u, shown);
    EXPECT_EQ("Evening", selected);
    ASSERT_NE(nullptr, QueueCollectionPtr->FindQueue(3));
    EXPECT_STREQ("Evening", QueueCollectionPtr->FindQueue(3)->schedule.queueName);
    EXPECT_NE(nullptr, dlg.tree.FindChildByData(dlg.tree.queuesNode, 3)) << "the tree has its node";
}

TEST_F(SchedulerCommandsTest, ANewQueueForTheSelectionTakesItAndShowsItsFiles)
{
    LVITEMA item = {};
    item.stateMask = item.state = LVIS_SELECTED;
    SendMessageA(listWnd, LVM_SETITEMSTATE, dlg.FindRow(77), (LPARAM)&item);
    std::vector<long> rows;
    size_t shown = RunDialogs([&] { Command(10239); },
                              {[&](HWND prompt) { PostMessageA(prompt, WM_COMMAND, IDOK, 0); },
                               [&](HWND scheduler) {
                                   HWND page = QueuePageOf(scheduler);
                                   HWND list = page ? GetDlgItem(page, IDC_QT_LIST) : NULL;
                                   int count = list ? (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) : -1;
                                   for (int r = 0; r < count; ++r) {
                                       LVITEMA row = {};
                                       row.mask = LVIF_PARAM;
                                       row.iItem = r;
                                       SendMessageA(list, LVM_GETITEMA, 0, (LPARAM)&row);
                                       rows.push_back((long)row.lParam);
                                   }
                                   EXPECT_TRUE(page && IsWindowVisible(page)) << "the Files in the queue page";
                                   Close(scheduler);
                               }});
    EXPECT_EQ(2u, shown);
    EXPECT_EQ(std::vector<long>{77}, rows);
    EXPECT_EQ(3, d->queueId);
    ASSERT_NE(nullptr, QueueCollectionPtr->FindQueue(3));
    EXPECT_TRUE(QueueCollectionPtr->FindQueue(3)->Contains(77));
}

TEST_F(SchedulerCommandsTest, TheDownloadsReportsReachTheQueuePage)
{
    d->url.set_fileName("report.bin");
    d->fileSize = 4096;
    // The synchronization queue keeps its complete files.
    QueueCollectionPtr->FindQueue(2)->AddDownload(77);
    std::vector<std::string> statuses;
    auto cell = [](HWND page, int column) {
        return orxtest::ListCellText(GetDlgItem(page, IDC_QT_LIST), 0, column);
    };
    RunDialogs([&] { dlg.OpenScheduler(2, 1); },
               {[&](HWND scheduler) {
                   HWND page = QueuePageOf(scheduler);
                   ASSERT_TRUE(page != NULL);
                   statuses.push_back(cell(page, 0));
                   Transfer(1024, 512);
                   statuses.push_back(cell(page, 2));
                   statuses.push_back(cell(page, 3));
                   Status(3);
                   statuses.push_back(cell(page, 2));
                   Close(scheduler);
               }});
    ASSERT_EQ(4u, statuses.size());
    EXPECT_EQ("report.bin", statuses[0]);
    EXPECT_EQ(Percent("25", "00"), statuses[1]);
    EXPECT_EQ("6 sec", statuses[2]);
    EXPECT_EQ("Complete", statuses[3]);
}

TEST(QueueNameDlgTest, TheNameGoesInAndComesBackOnlyWithOk)
{
    const struct {
        const char* why;
        const char* typed;  // null: left as shown
        WPARAM button;
        const char* name;
    } cases[] = {
        {"shown and kept", nullptr, IDOK, "Queue # 7"},
        {"typed", "Weekend", IDOK, "Weekend"},
        {"cancelled", "Weekend", IDCANCEL, "Queue # 7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        CString name = "Queue # 7";
        std::string shown;
        bool ok = false;
        orxtest::RunModalDialog(
            [&] {
                ok = CQueueNameDlg::Ask(NULL, name);
                return (INT_PTR)0;
            },
            [&](HWND prompt) {
                shown = orxtest::ControlText(prompt, IDC_QNAME_EDIT);
                if (c.typed)
                    SetDlgItemTextA(prompt, IDC_QNAME_EDIT, c.typed);
                PostMessageA(prompt, WM_COMMAND, c.button, 0);
            });
        EXPECT_EQ("Queue # 7", shown);
        EXPECT_EQ(c.button == IDOK, ok);
        EXPECT_STREQ(c.name, name);
    }
}

} // namespace
