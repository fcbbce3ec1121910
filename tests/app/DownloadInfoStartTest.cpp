// tests/app/DownloadInfoStartTest.cpp
// The real program end to end: an address on its command line opens the Download File Info
// dialog, real key strokes press Start, and the progress window follows the download from nginx
// on loopback to its end; the file is byte-exact.
#include "tests/support/LoopbackPeers.h"
#include "tests/support/PatternFile.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

namespace {

const char kProgramKey[] = "Software\\OrvexData";
const __int64 kFileSize = 1536 * 1024;

void WriteSetting(const char* name, DWORD type, const void* data, DWORD size)
{
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_CURRENT_USER, kProgramKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL));
    RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
}

void WriteText(const char* name, const std::string& value)
{
    WriteSetting(name, REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
}

struct Found {
    DWORD process;
    std::function<bool(HWND, const std::string&)> wanted;
    HWND window;
};

BOOL CALLBACK FindOwnWindow(HWND window, LPARAM data)
{
    Found* f = reinterpret_cast<Found*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char title[256] = "";
    GetWindowTextA(window, title, sizeof(title));
    if (process != f->process || !IsWindowVisible(window) || !f->wanted(window, title))
        return TRUE;
    f->window = window;
    return FALSE;
}

// A visible top-level window of the program whose title passes the test.
HWND ProgramWindow(HANDLE program, const std::function<bool(HWND, const std::string&)>& wanted)
{
    Found f = {GetProcessId(program), wanted, NULL};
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

// The Status of the program's one download record, -1 while there is none.
int DownloadStatus()
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kProgramKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return -1;
    int status = -1;
    char name[64];
    for (DWORD i = 0; status < 0; ++i) {
        DWORD length = sizeof(name);
        if (RegEnumKeyExA(key, i, name, &length, NULL, NULL, NULL, NULL) != ERROR_SUCCESS)
            break;
        if (name[0] < '1' || name[0] > '9')
            continue;
        std::string data;
        DWORD type = 0;
        if (orxtest::RawReadValue(HKEY_CURRENT_USER, (std::string(kProgramKey) + "\\" + name).c_str(), "Status",
                                  &type, &data) &&
            data.size() == 4)
            status = *reinterpret_cast<const int*>(data.data());
    }
    RegCloseKey(key);
    return status;
}

// The percentage at the start of a progress title ("42% sample.bin"), -1 without one.
int TitlePercent(const std::string& title)
{
    size_t percent = title.find('%');
    if (percent == std::string::npos || percent == 0 || percent > 3)
        return -1;
    return atoi(title.substr(0, percent).c_str());
}

// Ends the program however the test ends, so that it never holds the next test's instance.
using orxtest::ProgramGuard;

TEST(DownloadInfoStartTest, StartPressedWithKeyStrokesDownloadsTheFileThroughItsProgressWindow)
{
    orxtest::ScratchRegistry registry;
    ASSERT_TRUE(registry.IsActive());
    orxtest::ScratchFolder folder("dfistart");
    const std::string out = folder.Path() + "out\\";
    ASSERT_TRUE(CreateDirectoryA(out.c_str(), NULL));

    // One connection, held to a pace at which the download still runs when Start is pressed.
    orxtest::NginxPeer nginx(folder.Path());
    nginx.At("/slow/").Directive("limit_rate 384k;");
    CreateDirectoryA((nginx.Root() + "slow").c_str(), NULL);
    ASSERT_TRUE(orxtest::WritePatternFile(nginx.Root() + "slow\\sample.bin", kFileSize));
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;

    WriteText("orxvers", "d6.05u8 Full");
    WriteText("LocalPath", out);
    DWORD one = 1;
    WriteSetting("MaxConnectionsNumber", REG_DWORD, &one, sizeof(one));
    const std::string address = "http://127.0.0.1:" + std::to_string(nginx.Port()) + "/slow/sample.bin";
    HANDLE program = orxtest::StartProgram({"/d", address});
    ASSERT_TRUE(program != NULL);
    ProgramGuard guard = {program};

    HWND info = NULL;
    ASSERT_TRUE(WaitFor(program, [&] {
        info = ProgramWindow(program, [](HWND, const std::string& t) { return t == "Download File Info"; });
        return info != NULL;
    }, 60000)) << "no Download File Info dialog";
    // Away from where the dialogs of tests running beside open, and above them.
    SetWindowPos(info, HWND_TOPMOST, 24, 640, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    // Without a window manager X sends the keys to the window under the pointer: a label's.
    RECT label = {};
    ASSERT_TRUE(GetWindowRect(GetDlgItem(info, 1298), &label));
    const long x = (label.left + label.right) / 2, y = (label.top + label.bottom) / 2;
    ASSERT_TRUE(orxtest::RunXdotool({"mousemove", std::to_string(x), std::to_string(y)}, &error)) << error;
    // Once the program waits for input its hidden main window has not taken the keyboard from the
    // dialog, and Return reaches the dialog's default button, "&Start Download".
    WaitForInputIdle(program, 30000);
    ASSERT_EQ(info, GetForegroundWindow()) << "the dialog lost the keyboard to another window";
    ASSERT_TRUE(orxtest::RunXdotool({"key", "Return"}, &error)) << error;

    // The dialog goes and the progress window follows the run.
    HWND progress = NULL;
    auto isProgress = [](HWND, const std::string& t) { return t.find("sample.bin") != std::string::npos; };
    ASSERT_TRUE(WaitFor(program, [&] {
        progress = ProgramWindow(program, isProgress);
        return progress != NULL && !IsWindow(info);
    }, 30000)) << "Start did not lead to the progress window";
    std::vector<int> seen;
    ASSERT_TRUE(WaitFor(program, [&] {
        char title[256] = "";
        if (IsWindow(progress) && GetWindowTextA(progress, title, sizeof(title))) {
            int percent = TitlePercent(title);
            if (percent >= 0 && (seen.empty() || seen.back() != percent))
                seen.push_back(percent);
        }
        return DownloadStatus() == 3;
    }, 120000)) << "the download did not complete";
    std::string shown;
    for (int p : seen)
        shown += std::to_string(p) + " ";
    RecordProperty("percentages", shown);
    ASSERT_FALSE(seen.empty()) << "the progress window showed no progress";
    EXPECT_LT(seen.front(), 100) << "the download had ended before Start";
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_LE(seen[i - 1], seen[i]);
    // At its end the window shows the whole file or closes: the record says complete before the
    // window has taken its last report, so the title is waited for.
    char last[256] = "";
    auto lastTitleShown = [&] {
        last[0] = '\0';
        return !IsWindow(progress) || !GetWindowTextA(progress, last, sizeof(last)) || TitlePercent(last) < 0 ||
               TitlePercent(last) == 100;
    };
    EXPECT_TRUE(WaitFor(program, lastTitleShown, 30000)) << last;

    __int64 firstBad = -1;
    EXPECT_TRUE(orxtest::CheckPatternFile(out + "sample.bin", kFileSize, &firstBad)) << "first bad byte " << firstBad;
    const std::string log = nginx.AccessLog();
    EXPECT_NE(std::string::npos, log.find("GET /slow/sample.bin")) << log;

    HWND main = ProgramWindow(program, [](HWND, const std::string& t) { return t == "Orvex 6.05"; });
    if (main)
        PostMessageA(main, WM_COMMAND, 32772, 0);  // Exit: the close box only hides the window
    orxtest::WaitPumping(program, 60000);
}

} // namespace
