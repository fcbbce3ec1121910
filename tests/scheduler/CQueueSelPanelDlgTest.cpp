// tests/scheduler/CQueueSelPanelDlgTest.cpp
// The queue-selection panel over a real queue collection: the queues it offers and which one it
// shows, the answers it remembers per context, "Don't ask me again" with its hint, the new-queue
// button and where the panel drops.
#include "scheduler/CQueueSelPanelDlg.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include "platform/MessageBoxSeam.h"
#include "scheduler/CDownloadQueue.h"
#include "scheduler/QueueCollection.h"
#include "scheduler/QueueCommand.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/ProgramSettings.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <shlwapi.h>
#include <memory>
#include <string>
#include <vector>

namespace {

class QueueSelPanelTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\OrvexData");
        ASSERT_NO_FATAL_FAILURE(orxtest::OpenProgramSettings(m_folder.Path()));
        m_savedFolder = g_userDataFolder;
        g_userDataFolder = m_folder.Path().c_str();
        m_queues.reset(new QueueCollection);
        QueueCollectionPtr = m_queues.get();
        m_queues->AddQueue(3, "Nightly");
        MainWindowHandle = m_main.Handle();
        m_boxes.reset(new ScopedMessageBoxHandler([this](HWND, const char* text, const char* caption, UINT) {
            m_shownBoxes.push_back(std::string(caption) + ": " + text);
            return IDOK;
        }));
    }
    void TearDown() override
    {
        m_panel.reset();
        m_boxes.reset();
        MainWindowHandle = NULL;
        QueueCollectionPtr = nullptr;
        m_queues.reset();
        g_userDataFolder = m_savedFolder;
        CloseGlobalOrxRegKeyForTests();
    }
    HWND Open(int context, RECT button = {300, 400, 380, 423})
    {
        m_panel.reset(new CQueueSelPanelDlg(button.left, button.top, button.right, button.bottom, context));
        EXPECT_TRUE(m_panel->Create(CQueueSelPanelDlg::IDD));
        m_hwnd = m_panel->GetSafeHwnd();
        m_list = GetDlgItem(m_hwnd, IDC_QSP_QUEUES);
        return m_hwnd;
    }
    std::vector<std::pair<std::string, long>> Entries()
    {
        std::vector<std::pair<std::string, long>> entries;
        int count = (int)SendMessageA(m_list, CB_GETCOUNT, 0, 0);
        for (int i = 0; i < count; ++i) {
            char text[128] = "";
            SendMessageA(m_list, CB_GETLBTEXT, i, (LPARAM)text);
            entries.push_back({text, (long)SendMessageA(m_list, CB_GETITEMDATA, i, 0)});
        }
        return entries;
    }
    std::string Selected()
    {
        int index = (int)SendMessageA(m_list, CB_GETCURSEL, 0, 0);
        char text[128] = "";
        if (index >= 0)
            SendMessageA(m_list, CB_GETLBTEXT, index, (LPARAM)text);
        return text;
    }
    void Choose(int index)
    {
        SendMessageA(m_list, CB_SETCURSEL, index, 0);
        SendMessageA(m_hwnd, WM_COMMAND, MAKEWPARAM(IDC_QSP_QUEUES, CBN_SELENDOK), (LPARAM)m_list);
    }
    void Press(int id) { SendMessageA(m_hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(m_hwnd, id)); }
    bool Enabled(int id) { return IsWindowEnabled(GetDlgItem(m_hwnd, id)) != FALSE; }
    DWORD Value(const char* name) { return ReadSettingDword(name, 0xFFFFFFFF); }

    orxtest::ScratchFolder m_folder{"queuepanel"};
    CString m_savedFolder;
    std::unique_ptr<QueueCollection> m_queues;
    orxtest::MessageRecorder m_main;
    std::unique_ptr<CQueueSelPanelDlg> m_panel;
    HWND m_hwnd = NULL, m_list = NULL;
    std::unique_ptr<ScopedMessageBoxHandler> m_boxes;
    std::vector<std::string> m_shownBoxes;
};

TEST_F(QueueSelPanelTest, TheFirstUseOffersTheMainQueueWithoutStartingIt)
{
    Open(CQueueSelPanelDlg::kContextDownloadLater);
    EXPECT_EQ((std::vector<std::pair<std::string, long>>{{"Main download queue", 1},
                                                         {"Synchronization queue", 2},
                                                         {"Nightly", 3},
                                                         {"Don't add to any queue", 0}}),
              Entries());
    EXPECT_EQ("Main download queue", Selected());
    EXPECT_EQ(static_cast<UINT>(BST_UNCHECKED), IsDlgButtonChecked(m_hwnd, IDC_QSP_START));
    EXPECT_TRUE(Enabled(IDC_QSP_START));
    m_panel->queueId = 99;
    Press(IDOK);
    EXPECT_EQ(1, m_panel->queueId);
    EXPECT_FALSE(m_panel->startQueue);
    EXPECT_EQ(1u, Value("bQueueSelPnlOnDlLtQID"));
    EXPECT_EQ(0u, Value("bQueueSelPnlOnDlLtSt"));
    EXPECT_EQ(0xFFFFFFFFu, Value("bQueueSelPnlOnGALQID")) << "the other context keeps its own answers";
}

TEST_F(QueueSelPanelTest, EachContextRemembersItsQueueAndStart)
{
    const struct {
        int context;
        const char* queueValue;
        const char* startValue;
    } contexts[] = {{1, "bQueueSelPnlOnGALQID", "bQueueSelPnlOnGALSt"},
                    {2, "bQueueSelPnlOnDlLtQID", "bQueueSelPnlOnDlLtSt"}};
    for (const auto& c : contexts) {
        SCOPED_TRACE(c.context);
        WriteSettingDword(c.queueValue, 3);
        WriteSettingDword(c.startValue, 1);
        Open(c.context);
        EXPECT_EQ("Nightly", Selected());
        EXPECT_EQ(static_cast<UINT>(BST_CHECKED), IsDlgButtonChecked(m_hwnd, IDC_QSP_START));
        // A remembered queue that is gone falls back to the main queue.
        WriteSettingDword(c.queueValue, 9);
        Open(c.context);
        EXPECT_EQ("Main download queue", Selected());
    }
}

TEST_F(QueueSelPanelTest, NoQueueDisablesStartAndAnswersZero)
{
    Open(CQueueSelPanelDlg::kContextLinksList);
    SendDlgItemMessageA(m_hwnd, IDC_QSP_START, BM_SETCHECK, BST_CHECKED, 0);
    Choose(3);
    EXPECT_FALSE(Enabled(IDC_QSP_START));
    Choose(1);
    EXPECT_TRUE(Enabled(IDC_QSP_START));
    EXPECT_EQ(2, m_panel->queueId);
    Choose(3);
    Press(IDOK);
    EXPECT_EQ(0, m_panel->queueId);
    EXPECT_EQ(0u, Value("bQueueSelPnlOnGALQID"));
}

TEST_F(QueueSelPanelTest, DontAskAgainShowsTheHintOnceAndClearingItAsksAgain)
{
    Open(CQueueSelPanelDlg::kContextDownloadLater);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        SendDlgItemMessageA(m_hwnd, IDC_QSP_DONT_ASK, BM_CLICK, 0, 0);
        EXPECT_EQ(0u, Value("bQueueSelPnlOnDlLt"));
        SendDlgItemMessageA(m_hwnd, IDC_QSP_DONT_ASK, BM_CLICK, 0, 0);
        EXPECT_EQ(1u, Value("bQueueSelPnlOnDlLt"));
    }
    EXPECT_EQ((std::vector<std::string>{"Orx settings: You may turn on this panel in \"Options->Downloads\""}),
              m_shownBoxes);
    EXPECT_EQ(1u, Value("bQSDL_VMS"));
    EXPECT_EQ(0xFFFFFFFFu, Value("bQSGAL_VMS"));
}

TEST_F(QueueSelPanelTest, TheNewQueueButtonAsksTheMainWindowAndOffersTheNewQueue)
{
    // The main window names and makes the queue.
    m_main.OnMessage = [this](UINT message, WPARAM id, LPARAM) -> LRESULT {
        if (message == WM_COMMAND && id == CQueueSelPanelDlg::ID_CREATE_QUEUE)
            m_queues->AddQueue(4, "Weekend");
        return 0;
    };
    Open(CQueueSelPanelDlg::kContextDownloadLater);
    Choose(4);  // no queue
    Press(IDC_QSP_NEW_QUEUE);
    ASSERT_FALSE(m_main.CommandIds().empty());
    EXPECT_EQ(static_cast<WPARAM>(CQueueSelPanelDlg::ID_CREATE_QUEUE), m_main.CommandIds().front());
    EXPECT_EQ("Weekend", Selected());
    EXPECT_EQ("Don't add to any queue", Entries().back().first);
    EXPECT_EQ(4, Entries()[3].second);
    EXPECT_TRUE(Enabled(IDC_QSP_START));
    Press(IDOK);
    EXPECT_EQ(4, m_panel->queueId);
    // A cancelled name adds nothing.
    m_main.OnMessage = nullptr;
    Open(CQueueSelPanelDlg::kContextDownloadLater);
    size_t before = Entries().size();
    Press(IDC_QSP_NEW_QUEUE);
    EXPECT_EQ(before, Entries().size());
}

TEST_F(QueueSelPanelTest, ThePanelDropsWithItsOkBesideTheButton)
{
    RECT button = {300, 400, 380, 423};
    Open(CQueueSelPanelDlg::kContextDownloadLater, button);
    RECT ok;
    GetWindowRect(GetDlgItem(m_hwnd, IDOK), &ok);
    EXPECT_EQ(button.left - 20, ok.left);
    EXPECT_EQ(button.top - 10, ok.top);
    // Near the screen's edge it stays whole on the screen.
    RECT corner = {GetSystemMetrics(SM_CXSCREEN) - 10, GetSystemMetrics(SM_CYSCREEN) - 5,
                   GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    Open(CQueueSelPanelDlg::kContextDownloadLater, corner);
    RECT panel, work;
    GetWindowRect(m_hwnd, &panel);
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_LE(panel.right, work.right);
    EXPECT_LE(panel.bottom, work.bottom);
}

} // namespace
