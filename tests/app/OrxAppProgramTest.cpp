// tests/app/OrxAppProgramTest.cpp
// The real OrxApp.exe under Wine: a first start with stored downloads, and second starts that
// hand their command line to a running instance (here a stand-in window of the test).
#include "tests/support/MessageRecorder.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <commctrl.h>
#include <string>
#include <vector>

namespace {

const char kTitle[] = "Orvex 6.05";
const char kProgramKey[] = "Software\\OrvexData";

std::string ProgramPath()
{
    char self[MAX_PATH];
    GetModuleFileNameA(NULL, self, MAX_PATH);
    std::string path(self);
    path.resize(path.rfind('\\'));
    path.resize(path.rfind('\\'));
    return path + "\\app\\OrxApp.exe";
}

// Starts the program with HKEY_CURRENT_USER mapped onto this test's own scratch key.
HANDLE StartProgram(const std::vector<std::string>& args, const std::string& program = ProgramPath(),
                    const char* workingFolder = NULL)
{
    std::string command = "\"" + program + "\"";
    for (const std::string& a : args)
        command += " \"" + a + "\"";
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    SetEnvironmentVariableA("ORX_TEST_USER_KEY", orxtest::CurrentUserRealPath().c_str());
    STARTUPINFOA startup = {sizeof(startup)};
    PROCESS_INFORMATION process = {};
    BOOL started = CreateProcessA(NULL, line.data(), NULL, NULL, FALSE, 0, NULL, workingFolder, &startup, &process);
    SetEnvironmentVariableA("ORX_TEST_USER_KEY", NULL);
    if (!started)
        return NULL;
    CloseHandle(process.hThread);
    return process.hProcess;
}

// Waits for the process to end while this thread answers the messages it is sent.
bool WaitPumping(HANDLE process, DWORD timeoutMs)
{
    DWORD deadline = GetTickCount() + timeoutMs;
    for (;;) {
        DWORD left = deadline - GetTickCount();
        if (static_cast<int>(left) <= 0)
            return false;
        DWORD rc = MsgWaitForMultipleObjects(1, &process, FALSE, left, QS_ALLINPUT);
        if (rc == WAIT_OBJECT_0)
            return true;
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}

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

// The first instance, played by the test: the mutex, a window with the program's title and
// the ready mark.
class StandInInstance {
public:
    StandInInstance()
    {
        mutex = CreateMutexA(NULL, FALSE, "Quellis_Orvex_MTX");
        ready = CreateEventA(NULL, TRUE, TRUE, "Quellis_Orvex_Ready");
        SetWindowTextA(window.Handle(), kTitle);
    }
    ~StandInInstance()
    {
        CloseHandle(ready);
        CloseHandle(mutex);
    }
    orxtest::MessageRecorder window;
    HANDLE mutex;
    HANDLE ready;
};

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
        {{"/d", "rtmp://a.example/live"}, 10004, 0, nullptr, nullptr, nullptr},
        {{"/s"}, 5016, 0, nullptr, nullptr, nullptr},
        {{}, 10004, 0, nullptr, nullptr, nullptr},
    };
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
        first.window.OnMessage = [&](UINT, WPARAM, LPARAM) -> LRESULT {
            std::string v;
            for (const char* name : {"LastUrlCmdLine", "LastDirCmdLine", "LastFileCmdLine"})
                seen.push_back(ReadString(name, &v) ? v : "-");
            return 0;
        };
        HANDLE program = StartProgram(c.args);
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
            EXPECT_EQ(c.folder ? c.folder : "-", seen[1]);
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
    // The restore command of a second start; then the window is closed as the user closes it.
    SendMessageA(window, WM_COMMAND, 10004, 0);
    EXPECT_TRUE(IsWindowVisible(window));
    SendMessageW(list, LVM_SETCOLUMNWIDTH, 0, 333);
    PostMessageA(window, WM_CLOSE, 0, 0);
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
    PostMessageA(window, WM_CLOSE, 0, 0);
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
        PostMessageA(window, WM_CLOSE, 0, 0);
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
        PostMessageA(window, WM_CLOSE, 0, 0);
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
    PostMessageA(window, WM_CLOSE, 0, 0);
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

} // namespace
