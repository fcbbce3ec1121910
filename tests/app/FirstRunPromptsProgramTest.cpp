// tests/app/FirstRunPromptsProgramTest.cpp
// The first start's questions in the real program, answered with real clicks: Internet Explorer's
// proxy (tinyproxy) taken over with Yes and the sheet's OK, Windows dial-up with Yes and the Dial
// Up page's OK, the welcome page in a stand-in browser, then a download through the proxy; a
// second start that asks nothing; a quiet first start, the README's main job, that asks and opens
// nothing and leaves the questions for later; the language of the user's locale offered first when
// a file for it is installed; and a link handed over while a question is open,
// refused after the receiver's wait.
// Wine gives this program and the ones it starts a German user locale (LC_ALL, tests/CMakeLists.txt).
#include "integration/COrxLinkTransmitter.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/PatternFile.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include "tests/support/UpdateHost.h"
#include <gtest/gtest.h>
#include <oleauto.h>
#include <shlwapi.h>
#include <prsht.h>
#include <tlhelp32.h>
#include <initializer_list>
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
// The maker's welcome page as the program builds it (no distributor file).
const char kDefaultWelcomePage[] = "https://www.orvex.com/welcome.html?v=605b8";
const char kStandInBrowser[] = "BrowserStandIn.exe";
const char kPageClass[] = "OrxTestBrowserPage";
// The Dial Up page's redial attempts.
const int kAttemptsEdit = 1212;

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

void WriteSettingDword(const char* name, DWORD value)
{
    HKEY key = NULL;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kProgramKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL));
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
}

void WriteSettingText(const char* name, const std::string& text)
{
    HKEY key = NULL;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kProgramKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL));
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), (DWORD)text.size() + 1);
    RegCloseKey(key);
}

std::string TestFolder()
{
    char self[MAX_PATH];
    GetModuleFileNameA(NULL, self, MAX_PATH);
    std::string path(self);
    path.resize(path.rfind('\\') + 1);
    return path;
}

// The program's browser, while it lives: pages (".htm", which the program asks the shell about)
// open in the integration tests' stand-in, copied into a folder of the test's own, which writes
// its command line to "browser-ran.txt" beside itself.  The association goes back as it was.
class StandInBrowser {
public:
    explicit StandInBrowser(const std::string& folder) : m_folder(folder)
    {
        CreateDirectoryA(m_folder.c_str(), NULL);
        m_copied = CopyFileA((TestFolder() + "integration\\browser_fixture\\" + kStandInBrowser).c_str(),
                             (m_folder + kStandInBrowser).c_str(), FALSE) != FALSE;
        char old[256] = "";
        LONG size = sizeof(old);
        m_hadExtension = RegQueryValueA(HKEY_CLASSES_ROOT, ".htm", old, &size) == ERROR_SUCCESS;
        m_oldClass = old;
        const std::string command = "\"" + m_folder + kStandInBrowser + "\" \"%1\"";
        m_set = RegSetValueA(HKEY_CLASSES_ROOT, ".htm", REG_SZ, kPageClass, lstrlenA(kPageClass)) == ERROR_SUCCESS &&
                RegSetValueA(HKEY_CLASSES_ROOT, (std::string(kPageClass) + "\\shell\\open\\command").c_str(), REG_SZ,
                             command.c_str(), (DWORD)command.size()) == ERROR_SUCCESS;
    }
    ~StandInBrowser()
    {
        SHDeleteKeyA(HKEY_CLASSES_ROOT, kPageClass);
        if (m_hadExtension)
            RegSetValueA(HKEY_CLASSES_ROOT, ".htm", REG_SZ, m_oldClass.c_str(), (DWORD)m_oldClass.size());
        else
            SHDeleteKeyA(HKEY_CLASSES_ROOT, ".htm");
    }
    bool Ready() const { return m_copied && m_set; }
    const std::string& Folder() const { return m_folder; }
    // The command line the stand-in was started with, waited for at most ms; "" when it did not run.
    std::string CommandLine(DWORD ms) const
    {
        std::string text;
        orxtest::WaitUntil([&] { return orxtest::ReadWholeFile(m_folder + "browser-ran.txt", &text); }, ms);
        return text.substr(0, text.find('\n'));
    }
    // After the program has ended: the stand-in neither ran nor runs.
    bool NeverStarted() const
    {
        if (GetFileAttributesA((m_folder + "browser-ran.txt").c_str()) != INVALID_FILE_ATTRIBUTES)
            return false;
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        PROCESSENTRY32 entry = {sizeof(entry)};
        bool running = false;
        for (BOOL more = Process32First(snapshot, &entry); more && !running; more = Process32Next(snapshot, &entry))
            running = lstrcmpiA(entry.szExeFile, kStandInBrowser) == 0;
        CloseHandle(snapshot);
        return !running;
    }
    void Forget() const { DeleteFileA((m_folder + "browser-ran.txt").c_str()); }

private:
    std::string m_folder;
    bool m_copied = false;
    bool m_set = false;
    bool m_hadExtension = false;
    std::string m_oldClass;
};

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

// Waits for the main window's ready mark, or the program's end, and closes the mark.
DWORD WaitForReady(HANDLE ready, HANDLE program)
{
    HANDLE marks[2] = {ready, program};
    DWORD rc = WaitForMultipleObjects(2, marks, FALSE, kStartBoundMs);
    CloseHandle(ready);
    return rc;
}

// The main window's Exit; the program has ended when this returns.
void ExitProgram(HANDLE program)
{
    HWND window = FindWindowA(NULL, kTitle);
    ASSERT_TRUE(window != NULL);
    PostMessageA(window, WM_COMMAND, 32772, 0);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(program, kStartBoundMs));
}

void DeleteSettings(std::initializer_list<const char*> names)
{
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kProgramKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    for (const char* name : names)
        RegDeleteValueA(key, name);
    RegCloseKey(key);
}

// The main window of a start without arguments once it is ready (no question on its way), then
// Exit; a question that shows meanwhile is reported.
void StartAndExit(bool* asked)
{
    HANDLE ready = CreateEventA(NULL, TRUE, FALSE, "Quellis_Orvex_Ready");
    ProgramGuard guard;
    guard.program = orxtest::StartProgram({});
    ASSERT_TRUE(guard.program != NULL);
    DWORD rc = WaitForReady(ready, guard.program);
    *asked = ShownWindow(guard.program, kQuestionCaption) != NULL;
    ASSERT_EQ(WAIT_OBJECT_0, rc) << (*asked ? "a question is open" : "no main window");
    ExitProgram(guard.program);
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
        ASSERT_TRUE(browser.Ready());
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
    StandInBrowser browser{folder.Path() + "browser\\"};
    std::string out, address;
};

// The boxes of a first start, in order, each answered with a real click; a Dial Up page gets the
// redial attempts typed first.
struct StartStep {
    const char* caption;
    const char* textStart;  // of a question's text
    int button;
    const char* attempts;   // typed on the Dial Up page before its OK
};

// The question's text.
std::string BoxText(HWND box)
{
    char text[512] = "";
    GetDlgItemTextA(box, 0xFFFF, text, sizeof(text));
    return text;
}

void AnswerSteps(HANDLE program, const std::vector<StartStep>& steps)
{
    for (const StartStep& step : steps) {
        SCOPED_TRACE(std::string(step.caption) + " " + step.textStart);
        HWND box = WaitForShown(program, step.caption, kStartBoundMs);
        ASSERT_TRUE(box != NULL) << "not shown";
        if (*step.textStart) {
            EXPECT_EQ(0u, BoxText(box).find(step.textStart)) << BoxText(box);
        }
        if (step.attempts) {
            HWND page = reinterpret_cast<HWND>(SendMessageA(box, PSM_GETCURRENTPAGEHWND, 0, 0));
            HWND edit = GetDlgItem(page, kAttemptsEdit);
            ASSERT_TRUE(edit != NULL) << "not the Dial Up page";
            SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(step.attempts));
        }
        std::string error;
        ASSERT_TRUE(orxtest::ClickControl(box, step.button, &error)) << error;
        ASSERT_TRUE(orxtest::WaitUntil([&] { return !IsWindow(box); }, kStartBoundMs)) << "still open";
    }
}

TEST_F(FirstRunPromptsProgramTest, TheOffersTakenWithYesCarryTheNextDownloads)
{
    orxtest::TinyproxyPeer proxy(folder.Path(), "", "");
    std::string error;
    ASSERT_TRUE(proxy.Start(&error)) << error;
    // A loopback address the offer does not take for the computer's own.
    SetIeProxy("127.1:" + std::to_string(proxy.Port()));
    // Windows dial-up in use, with the redial settings the Dial Up page shows.
    WriteSettingDword("isUseWinDialUp", 1);
    WriteSettingDword("mAttempts", 2);
    WriteSettingDword("mRedialTime", 20);
    // No language file ships: the user's language has none, and the first start asks no language.
    const std::vector<StartStep> steps = {
        {kQuestionCaption, "Orx has detected that you are using a proxy server in Internet Explorer.", IDYES, nullptr},
        {kSheetCaption, "", IDOK, nullptr},
        {kQuestionCaption, "Orx has detected that you are using Windows DialUp networking", IDYES, nullptr},
        {kSheetCaption, "", IDOK, "6"},
    };

    HANDLE ready = CreateEventA(NULL, TRUE, FALSE, "Quellis_Orvex_Ready");
    ProgramGuard guard;
    guard.program = orxtest::StartProgram({});
    ASSERT_TRUE(guard.program != NULL);
    ASSERT_TRUE(WaitForShown(guard.program, kQuestionCaption, kStartBoundMs) != NULL) << "no proxy offer";
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(ready, 0)) << "the main window came before the question";
    EXPECT_TRUE(ShownWindow(guard.program, "Orx language") == NULL);
    ASSERT_NO_FATAL_FAILURE(AnswerSteps(guard.program, steps));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForReady(ready, guard.program));
    EXPECT_EQ("1", Setting("FSSettingsChecked"));
    EXPECT_EQ("1", Setting("UseHttpProxy"));
    EXPECT_EQ("127.1", Setting("HttpProxy"));
    EXPECT_EQ(std::to_string(proxy.Port()), Setting("HttpPort"));
    // The Dial Up page worked on the application's manager: its OK stored what it was given.
    EXPECT_EQ("6", Setting("mAttempts"));
    EXPECT_EQ("\"" + browser.Folder() + kStandInBrowser + "\" \"" + kDefaultWelcomePage + "\"",
              browser.CommandLine(kStartBoundMs));
    ASSERT_NO_FATAL_FAILURE(ExitProgram(guard.program));

    browser.Forget();
    bool asked = true;
    StartAndExit(&asked);
    EXPECT_FALSE(asked) << "the second start asked again";
    EXPECT_TRUE(browser.NeverStarted()) << "the second start opened the welcome page";

    EXPECT_EQ(0u, Download("viaproxy.zip"));
    std::vector<std::string> files = FilesNamed(out, "viaproxy.");
    ASSERT_EQ(1u, files.size());
    EXPECT_TRUE(orxtest::CheckPatternFile(files[0], kFileSize));
    EXPECT_NE(std::string::npos, proxy.Log().find("GET " + address)) << proxy.Log();
}

// The welcome page's address is the setting WelcomePage when it holds a web address, else the
// maker's page.
TEST_F(FirstRunPromptsProgramTest, TheFirstStartOpensTheWelcomePageOfTheSetting)
{
    const struct {
        const char* setting;  // null: none
        const char* opened;
    } cases[] = {
        {nullptr, kDefaultWelcomePage},
        {"http://127.0.0.1:9/welcome.html?from=test", "http://127.0.0.1:9/welcome.html?from=test"},
        {"file:///C:/windows/win.ini", kDefaultWelcomePage},
        {"http://pages.example/a page.html", kDefaultWelcomePage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "none");
        DeleteSettings({"FSSettingsChecked", "WelcomePage"});
        if (c.setting)
            WriteSettingText("WelcomePage", c.setting);
        browser.Forget();
        bool asked = true;
        StartAndExit(&asked);
        EXPECT_FALSE(asked);
        EXPECT_EQ("\"" + browser.Folder() + kStandInBrowser + "\" \"" + c.opened + "\"",
                  browser.CommandLine(kStartBoundMs));
    }
}

// The language of a first start whose user language has a file in the program's Languages folder:
// the choice comes before every question, lists English and the file's language with the user's
// selected, and OK selects and stores the one chosen, whose texts the following question already
// shows.  (No language file ships: a first start of the program as built asks no language, as the
// first test shows.)
TEST_F(FirstRunPromptsProgramTest, TheLanguageOfTheUsersLocaleIsOfferedBeforeTheQuestions)
{
    const std::string programFolder = folder.Path() + "program\\";
    ASSERT_TRUE(CreateDirectoryA(programFolder.c_str(), NULL));
    ASSERT_TRUE(CreateDirectoryA((programFolder + "Languages").c_str(), NULL));
    const std::string program = programFolder + "OrxApp.exe";
    ASSERT_TRUE(CopyFileA(orxtest::ProgramPath().c_str(), program.c_str(), FALSE));
    const char kGermanOffer[] = "Orx hat einen Proxy im Internet Explorer gefunden.";
    {
        FILE* file = fopen((programFolder + "Languages\\orx_deu.lng").c_str(), "wb");
        ASSERT_TRUE(file != NULL);
        fprintf(file, "lang=7 Deutsch\r\n20533=%s\r\n", kGermanOffer);
        fclose(file);
    }
    const struct {
        const char* chosen;
        const char* languageId;
        const char* offerStart;
    } cases[] = {
        {"Deutsch", "7", kGermanOffer},
        {"English", "9", "Orx has detected that you are using a proxy server in Internet Explorer."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        DeleteSettings({"FSSettingsChecked", "LanguageID", "LIDwa"});
        SetIeProxy("proxy.example:3128");
        HANDLE ready = CreateEventA(NULL, TRUE, FALSE, "Quellis_Orvex_Ready");
        ProgramGuard guard;
        guard.program = orxtest::StartProgram({}, program);
        ASSERT_TRUE(guard.program != NULL);
        HWND dialog = WaitForShown(guard.program, "Orx language", kStartBoundMs);
        ASSERT_TRUE(dialog != NULL) << "no language choice";
        EXPECT_TRUE(ShownWindow(guard.program, kQuestionCaption) == NULL) << "a question came before it";
        HWND combo = GetDlgItem(dialog, 1204);
        std::vector<std::string> listed;
        // Read as UTF-16: Wine hands another process's ANSI combo texts over cut at the first
        // character.
        for (LRESULT i = 0; i < SendMessageW(combo, CB_GETCOUNT, 0, 0); ++i) {
            wchar_t text[64] = L"";
            if (SendMessageW(combo, CB_GETLBTEXTLEN, i, 0) < 64)
                SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
            listed.push_back(std::string(text, text + wcslen(text)));
        }
        EXPECT_EQ((std::vector<std::string>{"English", "Deutsch"}), listed);
        EXPECT_EQ(1, SendMessageA(combo, CB_GETCURSEL, 0, 0)) << "the user's language is not the one selected";
        SendMessageA(combo, CB_SETCURSEL, std::string(c.chosen) == "English" ? 0 : 1, 0);
        std::string error;
        ASSERT_TRUE(orxtest::ClickControl(dialog, IDOK, &error)) << error;
        HWND question = WaitForShown(guard.program, kQuestionCaption, kStartBoundMs);
        ASSERT_TRUE(question != NULL) << "no proxy offer";
        EXPECT_EQ(0u, BoxText(question).find(c.offerStart)) << BoxText(question);
        EXPECT_EQ(c.languageId, Setting("LanguageID"));
        EXPECT_EQ("1", Setting("LIDwa"));
        ASSERT_TRUE(orxtest::ClickControl(question, IDNO, &error)) << error;
        ASSERT_EQ(WAIT_OBJECT_0, WaitForReady(ready, guard.program));
        ASSERT_NO_FATAL_FAILURE(ExitProgram(guard.program));
    }
}

// One link handed to the running program's receiver, from a thread of its own apartment; the
// call's result and how long it took.
struct HandOver {
    HRESULT result = E_UNEXPECTED;
    DWORD elapsedMs = 0;
};

DWORD WINAPI HandOverProc(void* data)
{
    HandOver* h = static_cast<HandOver*>(data);
    CoInitializeEx(NULL, COINIT_MULTITHREADED);
    const DWORD start = GetTickCount();
    IOrxLinkTransmitter* receiver = nullptr;
    h->result = CoCreateInstance(CLSID_OrxLinkTransmitter, NULL, CLSCTX_LOCAL_SERVER, IID_IOrxLinkTransmitter,
                                 reinterpret_cast<void**>(&receiver));
    if (SUCCEEDED(h->result) && receiver) {
        BSTR url = SysAllocString(L"http://files.example/pub/handed.zip");
        const long kQuietAddOnly = 0x3;
        h->result = receiver->SendLinkToOrx(url, NULL, NULL, NULL, NULL, NULL, NULL, NULL, kQuietAddOnly);
        SysFreeString(url);
        receiver->Release();
    }
    h->elapsedMs = GetTickCount() - start;
    CoUninitialize();
    return 0;
}

// The hand-over's result, or E_UNEXPECTED when the call did not come back within the bound.
HandOver HandOverLink(DWORD boundMs)
{
    // On the heap: a call that never comes back leaves it to the thread.
    HandOver* h = new HandOver;
    HANDLE thread = CreateThread(NULL, 0, HandOverProc, h, 0, NULL);
    if (!thread) {
        delete h;
        return HandOver();
    }
    const bool back = WaitForSingleObject(thread, boundMs) == WAIT_OBJECT_0;
    CloseHandle(thread);
    if (!back) {
        ADD_FAILURE() << "the hand-over did not come back";
        return HandOver();
    }
    HandOver result = *h;
    delete h;
    return result;
}

// Wine's COM service keeps the class object of a program that was ended from outside (an earlier
// test's guard) and hands it to every later caller, who cannot reach it: the service is started
// afresh.  Nothing of the program tests' prefix runs meanwhile (they take turns there).
bool RestartComService()
{
    SC_HANDLE manager = OpenSCManagerA(NULL, NULL, SC_MANAGER_CONNECT);
    if (!manager)
        return false;
    SC_HANDLE service = OpenServiceA(manager, "RpcSs", SERVICE_STOP | SERVICE_START | SERVICE_QUERY_STATUS);
    bool running = false;
    if (service) {
        SERVICE_STATUS status = {};
        ControlService(service, SERVICE_CONTROL_STOP, &status);
        orxtest::WaitUntil([&] { return QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_STOPPED; },
                           10000);
        StartServiceA(service, 0, NULL);
        running = orxtest::WaitUntil(
            [&] { return QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_RUNNING; }, 10000);
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return running;
}

// A link handed over while a question of the start is open waits for the main window only as long
// as the receiver's bound, then is refused; the question stays answerable, and once the window
// exists links are taken.  (The program built for the tests waits 2 s in place of a minute.)
TEST_F(FirstRunPromptsProgramTest, ALinkHandedOverWhileAQuestionIsOpenIsRefusedAfterTheBound)
{
    ASSERT_TRUE(RestartComService());
    const DWORD kWaitMs = 2000;
    WriteSettingDword("TestWindowWaitMs", kWaitMs);
    SetIeProxy("proxy.example:3128");
    const std::string program = orxtest::ProgramPath().substr(0, orxtest::ProgramPath().rfind('\\') + 1) +
                                "OrxAppTestClock.exe";
    HANDLE ready = CreateEventA(NULL, TRUE, FALSE, "Quellis_Orvex_Ready");
    ProgramGuard guard;
    guard.program = orxtest::StartProgram({}, program);
    ASSERT_TRUE(guard.program != NULL);
    HWND question = WaitForShown(guard.program, kQuestionCaption, kStartBoundMs);
    ASSERT_TRUE(question != NULL) << "no proxy offer";

    HandOver refused = HandOverLink(kStartBoundMs);
    EXPECT_EQ(E_NOTIMPL, refused.result);
    EXPECT_GE(refused.elapsedMs, kWaitMs - 100);
    EXPECT_TRUE(IsWindowVisible(question)) << "the question went with the link";
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(ready, 0));

    std::string error;
    ASSERT_TRUE(orxtest::ClickControl(question, IDNO, &error)) << error;
    ASSERT_EQ(WAIT_OBJECT_0, WaitForReady(ready, guard.program));
    EXPECT_EQ(S_OK, HandOverLink(kStartBoundMs).result);
    ExitProgram(guard.program);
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
    EXPECT_TRUE(browser.NeverStarted()) << "the quiet start opened the welcome page";
}

} // namespace
