// tests/app/ForgedMessagesProgramTest.cpp
// The real program while it downloads from nginx, and another program on the same desktop
// (OrxForge.exe) that posts and sends it forged messages: notifications with junk record
// addresses, WM_COPYDATA, WM_TIMER of every timer id, the tray controller's title request 11073
// with an address in the program, the registered messages, the program's private messages and its
// keyed commands with keys and ids that name nothing, and the progress window's commands that carry
// a record by its key with junk keys and addresses.  Afterwards the main window and the progress
// window still answer, the download still runs and keeps growing, nothing was written at the
// address, and Exit still ends the program.
#include "tests/support/LoopbackPeers.h"
#include "tests/support/PatternFile.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <commctrl.h>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

const char kProgramKey[] = "Software\\OrvexData";
const char kTitle[] = "Orvex 6.05";
const __int64 kFileSize = 4 * 1024 * 1024;
const UINT kJunk = 0x41414141;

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
            found = name;
    }
    RegCloseKey(key);
    return found;
}

__int64 RecordNumber(const char* value)
{
    std::string id = DownloadKey(), data;
    DWORD type = 0;
    if (id.empty() || !orxtest::RawReadValue(HKEY_CURRENT_USER, (std::string(kProgramKey) + "\\" + id).c_str(), value,
                                             &type, &data))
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
        MsgWaitForMultipleObjects(0, NULL, FALSE, 50, QS_ALLINPUT);
    }
    return true;
}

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

struct ProgressSearch {
    DWORD process;
    HWND mainWindow;
    HWND found;
};

// The download's progress window: a dialog of the program whose title names the file.
BOOL CALLBACK FindProgressWindow(HWND window, LPARAM data)
{
    ProgressSearch* s = reinterpret_cast<ProgressSearch*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char className[16] = "", title[256] = "";
    GetClassNameA(window, className, sizeof(className));
    GetWindowTextA(window, title, sizeof(title));
    if (process != s->process || window == s->mainWindow || lstrcmpA(className, "#32770") != 0 ||
        !std::strstr(title, "big.bin"))
        return TRUE;
    s->found = window;
    return FALSE;
}

BOOL CALLBACK CollectChild(HWND child, LPARAM data)
{
    reinterpret_cast<std::vector<HWND>*>(data)->push_back(child);
    return TRUE;
}

std::vector<HWND> WindowAndChildren(HWND window)
{
    std::vector<HWND> all = {window};
    EnumChildWindows(window, CollectChild, reinterpret_cast<LPARAM>(&all));
    return all;
}

BOOL CALLBACK DescribeWindow(HWND window, LPARAM data)
{
    std::pair<DWORD, std::string>* d = reinterpret_cast<std::pair<DWORD, std::string>*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char className[64] = "", title[256] = "";
    GetClassNameA(window, className, sizeof(className));
    GetWindowTextA(window, title, sizeof(title));
    if (process == d->first)
        d->second += std::string("; ") + className + " \"" + title + "\"";
    return TRUE;
}

// The program's top-level windows, for a failure's message.
std::string DescribeWindows(DWORD process)
{
    std::pair<DWORD, std::string> d(process, "");
    EnumWindows(DescribeWindow, reinterpret_cast<LPARAM>(&d));
    return d.second;
}

bool Answers(HWND window)
{
    DWORD_PTR answer = 0;
    return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer) != 0;
}

using orxtest::ProgramGuard;

class ForgeScript {
public:
    void Line(const char* verb, HWND window, UINT message, ULONG_PTR wParam, ULONG_PTR lParam)
    {
        char line[128];
        std::snprintf(line, sizeof(line), "%s %lx %x %lx %lx\n", verb,
                      static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(window)), message,
                      static_cast<unsigned long>(wParam), static_cast<unsigned long>(lParam));
        m_text += line;
        ++m_lines;
    }
    void Both(HWND window, UINT message, ULONG_PTR wParam, ULONG_PTR lParam)
    {
        Line("post", window, message, wParam, lParam);
        Line("send", window, message, wParam, lParam);
    }
    const std::string& Text() const { return m_text; }
    int Lines() const { return m_lines; }

private:
    std::string m_text;
    int m_lines = 0;
};

// What the other program forges: every target gets the messages that carry a pointer the
// system does not look after; the two windows get the rest.
void WriteForgeries(ForgeScript& s, HWND main, HWND progress, void* programBuffer, long downloadId)
{
    std::vector<HWND> targets = WindowAndChildren(main);
    for (HWND child : WindowAndChildren(progress))
        targets.push_back(child);
    for (HWND target : targets)
        for (ULONG_PTR id : {0ul, 1002ul, 1276ul})
            for (ULONG_PTR record : {static_cast<ULONG_PTR>(kJunk), 0x10ul, 0xFFFFFFF0ul})
                s.Both(target, WM_NOTIFY, id, record);
    for (HWND window : {main, progress}) {
        s.Line("copydata", window, kJunk, 65536, 0);
        s.Line("copydata", window, 0, 0, 0);
        s.Line("post", window, WM_COPYDATA, 0, kJunk);
        s.Line("send", window, WM_COPYDATA, 0, kJunk);
        for (UINT id = 0; id < 40; ++id)
            s.Line("post", window, WM_TIMER, id, 0);
        for (ULONG_PTR record : {static_cast<ULONG_PTR>(kJunk), reinterpret_cast<ULONG_PTR>(programBuffer)})
            s.Both(window, 11073, 255, record);
        for (const char* name : {"TaskbarCreated", "TaskbarButtonCreated"})
            s.Line("post", window, RegisterWindowMessageA(name), kJunk, kJunk);
    }
    s.Line("post", main, WM_TIMER, 0x4F4C, 0);
    s.Line("post", main, WM_TIMER, 0x4F51, 0);
    // The main window's private messages, and the tray icon's with no mouse message in them.
    for (UINT message : {10001u, 11063u, 11064u, 11065u, 11070u, 11071u, WM_APP + 0x3F0u, WM_APP + 0x3F1u, 0x8064u})
        for (ULONG_PTR value : {static_cast<ULONG_PTR>(kJunk), 0xFFFFFFFFul})
            s.Both(main, message, value, value);
    // Commands that take a key of the process's table or a download id: none of these names one.
    const UINT keyed[] = {5010, 5011, 5012, 5013, 5018, 5019, 5021, 5022, 5051, 5053, 5057, 5065, 5069,
                          5070, 5109, 5112, 5160, 5169, 5171, 5197, 5200, 5201, 5216, 5219, 5227, 5229};
    for (UINT command : keyed)
        for (ULONG_PTR value : {static_cast<ULONG_PTR>(kJunk), 0x7FFFFFFFul, 0xFFFFFFFFul}) {
            ASSERT_NE(static_cast<ULONG_PTR>(downloadId), value);
            s.Both(main, WM_COMMAND, command, value);
        }
    // The progress window's private messages and the commands that carry a plain value.
    for (UINT message : {3024u, 3025u})
        s.Both(progress, message, kJunk, kJunk);
    for (UINT command : {5007u, 5009u, 5012u, 5229u})
        s.Both(progress, WM_COMMAND, command, kJunk);
    // The commands that carry a record of the download's worker by its key: keys that name nothing
    // and addresses, unmapped or in the program (where a row taken as the window's own would be
    // freed).
    const ULONG_PTR inProgram = reinterpret_cast<ULONG_PTR>(programBuffer);
    for (UINT command : {5001u, 5003u, 5006u, 5011u, 5102u, 5103u, 5104u, 5105u})
        for (ULONG_PTR value : {static_cast<ULONG_PTR>(kJunk), 0x7FFFFFFFul, 0xFFFFFFFFul, 0x10ul, inProgram})
            s.Both(progress, WM_COMMAND, command, value);
}

// Runs the other program on the script and waits for it to end.
void RunForger(const std::string& scriptPath, int lines)
{
    char self[MAX_PATH] = "";
    GetModuleFileNameA(NULL, self, MAX_PATH);
    std::string forger(self);
    forger = forger.substr(0, forger.rfind('\\')) + "\\app\\forge\\OrxForge.exe";
    std::string command = "\"" + forger + "\" \"" + scriptPath + "\"";
    STARTUPINFOA startup = {sizeof(startup)};
    PROCESS_INFORMATION forging = {};
    ASSERT_TRUE(CreateProcessA(NULL, &command[0], NULL, NULL, FALSE, 0, NULL, NULL, &startup, &forging)) << forger;
    CloseHandle(forging.hThread);
    EXPECT_TRUE(orxtest::WaitPumping(forging.hProcess, 120000)) << "the forger did not end";
    DWORD forgerExit = 99;
    GetExitCodeProcess(forging.hProcess, &forgerExit);
    CloseHandle(forging.hProcess);
    EXPECT_EQ(0u, forgerExit) << lines << " lines";
}

TEST(ForgedMessagesProgramTest, TheWindowsAnswerAndTheDownloadGoesOn)
{
    orxtest::ScratchRegistry registry;
    ASSERT_TRUE(registry.IsActive());
    orxtest::ScratchFolder folder("forged");
    const std::string out = folder.Path() + "out\\";
    ASSERT_TRUE(CreateDirectoryA(out.c_str(), NULL));
    orxtest::NginxPeer nginx(folder.Path());
    // Two connections at this pace take about forty seconds: the download runs all through.
    nginx.At("/slow/").Directive("limit_rate 48k;");
    CreateDirectoryA((nginx.Root() + "slow").c_str(), NULL);
    ASSERT_TRUE(orxtest::WritePatternFile(nginx.Root() + "slow\\big.bin", kFileSize));
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    WriteText("orxvers", "d6.05u8 Full");
    WriteText("LocalPath", out);
    DWORD two = 2, inTray = 3;
    WriteSetting("MaxConnectionsNumber", REG_DWORD, &two, sizeof(two));
    // The progress window goes to the tray controller, which reads its title.
    WriteSetting("PrgrDlgVisiblity", REG_DWORD, &inTray, sizeof(inTray));
    const std::string address = "http://127.0.0.1:" + std::to_string(nginx.Port()) + "/slow/big.bin";

    ProgramGuard guard;
    // The folder without its last backslash, which would quote the quote after it.
    guard.program = orxtest::StartProgram({"/d", address, "/p", out.substr(0, out.size() - 1), "/n", "/q"});
    ASSERT_TRUE(guard.program != NULL);
    HANDLE program = guard.program;
    HWND main = WaitForMainWindow(program);
    ASSERT_TRUE(main != NULL);
    ASSERT_TRUE(WaitFor(program, [] { return RecordNumber("Downloaded") > 100000; }, 60000))
        << "the download did not get going";
    ASSERT_EQ(1, RecordNumber("Status"));
    ProgressSearch search = {GetProcessId(program), main, NULL};
    ASSERT_TRUE(WaitFor(program,
                        [&] {
                            search.found = NULL;
                            EnumWindows(FindProgressWindow, reinterpret_cast<LPARAM>(&search));
                            return search.found != NULL;
                        },
                        30000))
        << "no progress window" << DescribeWindows(GetProcessId(program));
    const HWND progress = search.found;
    const long downloadId = atol(DownloadKey().c_str());

    // A buffer in the program that 11073 names: nothing may be written there.
    const std::string sentinel(512, 'S');
    void* buffer = VirtualAllocEx(program, NULL, sentinel.size(), MEM_COMMIT, PAGE_READWRITE);
    ASSERT_TRUE(buffer != NULL);
    ASSERT_TRUE(WriteProcessMemory(program, buffer, sentinel.data(), sentinel.size(), NULL));

    ForgeScript script;
    ASSERT_NO_FATAL_FAILURE(WriteForgeries(script, main, progress, buffer, downloadId));
    const std::string scriptPath = folder.File("forge.txt");
    ASSERT_TRUE(orxtest::WriteWholeFile(scriptPath, script.Text()));
    const __int64 before = RecordNumber("Downloaded");
    ASSERT_NO_FATAL_FAILURE(RunForger(scriptPath, script.Lines()));

    ASSERT_EQ(WAIT_TIMEOUT, WaitForSingleObject(program, 0)) << "the program ended";
    EXPECT_TRUE(Answers(main)) << "the main window does not answer";
    EXPECT_TRUE(Answers(progress)) << "the progress window does not answer";
    EXPECT_TRUE(IsWindow(progress));
    EXPECT_EQ(1, RecordNumber("Status")) << "the download stopped";
    EXPECT_TRUE(WaitFor(program, [&] { return RecordNumber("Downloaded") > before + 100000; }, 30000))
        << "the download stopped growing at " << RecordNumber("Downloaded");
    std::string after(sentinel.size(), '\0');
    SIZE_T read = 0;
    ASSERT_TRUE(ReadProcessMemory(program, buffer, &after[0], after.size(), &read));
    EXPECT_TRUE(after == sentinel) << "the title request wrote into the program: " << after.substr(0, 64);
    VirtualFreeEx(program, buffer, 0, MEM_RELEASE);

    PostMessageA(main, WM_COMMAND, 32772, 0);
    EXPECT_TRUE(orxtest::WaitPumping(program, 60000))
        << "Exit did not end the program" << DescribeWindows(GetProcessId(program));
    EXPECT_EQ(2, RecordNumber("Status")) << "stopped by Exit and kept for the next start";
}

} // namespace
