// tests/grabber/ui/CDeleteTempFilesDlgTest.cpp
#include "grabber/ui/CDeleteTempFilesDlg.h"
#include "dialogs/AnimatedProgressBar.h"
#include "foundation/FixedText.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::wstring WideText(HWND window)
{
    wchar_t text[512] = L"";
    GetWindowTextW(window, text, 512);
    return text;
}

std::wstring ItemText(HWND dialog, int id)
{
    return WideText(GetDlgItem(dialog, id));
}

// A dialog of the test's own thread: its timer fires only when the test pumps, so ticks are the
// test's own WM_TIMER messages.
class OwnThreadWaitDlg : public CDeleteTempFilesDlg {
public:
    explicit OwnThreadWaitDlg(int kind, volatile HWND* slot = nullptr) : CDeleteTempFilesDlg(kind, NULL, slot) {}
    BOOL Open() { return Create(IDD, NULL); }
};

const int kCells[kGrBusyCellCount] = {IDC_GRWAIT_CELL1, IDC_GRWAIT_CELL2, IDC_GRWAIT_CELL3, IDC_GRWAIT_CELL4,
                                      IDC_GRWAIT_CELL5};

// The level a cell is painted with, read back from the brush the dialog gives it; the dialog's
// own colour is level 0.
int CellLevel(HWND dialog, int cell)
{
    HWND control = GetDlgItem(dialog, kCells[cell]);
    HDC dc = GetDC(control);
    HBRUSH brush = (HBRUSH)SendMessageA(dialog, WM_CTLCOLORSTATIC, (WPARAM)dc, (LPARAM)control);
    ReleaseDC(control, dc);
    if (!brush)
        return 0;
    LOGBRUSH info = {};
    GetObjectA(brush, sizeof info, &info);
    for (int level = 1; level <= 4; ++level)
        if (info.lbColor == AnimatedProgressBar::ColourOf(level))
            return level;
    return 0;
}

std::vector<int> Levels(HWND dialog)
{
    std::vector<int> levels;
    for (int cell = 0; cell < kGrBusyCellCount; ++cell)
        levels.push_back(CellLevel(dialog, cell));
    return levels;
}

class CDeleteTempFilesDlgTest : public testing::Test {
protected:
    void SetUp() override { ResetFixedTextsToEnglish(); }
};

TEST_F(CDeleteTempFilesDlgTest, EachKindShowsItsTextCaptionAndPercentage)
{
    struct Case {
        int kind;
        const wchar_t* text;
        const wchar_t* caption;
        const wchar_t* percentage;
    };
    const Case cases[] = {
        {1, L"Deleting temporary files. Please wait...", L"Orx Site Grabber", L" "},
        {2, L"Saving Grabber project. Please wait...", L"Orx Site Grabber", L"0 %"},
        {3, L"Deleting Grabber project. Please wait...", L"Orx Site Grabber", L"0 %"},
        {4, L"Applying changes. Please wait...", L"Orx Site Grabber", L"0 %"},
        {5, L"Loading Grabber project. Please wait...", L"Orx Site Grabber", L" "},
        {6, L"Checking for changes. Please wait...", L"Orx Site Grabber", L"0 %"},
        {7, L"Downloading the manual login page. Please wait...", L"Orx Site Grabber", L" "},
        {8, L"Please wait...", L"Orvex Configuration", L" "},
        {0, L"Please wait...", L"Orx Site Grabber", L" "},
        {9, L"Please wait...", L"Orx Site Grabber", L" "},
        {-20651, L"Please wait...", L"Orx Site Grabber", L" "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        OwnThreadWaitDlg dialog(c.kind);
        ASSERT_TRUE(dialog.Open());
        EXPECT_EQ(c.text, ItemText(dialog.m_hWnd, IDC_GRWAIT_TEXT));
        EXPECT_EQ(c.caption, WideText(dialog.m_hWnd));
        EXPECT_EQ(c.percentage, ItemText(dialog.m_hWnd, IDC_GRWAIT_PERCENT));
        dialog.DestroyWindow();
    }
}

TEST_F(CDeleteTempFilesDlgTest, AKindWithoutPercentageBlanksItUntilTheNextPercentage)
{
    OwnThreadWaitDlg dialog(kGrWaitSaveProject);
    ASSERT_TRUE(dialog.Open());
    HWND window = dialog.m_hWnd;
    SendMessageA(window, WM_COMMAND, ID_GR_WAIT_PERCENT, 45);
    EXPECT_EQ(L"45 %", ItemText(window, IDC_GRWAIT_PERCENT));
    SendMessageA(window, WM_COMMAND, ID_GR_WAIT_KIND, kGrWaitDeleteTemp);
    EXPECT_EQ(L"Deleting temporary files. Please wait...", ItemText(window, IDC_GRWAIT_TEXT));
    EXPECT_EQ(L" ", ItemText(window, IDC_GRWAIT_PERCENT));
    SendMessageA(window, WM_COMMAND, ID_GR_WAIT_KIND, kGrWaitSaveProject);
    EXPECT_EQ(L"Saving Grabber project. Please wait...", ItemText(window, IDC_GRWAIT_TEXT));
    EXPECT_EQ(L" ", ItemText(window, IDC_GRWAIT_PERCENT));
    SendMessageA(window, WM_COMMAND, ID_GR_WAIT_PERCENT, 100);
    EXPECT_EQ(L"100 %", ItemText(window, IDC_GRWAIT_PERCENT));
    // Enter and Escape do not end the wait.
    SendMessageA(window, WM_COMMAND, IDOK, 0);
    SendMessageA(window, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(IsWindowVisible(window));
    dialog.DestroyWindow();
}

TEST_F(CDeleteTempFilesDlgTest, TheBusyLightWalksTheTwentyNineStepsAndWraps)
{
    const std::vector<std::vector<int>> steps = {
        {1, 0, 0, 0, 0}, {2, 1, 0, 0, 0}, {3, 2, 1, 0, 0}, {4, 3, 2, 1, 0}, {0, 4, 3, 2, 1},
        {0, 0, 4, 3, 1}, {0, 0, 0, 4, 1}, {0, 0, 0, 0, 1}, {0, 0, 0, 1, 2}, {0, 0, 1, 2, 3},
        {0, 1, 2, 3, 4}, {1, 2, 3, 4, 0}, {1, 3, 4, 0, 0}, {1, 4, 0, 0, 0}, {1, 0, 0, 0, 0},
        {2, 1, 0, 0, 0}, {3, 2, 1, 0, 0}, {4, 3, 2, 1, 0}, {0, 4, 3, 2, 1}, {0, 0, 4, 3, 2},
        {0, 0, 0, 4, 3}, {0, 0, 0, 0, 4}, {0, 0, 0, 0, 4}, {0, 0, 0, 4, 3}, {0, 0, 4, 3, 2},
        {0, 4, 3, 2, 1}, {4, 3, 2, 1, 0}, {3, 2, 1, 0, 0}, {2, 1, 0, 0, 0},
    };
    OwnThreadWaitDlg dialog(kGrWaitDeleteTemp);
    ASSERT_TRUE(dialog.Open());
    HWND window = dialog.m_hWnd;
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0, 0}), Levels(window)) << "dark before the first tick";
    // Another timer's tick does not step the light.
    SendMessageA(window, WM_TIMER, 2, 0);
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0, 0}), Levels(window));
    for (int round = 0; round < 2; ++round) {
        for (size_t step = 0; step < steps.size(); ++step) {
            SCOPED_TRACE(testing::Message() << "round " << round << " step " << step);
            SendMessageA(window, WM_TIMER, CDeleteTempFilesDlg::kBusyTimer, 0);
            EXPECT_EQ(steps[step], Levels(window));
        }
    }
    dialog.DestroyWindow();
}

struct WaitThread {
    int kind;
    volatile HWND slot;
};

DWORD WINAPI RunWait(LPVOID parameter)
{
    WaitThread* wait = static_cast<WaitThread*>(parameter);
    RunGrabberWaitDialog(wait->kind, &wait->slot);
    return 0;
}

HWND WaitForRegistration(volatile HWND* slot, HANDLE thread)
{
    for (DWORD begin = GetTickCount(); GetTickCount() - begin < 10000;) {
        if (*slot)
            return *slot;
        if (WaitForSingleObject(thread, 20) == WAIT_OBJECT_0)
            break;
    }
    return *slot;
}

TEST_F(CDeleteTempFilesDlgTest, OnItsOwnThreadItRegistersAnimatesAndEndsOnClose)
{
    WaitThread wait = {kGrWaitConfiguration, NULL};
    HANDLE thread = CreateThread(NULL, 0, RunWait, &wait, 0, NULL);
    ASSERT_TRUE(thread != NULL);
    HWND window = WaitForRegistration(&wait.slot, thread);
    ASSERT_TRUE(window != NULL);
    EXPECT_EQ(GetWindowThreadProcessId(window, NULL), GetThreadId(thread));
    // It registers as it starts, before its thread has shown it.
    for (DWORD begin = GetTickCount(); !IsWindowVisible(window) && GetTickCount() - begin < 10000;)
        Sleep(10);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(NULL, GetWindow(window, GW_OWNER));
    EXPECT_EQ(L"Orvex Configuration", WideText(window));
    // The light moves by itself while this thread does nothing but look.
    bool lit = false;
    for (DWORD begin = GetTickCount(); !lit && GetTickCount() - begin < 5000;) {
        std::vector<int> levels = Levels(window);
        lit = levels != std::vector<int>(kGrBusyCellCount, 0);
        if (!lit)
            WaitForSingleObject(thread, 20);
    }
    EXPECT_TRUE(lit);
    PostMessageA(window, WM_CLOSE, 0, 0);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 10000));
    CloseHandle(thread);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(NULL, wait.slot) << "an ended dialog leaves no window registered";
}

TEST_F(CDeleteTempFilesDlgTest, AnEndedDialogKeepsANewerRegistration)
{
    WaitThread wait = {kGrWaitLoadProject, NULL};
    HANDLE thread = CreateThread(NULL, 0, RunWait, &wait, 0, NULL);
    ASSERT_TRUE(thread != NULL);
    HWND window = WaitForRegistration(&wait.slot, thread);
    ASSERT_TRUE(window != NULL);
    HWND newer = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, NULL, NULL, NULL, NULL);
    wait.slot = newer;
    PostMessageA(window, WM_CLOSE, 0, 0);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 10000));
    CloseHandle(thread);
    EXPECT_EQ(newer, wait.slot);
    DestroyWindow(newer);
}

} // namespace
