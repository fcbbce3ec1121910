// tests/app/OrxAppExitTest.cpp
// The real program end to end with real key strokes: Exit from the Tasks menu while a download
// runs from nginx stops it and ends the program with everything on disk kept; the next start
// lists it, File / Download Now resumes it, and the file is byte-exact without fetching again
// what the first run had.
#include "tests/support/LoopbackPeers.h"
#include "tests/support/PatternFile.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <commctrl.h>
#include <functional>
#include <sstream>
#include <string>

namespace {

const char kProgramKey[] = "Software\\OrvexData";
const char kTitle[] = "Orvex 6.05";
const __int64 kFileSize = 2 * 1024 * 1024;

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

// The key of the program's one download record, "" while there is none.
std::string DownloadKey()
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kProgramKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "";
    std::string found;
    char name[64];
    for (DWORD i = 0; found.empty(); ++i) {
        DWORD length = sizeof(name);
        if (RegEnumKeyExA(key, i, name, &length, NULL, NULL, NULL, NULL) != ERROR_SUCCESS)
            break;
        if (name[0] >= '1' && name[0] <= '9')
            found = std::string(kProgramKey) + "\\" + name;
    }
    RegCloseKey(key);
    return found;
}

__int64 RecordNumber(const char* value)
{
    std::string key = DownloadKey(), data;
    DWORD type = 0;
    if (key.empty() || !orxtest::RawReadValue(HKEY_CURRENT_USER, key.c_str(), value, &type, &data))
        return -1;
    if (data.size() == 4)
        return *reinterpret_cast<const INT32*>(data.data());
    if (data.size() == 8)
        return *reinterpret_cast<const __int64*>(data.data());
    return -1;
}

bool WaitFor(HANDLE program, const std::function<bool()>& done, DWORD ms)
{
    for (const DWORD start = GetTickCount(); !done();) {
        if (GetTickCount() - start > ms || WaitForSingleObject(program, 0) == WAIT_OBJECT_0)
            return false;
        MsgWaitForMultipleObjects(0, NULL, FALSE, 20, QS_ALLINPUT);
    }
    return true;
}

// The main window of the program once it has finished starting.
HWND WaitForMainWindow(HANDLE program)
{
    HANDLE ready = OpenEventA(SYNCHRONIZE, FALSE, "Quellis_Orvex_Ready");
    if (!ready)
        ready = CreateEventA(NULL, TRUE, FALSE, "Quellis_Orvex_Ready");
    HANDLE marks[2] = {ready, program};
    DWORD rc = WaitForMultipleObjects(2, marks, FALSE, 60000);
    CloseHandle(ready);
    return rc == WAIT_OBJECT_0 ? FindWindowA(NULL, kTitle) : NULL;
}

// Ends the program however the test ends, so that it never holds the next test's instance.
using orxtest::ProgramGuard;

// Brought up, above the windows of tests beside this one, with the pointer over it: without a
// window manager X gives the keys to the window under the pointer.
bool Present(HWND window, HWND pointTo, std::string* error)
{
    SendMessageA(window, WM_COMMAND, 10004, 0);
    SetWindowPos(window, HWND_TOPMOST, 24, 40, 760, 460, SWP_SHOWWINDOW);
    RECT r;
    GetWindowRect(pointTo, &r);
    return orxtest::RunXdotool({"mousemove", std::to_string((r.left + r.right) / 2), std::to_string(r.bottom - 12)},
                               error);
}

// The first row's rectangle of the program's list, in screen coordinates.
bool FirstRowPoint(HANDLE program, HWND list, POINT* at)
{
    RECT* remote = static_cast<RECT*>(VirtualAllocEx(program, NULL, sizeof(RECT), MEM_COMMIT, PAGE_READWRITE));
    if (!remote)
        return false;
    RECT r = {LVIR_LABEL, 0, 0, 0};
    WriteProcessMemory(program, remote, &r, sizeof(r), NULL);
    bool got = SendMessageA(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(remote)) != 0;
    ReadProcessMemory(program, remote, &r, sizeof(r), NULL);
    VirtualFreeEx(program, remote, 0, MEM_RELEASE);
    at->x = r.left + 12;
    at->y = (r.top + r.bottom) / 2;
    return got && ClientToScreen(list, at);
}

// Body bytes nginx sent for the path, per request line, from its access log.
__int64 BytesSent(const std::string& log, const std::string& path, int* requests)
{
    std::istringstream lines(log);
    std::string line;
    __int64 total = 0;
    *requests = 0;
    while (std::getline(lines, line)) {
        if (line.find("GET " + path) == std::string::npos)
            continue;
        // ... status "range" bytes "cookie"
        size_t close = line.find('"', line.find('"') + 1);
        if (close == std::string::npos)
            continue;
        total += _atoi64(line.c_str() + close + 1);
        ++*requests;
    }
    return total;
}

TEST(OrxAppExitTest, ExitWhileDownloadingKeepsEverythingAndTheNextStartResumes)
{
    orxtest::ScratchRegistry registry;
    ASSERT_TRUE(registry.IsActive());
    orxtest::ScratchFolder folder("exitrun");
    const std::string out = folder.Path() + "out\\";
    ASSERT_TRUE(CreateDirectoryA(out.c_str(), NULL));
    orxtest::NginxPeer nginx(folder.Path());
    // Two connections at this pace take half a minute: the download runs when Exit comes.
    nginx.At("/slow/").Directive("limit_rate 48k;");
    CreateDirectoryA((nginx.Root() + "slow").c_str(), NULL);
    ASSERT_TRUE(orxtest::WritePatternFile(nginx.Root() + "slow\\big.bin", kFileSize));
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    WriteText("orxvers", "d6.05u8 Full");
    WriteText("LocalPath", out);
    DWORD two = 2, hidden = 2;
    WriteSetting("MaxConnectionsNumber", REG_DWORD, &two, sizeof(two));
    // No progress window: the keys go to the main window.
    WriteSetting("PrgrDlgVisiblity", REG_DWORD, &hidden, sizeof(hidden));
    const std::string address = "http://127.0.0.1:" + std::to_string(nginx.Port()) + "/slow/big.bin";

    ProgramGuard first;
    first.program = orxtest::StartProgram({"/d", address, "/p", out, "/n"});
    ASSERT_TRUE(first.program != NULL);
    HWND window = WaitForMainWindow(first.program);
    ASSERT_TRUE(window != NULL);
    ASSERT_TRUE(WaitFor(first.program, [] { return RecordNumber("Downloaded") > 150000; }, 60000))
        << "the download did not get going";
    ASSERT_EQ(1, RecordNumber("Status")) << "downloading";
    ASSERT_TRUE(Present(window, GetDlgItem(window, 1002), &error)) << error;
    WaitForInputIdle(first.program, 30000);
    // Tasks, Exit.
    ASSERT_TRUE(orxtest::RunXdotool({"key", "alt+t"}, &error)) << error;
    ASSERT_TRUE(orxtest::RunXdotool({"key", "e"}, &error)) << error;
    ASSERT_TRUE(orxtest::WaitPumping(first.program, 60000)) << "Exit did not end the program";
    first.End();
    const __int64 kept = RecordNumber("Downloaded");
    EXPECT_EQ(2, RecordNumber("Status")) << "stopped by the user, not cut off";
    EXPECT_GT(kept, 150000);
    EXPECT_LT(kept, kFileSize);
    int firstRequests = 0;
    const __int64 firstBytes = BytesSent(nginx.AccessLog(), "/slow/big.bin", &firstRequests);

    ProgramGuard second;
    second.program = orxtest::StartProgram({});
    ASSERT_TRUE(second.program != NULL);
    window = WaitForMainWindow(second.program);
    ASSERT_TRUE(window != NULL);
    HWND list = GetDlgItem(window, 1002);
    ASSERT_TRUE(WaitFor(second.program, [&] { return SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) == 1; }, 30000));
    ASSERT_TRUE(Present(window, list, &error)) << error;
    POINT row;
    ASSERT_TRUE(FirstRowPoint(second.program, list, &row));
    WaitForInputIdle(second.program, 30000);
    ASSERT_TRUE(orxtest::RunXdotool({"mousemove", std::to_string(row.x), std::to_string(row.y), "click", "1"}, &error))
        << error;
    // File, Download Now.
    ASSERT_TRUE(orxtest::RunXdotool({"key", "alt+f"}, &error)) << error;
    ASSERT_TRUE(orxtest::RunXdotool({"key", "d"}, &error)) << error;
    ASSERT_TRUE(WaitFor(second.program, [] { return RecordNumber("Status") == 3; }, 120000))
        << "the download did not complete; status " << RecordNumber("Status");
    __int64 firstBad = -1;
    EXPECT_TRUE(orxtest::CheckPatternFile(out + "big.bin", kFileSize, &firstBad)) << "first bad byte " << firstBad;
    int allRequests = 0;
    const __int64 allBytes = BytesSent(nginx.AccessLog(), "/slow/big.bin", &allRequests);
    // The second run fetched only what the first had not kept (and the little that was in flight).
    EXPECT_GT(allRequests, firstRequests);
    EXPECT_LE(allBytes - firstBytes, kFileSize - kept + 64 * 1024) << "fetched again";
    PostMessageA(window, WM_COMMAND, 32772, 0);
    EXPECT_TRUE(orxtest::WaitPumping(second.program, 60000));
}

} // namespace
