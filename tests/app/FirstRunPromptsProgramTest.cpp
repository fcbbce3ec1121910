// tests/app/FirstRunPromptsProgramTest.cpp
// The first start's questions in the real program, answered with real clicks: Internet Explorer's
// proxy (tinyproxy) taken over with Yes and the sheet's OK, then a download through it; a second
// start that asks nothing; and a quiet first start, the README's main job, that asks nothing and
// leaves the questions for later.
#include "tests/support/LoopbackPeers.h"
#include "tests/support/PatternFile.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include "tests/support/UpdateHost.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const char kProgramKey[] = "Software\\OrvexData";
const char kIeKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
const char kTitle[] = "Orvex 6.05";
const char kQuestionCaption[] = "First run of Orvex";
const char kSheetCaption[] = "Orvex Configuration";
const DWORD kStartBoundMs = 60000;
const __int64 kFileSize = 64 * 1024;

void SetIeProxy(const std::string& server)
{
    HKEY key = NULL;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kIeKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL));
    RegSetValueExA(key, "ProxyServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(server.c_str()),
                   (DWORD)server.size() + 1);
    DWORD one = 1;
    RegSetValueExA(key, "ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
    RegCloseKey(key);
}

void ClearIeProxy()
{
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kIeKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueA(key, "ProxyServer");
    RegDeleteValueA(key, "ProxyEnable");
    RegCloseKey(key);
}

std::string Setting(const char* name)
{
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kProgramKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "<none>";
    BYTE data[300] = {};
    DWORD size = sizeof(data) - 1, type = 0;
    LONG rc = RegQueryValueExA(key, name, NULL, &type, data, &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS)
        return "<none>";
    if (type == REG_DWORD && size == 4)
        return std::to_string(*reinterpret_cast<DWORD*>(data));
    return reinterpret_cast<char*>(data);
}

struct Search {
    DWORD process;
    const char* caption;
    HWND found;
};

BOOL CALLBACK FindCaption(HWND window, LPARAM data)
{
    Search* s = reinterpret_cast<Search*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char caption[128] = "";
    GetWindowTextA(window, caption, sizeof(caption));
    if (process != s->process || !IsWindowVisible(window) || strcmp(caption, s->caption) != 0)
        return TRUE;
    s->found = window;
    return FALSE;
}

HWND ShownWindow(HANDLE program, const char* caption)
{
    Search s = {GetProcessId(program), caption, NULL};
    EnumWindows(FindCaption, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

// A visible window of the program with the caption, or null once the program has ended or the
// bound has passed.
HWND WaitForShown(HANDLE program, const char* caption, DWORD ms)
{
    HWND found = NULL;
    orxtest::WaitUntil(
        [&] { return (found = ShownWindow(program, caption)) != NULL || WaitForSingleObject(program, 0) == 0; }, ms);
    return found;
}

// The files of a folder whose names begin so (the program names a file by its content's type).
std::vector<std::string> FilesNamed(const std::string& folder, const std::string& start)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + start + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        names.push_back(folder + found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

using orxtest::ProgramGuard;

// The main window of a start without arguments once it is ready (no question on its way), then
// Exit; a question that shows meanwhile is reported.
void StartAndExit(bool* asked)
{
    HANDLE ready = CreateEventA(NULL, TRUE, FALSE, "Quellis_Orvex_Ready");
    ProgramGuard guard;
    guard.program = orxtest::StartProgram({});
    ASSERT_TRUE(guard.program != NULL);
    HANDLE marks[2] = {ready, guard.program};
    DWORD rc = WaitForMultipleObjects(2, marks, FALSE, kStartBoundMs);
    *asked = ShownWindow(guard.program, kQuestionCaption) != NULL;
    CloseHandle(ready);
    ASSERT_EQ(WAIT_OBJECT_0, rc) << (*asked ? "a question is open" : "no main window");
    HWND window = FindWindowA(NULL, kTitle);
    ASSERT_TRUE(window != NULL);
    PostMessageA(window, WM_COMMAND, 32772, 0);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(guard.program, kStartBoundMs));
}

class FirstRunPromptsProgramTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(registry.IsActive());
        // The program restores a key without its version text from its backup.
        HKEY key = NULL;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExA(HKEY_CURRENT_USER, kProgramKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL));
        RegSetValueExA(key, "orxvers", 0, REG_SZ, reinterpret_cast<const BYTE*>("d6.05u8 Full"), 13);
        RegCloseKey(key);
        out = folder.Path() + "out\\";
        ASSERT_TRUE(CreateDirectoryA(out.c_str(), NULL));
        ASSERT_TRUE(orxtest::WritePatternFile(nginx.Root() + "file.zip", kFileSize));
        std::string error;
        ASSERT_TRUE(nginx.Start(&error)) << error;
        address = "http://127.0.0.1:" + std::to_string(nginx.Port()) + "/file.zip";
    }
    void TearDown() override { ClearIeProxy(); }
    // The README's main job: /d /p /n /q; its exit code.
    DWORD Download(const char* name)
    {
        ProgramGuard guard;
        guard.program = orxtest::StartProgram({"/d", address, "/p", out.substr(0, out.size() - 1), "/f", name, "/n", "/q"});
        if (!guard.program)
            return 99;
        if (WaitForSingleObject(guard.program, kStartBoundMs) != WAIT_OBJECT_0) {
            ADD_FAILURE() << "the quiet start did not end" << (ShownWindow(guard.program, kQuestionCaption) ? ": a question is open" : "");
            return 98;
        }
        DWORD code = 97;
        GetExitCodeProcess(guard.program, &code);
        return code;
    }

    orxtest::ScratchRegistry registry;
    orxtest::ScratchFolder folder{"firstrun"};
    orxtest::NginxPeer nginx{folder.Path()};
    std::string out, address;
};

TEST_F(FirstRunPromptsProgramTest, TheProxyOfferTakenWithYesCarriesTheNextDownloads)
{
    orxtest::TinyproxyPeer proxy(folder.Path(), "", "");
    std::string error;
    ASSERT_TRUE(proxy.Start(&error)) << error;
    // A loopback address the offer does not take for the computer's own.
    SetIeProxy("127.1:" + std::to_string(proxy.Port()));

    HANDLE ready = CreateEventA(NULL, TRUE, FALSE, "Quellis_Orvex_Ready");
    ProgramGuard guard;
    guard.program = orxtest::StartProgram({});
    ASSERT_TRUE(guard.program != NULL);
    HWND question = WaitForShown(guard.program, kQuestionCaption, kStartBoundMs);
    ASSERT_TRUE(question != NULL) << "no proxy offer";
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(ready, 0)) << "the main window came before the question";
    ASSERT_TRUE(orxtest::ClickControl(question, IDYES, &error)) << error;
    HWND sheet = WaitForShown(guard.program, kSheetCaption, kStartBoundMs);
    ASSERT_TRUE(sheet != NULL) << "no single-page sheet";
    ASSERT_TRUE(orxtest::ClickControl(sheet, IDOK, &error)) << error;
    HANDLE marks[2] = {ready, guard.program};
    ASSERT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, marks, FALSE, kStartBoundMs));
    CloseHandle(ready);
    EXPECT_EQ("1", Setting("FSSettingsChecked"));
    EXPECT_EQ("1", Setting("UseHttpProxy"));
    EXPECT_EQ("127.1", Setting("HttpProxy"));
    EXPECT_EQ(std::to_string(proxy.Port()), Setting("HttpPort"));
    HWND window = FindWindowA(NULL, kTitle);
    ASSERT_TRUE(window != NULL);
    PostMessageA(window, WM_COMMAND, 32772, 0);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(guard.program, kStartBoundMs));

    bool asked = true;
    StartAndExit(&asked);
    EXPECT_FALSE(asked) << "the second start asked again";

    EXPECT_EQ(0u, Download("viaproxy.zip"));
    std::vector<std::string> files = FilesNamed(out, "viaproxy.");
    ASSERT_EQ(1u, files.size());
    EXPECT_TRUE(orxtest::CheckPatternFile(files[0], kFileSize));
    EXPECT_NE(std::string::npos, proxy.Log().find("GET " + address)) << proxy.Log();
}

TEST_F(FirstRunPromptsProgramTest, AQuietFirstStartAsksNothingAndLeavesTheQuestionsForLater)
{
    SetIeProxy("proxy.example:3128");
    EXPECT_EQ(0u, Download("quiet.zip"));
    std::vector<std::string> files = FilesNamed(out, "quiet.");
    ASSERT_EQ(1u, files.size());
    EXPECT_TRUE(orxtest::CheckPatternFile(files[0], kFileSize));
    EXPECT_EQ("<none>", Setting("FSSettingsChecked"));
    EXPECT_EQ("<none>", Setting("HttpProxy"));
}

} // namespace
