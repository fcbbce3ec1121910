// tests/app/AddUrlStartTest.cpp
// The real program end to end with real input: the toolbar's add button clicked with the mouse,
// an address typed into the add-address dialog, Return in the Download File Info dialog, and the
// download from nginx on loopback seen to its end in the completion dialog; the file byte-exact.
// And the menu bar's batch download, its series seen in the links list.
#include "tests/support/LoopbackPeers.h"
#include "tests/support/PatternFile.h"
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
const __int64 kFileSize = 700 * 1024;

void WriteText(const char* name, const std::string& value)
{
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_CURRENT_USER, kProgramKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL));
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), (DWORD)value.size() + 1);
    RegCloseKey(key);
}

struct Search {
    DWORD process;
    std::string title;
    HWND found;
};

BOOL CALLBACK FindTitled(HWND window, LPARAM data)
{
    Search* s = reinterpret_cast<Search*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char title[256] = "";
    GetWindowTextA(window, title, sizeof(title));
    if (process != s->process || !IsWindowVisible(window) || s->title != title)
        return TRUE;
    s->found = window;
    return FALSE;
}

// A visible top-level window of the program with this title, waited for with a bound.
HWND WaitForWindow(HANDLE program, const std::string& title, DWORD ms)
{
    for (DWORD start = GetTickCount(); GetTickCount() - start < ms;) {
        Search s = {GetProcessId(program), title, NULL};
        EnumWindows(FindTitled, reinterpret_cast<LPARAM>(&s));
        if (s.found)
            return s.found;
        if (WaitForSingleObject(program, 20) == WAIT_OBJECT_0)
            return NULL;
    }
    return NULL;
}

// The screen rectangle of a toolbar button of another process.
bool ToolbarButtonRect(HANDLE process, HWND toolbar, int index, RECT* out)
{
    void* remote = VirtualAllocEx(process, NULL, sizeof(RECT), MEM_COMMIT, PAGE_READWRITE);
    if (!remote)
        return false;
    bool ok = SendMessageA(toolbar, TB_GETITEMRECT, index, (LPARAM)remote) &&
              ReadProcessMemory(process, remote, out, sizeof(RECT), NULL);
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    if (ok)
        MapWindowPoints(toolbar, NULL, reinterpret_cast<POINT*>(out), 2);
    return ok;
}

BOOL CALLBACK FindToolbar(HWND child, LPARAM result)
{
    char name[64] = "";
    GetClassNameA(child, name, sizeof(name));
    if (lstrcmpiA(name, TOOLBARCLASSNAMEA) != 0)
        return TRUE;
    *reinterpret_cast<HWND*>(result) = child;
    return FALSE;
}

BOOL CALLBACK FindAddressEdit(HWND child, LPARAM data)
{
    char name[16] = "", text[1024] = "";
    GetClassNameA(child, name, sizeof(name));
    SendMessageA(child, WM_GETTEXT, sizeof(text), (LPARAM)text);
    if (lstrcmpiA(name, "Edit") != 0 || !IsWindowVisible(child) || _strnicmp(text, "http", 4) != 0)
        return TRUE;
    *reinterpret_cast<std::string*>(data) = text;
    return FALSE;
}

// The address a dialog shows in its visible edit.
std::string ShownAddress(HWND dialog)
{
    std::string text;
    EnumChildWindows(dialog, FindAddressEdit, (LPARAM)&text);
    return text;
}

std::string ControlText(HWND window, int id)
{
    char text[1024] = "";
    SendMessageA(GetDlgItem(window, id), WM_GETTEXT, sizeof(text), (LPARAM)text);
    return text;
}

// Moves the pointer over the window's centre (without a window manager X gives the keys to the
// window under the pointer) and sends the keys.
void Keys(HWND window, const std::vector<std::string>& args)
{
    RECT r = {};
    ASSERT_TRUE(GetWindowRect(window, &r));
    std::string error;
    ASSERT_TRUE(orxtest::RunXdotool({"mousemove", std::to_string(r.left + 40), std::to_string(r.top + 12)},
                                    &error))
        << error;
    ASSERT_TRUE(orxtest::RunXdotool(args, &error)) << error;
}

// Ends the program however the test ends.
using orxtest::ProgramGuard;

TEST(AddUrlStartTest, AnAddressTypedByHandIsDownloadedToItsEnd)
{
    orxtest::ScratchRegistry registry;
    ASSERT_TRUE(registry.IsActive());
    orxtest::ScratchFolder folder("addurl");
    const std::string out = folder.Path() + "out\\";
    ASSERT_TRUE(CreateDirectoryA(out.c_str(), NULL));
    orxtest::NginxPeer nginx(folder.Path());
    nginx.At("/slow/").Directive("limit_rate 256k;");
    CreateDirectoryA((nginx.Root() + "slow").c_str(), NULL);
    ASSERT_TRUE(orxtest::WritePatternFile(nginx.Root() + "slow\\typed.bin", kFileSize));
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    WriteText("orxvers", "d6.05u8 Full");
    WriteText("LocalPath", out);

    HANDLE program = orxtest::StartProgram({});
    ASSERT_TRUE(program != NULL);
    ProgramGuard guard = {program};
    HWND main = WaitForWindow(program, "Orvex 6.05", 60000);
    ASSERT_TRUE(main) << "no main window";
    // Low on the screen, where the centred dialogs of the tests beside this one never reach, and
    // above them.
    SetWindowPos(main, HWND_TOPMOST, 0, 640, 700, 380, SWP_NOACTIVATE);
    WaitForInputIdle(program, 30000);
    HWND toolbar = NULL;
    EnumChildWindows(main, FindToolbar, (LPARAM)&toolbar);
    ASSERT_TRUE(toolbar) << "no toolbar";
    RECT add = {};
    ASSERT_TRUE(ToolbarButtonRect(program, toolbar, 0, &add));
    ASSERT_TRUE(orxtest::RunXdotool({"mousemove", std::to_string((add.left + add.right) / 2),
                                     std::to_string((add.top + add.bottom) / 2)},
                                    &error))
        << error;
    ASSERT_TRUE(orxtest::RunXdotool({"click", "1"}, &error)) << error;

    HWND ask = WaitForWindow(program, "Enter new address to download", 30000);
    ASSERT_TRUE(ask) << "the add button opened no add-address dialog";
    SetWindowPos(ask, HWND_TOPMOST, 0, 780, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    WaitForInputIdle(program, 30000);
    // Whatever another test left in the clipboard is replaced: the line is selected, then typed over.
    const std::string address = "http://127.0.0.1:" + std::to_string(nginx.Port()) + "/slow/typed.bin";
    ASSERT_NO_FATAL_FAILURE(Keys(ask, {"key", "End", "shift+Home", "BackSpace"}));
    ASSERT_NO_FATAL_FAILURE(Keys(ask, {"type", "--delay", "20", address}));
    ASSERT_NO_FATAL_FAILURE(Keys(ask, {"key", "Return"}));

    HWND info = WaitForWindow(program, "Download File Info", 30000);
    ASSERT_TRUE(info) << "OK in the add-address dialog did not lead to the Download File Info dialog";
    EXPECT_EQ(address, ShownAddress(info));
    SetWindowPos(info, HWND_TOPMOST, 0, 800, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    WaitForInputIdle(program, 30000);
    ASSERT_NO_FATAL_FAILURE(Keys(info, {"key", "Return"}));

    HWND done = WaitForWindow(program, "Download complete", 120000);
    ASSERT_TRUE(done) << "no completion dialog";
    std::string message = ControlText(done, 1301);
    EXPECT_NE(std::string::npos, message.find("(716800 Bytes)")) << message;
    EXPECT_EQ(std::string::npos, message.find("unknown")) << message;
    __int64 firstBad = -1;
    EXPECT_TRUE(orxtest::CheckPatternFile(out + "typed.bin", kFileSize, &firstBad)) << "first bad byte " << firstBad;
    EXPECT_NE(std::string::npos, nginx.AccessLog().find("GET /slow/typed.bin")) << nginx.AccessLog();
    EXPECT_EQ(address, ShownAddress(done));
    // Closed with the keyboard: a click into the dialog, then its Escape.
    SetWindowPos(done, HWND_TOPMOST, 0, 800, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    WaitForInputIdle(program, 30000);
    RECT text = {};
    ASSERT_TRUE(GetWindowRect(GetDlgItem(done, 1301), &text));
    ASSERT_TRUE(orxtest::RunXdotool({"mousemove", std::to_string((text.left + text.right) / 2),
                                     std::to_string((text.top + text.bottom) / 2)},
                                    &error))
        << error;
    ASSERT_TRUE(orxtest::RunXdotool({"click", "1"}, &error)) << error;
    ASSERT_TRUE(orxtest::RunXdotool({"key", "Escape"}, &error)) << error;
    for (DWORD start = GetTickCount(); IsWindow(done) && GetTickCount() - start < 20000;)
        Sleep(20);
    EXPECT_FALSE(IsWindow(done)) << "Escape did not close the completion dialog";
}

// The menu bar with the keyboard: Tasks, "Add batch download"; a typed pattern with its series
// reaches the links list as one row per link, and Escape there adds nothing to the main list.
TEST(AddUrlStartTest, TheTasksMenuOpensTheBatchDownloadAndItsSeriesReachesTheLinksList)
{
    orxtest::ScratchRegistry registry;
    ASSERT_TRUE(registry.IsActive());
    orxtest::ScratchFolder folder("batchmenu");
    const std::string out = folder.Path() + "out\\";
    ASSERT_TRUE(CreateDirectoryA(out.c_str(), NULL));
    WriteText("orxvers", "d6.05u8 Full");
    WriteText("LocalPath", out);

    HANDLE program = orxtest::StartProgram({});
    ASSERT_TRUE(program != NULL);
    ProgramGuard guard = {program};
    HWND main = WaitForWindow(program, "Orvex 6.05", 60000);
    ASSERT_TRUE(main) << "no main window";
    SetWindowPos(main, HWND_TOPMOST, 0, 640, 700, 380, SWP_NOACTIVATE);
    WaitForInputIdle(program, 30000);
    // A click on "Tasks" opens its menu; its item by the keyboard.
    // The menu bar lies between the caption and the client area; "Tasks" is its first item.
    RECT frame = {};
    ASSERT_TRUE(GetWindowRect(main, &frame));
    POINT client = {0, 0};
    ASSERT_TRUE(ClientToScreen(main, &client));
    const int barY = client.y - GetSystemMetrics(SM_CYMENU) / 2;
    std::string error;
    ASSERT_TRUE(orxtest::RunXdotool({"mousemove", std::to_string(client.x + 16), std::to_string(barY)}, &error))
        << error;
    ASSERT_TRUE(orxtest::RunXdotool({"click", "1"}, &error)) << error;
    ASSERT_TRUE(orxtest::RunXdotool({"key", "b"}, &error)) << error;

    HWND batch = WaitForWindow(program, "Batch download", 30000);
    ASSERT_TRUE(batch) << "Tasks, Add batch download opened no batch dialog";
    SetWindowPos(batch, HWND_TOPMOST, 0, 700, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    WaitForInputIdle(program, 30000);
    // Whatever the clipboard gave the box is replaced by the typed pattern.
    ASSERT_NO_FATAL_FAILURE(Keys(batch, {"key", "End", "shift+Home", "BackSpace"}));
    ASSERT_NO_FATAL_FAILURE(Keys(batch, {"type", "--delay", "20", "http://127.0.0.1:1/part*.bin"}));
    SetDlgItemTextA(batch, 1070, "2");  // size
    SetDlgItemTextA(batch, 1542, "1");  // from
    SetDlgItemTextA(batch, 1040, "3");  // to
    WaitForInputIdle(program, 30000);
    ASSERT_NO_FATAL_FAILURE(Keys(batch, {"key", "Return"}));

    // The links list of a batch takes the batch's caption.
    for (DWORD start = GetTickCount(); IsWindow(batch) && GetTickCount() - start < 20000;)
        Sleep(20);
    ASSERT_FALSE(IsWindow(batch)) << "Return did not end the batch dialog";
    HWND links = WaitForWindow(program, "Batch download", 30000);
    if (links && !GetDlgItem(links, 1392))
        links = NULL;
    ASSERT_TRUE(links) << "OK in the batch dialog did not lead to the links list";
    HWND rows = GetDlgItem(links, 1392);
    EXPECT_EQ(3, (int)SendMessageA(rows, LVM_GETITEMCOUNT, 0, 0)) << "part01.bin to part03.bin";
    SetWindowPos(links, HWND_TOPMOST, 0, 600, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    WaitForInputIdle(program, 30000);
    // Closed with the keyboard: a click on its "File names:" label, then Escape.
    RECT label = {};
    ASSERT_TRUE(GetWindowRect(GetDlgItem(links, 1552), &label));
    ASSERT_TRUE(orxtest::RunXdotool({"mousemove", std::to_string(label.left + 4),
                                     std::to_string((label.top + label.bottom) / 2)},
                                    &error))
        << error;
    ASSERT_TRUE(orxtest::RunXdotool({"click", "1"}, &error)) << error;
    ASSERT_TRUE(orxtest::RunXdotool({"key", "Escape"}, &error)) << error;
    for (DWORD start = GetTickCount(); IsWindow(links) && GetTickCount() - start < 20000;)
        Sleep(20);
    EXPECT_FALSE(IsWindow(links)) << "Escape did not close the links list";
    HWND list = GetDlgItem(main, 1002);
    EXPECT_EQ(0, (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)) << "a cancelled link joined the list";
}

} // namespace
