// tests/app/SchedulerProgramTest.cpp
// The real program with real input (xdotool): the toolbar's Scheduler button opens the Scheduler
// dialog, clicks and a key stroke change the main queue's schedule, Apply brings the queues notice
// (closed with its OK), and Close leaves the schedule in the queue's file and the registry.  And
// with the Scheduler open, the tray menu comes up with the Scheduler in front (not the main window
// it holds disabled), and its Exit, chosen from the keyboard, closes the Scheduler and ends the
// program.
#include "scheduler/QueueSchedule.h"
#include "scheduler/ScheduleRule.h"
#include "resources/OrxApp/CQueuesNoticeDlgRes.h"
#include "resources/OrxApp/CScheduleTabRes.h"
#include "resources/OrxApp/CSchedulerDlgRes.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <commctrl.h>
#include <functional>
#include <string>
#include <vector>

namespace {

const char kProgramKey[] = "Software\\OrvexData";

void WriteText(const char* name, const std::string& value)
{
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_CURRENT_USER, kProgramKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL));
    RegSetValueExA(key, name, 0, REG_SZ, (const BYTE*)value.c_str(), (DWORD)value.size() + 1);
    RegCloseKey(key);
}

DWORD ReadDword(const char* subKey, const char* name)
{
    DWORD type = 0;
    std::string data;
    if (!orxtest::RawReadValue(HKEY_CURRENT_USER, subKey, name, &type, &data) || data.size() != 4)
        return 0xFFFFFFFF;
    return *reinterpret_cast<const DWORD*>(data.data());
}

struct Found {
    DWORD process;
    std::function<bool(const std::string&)> wanted;
    HWND window;
};

BOOL CALLBACK FindOwnWindow(HWND window, LPARAM data)
{
    Found* f = reinterpret_cast<Found*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char title[256] = "";
    GetWindowTextA(window, title, sizeof(title));
    if (process != f->process || !IsWindowVisible(window) || !f->wanted(title))
        return TRUE;
    f->window = window;
    return FALSE;
}

HWND ProgramWindow(HANDLE program, const char* title)
{
    Found f = {GetProcessId(program), [title](const std::string& t) { return t == title; }, NULL};
    EnumWindows(FindOwnWindow, reinterpret_cast<LPARAM>(&f));
    return f.window;
}

// Polls with a deadline; false when the time ran out or the program ended.
bool WaitFor(HANDLE program, const std::function<bool()>& done, DWORD ms)
{
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > ms || WaitForSingleObject(program, 0) == WAIT_OBJECT_0)
            return false;
        Sleep(20);
    }
    return true;
}

struct ChildSearch {
    int id;
    const char* className;
    HWND found;
};

BOOL CALLBACK FindChild(HWND child, LPARAM data)
{
    ChildSearch* s = reinterpret_cast<ChildSearch*>(data);
    char className[64] = "";
    GetClassNameA(child, className, sizeof(className));
    if ((s->id && GetDlgCtrlID(child) == s->id) || (s->className && lstrcmpiA(className, s->className) == 0)) {
        s->found = child;
        return FALSE;
    }
    return TRUE;
}

HWND Descendant(HWND parent, int id, const char* className = nullptr)
{
    ChildSearch s = {id, className, NULL};
    EnumChildWindows(parent, FindChild, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

POINT CentreOf(HWND window)
{
    RECT r;
    GetWindowRect(window, &r);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

bool Click(POINT at, std::string* error)
{
    return orxtest::RunXdotool({"mousemove", std::to_string(at.x), std::to_string(at.y), "click", "1"}, error);
}

bool Checked(HWND box)
{
    return SendMessageA(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// Ends the program however the test ends, so that it never holds the next test's instance.
using orxtest::ProgramGuard;

// The visible popup menu of the window's thread, or null.
HWND PopupMenuOf(HWND owner)
{
    const DWORD thread = GetWindowThreadProcessId(owner, NULL);
    for (HWND w = FindWindowExA(NULL, NULL, "#32768", NULL); w; w = FindWindowExA(NULL, w, "#32768", NULL))
        if (IsWindowVisible(w) && GetWindowThreadProcessId(w, NULL) == thread)
            return w;
    return NULL;
}

// Starts the program on an empty list and opens the Scheduler with a click on its toolbar button.
void OpenTheScheduler(HANDLE program, HWND* main, HWND* scheduler)
{
    ASSERT_TRUE(WaitFor(program, [&] { return (*main = ProgramWindow(program, "Orvex 6.05")) != NULL; }, 60000))
        << "no main window";
    WaitForInputIdle(program, 30000);
    // Away from the middle of the screen, where the dialogs of tests running beside open, and above them.
    SetWindowPos(*main, HWND_TOPMOST, 0, 0, 900, 500, SWP_NOACTIVATE);
    HWND toolbar = Descendant(*main, 0, TOOLBARCLASSNAMEA);
    ASSERT_TRUE(toolbar != NULL);
    const int index = (int)SendMessageA(toolbar, TB_COMMANDTOINDEX, 32798, 0);
    ASSERT_GE(index, 0);
    void* remote = VirtualAllocEx(program, NULL, sizeof(RECT), MEM_COMMIT, PAGE_READWRITE);
    ASSERT_TRUE(remote != NULL);
    RECT button = {};
    SIZE_T read = 0;
    ASSERT_TRUE(SendMessageA(toolbar, TB_GETITEMRECT, index, (LPARAM)remote));
    ASSERT_TRUE(ReadProcessMemory(program, remote, &button, sizeof(button), &read));
    VirtualFreeEx(program, remote, 0, MEM_RELEASE);
    MapWindowPoints(toolbar, NULL, reinterpret_cast<POINT*>(&button), 2);
    std::string error;
    ASSERT_TRUE(Click({(button.left + button.right) / 2, (button.top + button.bottom) / 2}, &error)) << error;
    ASSERT_TRUE(WaitFor(program, [&] { return (*scheduler = ProgramWindow(program, "Scheduler")) != NULL; }, 20000))
        << "the Scheduler button opened no dialog";
}

TEST(SchedulerProgramTest, ExitFromTheTrayMenuWithTheSchedulerOpenEndsTheProgram)
{
    orxtest::ScratchRegistry registry;
    ASSERT_TRUE(registry.IsActive());
    orxtest::ScratchFolder folder("schedexit");
    const std::string data = folder.Path() + "data\\";
    ASSERT_TRUE(CreateDirectoryA(data.c_str(), NULL));
    WriteText("orxvers", "d6.05u8 Full");
    WriteText("LocalPath", folder.Path());
    WriteText("AppDataOrxFolder", data);

    HANDLE program = orxtest::StartProgram({});
    ASSERT_TRUE(program != NULL);
    ProgramGuard guard = {program};
    HWND main = NULL, scheduler = NULL;
    ASSERT_NO_FATAL_FAILURE(OpenTheScheduler(program, &main, &scheduler));
    EXPECT_FALSE(IsWindowEnabled(main)) << "the Scheduler holds the main window";
    // The tray icon's right click, as the shell reports it, with the pointer where the menu opens:
    // without a window manager the keys go to the window under the pointer.
    std::string error;
    ASSERT_TRUE(orxtest::RunXdotool({"mousemove", "1000", "700"}, &error)) << error;
    PostMessageA(main, 32868, 10002, WM_RBUTTONDOWN);
    ASSERT_TRUE(WaitFor(program, [&] { return PopupMenuOf(main) != NULL; }, 20000)) << "no tray menu";
    EXPECT_EQ(scheduler, GetForegroundWindow()) << "the menu brought the disabled main window in front";
    // Exit is the menu's last item.
    ASSERT_TRUE(orxtest::RunXdotool({"key", "Up"}, &error)) << error;
    ASSERT_TRUE(orxtest::RunXdotool({"key", "Return"}, &error)) << error;
    EXPECT_TRUE(orxtest::WaitPumping(program, 30000)) << "Exit left the program running; the Scheduler "
                                                      << (IsWindow(scheduler) ? "is still open" : "closed");
}

TEST(SchedulerProgramTest, TheMainQueuesScheduleEditedWithRealInputIsStored)
{
    orxtest::ScratchRegistry registry;
    ASSERT_TRUE(registry.IsActive());
    orxtest::ScratchFolder folder("schedprog");
    const std::string data = folder.Path() + "data\\";
    ASSERT_TRUE(CreateDirectoryA(data.c_str(), NULL));
    WriteText("orxvers", "d6.05u8 Full");
    WriteText("LocalPath", folder.Path());
    WriteText("AppDataOrxFolder", data);

    HANDLE program = orxtest::StartProgram({});
    ASSERT_TRUE(program != NULL);
    ProgramGuard guard = {program};
    HWND main = NULL, scheduler = NULL;
    ASSERT_NO_FATAL_FAILURE(OpenTheScheduler(program, &main, &scheduler));
    std::string error;
    SetWindowPos(scheduler, HWND_TOPMOST, 5, 530, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    HWND startAt = Descendant(scheduler, IDC_ST_START_AT);
    HWND sunday = Descendant(scheduler, IDC_ST_SUNDAY);
    HWND exitBox = Descendant(scheduler, IDC_ST_EXIT);
    HWND startTime = Descendant(scheduler, IDC_ST_START_TIME);
    ASSERT_TRUE(startAt && sunday && exitBox && startTime) << "the Schedule page shows first";
    ASSERT_FALSE(Checked(startAt));

    ASSERT_TRUE(Click(CentreOf(startAt), &error)) << error;
    ASSERT_TRUE(WaitFor(program, [&] { return Checked(startAt) && IsWindowEnabled(sunday); }, 10000));
    ASSERT_TRUE(Click(CentreOf(sunday), &error)) << error;
    ASSERT_TRUE(WaitFor(program, [&] { return !Checked(sunday); }, 10000));
    ASSERT_TRUE(Click(CentreOf(exitBox), &error)) << error;
    ASSERT_TRUE(WaitFor(program, [&] { return Checked(exitBox); }, 10000));
    // The start time: its first field takes a key stroke up.
    RECT picker;
    GetWindowRect(startTime, &picker);
    ASSERT_TRUE(Click({picker.left + 6, (picker.top + picker.bottom) / 2}, &error)) << error;
    ASSERT_TRUE(orxtest::RunXdotool({"key", "Up"}, &error)) << error;

    HWND apply = GetDlgItem(scheduler, IDC_SCH_APPLY);
    ASSERT_TRUE(WaitFor(program, [&] { return IsWindowEnabled(apply) != FALSE; }, 10000)) << "no change reached Apply";
    ASSERT_TRUE(Click(CentreOf(apply), &error)) << error;
    // The first start time applied brings the queues notice.
    HWND notice = NULL;
    ASSERT_TRUE(WaitFor(program, [&] { return (notice = ProgramWindow(program, "Orx Queues")) != NULL; }, 20000))
        << "no queues notice";
    SetWindowPos(notice, HWND_TOPMOST, 5, 40, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    ASSERT_TRUE(Click(CentreOf(GetDlgItem(notice, IDOK)), &error)) << error;
    ASSERT_TRUE(WaitFor(program, [&] { return !IsWindow(notice) || !IsWindowVisible(notice); }, 10000));
    ASSERT_FALSE(IsWindowEnabled(apply)) << "applied";

    ASSERT_TRUE(Click(CentreOf(GetDlgItem(scheduler, IDC_SCH_CLOSE)), &error)) << error;
    ASSERT_TRUE(WaitFor(program, [&] { return !IsWindow(scheduler); }, 10000)) << "Close did not close the dialog";

    QueueSchedule stored;
    ASSERT_TRUE(stored.Read((data + "Scheduler\\s_1.dt").c_str()));
    EXPECT_EQ(1, stored.isStartEnabled);
    EXPECT_EQ(127 - 64, stored.startDaysOfWeek);
    EXPECT_EQ(1, stored.exitWhenDone);
    EXPECT_EQ(0, stored.onceAt) << "daily, on the ticked days";
    EXPECT_NE(23 * 60, LocalMinuteOfDay(TimeFrom32(stored.startTime))) << "the key stroke moved the start time";
    EXPECT_STREQ("Main download queue", stored.queueName);
    // Queue 1 keeps its schedule in the registry too.
    EXPECT_EQ(1u, ReadDword("Software\\OrvexData\\Scheduler", "isStartEnabled"));
    EXPECT_EQ(63u, ReadDword("Software\\OrvexData\\Scheduler", "startDaysOfWeek"));
    EXPECT_EQ(1u, ReadDword("Software\\OrvexData\\Scheduler", "isExitOrxWhenDone"));
    EXPECT_EQ(1u, ReadDword(kProgramKey, "bShTtRIT"));

    PostMessageA(main, WM_COMMAND, 32772, 0);  // Exit: the close box only hides the window
    EXPECT_TRUE(orxtest::WaitPumping(program, 30000)) << "the program did not end";
}

} // namespace
