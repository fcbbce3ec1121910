// tests/app/OrxAppProgramTest.cpp
// The real OrxApp.exe under Wine: a first start with stored downloads, and second starts that
// hand their command line to a running instance (here a stand-in window of the test).
#include "integration/COrxLinkTransmitter.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/PatternFile.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <commctrl.h>
#include <oleauto.h>
#include <shellapi.h>
#include <string>
#include <vector>

namespace {

const char kTitle[] = "Orvex 6.05";
const char kProgramKey[] = "Software\\OrvexData";
// Tasks, Exit: the close box only hides the window to the tray.
const WPARAM kExitCommand = 32772;

using orxtest::ProgramPath;
using orxtest::StartProgram;
using orxtest::WaitPumping;

void WriteString(const char* key, const char* name, const std::string& value)
{
    HKEY k;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &k, NULL));
    RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>(value.size() + 1));
    RegCloseKey(k);
}

void WriteBinary(const char* key, const char* name, DWORD type, const void* data, DWORD size)
{
    HKEY k;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &k, NULL));
    RegSetValueExA(k, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(k);
}

bool ReadString(const char* name, std::string* value)
{
    DWORD type = 0;
    if (!orxtest::RawReadValue(HKEY_CURRENT_USER, kProgramKey, name, &type, value))
        return false;
    if (!value->empty() && value->back() == '\0')
        value->pop_back();
    return true;
}

bool ReadWide(const char* name, std::wstring* value)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kProgramKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    wchar_t buffer[2048] = L"";
    DWORD size = sizeof(buffer) - sizeof(wchar_t), type = 0;
    std::wstring wideName(name, name + strlen(name));
    LONG rc = RegQueryValueExW(key, wideName.c_str(), NULL, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS)
        return false;
    *value = buffer;
    return true;
}

std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// The first instance, played by the test: the mutex held for its life, a window with the program's
// title that takes each hand-over command (answering with its id), and the ready mark.
class StandInInstance {
public:
    explicit StandInInstance(bool isReady = true)
    {
        mutex = CreateMutexA(NULL, TRUE, "Quellis_Orvex_MTX");
        ready = CreateEventA(NULL, TRUE, isReady, "Quellis_Orvex_Ready");
        if (!isReady)
            ResetEvent(ready);
        SetWindowTextA(window.Handle(), kTitle);
        window.OnMessage = [](UINT message, WPARAM wParam, LPARAM) -> LRESULT {
            return message == WM_COMMAND ? (LRESULT)wParam : 0;
        };
    }
    ~StandInInstance()
    {
        ResetEvent(ready);
        CloseHandle(ready);
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    }
    orxtest::MessageRecorder window;
    HANDLE mutex;
    HANDLE ready;
};

DWORD ExitCodeOf(HANDLE program)
{
    DWORD code = 99;
    GetExitCodeProcess(program, &code);
    return code;
}

class SecondStartTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_registry.IsActive()); }
    orxtest::ScratchRegistry m_registry;
};

TEST_F(SecondStartTest, HandsItsCommandLineToTheRunningInstance)
{
    const struct {
        std::vector<std::string> args;
        WPARAM command;
        LPARAM lParam;
        const char* url;
        const char* folder;
        const char* file;
    } cases[] = {
        {{"/d", "http://a.example/f.zip", "/p", "C:\\Down loads", "/f", "n.zip", "/n", "/a"}, 5054, 5,
         "http://a.example/f.zip", "C:\\Down loads", "n.zip"},
        // /s beside an address: only the address is handed over; folder and name of an earlier
        // hand-over are not reused.
        {{"/d", "http://a.example/g.zip", "/s", "/h"}, 5054, 2, "http://a.example/g.zip", nullptr, nullptr},
        {{"/d", "ftp://"}, 10004, 0, nullptr, nullptr, nullptr},
        {{"/d", "rtmp://a.example/live"}, 5054, 0, "rtmp://a.example/live", nullptr, nullptr},
        {{"/d", "file://c:/x"}, 10004, 0, nullptr, nullptr, nullptr},
        {{"/s"}, 5016, 0, nullptr, nullptr, nullptr},
        {{}, 10004, 0, nullptr, nullptr, nullptr},
        // A relative folder means the folder the second start was started in.
        {{"/d", "http://a.example/r.zip", "/p", "sub\\dir"}, 5054, 0, "http://a.example/r.zip", "<cwd>sub\\dir",
         nullptr},
    };
    orxtest::ScratchFolder cwd("secondcwd");
    for (const auto& c : cases) {
        std::string trace;
        for (const std::string& a : c.args)
            trace += a + " ";
        SCOPED_TRACE(trace);
        RegDeleteKeyA(HKEY_CURRENT_USER, kProgramKey);
        WriteString(kProgramKey, "LastDirCmdLine", "C:\\stale");
        WriteString(kProgramKey, "LastFileCmdLine", "stale.bin");
        StandInInstance first;
        std::vector<std::string> seen;  // the values as the receiver finds them
        first.window.OnMessage = [&](UINT message, WPARAM wParam, LPARAM) -> LRESULT {
            std::string v;
            for (const char* name : {"LastUrlCmdLine", "LastDirCmdLine", "LastFileCmdLine"})
                seen.push_back(ReadString(name, &v) ? v : "-");
            return message == WM_COMMAND ? (LRESULT)wParam : 0;
        };
        HANDLE program = StartProgram(c.args, ProgramPath(), cwd.Path().c_str());
        ASSERT_TRUE(program != NULL);
        ASSERT_TRUE(WaitPumping(program, 60000));
        DWORD code = 1;
        GetExitCodeProcess(program, &code);
        CloseHandle(program);
        EXPECT_EQ(0u, code);
        std::vector<orxtest::RecordedMessage> commands;
        for (const auto& m : first.window.Messages())
            if (m.message == WM_COMMAND)
                commands.push_back(m);
        ASSERT_EQ(1u, commands.size());
        EXPECT_EQ(c.command, commands[0].wParam);
        EXPECT_EQ(c.lParam, commands[0].lParam);
        if (c.command == 5054) {
            ASSERT_EQ(3u, seen.size());
            EXPECT_EQ(c.url, seen[0]);
            std::string folder = c.folder ? c.folder : "-";
            if (folder.compare(0, 5, "<cwd>") == 0)
                folder = cwd.Path() + folder.substr(5);
            EXPECT_EQ(folder, seen[1]);
            EXPECT_EQ(c.file ? c.file : "-", seen[2]);
        }
    }
}

// The stand-in stays hidden after the restore command but answers it: it is alive, so the
// second start ends and the test process (the "first instance") is not terminated.
TEST_F(SecondStartTest, ALiveHiddenInstanceIsNeverEnded)
{
    StandInInstance first;
    ASSERT_FALSE(IsWindowVisible(first.window.Handle()));
    HANDLE program = StartProgram({});
    ASSERT_TRUE(program != NULL);
    ASSERT_TRUE(WaitPumping(program, 60000));
    CloseHandle(program);
    EXPECT_EQ(1u, first.window.CommandIds().size());
    // Still here: and no second main window of the program was opened.
    EXPECT_EQ(first.window.Handle(), FindWindowA(NULL, kTitle));
}

// A folder and a name outside the ANSI code page reach the running instance as they were given.
TEST_F(SecondStartTest, WideFolderAndNameAreHandedOverWhole)
{
    StandInInstance first;
    std::vector<std::wstring> seen;
    first.window.OnMessage = [&](UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        std::wstring v;
        for (const char* name : {"LastDirCmdLine", "LastFileCmdLine"})
            seen.push_back(ReadWide(name, &v) ? v : L"-");
        return message == WM_COMMAND ? (LRESULT)wParam : 0;
    };
    const std::wstring folder = L"C:\\\x041F\x0440\x043E\x0433", name = L"\x0444\x0430\x0439\x043B.zip";
    HANDLE program = orxtest::StartProgramW({L"/d", L"http://a.example/w.zip", L"/p", folder, L"/f", name},
                                            Wide(ProgramPath()));
    ASSERT_TRUE(program != NULL);
    ASSERT_TRUE(WaitPumping(program, 60000));
    EXPECT_EQ(0u, ExitCodeOf(program));
    CloseHandle(program);
    ASSERT_EQ(2u, seen.size());
    EXPECT_TRUE(seen[0] == folder);
    EXPECT_TRUE(seen[1] == name);
}

// A command the running instance does not take (it is on its way out, or cannot read the values)
// makes the second start end with a failure.
TEST_F(SecondStartTest, AHandOverNotTakenEndsTheSecondStartWithAFailure)
{
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"/d", "http://a.example/refused.zip"}, std::vector<std::string>{"/s"},
          std::vector<std::string>{}}) {
        SCOPED_TRACE(args.size());
        StandInInstance first;
        first.window.OnMessage = [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; };
        HANDLE program = StartProgram(args);
        ASSERT_TRUE(program != NULL);
        ASSERT_TRUE(WaitPumping(program, 90000));
        EXPECT_EQ(1u, ExitCodeOf(program));
        CloseHandle(program);
        EXPECT_EQ(1u, first.window.CommandIds().size());
    }
}

// Second starts at the same time each hand over their own address, folder and name.
TEST_F(SecondStartTest, SecondStartsAtTheSameTimeEachDeliverTheirOwnValues)
{
    StandInInstance first;
    std::vector<std::string> seen;  // url|folder|name as the receiver finds them
    first.window.OnMessage = [&](UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        if (message != WM_COMMAND)
            return 0;
        std::string url, folder, name;
        ReadString("LastUrlCmdLine", &url);
        ReadString("LastDirCmdLine", &folder);
        ReadString("LastFileCmdLine", &name);
        seen.push_back(url + "|" + folder + "|" + name);
        // The running instance reads and deletes them, as the program's handler does.
        HKEY key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kProgramKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
            for (const char* v : {"LastUrlCmdLine", "LastDirCmdLine", "LastFileCmdLine"})
                RegDeleteValueA(key, v);
            RegCloseKey(key);
        }
        return (LRESULT)wParam;
    };
    const int kStarts = 6;
    std::vector<HANDLE> programs;
    for (int n = 1; n <= kStarts; ++n) {
        std::string i = std::to_string(n);
        HANDLE p = StartProgram({"/d", "http://a.example/f" + i + ".zip", "/p", "C:\\folder" + i, "/f", "name" + i + ".zip"});
        ASSERT_TRUE(p != NULL);
        programs.push_back(p);
    }
    for (HANDLE p : programs) {
        EXPECT_TRUE(WaitPumping(p, 300000));
        EXPECT_EQ(0u, ExitCodeOf(p));
        CloseHandle(p);
    }
    std::sort(seen.begin(), seen.end());
    std::vector<std::string> expected;
    for (int n = 1; n <= kStarts; ++n) {
        std::string i = std::to_string(n);
        expected.push_back("http://a.example/f" + i + ".zip|C:\\folder" + i + "|name" + i + ".zip");
    }
    EXPECT_EQ(expected, seen);
}

// An instance that holds the mutex but never becomes ready (a start still before its window, or
// one that hangs there) is left alone: the second start neither runs beside it nor claims to have
// handed anything over.
TEST_F(SecondStartTest, AnInstanceThatIsNotReadyIsNeitherJoinedNorEnded)
{
    StandInInstance first(false);
    HANDLE program = StartProgram({"/d", "http://a.example/early.zip"});
    ASSERT_TRUE(program != NULL);
    bool ended = WaitPumping(program, 90000);
    if (!ended)
        TerminateProcess(program, 3);
    EXPECT_TRUE(ended) << "the second start went on as another first instance";
    EXPECT_EQ(1u, ExitCodeOf(program));
    CloseHandle(program);
    EXPECT_TRUE(first.window.CommandIds().empty());
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(first.ready, 0));
}

// A first start: the program opens its window at the stored placement and lists every stored
// download; its list settings and placement are stored again when it closes.
class FirstStartTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_registry.IsActive());
        WriteString(kProgramKey, "orxvers", "d6.05u8 Full");
        StoreDownload("12", "files.example", "/pub/", "setup.exe", 3);
        StoreDownload("5", "files.example", "/", "five.zip", 0);
        StoreDownload("abc", "files.example", "/", "abc.zip", 0);
        StoreDownload("0", "files.example", "/", "zero.zip", 0);
        StoreDownload("-3", "files.example", "/", "minus.zip", 0);
        DWORD zero = 0;
        WriteBinary("Software\\OrvexData\\DwnlPanel", "MP3", REG_DWORD, &zero, sizeof(zero));
    }
    void StoreDownload(const char* id, const char* host, const char* path, const char* file, DWORD status)
    {
        std::string key = std::string(kProgramKey) + "\\" + id;
        WriteString(key.c_str(), "Host", host);
        WriteString(key.c_str(), "Path", path);
        WriteString(key.c_str(), "FileName", file);
        WriteBinary(key.c_str(), "Status", REG_DWORD, &status, sizeof(status));
    }
    orxtest::ScratchRegistry m_registry;
};

// Texts of the list of another process, through memory taken in that process.
std::vector<std::wstring> ColumnTexts(HANDLE process, HWND list, int column)
{
    std::vector<std::wstring> texts;
    const SIZE_T size = sizeof(LVITEMW) + 520 * sizeof(wchar_t);
    BYTE* remote = static_cast<BYTE*>(VirtualAllocEx(process, NULL, size, MEM_COMMIT, PAGE_READWRITE));
    if (!remote)
        return texts;
    int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        LVITEMW item = {};
        item.iSubItem = column;
        item.cchTextMax = 512;
        item.pszText = reinterpret_cast<LPWSTR>(remote + sizeof(LVITEMW));
        WriteProcessMemory(process, remote, &item, sizeof(item), NULL);
        SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(remote));
        wchar_t text[513] = L"";
        ReadProcessMemory(process, remote + sizeof(LVITEMW), text, 512 * sizeof(wchar_t), NULL);
        texts.push_back(text);
    }
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    return texts;
}

TEST_F(FirstStartTest, TheWindowListsTheStoredDownloads)
{
    WINDOWPLACEMENT placement = {sizeof(placement)};
    placement.showCmd = SW_SHOWNORMAL;
    placement.rcNormalPosition = {40, 30, 840, 530};
    WriteBinary(kProgramKey, "windowPlacementV5", REG_NONE, &placement, sizeof(placement));

    HANDLE ready = CreateEventA(NULL, TRUE, FALSE, "Quellis_Orvex_Ready");
    HANDLE program = StartProgram({});
    ASSERT_TRUE(program != NULL);
    HANDLE marks[2] = {ready, program};
    ASSERT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, marks, FALSE, 60000));
    HWND window = FindWindowA(NULL, kTitle);
    ASSERT_TRUE(window != NULL);
    EXPECT_TRUE(IsWindowVisible(window));
    RECT rect;
    GetWindowRect(window, &rect);
    EXPECT_EQ(40, rect.left);
    EXPECT_EQ(30, rect.top);
    EXPECT_EQ(800, rect.right - rect.left);

    HWND list = GetDlgItem(window, 1002);
    ASSERT_TRUE(list != NULL);
    // The window shows first; the stored downloads follow in batches.
    const DWORD start = GetTickCount();
    while (SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) < 2 && GetTickCount() - start < 30000)
        Sleep(20);
    std::vector<std::wstring> names = ColumnTexts(program, list, 0);
    ASSERT_EQ(2u, names.size());
    std::vector<std::wstring> status = ColumnTexts(program, list, 4);
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(names[i] == L"setup.exe" || names[i] == L"five.zip");
        EXPECT_EQ(names[i] == L"setup.exe" ? L"Complete" : L"", status[i]);
    }
    // The restore command of a second start; then the close box, which only hides the window
    // (its settings are stored), and Exit.
    SendMessageA(window, WM_COMMAND, 10004, 0);
    EXPECT_TRUE(IsWindowVisible(window));
    SendMessageW(list, LVM_SETCOLUMNWIDTH, 0, 333);
    SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(program, 0)) << "the close box ended the program";
    PostMessageA(window, WM_COMMAND, kExitCommand, 0);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(program, 60000));
    CloseHandle(program);
    CloseHandle(ready);

    std::string data;
    DWORD type = 0;
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData\\ListSettings", "FileName", &type, &data));
    ASSERT_EQ(8u, data.size());
    EXPECT_EQ(333, *reinterpret_cast<const INT32*>(data.data()));
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, kProgramKey, "windowPlacementV5", &type, &data));
    EXPECT_EQ(sizeof(WINDOWPLACEMENT), data.size());
    // Start-up values: the download panel's types (an existing 0 stays), the settings time stamp.
    DWORD value = 7;
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData\\DwnlPanel", "MP3", &type, &data));
    EXPECT_EQ(std::string(4, '\0'), data);
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData\\DwnlPanel", "WEBM", &type, &data));
    value = 1;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&value), 4), data);
    EXPECT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData\\ConfigTime", "", &type, &data));
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
    // Keys that are no download ids are left as they were.
    EXPECT_TRUE(orxtest::KeyExists(HKEY_CURRENT_USER, "Software\\OrvexData\\abc"));
}

TEST_F(FirstStartTest, AStoredPlacementOffTheScreenIsDeleted)
{
    WINDOWPLACEMENT placement = {sizeof(placement)};
    placement.showCmd = SW_SHOWNORMAL;
    placement.rcNormalPosition = {100, -1, 700, 400};
    WriteBinary(kProgramKey, "windowPlacementV5", REG_NONE, &placement, sizeof(placement));
    HANDLE ready = CreateEventA(NULL, TRUE, FALSE, "Quellis_Orvex_Ready");
    HANDLE program = StartProgram({});
    ASSERT_TRUE(program != NULL);
    HANDLE marks[2] = {ready, program};
    ASSERT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, marks, FALSE, 60000));
    std::string data;
    DWORD type = 0;
    EXPECT_FALSE(orxtest::RawReadValue(HKEY_CURRENT_USER, kProgramKey, "windowPlacementV5", &type, &data));
    HWND window = FindWindowA(NULL, kTitle);
    ASSERT_TRUE(window != NULL);
    RECT rect;
    GetWindowRect(window, &rect);
    EXPECT_GE(rect.top, 0);
    PostMessageA(window, WM_COMMAND, kExitCommand, 0);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(program, 60000));
    CloseHandle(program);
    CloseHandle(ready);
}

std::string ModuleFixture()
{
    char self[MAX_PATH];
    GetModuleFileNameA(NULL, self, MAX_PATH);
    std::string path(self);
    path.resize(path.rfind('\\'));
    return path + "\\app\\module_fixtures\\OrxGetAll.dll";
}

// Runs a first start to its ready mark and closes it again.
void StartAndClose(const std::string& program, const char* workingFolder)
{
    HANDLE ready = CreateEventA(NULL, TRUE, FALSE, "Quellis_Orvex_Ready");
    HANDLE process = StartProgram({}, program, workingFolder);
    ASSERT_TRUE(process != NULL);
    HANDLE marks[2] = {ready, process};
    EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, marks, FALSE, 60000));
    HWND window = FindWindowA(NULL, kTitle);
    if (window)
        PostMessageA(window, WM_COMMAND, kExitCommand, 0);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, 60000));
    CloseHandle(process);
    CloseHandle(ready);
}

TEST_F(FirstStartTest, AStartAtLogOnRunsHiddenUnlessARebootCheckIsDue)
{
    const struct {
        DWORD needCheck;
        bool visible;
    } cases[] = {{0, false}, {1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.needCheck);
        WriteBinary(kProgramKey, "NeedChAfRb", REG_DWORD, &c.needCheck, sizeof(c.needCheck));
        HANDLE ready = CreateEventA(NULL, TRUE, FALSE, "Quellis_Orvex_Ready");
        HANDLE program = StartProgram({"/onboot"});
        ASSERT_TRUE(program != NULL);
        HANDLE marks[2] = {ready, program};
        ASSERT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, marks, FALSE, 60000));
        HWND window = FindWindowA(NULL, kTitle);
        ASSERT_TRUE(window != NULL);
        EXPECT_EQ(c.visible, IsWindowVisible(window) != FALSE);
        // The restore command of a second start brings a hidden window back.
        SendMessageA(window, WM_COMMAND, 10004, 0);
        EXPECT_TRUE(IsWindowVisible(window));
        PostMessageA(window, WM_COMMAND, kExitCommand, 0);
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(program, 60000));
        CloseHandle(program);
        CloseHandle(ready);
    }
}

// Two real starts: the second hands its address to the first, which takes the values (and
// deletes them), and the second ends.
TEST_F(FirstStartTest, ASecondStartOfTheProgramReachesTheFirst)
{
    HANDLE ready = CreateEventA(NULL, TRUE, FALSE, "Quellis_Orvex_Ready");
    HANDLE first = StartProgram({});
    ASSERT_TRUE(first != NULL);
    HANDLE marks[2] = {ready, first};
    ASSERT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, marks, FALSE, 60000));
    HANDLE second = StartProgram({"/d", "http://a.example/second.zip", "/f", "name.zip"});
    ASSERT_TRUE(second != NULL);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(second, 60000));
    CloseHandle(second);
    std::string value;
    EXPECT_FALSE(ReadString("LastUrlCmdLine", &value)) << value;
    EXPECT_FALSE(ReadString("LastFileCmdLine", &value)) << value;
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(first, 0));
    HWND window = FindWindowA(NULL, kTitle);
    ASSERT_TRUE(window != NULL);
    PostMessageA(window, WM_COMMAND, kExitCommand, 0);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(first, 60000));
    CloseHandle(first);
    CloseHandle(ready);
}

// The modules registered at start-up come from the program's own folder, never from the
// current folder.
TEST_F(FirstStartTest, ModulesAreRegisteredFromTheProgramFolderOnly)
{
    // A browser module, and the shell extension of 32-bit Windows.
    for (const char* name : {"OrxGetAll.dll", "OrxShellExt.dll"}) {
        SCOPED_TRACE(name);
        HKEY key;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, kProgramKey, 0, KEY_ALL_ACCESS, &key));
        RegDeleteValueA(key, "RegisteredModuleTest");
        RegCloseKey(key);
        orxtest::ScratchFolder current("cwd");
        ASSERT_TRUE(CopyFileA(ModuleFixture().c_str(), current.File(name).c_str(), FALSE));
        StartAndClose(ProgramPath(), current.Path().c_str());
        std::string registered;
        EXPECT_FALSE(ReadString("RegisteredModuleTest", &registered)) << registered;

        orxtest::ScratchFolder programFolder("prog");
        ASSERT_TRUE(CopyFileA(ProgramPath().c_str(), programFolder.File("OrxApp.exe").c_str(), FALSE));
        ASSERT_TRUE(CopyFileA(ModuleFixture().c_str(), programFolder.File(name).c_str(), FALSE));
        StartAndClose(programFolder.File("OrxApp.exe"), current.Path().c_str());
        ASSERT_TRUE(ReadString("RegisteredModuleTest", &registered));
        EXPECT_EQ(0, lstrcmpiA(programFolder.File(name).c_str(), registered.c_str())) << registered;
    }
}

// Waits for the ready mark of a first start; the program's window, or null.
HWND WaitForReadyWindow(HANDLE ready, HANDLE program)
{
    HANDLE marks[2] = {ready, program};
    if (WaitForMultipleObjects(2, marks, FALSE, 60000) != WAIT_OBJECT_0)
        return NULL;
    return FindWindowA(NULL, kTitle);
}

void CloseProgram(HWND window, HANDLE program)
{
    if (window)
        PostMessageA(window, WM_COMMAND, kExitCommand, 0);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(program, 60000));
    CloseHandle(program);
}

// A visible popup menu of the window's thread (class "#32768"), within the time.
bool WaitForPopupMenuOf(HWND owner, DWORD timeoutMs)
{
    const DWORD thread = GetWindowThreadProcessId(owner, NULL);
    for (const DWORD start = GetTickCount(); GetTickCount() - start < timeoutMs;) {
        for (HWND w = FindWindowExA(NULL, NULL, "#32768", NULL); w; w = FindWindowExA(NULL, w, "#32768", NULL))
            if (IsWindowVisible(w) && GetWindowThreadProcessId(w, NULL) == thread)
                return true;
        MsgWaitForMultipleObjects(0, NULL, FALSE, 20, QS_ALLINPUT);
    }
    return false;
}

// The shell changes only an icon it holds.
bool TrayIconExists(HWND owner)
{
    NOTIFYICONDATAA data = {};
    data.cbSize = NOTIFYICONDATAA_V1_SIZE;
    data.hWnd = owner;
    data.uID = 10002;
    data.uFlags = NIF_TIP;
    lstrcpyA(data.szTip, "Orvex");
    return Shell_NotifyIconA(NIM_MODIFY, &data) != FALSE;
}

// Stored downloads enough for the list to fill for many seconds after the window is ready.
void StoreManyDownloads(int count)
{
    HKEY program;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_CURRENT_USER, kProgramKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &program, NULL));
    for (int id = 1000; id < 1000 + count; ++id) {
        char sub[16], file[32];
        snprintf(sub, sizeof(sub), "%d", id);
        snprintf(file, sizeof(file), "many%05d.zip", id);
        HKEY record;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(program, sub, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &record, NULL));
        RegSetValueExA(record, "Host", 0, REG_SZ, reinterpret_cast<const BYTE*>("files.example"), 14);
        RegSetValueExA(record, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>("/"), 2);
        RegSetValueExA(record, "FileName", 0, REG_SZ, reinterpret_cast<const BYTE*>(file), (DWORD)strlen(file) + 1);
        RegCloseKey(record);
    }
    RegCloseKey(program);
}

// The id of the stored download with that file name, 0 when there is none.
long StoredDownloadNamed(const char* fileName)
{
    HKEY program;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kProgramKey, 0, KEY_READ, &program) != ERROR_SUCCESS)
        return 0;
    long found = 0;
    char name[32];
    for (DWORD i = 0; !found; ++i) {
        DWORD length = sizeof(name);
        if (RegEnumKeyExA(program, i, name, &length, NULL, NULL, NULL, NULL) != ERROR_SUCCESS)
            break;
        std::string value;
        DWORD type = 0;
        if (orxtest::RawReadValue(HKEY_CURRENT_USER, (std::string(kProgramKey) + "\\" + name).c_str(), "FileName",
                                  &type, &value) &&
            value.c_str() == std::string(fileName))
            found = atol(name);
    }
    RegCloseKey(program);
    return found;
}

// A hidden first instance still filling a long list answers a second start at once: the plain
// second start brings its window up and never ends it, and an address reaches it.
TEST_F(FirstStartTest, ABusyFirstInstanceAnswersItsSecondStarts)
{
    ASSERT_NO_FATAL_FAILURE(StoreManyDownloads(20000));
    HANDLE ready = CreateEventA(NULL, TRUE, FALSE, "Quellis_Orvex_Ready");
    HANDLE first = StartProgram({"/onboot"});
    ASSERT_TRUE(first != NULL);
    HWND window = WaitForReadyWindow(ready, first);
    ASSERT_TRUE(window != NULL);
    EXPECT_FALSE(IsWindowVisible(window));

    HANDLE second = StartProgram({});
    ASSERT_TRUE(second != NULL);
    EXPECT_TRUE(WaitPumping(second, 300000));
    EXPECT_EQ(0u, ExitCodeOf(second));
    CloseHandle(second);
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(first, 0)) << "the first instance was ended";
    EXPECT_TRUE(IsWindowVisible(window));

    second = StartProgram({"/d", "http://127.0.0.1:1/handed.zip", "/a", "/n"});
    ASSERT_TRUE(second != NULL);
    EXPECT_TRUE(WaitPumping(second, 300000));
    EXPECT_EQ(0u, ExitCodeOf(second));
    CloseHandle(second);
    // Taken once the whole list is there (it is checked for a duplicate).
    long handed = 0;
    for (DWORD start = GetTickCount(); !handed && GetTickCount() - start < 180000;) {
        handed = StoredDownloadNamed("handed.zip");
        if (!handed && WaitForSingleObject(first, 200) == WAIT_OBJECT_0)
            break;
    }
    EXPECT_NE(0, handed) << "the handed-over address never arrived";
    CloseProgram(window, first);
    CloseHandle(ready);
}

// A program folder outside the ANSI code page keeps its name in the Run value, in the link
// receiver's LocalServer32 and in ExePath.
TEST_F(FirstStartTest, AProgramFolderOutsideTheCodePageKeepsItsName)
{
    orxtest::ScratchFolder scratch("wideprog");
    const std::wstring folder = Wide(scratch.Path()) + L"\x041F\x0440\x043E\x0433\\";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), NULL));
    const std::wstring exe = folder + L"OrxApp.exe";
    ASSERT_TRUE(CopyFileW(Wide(ProgramPath()).c_str(), exe.c_str(), FALSE));
    HANDLE ready = CreateEventA(NULL, TRUE, FALSE, "Quellis_Orvex_Ready");
    HANDLE program = orxtest::StartProgramW({}, exe);
    ASSERT_TRUE(program != NULL);
    HWND window = WaitForReadyWindow(ready, program);
    ASSERT_TRUE(window != NULL);
    CloseProgram(window, program);
    CloseHandle(ready);
    auto readWide = [](HKEY root, const wchar_t* key, const wchar_t* name) {
        HKEY k;
        wchar_t buffer[1024] = L"";
        DWORD size = sizeof(buffer) - sizeof(wchar_t);
        if (RegOpenKeyExW(root, key, 0, KEY_READ, &k) == ERROR_SUCCESS) {
            RegQueryValueExW(k, name, NULL, NULL, reinterpret_cast<BYTE*>(buffer), &size);
            RegCloseKey(k);
        }
        return std::wstring(buffer);
    };
    EXPECT_TRUE(readWide(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"OrxApp") ==
                L"\"" + exe + L"\" /onboot");
    EXPECT_TRUE(readWide(HKEY_CURRENT_USER, L"Software\\OrvexData", L"ExePath") == exe);
    EXPECT_TRUE(readWide(HKEY_CLASSES_ROOT, L"CLSID\\{81F8E301-27A9-404C-B967-2F6AA571C681}\\LocalServer32", NULL) ==
                L"\"" + exe + L"\"");
    // The registration goes back to the program of the build for the tests that follow.
    StartAndClose(ProgramPath(), NULL);
}

// Starts that run hidden come back from the tray icon's left click (and only from that icon).
TEST_F(FirstStartTest, HiddenStartsComeBackFromTheTrayIcon)
{
    const std::vector<std::string> cases[] = {
        {"/d", "http://files.example/tray.zip", "/a"},
        {"/s"},
        {"/Embedding"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0]);
        HANDLE ready = CreateEventA(NULL, TRUE, FALSE, "Quellis_Orvex_Ready");
        HANDLE program = StartProgram(args);
        ASSERT_TRUE(program != NULL);
        HWND window = WaitForReadyWindow(ready, program);
        ASSERT_TRUE(window != NULL);
        EXPECT_FALSE(IsWindowVisible(window));
        EXPECT_TRUE(TrayIconExists(window));
        // A new taskbar (Explorer started again) gets the icon anew.
        NOTIFYICONDATAA gone = {};
        gone.cbSize = NOTIFYICONDATAA_V1_SIZE;
        gone.hWnd = window;
        gone.uID = 10002;
        ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &gone));
        EXPECT_FALSE(TrayIconExists(window));
        SendMessageA(window, RegisterWindowMessageA("TaskbarCreated"), 0, 0);
        EXPECT_TRUE(TrayIconExists(window));
        SendMessageA(window, 32868, 10001, WM_LBUTTONDOWN);  // another icon's click
        EXPECT_FALSE(IsWindowVisible(window));
        // The right button opens the tray menu; the test closes it again.
        PostMessageA(window, 32868, 10002, WM_RBUTTONDOWN);
        EXPECT_TRUE(WaitForPopupMenuOf(window, 30000)) << "no tray menu";
        SendMessageA(window, WM_CANCELMODE, 0, 0);
        EXPECT_FALSE(IsWindowVisible(window));
        SendMessageA(window, 32868, 10002, WM_LBUTTONDOWN);
        EXPECT_TRUE(IsWindowVisible(window));
        CloseProgram(window, program);
        EXPECT_FALSE(TrayIconExists(window));  // taken away with the window
        CloseHandle(ready);
    }
}

// A stored download without a queue that queue 1 lists joins queue 1 when it is loaded; the
// others are written back with no queue.
TEST_F(FirstStartTest, StoredDownloadsListedByQueue1JoinIt)
{
    orxtest::ScratchFolder data("qdata");
    WriteString(kProgramKey, "AppDataOrxFolder", data.Path());
    WriteString("Software\\OrvexData\\Queue", "Queue", "12");
    // Closed once both are listed: a window closed sooner leaves the rest unloaded, as they were.
    HANDLE ready = CreateEventA(NULL, TRUE, FALSE, "Quellis_Orvex_Ready");
    HANDLE program = StartProgram({});
    ASSERT_TRUE(program != NULL);
    HWND window = WaitForReadyWindow(ready, program);
    ASSERT_TRUE(window != NULL);
    HWND list = GetDlgItem(window, 1002);
    for (DWORD start = GetTickCount(); SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) < 2 && GetTickCount() - start < 30000;)
        WaitForSingleObject(program, 20);
    EXPECT_EQ(2, SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    CloseProgram(window, program);
    CloseHandle(ready);
    const struct {
        const char* key;
        DWORD queue;
    } cases[] = {{"Software\\OrvexData\\12", 1}, {"Software\\OrvexData\\5", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        DWORD type = 0;
        std::string value;
        ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, c.key, "queueID", &type, &value));
        ASSERT_EQ(4u, value.size());
        EXPECT_EQ(c.queue, *reinterpret_cast<const DWORD*>(value.data()));
    }
}

// The type library that ships beside the program describes the layout the program's object
// has: IUnknown, then the three methods in slots 3, 4 and 5 with their arguments.
TEST(LinkReceiverTypeLibraryTest, DescribesTheObjectsLayout)
{
    std::string path = ProgramPath();
    path.resize(path.rfind('\\') + 1);
    path += "OrxAppTypeInfo.tlb";
    std::wstring wide(path.begin(), path.end());
    ITypeLib* library = nullptr;
    ASSERT_EQ(S_OK, LoadTypeLibEx(wide.c_str(), REGKIND_NONE, &library));
    for (const IID* iid : {&IID_IOrxLinkTransmitter, &IID_IOrxLinkTransmitter2}) {
        ITypeInfo* info = nullptr;
        ASSERT_EQ(S_OK, library->GetTypeInfoOfGuid(*iid, &info));
        TYPEATTR* attr = nullptr;
        ASSERT_EQ(S_OK, info->GetTypeAttr(&attr));
        EXPECT_EQ(TKIND_INTERFACE, attr->typekind);
        EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FOLEAUTOMATION);
        EXPECT_EQ(3, attr->cFuncs);
        info->ReleaseTypeAttr(attr);
        const struct {
            SHORT slot;
            SHORT params;
            VARTYPE last;
        } funcs[] = {{3, 9, VT_I4}, {4, 11, VT_VARIANT}, {5, 2, VT_PTR}};
        for (UINT i = 0; i < 3; ++i) {
            FUNCDESC* desc = nullptr;
            ASSERT_EQ(S_OK, info->GetFuncDesc(i, &desc));
            EXPECT_EQ(funcs[i].slot * (SHORT)sizeof(void*), desc->oVft) << i;
            EXPECT_EQ(funcs[i].params, desc->cParams) << i;
            EXPECT_EQ(VT_BSTR, desc->lprgelemdescParam[0].tdesc.vt) << i;
            EXPECT_EQ(funcs[i].last, desc->lprgelemdescParam[desc->cParams - 1].tdesc.vt) << i;
            EXPECT_EQ(VT_HRESULT, desc->elemdescFunc.tdesc.vt) << i;
            info->ReleaseFuncDesc(desc);
        }
        info->Release();
    }
    library->Release();
}

// Another program reaches the running-on-demand program through COM: the class is activated from
// the LocalServer32 the program registered (its command line carries /Embedding), and the links
// it takes end up in the download list.  The program registered its class where the system's COM
// looks: the program tests' prefix is the program's own.
class LinkReceiverTest : public FirstStartTest {
protected:
    const std::vector<std::string> m_keys = {
        "CLSID\\{81F8E301-27A9-404C-B967-2F6AA571C681}",
        "AppID\\{81F8E301-27A9-404C-B967-2F6AA571C681}",
        "OrxApp.COrxLinkTransmitter",
    };
    void SetUp() override
    {
        FirstStartTest::SetUp();
        StartAndClose(ProgramPath(), NULL);
        for (const std::string& k : m_keys)
            ASSERT_TRUE(orxtest::KeyExists(HKEY_CLASSES_ROOT, k.c_str())) << k;
        ASSERT_TRUE(SUCCEEDED(CoInitialize(NULL)));
    }
    void TearDown() override { CoUninitialize(); }
};

BSTR Bstr(const char* text)
{
    if (!text)
        return NULL;
    std::wstring wide(text, text + strlen(text));
    return SysAllocString(wide.c_str());
}

TEST_F(LinkReceiverTest, LinksHandedOverThroughComReachTheList)
{
    orxtest::ScratchFolder target("links");
    // The program COM starts takes the same application-data folder as the ones this test starts.
    orxtest::PrepareProgramUserKey();
    // A caller's folder is saved into at once only below the download folder.
    WriteString(kProgramKey, "LocalPath", target.Path());
    // The stored downloads' profile has its id counter: new downloads take ids after them.
    DWORD maxId = 12;
    WriteBinary("Software\\OrvexData\\maxID", "maxID", REG_DWORD, &maxId, sizeof(maxId));
    // A file nginx serves, handed over like the others: it arrives byte for byte.
    orxtest::NginxPeer nginx(target.Path());
    const __int64 kServedSize = 300000;
    ASSERT_TRUE(orxtest::WritePatternFile(nginx.Root() + "served.bin", kServedSize));
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    const std::string served = "http://127.0.0.1:" + std::to_string(nginx.Port()) + "/served.bin";
    // A program still ending from an earlier test would take the start's hand-over, and the
    // server COM starts would end at once.
    const DWORD until = GetTickCount() + 30000;
    while (FindWindowA(NULL, kTitle) && GetTickCount() < until)
        MsgWaitForMultipleObjects(0, NULL, FALSE, 100, QS_ALLINPUT);
    ASSERT_TRUE(FindWindowA(NULL, kTitle) == NULL) << "an earlier program is still running";
    IOrxLinkTransmitter* receiver = nullptr;
    HRESULT created = CoCreateInstance(CLSID_OrxLinkTransmitter, NULL, CLSCTX_LOCAL_SERVER, IID_IOrxLinkTransmitter2,
                                       reinterpret_cast<void**>(&receiver));
    ASSERT_EQ(S_OK, created);
    ASSERT_TRUE(receiver != nullptr);
    HWND window = FindWindowA(NULL, kTitle);
    ASSERT_TRUE(window != NULL);
    EXPECT_FALSE(IsWindowVisible(window));  // started to serve the receiver

    const long kQuietAddOnly = 0x3;
    // Without a follow-up test the window takes the link inside the call, and its answer is the
    // caller's result.
    const long kInsideTheCall = kQuietAddOnly | 0x20;
    const struct {
        const char* url;
        const char* name;
        bool second;  // through SendLinkToOrx2
        long flags;
        HRESULT result;
    } cases[] = {
        {"http://files.example/pub/a.zip", "got-a.zip", false, kQuietAddOnly, S_OK},
        {"HTTP://FILES.EXAMPLE/B.ZIP", "got-b.zip", false, kQuietAddOnly, S_OK},
        {"ftp://files.example/c.iso", "got-c.iso", true, kQuietAddOnly, S_OK},
        {"http://files.example/d.zip", "got-d.zip", true, kInsideTheCall, S_OK},
        {"http://", "no-host.zip", true, kInsideTheCall, E_NOTIMPL},  // the window declines it
        {nullptr, "none.zip", false, kQuietAddOnly, E_FAIL},
        {"", "empty.zip", false, kQuietAddOnly, E_NOTIMPL},
        {"javascript:alert(1)", "script.zip", false, kQuietAddOnly, E_NOTIMPL},
        {"file:///C:/windows/win.ini", "file.zip", true, kQuietAddOnly, E_NOTIMPL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BSTR url = Bstr(c.url), folder = Bstr(target.Path().c_str()), name = Bstr(c.name);
        HRESULT hr;
        if (c.second) {
            VARIANT agent, charset;
            VariantInit(&agent);
            VariantInit(&charset);
            agent.vt = VT_BSTR;
            agent.bstrVal = SysAllocString(L"TestAgent/1.0");
            charset.vt = VT_UI4;
            charset.ulVal = 0;
            hr = receiver->SendLinkToOrx2(url, NULL, NULL, NULL, NULL, NULL, folder, name, c.flags, agent, charset);
            VariantClear(&agent);
        } else {
            hr = receiver->SendLinkToOrx(url, NULL, NULL, NULL, NULL, NULL, folder, name, c.flags);
        }
        EXPECT_EQ(c.result, hr);
        SysFreeString(url);
        SysFreeString(folder);
        SysFreeString(name);
    }

    // A link nginx serves, asked in the Download File Info dialog: Start runs the download into
    // the folder the link gave, and the file arrives byte for byte.
    {
        BSTR url = Bstr(served.c_str()), folder = Bstr(target.Path().c_str()), name = Bstr("served.bin");
        EXPECT_EQ(S_OK, receiver->SendLinkToOrx(url, NULL, NULL, NULL, NULL, NULL, folder, name, 0));
        SysFreeString(url);
        SysFreeString(folder);
        SysFreeString(name);
    }
    receiver->Release();

    // The taken links are posted to the window: their rows appear once it has handled them.
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    HANDLE program = OpenProcess(PROCESS_ALL_ACCESS, FALSE, processId);
    ASSERT_TRUE(program != NULL);
    HWND list = GetDlgItem(window, 1002);
    std::vector<std::wstring> names;
    for (DWORD start = GetTickCount(); GetTickCount() - start < 30000;) {
        names = ColumnTexts(program, list, 0);
        if (names.size() >= 6)  // the two stored downloads and the four links
            break;
        WaitForSingleObject(program, 100);
    }
    for (const wchar_t* expected : {L"got-a.zip", L"got-b.zip", L"got-c.iso", L"got-d.zip"})
        EXPECT_NE(names.end(), std::find(names.begin(), names.end(), expected)) << expected;
    EXPECT_EQ(6u, names.size());
    // The served link's dialog: its Start runs the download into the folder the link gave.
    HWND info = NULL;
    for (DWORD start = GetTickCount(); !info && GetTickCount() - start < 30000;) {
        HWND found = FindWindowA(NULL, "Download File Info");
        DWORD owner = 0;
        GetWindowThreadProcessId(found, &owner);
        if (found && owner == processId)
            info = found;
        else
            WaitForSingleObject(program, 100);
    }
    ASSERT_TRUE(info != NULL) << "no Download File Info dialog for the served link";
    const int kStartDownload = 1006;
    PostMessageA(info, WM_COMMAND, MAKEWPARAM(kStartDownload, BN_CLICKED), (LPARAM)GetDlgItem(info, kStartDownload));
    std::string expected, got;
    ASSERT_TRUE(orxtest::ReadWholeFile(nginx.Root() + "served.bin", &expected));
    for (DWORD start = GetTickCount(); GetTickCount() - start < 60000;) {
        if (orxtest::ReadWholeFile(target.File("served.bin"), &got) && got.size() == expected.size())
            break;
        WaitForSingleObject(program, 100);
    }
    std::string listing;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(target.File("*").c_str(), &found);
    for (BOOL more = search != INVALID_HANDLE_VALUE; more; more = FindNextFileA(search, &found))
        listing += std::string(found.cFileName) + " ";
    if (search != INVALID_HANDLE_VALUE)
        FindClose(search);
    EXPECT_TRUE(got == expected) << "served.bin holds " << got.size() << " bytes; the folder holds " << listing << "\n"
                                 << nginx.AccessLog();

    // All links of a page open the links dialog, an rtmp row and the browser button's rows with them.
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_OrxLinkTransmitter, NULL, CLSCTX_LOCAL_SERVER,
                                           IID_IOrxLinkTransmitter2, reinterpret_cast<void**>(&receiver))));
    const wchar_t* rows[3][25] = {
        {L"http://files.example/page/one.zip", L"c=1", L"One", L"Agent/1"},
        {L"rtmp://media.example/live/stream1", L"", L"", L"", L"", L"", L"clip.flv", L"", L"live", L"stream1"},
        {L"http://files.example/page/two.zip", L"", L"Two", L"", L"", L"", L"", L"", L"", L"", L"", L"",
         L"orxbrbtn.dll"},
    };
    SAFEARRAYBOUND bounds[2] = {{3, 0}, {25, 0}};
    SAFEARRAY* grid = SafeArrayCreate(VT_BSTR, 2, bounds);
    for (LONG r = 0; r < 3; ++r)
        for (LONG k = 0; k < 25; ++k)
            if (rows[r][k] && *rows[r][k]) {
                LONG index[2] = {r, k};
                BSTR text = SysAllocString(rows[r][k]);
                SafeArrayPutElement(grid, index, text);
                SysFreeString(text);
            }
    VARIANT links;
    VariantInit(&links);
    links.vt = VT_ARRAY | VT_BSTR;
    links.parray = grid;
    BSTR page = SysAllocString(L"http://files.example/page/");
    EXPECT_EQ(S_OK, receiver->SendLinksArray(page, &links));
    SysFreeString(page);
    VariantClear(&links);
    receiver->Release();
    HWND linksDialog = NULL;
    for (DWORD start = GetTickCount(); !linksDialog && GetTickCount() - start < 30000;) {
        HWND found = FindWindowA(NULL, "Download All Links with Orx");
        DWORD owner = 0;
        GetWindowThreadProcessId(found, &owner);
        if (found && owner == processId)
            linksDialog = found;
        else
            WaitForSingleObject(program, 100);
    }
    ASSERT_TRUE(linksDialog != NULL) << "the links dialog did not open";
    // One row a link (rtmp included), shown once the dialog has filled its list.
    HWND linkRows = GetDlgItem(linksDialog, 1392);
    for (DWORD start = GetTickCount(); SendMessageA(linkRows, LVM_GETITEMCOUNT, 0, 0) < 3 && GetTickCount() - start < 30000;)
        WaitForSingleObject(program, 100);
    EXPECT_EQ(3, SendMessageA(linkRows, LVM_GETITEMCOUNT, 0, 0));
    PostMessageA(linksDialog, WM_COMMAND, IDCANCEL, 0);
    for (DWORD start = GetTickCount(); IsWindow(linksDialog) && GetTickCount() - start < 30000;)
        WaitForSingleObject(program, 100);
    CloseProgram(window, program);
}

struct WindowSearch {
    DWORD processId;
    HWND skip;
    HWND found;
};

BOOL CALLBACK TakeOtherDialog(HWND w, LPARAM p)
{
    WindowSearch* s = reinterpret_cast<WindowSearch*>(p);
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    char cls[16] = "";
    GetClassNameA(w, cls, sizeof(cls));
    if (owner == s->processId && w != s->skip && IsWindowVisible(w) && strcmp(cls, "#32770") == 0) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

// A visible top-level dialog of the process other than its main window, or null.
HWND FindOtherDialog(DWORD processId, HWND mainWindow)
{
    WindowSearch search = {processId, mainWindow, NULL};
    EnumWindows(&TakeOtherDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The installer's start says once that the program is installed and ends; after an update it ends
// without a word.  Its window never shows.
TEST_F(FirstStartTest, TheInstallersStartAnnouncesTheInstallationAndEnds)
{
    const struct {
        std::vector<std::string> args;
        bool box;
    } cases[] = {{{"/rtr"}, true}, {{"/rtr", "/isupdt"}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.size());
        HANDLE program = StartProgram(c.args);
        ASSERT_TRUE(program != NULL);
        DWORD processId = GetProcessId(program);
        HWND box = NULL;
        for (DWORD start = GetTickCount(); c.box && !box && GetTickCount() - start < 30000;) {
            box = FindOtherDialog(processId, NULL);
            if (!box)
                WaitForSingleObject(program, 50);
        }
        if (c.box) {
            ASSERT_TRUE(box != NULL);
            char caption[64] = "";
            GetWindowTextA(box, caption, sizeof(caption));
            EXPECT_STREQ("Orvex", caption);
            HWND main = FindWindowA(NULL, kTitle);
            EXPECT_TRUE(main == NULL || !IsWindowVisible(main));
            PostMessageA(box, WM_COMMAND, IDOK, 0);
        }
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(program, 60000));
        DWORD code = 1;
        GetExitCodeProcess(program, &code);
        EXPECT_EQ(0u, code);
        CloseHandle(program);
    }
}

// The installer's reboot question answered Cancel: nothing restarts and the run ends.  (Should a
// countdown ever show, the program is ended before it can restart anything.)
TEST_F(FirstStartTest, TheInstallersRebootQuestionAnsweredCancelRestartsNothing)
{
    HANDLE program = StartProgram({"/rtr", "/rbmsg", "/isupdt"});
    ASSERT_TRUE(program != NULL);
    DWORD processId = GetProcessId(program);
    HWND box = NULL;
    for (DWORD start = GetTickCount(); !box && GetTickCount() - start < 30000;) {
        box = FindOtherDialog(processId, NULL);
        if (!box && WaitForSingleObject(program, 50) == WAIT_OBJECT_0)
            break;
    }
    ASSERT_TRUE(box != NULL);
    char caption[64] = "";
    GetWindowTextA(box, caption, sizeof(caption));
    EXPECT_STREQ("Confirm reboot", caption);
    PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
    bool countdown = false;
    DWORD rc = WAIT_TIMEOUT;
    for (DWORD start = GetTickCount(); rc == WAIT_TIMEOUT && GetTickCount() - start < 60000;) {
        HWND other = FindOtherDialog(processId, NULL);
        GetWindowTextA(other, caption, sizeof(caption));
        if (other && std::string(caption) == "Rebooting computer") {
            countdown = true;
            TerminateProcess(program, 3);
        }
        rc = WaitForSingleObject(program, 50);
    }
    EXPECT_FALSE(countdown);
    ASSERT_EQ(WAIT_OBJECT_0, rc);
    DWORD code = 1;
    GetExitCodeProcess(program, &code);
    EXPECT_EQ(0u, code);
    CloseHandle(program);
}

// 5198 asks the user only for a download thread of the program that waits for the elevated
// agent: from anywhere else it is answered at once, with no question.
TEST_F(FirstStartTest, TheAgentCommandWithoutAWaitingDownloadAsksNothing)
{
    HANDLE ready = CreateEventA(NULL, TRUE, FALSE, "Quellis_Orvex_Ready");
    HANDLE program = StartProgram({});
    ASSERT_TRUE(program != NULL);
    HWND window = WaitForReadyWindow(ready, program);
    ASSERT_TRUE(window != NULL);
    DWORD_PTR answer = 0;
    EXPECT_NE(0, SendMessageTimeoutA(window, WM_COMMAND, 5198, 0, SMTO_ABORTIFHUNG, 10000, &answer));
    EXPECT_TRUE(FindOtherDialog(GetProcessId(program), window) == NULL);
    CloseProgram(window, program);
    CloseHandle(ready);
}

} // namespace
