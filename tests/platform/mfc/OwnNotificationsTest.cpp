// tests/platform/mfc/OwnNotificationsTest.cpp
// A dialog of the class library and a control it subclasses take WM_NOTIFY only when a window of
// their own thread sends it: a posted one (from any loop of the thread, the modal loop too) never
// reaches their handlers, nor one sent from another thread whose record is not readable here or
// does not come from a window of their thread.  A control of theirs that notifies while it answers
// another thread (a reader asking a list for a row's text) is still heard.
#include "platform/mfc/CDialog.h"
#include "tests/support/ModalDialogDriver.h"
#include <commctrl.h>
#include <gtest/gtest.h>
#include <vector>

namespace {

const int kEdit = 100;

// Notes the record address of every notification that reaches it, and reads nothing.
class CNotifiedEdit : public CWnd {
public:
    std::vector<LPARAM> seen;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_NOTIFY) {
            seen.push_back(lParam);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class CNotifiedDlg : public CDialog {
public:
    CNotifiedDlg() : CDialog(910) {}
    std::vector<LPARAM> seen;
    CNotifiedEdit edit;

protected:
    BOOL OnInitDialog() override
    {
        edit.SubclassDlgItem(kEdit, this);
        return CDialog::OnInitDialog();
    }
    BOOL OnWndMsg(UINT message, WPARAM, LPARAM lParam, LRESULT* pResult) override
    {
        if (message != WM_NOTIFY)
            return FALSE;
        seen.push_back(lParam);
        *pResult = 0;
        return TRUE;
    }
};

void PumpUntilQuiet()
{
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

struct CrossThreadSend {
    HWND target;
    LPARAM record;
    static DWORD WINAPI Run(LPVOID self)
    {
        CrossThreadSend* s = static_cast<CrossThreadSend*>(self);
        DWORD_PTR answer = 0;
        SendMessageTimeoutA(s->target, WM_NOTIFY, kEdit, s->record, SMTO_NORMAL, 10000, &answer);
        return 0;
    }
};

// Sends from a thread of its own while this thread answers.
void SendFromAnotherThread(HWND target, LPARAM record)
{
    CrossThreadSend send = {target, record};
    HANDLE thread = CreateThread(NULL, 0, CrossThreadSend::Run, &send, 0, NULL);
    ASSERT_TRUE(thread != NULL);
    while (MsgWaitForMultipleObjects(1, &thread, FALSE, 10000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1)
        PumpUntilQuiet();
    CloseHandle(thread);
}

TEST(OwnNotificationsTest, OnlyNotificationsSentOnTheWindowsThreadAreTaken)
{
    CNotifiedDlg dialog;
    ASSERT_TRUE(dialog.Create(910));
    NMHDR own = {GetDlgItem(dialog.m_hWnd, kEdit), kEdit, NM_CLICK};
    NMHDR elsewhere = {GetDesktopWindow(), kEdit, NM_CLICK};  // a window of another thread
    const LPARAM junk = 0x41414141;
    const LPARAM ownRecord = reinterpret_cast<LPARAM>(&own);
    const struct {
        const char* name;
        bool toTheControl;
        int how;  // 0 posted, 1 sent here, 2 sent from another thread
        LPARAM record;
        bool taken;
    } cases[] = {
        {"posted to the dialog", false, 0, junk, false},
        {"posted to its control", true, 0, junk, false},
        {"posted to the dialog with its control's record", false, 0, ownRecord, false},
        {"sent to the dialog from another thread", false, 2, junk, false},
        {"sent to its control from another thread", true, 2, junk, false},
        {"sent from another thread naming a window of another thread", false, 2,
         reinterpret_cast<LPARAM>(&elsewhere), false},
        {"sent from another thread with its control's record", false, 2, ownRecord, true},
        {"sent to the dialog on its thread", false, 1, ownRecord, true},
        {"sent to its control on its thread", true, 1, ownRecord, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialog.seen.clear();
        dialog.edit.seen.clear();
        HWND target = c.toTheControl ? dialog.edit.m_hWnd : dialog.m_hWnd;
        const LPARAM record = c.record;
        if (c.how == 0) {
            ASSERT_TRUE(PostMessageA(target, WM_NOTIFY, kEdit, record));
            PumpUntilQuiet();
        } else if (c.how == 1) {
            SendMessageA(target, WM_NOTIFY, kEdit, record);
        } else {
            SendFromAnotherThread(target, record);
        }
        std::vector<LPARAM> expected;
        if (c.taken)
            expected.push_back(record);
        EXPECT_EQ(expected, c.toTheControl ? dialog.edit.seen : dialog.seen);
        EXPECT_TRUE((c.toTheControl ? dialog.seen : dialog.edit.seen).empty());
    }
    dialog.DestroyWindow();
}

// The dialog manager's own loop: a posted notification is dropped there too; the command posted
// after it still comes.
TEST(OwnNotificationsTest, TheModalLoopDropsPostedNotifications)
{
    CNotifiedDlg dialog;
    INT_PTR result = orxtest::RunModalDialog([&] { return dialog.DoModal(); },
                                             [&](HWND d) {
                                                 PostMessageA(d, WM_NOTIFY, kEdit, 0x41414141);
                                                 PostMessageA(GetDlgItem(d, kEdit), WM_NOTIFY, kEdit, 0x41414141);
                                                 PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
                                             });
    EXPECT_EQ(IDCANCEL, result);
    EXPECT_TRUE(dialog.seen.empty());
    EXPECT_TRUE(dialog.edit.seen.empty());
}

} // namespace
