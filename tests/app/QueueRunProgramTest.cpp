// tests/app/QueueRunProgramTest.cpp
// The real program (built with the schedules' clock set by the test, OrxAppTestClock.exe) under
// Xvfb with nginx on loopback: the main queue, with a start time less than a minute ahead and two
// downloads at a time, starts when its minute comes, runs two of its four downloads at a time
// (the next one when one completes), and stops its downloads at its stop time; then a click on
// the toolbar's start button runs it again and a click on its stop button stops it.  And the
// volume limit: a queue's downloads pass it, its warning is answered with a click, everything
// stops with the notice, and at the notice's minute they go on where they stopped.
#include "engine/SessionManager.h"
#include "foundation/AppGlobals.h"
#include "scheduler/CDownloadQueue.h"
#include "scheduler/QueueCollection.h"
#include "scheduler/QueueSchedule.h"
#include "scheduler/ScheduleRule.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <commctrl.h>
#include <algorithm>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace {

const char kProgramKey[] = "Software\\OrvexData";
const int kSmall = 24 * 1024;
const int kLarge = 8 * 1024 * 1024;

void WriteText(const char* name, const std::string& value)
{
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_CURRENT_USER, kProgramKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL));
    RegSetValueExA(key, name, 0, REG_SZ, (const BYTE*)value.c_str(), (DWORD)value.size() + 1);
    RegCloseKey(key);
}

void WriteDword(const char* name, DWORD value)
{
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_CURRENT_USER, kProgramKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL));
    RegSetValueExA(key, name, 0, REG_DWORD, (const BYTE*)&value, sizeof(value));
    RegCloseKey(key);
}

// The status the program stored for a download; -1 while there is none.
int StoredStatus(long id)
{
    std::string key = std::string(kProgramKey) + "\\" + std::to_string(id);
    DWORD type = 0;
    std::string data;
    if (!orxtest::RawReadValue(HKEY_CURRENT_USER, key.c_str(), "Status", &type, &data) || data.size() != 4)
        return -1;
    return *reinterpret_cast<const int*>(data.data());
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

struct Found {
    DWORD process;
    HWND window;
};

BOOL CALLBACK FindMainWindow(HWND window, LPARAM data)
{
    Found* f = reinterpret_cast<Found*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char title[64] = "";
    GetWindowTextA(window, title, sizeof(title));
    if (process != f->process || !IsWindowVisible(window) || lstrcmpA(title, "Orvex 6.05") != 0)
        return TRUE;
    f->window = window;
    return FALSE;
}

using orxtest::ProgramGuard;

// The centre of a toolbar button on the screen, its rectangle read in the program's memory.
bool ButtonCentre(HANDLE program, HWND toolbar, int command, POINT* centre)
{
    const int index = (int)SendMessageA(toolbar, TB_COMMANDTOINDEX, command, 0);
    if (index < 0)
        return false;
    void* remote = VirtualAllocEx(program, NULL, sizeof(RECT), MEM_COMMIT, PAGE_READWRITE);
    if (!remote)
        return false;
    RECT button = {};
    SIZE_T read = 0;
    bool ok = SendMessageA(toolbar, TB_GETITEMRECT, index, (LPARAM)remote) &&
              ReadProcessMemory(program, remote, &button, sizeof(button), &read);
    VirtualFreeEx(program, remote, 0, MEM_RELEASE);
    MapWindowPoints(toolbar, NULL, reinterpret_cast<POINT*>(&button), 2);
    *centre = {(button.left + button.right) / 2, (button.top + button.bottom) / 2};
    return ok;
}

std::string g_dataFolder;

// The downloads' logs under the data folder, and the names and sizes of the other files there.
void DumpLogs(const std::string& folder, std::string& out)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            DumpLogs(folder + name + "\\", out);
        } else if (name.size() > 4 && (name.substr(name.size() - 4) == ".log" || name.substr(name.size() - 4) == ".txt")) {
            std::string content;
            orxtest::ReadWholeFile(folder + name, &content);
            out += "---- " + folder + name + "\n" + content.substr(0, 6000) + "\n";
        } else {
            out += "file " + folder + name + " " + std::to_string(found.nFileSizeLow) + "\n";
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

// The downloads' stored states, whether the program still runs, and the downloads' logs, for a
// failure's message.
std::string Situation(HANDLE program, const std::vector<long>& ids)
{
    std::string states;
    for (long id : ids)
        states += std::to_string(StoredStatus(id)) + " ";
    DWORD code = 0;
    GetExitCodeProcess(program, &code);
    std::string logs;
    DumpLogs(g_dataFolder, logs);
    return "statuses: " + states + "\nexit code: " + std::to_string(code) + "\n" + logs;
}

// Bytes no content sniffing takes for a web page.
std::string Content(const char* name)
{
    std::string bytes(name[0] < 'c' ? kSmall : kLarge, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 7 + name[0]) & 0xFF);
    return bytes;
}

// How many requests of the access log ask for the file.
int Requests(const orxtest::NginxPeer& nginx, const char* name)
{
    return orxtest::CountOf(nginx.AccessLog(), std::string("GET /files/") + name + " ");
}

// The settings both program runs start with: folders of the test's own, no completion dialog,
// progress windows hidden.
void WriteProgramSettings(const std::string& data, const std::string& saved)
{
    WriteText("orxvers", "d6.05u8 Full");
    WriteText("LocalPath", saved);
    WriteText("AppDataOrxFolder", data);
    WriteDword("ComplDlgShowing", 0);
    WriteDword("PrgrDlgVisiblity", 2);
}

// Stored downloads of the files from nginx, in the main queue with the schedule the test sets;
// their ids.
std::vector<long> InMainQueue(int port, const std::string& data, const std::string& saved,
                              const std::vector<const char*>& names, const std::function<void(QueueSchedule&)>& set)
{
    std::vector<long> ids;
    CString savedFolder = g_userDataFolder;
    g_userDataFolder = data.c_str();
    for (const char* name : names) {
        SessionManager d;
        EXPECT_EQ(0, d.SetURL(1, "127.0.0.1", "/files/", name, port));
        d.CreateNewId(0, 0);
        EXPECT_GT(d.id, 0);
        std::string path = saved + name;
        d.SetLocalName(std::wstring(path.begin(), path.end()).c_str());
        d.url.SaveToReg(d.id, 0);
        ids.push_back(d.id);
    }
    QueueCollection queues;
    if (CDownloadQueue* main = queues.FindQueue(1)) {
        set(main->schedule);
        main->SaveSchedule();
        for (long id : ids)
            main->AddDownload(id);
    } else {
        ADD_FAILURE() << "no main queue";
    }
    g_userDataFolder = savedFolder;
    return ids;
}

// The schedules' clock of the program shows this time now.
void SetProgramClock(time_t programNow)
{
    WriteText("TestClockOffset", std::to_string(static_cast<long long>(programNow - time(NULL))));
}

time_t ProgramNow()
{
    std::string text;
    DWORD type = 0;
    orxtest::RawReadValue(HKEY_CURRENT_USER, kProgramKey, "TestClockOffset", &type, &text);
    return time(NULL) + static_cast<time_t>(_atoi64(text.c_str()));
}

// The program built with that clock.
HANDLE StartProgramWithClock()
{
    std::string program = orxtest::ProgramPath();
    program.replace(program.rfind('\\') + 1, std::string::npos, "OrxAppTestClock.exe");
    return orxtest::StartProgram({}, program);
}

TEST(QueueRunProgramTest, TheMainQueueStartsAtItsTimeRunsTwoAtATimeAndStopsAtItsStopTime)
{
    orxtest::ScratchRegistry registry;
    ASSERT_TRUE(registry.IsActive());
    orxtest::ScratchFolder folder("queuerun");
    const std::string data = folder.Path() + "data\\", saved = folder.Path() + "saved\\";
    ASSERT_TRUE(CreateDirectoryA(data.c_str(), NULL));
    g_dataFolder = data;
    ASSERT_TRUE(CreateDirectoryA(saved.c_str(), NULL));
    WriteProgramSettings(data, saved);

    // a and b are small, c and d large; every connection is slow.
    orxtest::NginxPeer nginx(folder.Path());
    nginx.At("/files/").Directive("limit_rate 8k;");
    const char* names[] = {"a.bin", "b.bin", "c.bin", "d.bin"};
    for (const char* name : names)
        ASSERT_TRUE(nginx.PutFile(std::string("files/") + name, Content(name)));
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;

    // The four downloads in the main queue, which starts daily at 23:00 and stops at 23:10, two
    // at a time.  The program's clock will show 22:59:40 when the test sets it.
    const std::vector<long> ids =
        InMainQueue(nginx.Port(), data, saved, {names[0], names[1], names[2], names[3]}, [](QueueSchedule& s) {
            s.oneTime = 1;
            s.isStartEnabled = 1;
            s.isStopEnabled = 1;
            s.onceAt = 0;
            s.startDaysOfWeek = 127;
            s.startTime = TimeTo32(MakeLocalTime(2005, 1, 1, 23, 0));
            s.stopTime = TimeTo32(MakeLocalTime(2005, 1, 1, 23, 10));
            s.FilesAtTheSameTime = 2;
        });
    ASSERT_EQ(4u, ids.size());
    const time_t startMinute = MakeLocalTime(2026, 12, 21, 23, 0);
    SetProgramClock(startMinute - 20);

    HANDLE process = StartProgramWithClock();
    ASSERT_TRUE(process != NULL);
    ProgramGuard guard = {process};
    Found main = {GetProcessId(process), NULL};
    ASSERT_TRUE(WaitFor(process, [&] {
        EnumWindows(FindMainWindow, reinterpret_cast<LPARAM>(&main));
        return main.window != NULL;
    }, 60000)) << "no main window";
    // 20 s before the start minute again, once the window is there: the first tick (10 s after
    // the window's start) or the next (30 s later) falls in the minute.
    SetProgramClock(startMinute - 20);
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(kStatusDownloading, StoredStatus(ids[i])) << names[i];

    // The start: a and b, and only two at a time all through the run.
    auto running = [&] {
        int n = 0;
        for (long id : ids)
            n += StoredStatus(id) == kStatusDownloading;
        return n;
    };
    int most = 0;
    bool earlyStart = false;
    ASSERT_TRUE(WaitFor(process, [&] {
        most = std::max(most, running());
        if (StoredStatus(ids[0]) == kStatusDownloading || StoredStatus(ids[1]) == kStatusDownloading) {
            earlyStart = ProgramNow() < startMinute;
            return true;
        }
        return false;
    }, 150000)) << "the queue did not start in its minute\n" << Situation(process, ids);
    EXPECT_FALSE(earlyStart) << "started before its time";
    bool cBeforeRoom = false;
    ASSERT_TRUE(WaitFor(process, [&] {
        most = std::max(most, running());
        const bool room = StoredStatus(ids[0]) == kStatusComplete || StoredStatus(ids[1]) == kStatusComplete;
        if (!room && (Requests(nginx, "c.bin") > 0 || Requests(nginx, "d.bin") > 0))
            cBeforeRoom = true;
        return StoredStatus(ids[2]) == kStatusDownloading && StoredStatus(ids[3]) == kStatusDownloading;
    }, 120000)) << "c and d did not follow a and b\n" << Situation(process, ids);
    EXPECT_FALSE(cBeforeRoom) << "a third download started while two ran";
    EXPECT_EQ(kStatusComplete, StoredStatus(ids[0]));
    EXPECT_EQ(kStatusComplete, StoredStatus(ids[1]));
    EXPECT_LE(most, 2);
    std::string content;
    ASSERT_TRUE(orxtest::ReadWholeFile(saved + "a.bin", &content));
    EXPECT_TRUE(content == Content("a.bin")) << "a.bin holds the server's bytes";

    // The stop time: the clock is set forward into its minute.
    SetProgramClock(MakeLocalTime(2026, 12, 21, 23, 10, 5));
    ASSERT_TRUE(WaitFor(process, [&] { return running() == 0; }, 60000))
        << "the stop time stopped nothing\n" << Situation(process, ids);
    EXPECT_EQ(kStatusStoppedByUser, StoredStatus(ids[2]));
    EXPECT_EQ(kStatusStoppedByUser, StoredStatus(ids[3]));

    // The toolbar's start button runs the queue again, its stop button stops it (away from the
    // stop minute, which would stop it again).
    SetProgramClock(MakeLocalTime(2026, 12, 21, 23, 20, 0));
    HWND toolbar = FindWindowExA(main.window, NULL, TOOLBARCLASSNAMEA, NULL);
    ASSERT_TRUE(toolbar != NULL);
    SetWindowPos(main.window, HWND_TOPMOST, 0, 0, 900, 500, SWP_NOACTIVATE);
    POINT at;
    ASSERT_TRUE(ButtonCentre(process, toolbar, 34030, &at));
    ASSERT_TRUE(orxtest::RunXdotool({"mousemove", std::to_string(at.x), std::to_string(at.y), "click", "1"}, &error))
        << error;
    ASSERT_TRUE(WaitFor(process, [&] { return running() == 2; }, 30000)) << "the start button started nothing";
    ASSERT_TRUE(ButtonCentre(process, toolbar, 34031, &at));
    ASSERT_TRUE(orxtest::RunXdotool({"mousemove", std::to_string(at.x), std::to_string(at.y), "click", "1"}, &error))
        << error;
    ASSERT_TRUE(WaitFor(process, [&] { return running() == 0; }, 30000)) << "the stop button stopped nothing";

    // Exit (Tasks menu), or the close box where that ends the program.
    PostMessageA(main.window, WM_COMMAND, 32772, 0);
    PostMessageA(main.window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(orxtest::WaitPumping(process, 60000)) << "the program did not end";
}

// The first visible window of the process with a child of the id; its child in *child.
struct ByChild {
    DWORD process;
    int childId;
    HWND window;
    HWND child;
};

BOOL CALLBACK FindByChild(HWND window, LPARAM data)
{
    ByChild* f = reinterpret_cast<ByChild*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != f->process || !IsWindowVisible(window))
        return TRUE;
    HWND child = GetDlgItem(window, f->childId);
    if (!child)
        return TRUE;
    f->window = window;
    f->child = child;
    return FALSE;
}

ByChild WindowWithChild(HANDLE program, int childId)
{
    ByChild f = {GetProcessId(program), childId, NULL, NULL};
    EnumWindows(FindByChild, reinterpret_cast<LPARAM>(&f));
    return f;
}

std::string TextOf(HWND window)
{
    char text[2048] = "";
    GetWindowTextA(window, text, sizeof(text));
    return text;
}

bool ClickCentre(HWND control, std::string* error)
{
    RECT r;
    if (!GetWindowRect(control, &r))
        return false;
    return orxtest::RunXdotool({"mousemove", std::to_string((r.left + r.right) / 2),
                                std::to_string((r.top + r.bottom) / 2), "click", "1"},
                               error);
}

const int kLimitWarningText = 1263, kLimitWarningStop = 1170, kNoticeText = 1269;

TEST(QueueRunProgramTest, TheVolumeLimitStopsTheQueueAndResumesItAtTheNoticesMinute)
{
    orxtest::ScratchRegistry registry;
    ASSERT_TRUE(registry.IsActive());
    orxtest::ScratchFolder folder("limitrun");
    const std::string data = folder.Path() + "data\\", saved = folder.Path() + "saved\\";
    ASSERT_TRUE(CreateDirectoryA(data.c_str(), NULL));
    g_dataFolder = data;
    ASSERT_TRUE(CreateDirectoryA(saved.c_str(), NULL));
    WriteProgramSettings(data, saved);
    // One megabyte an hour, with the warning.
    {
        HKEY key;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\OrvexData\\Scheduler", 0, NULL, 0,
                                                 KEY_ALL_ACCESS, NULL, &key, NULL));
        const std::pair<const char*, DWORD> values[] = {
            {"isLimitEnabled", 1}, {"m_MBytes", 1}, {"m_hours", 1}, {"showLimitExceededWarning", 1}};
        for (const auto& v : values)
            RegSetValueExA(key, v.first, 0, REG_DWORD, (const BYTE*)&v.second, sizeof(v.second));
        RegCloseKey(key);
    }

    // Two large files, read slowly enough that the limit comes long before their end.
    const int kSize = 16 * 1024 * 1024;
    WriteDword("MaxConnectionsNumber", 4);
    orxtest::NginxPeer nginx(folder.Path());
    nginx.At("/files/").Directive("limit_rate 128k;");
    const char* names[] = {"p.bin", "q.bin"};
    auto content = [&](const char* name) {
        std::string bytes(kSize, '\0');
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>((i * 13 + (i >> 12) + name[0]) & 0xFF);
        return bytes;
    };
    for (const char* name : names)
        ASSERT_TRUE(nginx.PutFile(std::string("files/") + name, content(name)));
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;

    // The main queue starts with the program and runs both at once.
    const std::vector<long> ids = InMainQueue(nginx.Port(), data, saved, {names[0], names[1]}, [](QueueSchedule& s) {
        s.oneTime = 1;
        s.startWithProgram = 1;
        s.FilesAtTheSameTime = 2;
    });
    ASSERT_EQ(2u, ids.size());
    SetProgramClock(MakeLocalTime(2026, 12, 21, 10, 0, 0));

    HANDLE process = StartProgramWithClock();
    ASSERT_TRUE(process != NULL);
    ProgramGuard guard = {process};

    // Past the megabyte the warning asks; its button stops everything at once.
    ByChild warning = {};
    ASSERT_TRUE(WaitFor(process, [&] { return (warning = WindowWithChild(process, kLimitWarningStop)).window; },
                        120000))
        << "no warning\n" << Situation(process, ids);
    const std::string warningText = TextOf(GetDlgItem(warning.window, kLimitWarningText));
    EXPECT_NE(std::string::npos, warningText.find("MB. All Orx downloads will be stopped")) << warningText;
    ASSERT_TRUE(ClickCentre(warning.child, &error)) << error;

    ByChild notice = {};
    ASSERT_TRUE(WaitFor(process, [&] { return (notice = WindowWithChild(process, kNoticeText)).window; }, 60000))
        << "no notice of the stop\n" << Situation(process, ids);
    ASSERT_TRUE(WaitFor(process, [&] {
        return StoredStatus(ids[0]) == kStatusStoppedByUser && StoredStatus(ids[1]) == kStatusStoppedByUser;
    }, 60000)) << "the downloads were not stopped\n" << Situation(process, ids);
    const std::string noticeText = TextOf(notice.child);
    const size_t at = noticeText.find("resumed automatically at ");
    ASSERT_NE(std::string::npos, at) << noticeText;
    const int hour = atoi(noticeText.c_str() + at + 25), minute = atoi(noticeText.c_str() + at + 28);

    // The notice's minute resumes both.
    time_t resume;
    {
        time_t now = ProgramNow();
        struct tm local = *localtime(&now);
        local.tm_hour = hour;
        local.tm_min = minute;
        local.tm_sec = 0;
        resume = mktime(&local);
        if (resume < now)
            resume += 86400;
    }
    ASSERT_GT(resume, MakeLocalTime(2026, 12, 21, 10, 30, 0)) << "an hour's window resumes no sooner";
    SetProgramClock(resume + 2);
    // Each runs until the next megabyte's warning holds it.
    ASSERT_TRUE(WaitFor(process, [&] {
        return StoredStatus(ids[0]) == kStatusDownloading && StoredStatus(ids[1]) == kStatusDownloading;
    }, 90000)) << "nothing resumed\n" << Situation(process, ids);
    ASSERT_TRUE(WaitFor(process, [&] { return !IsWindow(notice.window); }, 30000)) << "the notice stayed";

    // Another megabyte warns again: going on lets both run to their end, on the bytes they had.
    ASSERT_TRUE(WaitFor(process, [&] { return (warning = WindowWithChild(process, kLimitWarningStop)).window; },
                        120000))
        << "no second warning\n" << Situation(process, ids);
    ASSERT_TRUE(ClickCentre(GetDlgItem(warning.window, IDCANCEL), &error)) << error;
    ASSERT_TRUE(WaitFor(process, [&] {
        return StoredStatus(ids[0]) == kStatusComplete && StoredStatus(ids[1]) == kStatusComplete;
    }, 300000)) << "the downloads did not complete\n" << Situation(process, ids);
    EXPECT_FALSE(WindowWithChild(process, kNoticeText).window) << "stopped again after going on";
    for (int i = 0; i < 2; ++i) {
        std::string bytes;
        ASSERT_TRUE(orxtest::ReadWholeFile(saved + names[i], &bytes));
        EXPECT_TRUE(bytes == content(names[i])) << names[i] << " holds the server's bytes";
    }

    Found main = {GetProcessId(process), NULL};
    EnumWindows(FindMainWindow, reinterpret_cast<LPARAM>(&main));
    ASSERT_TRUE(main.window != NULL);
    PostMessageA(main.window, WM_COMMAND, 32772, 0);
    PostMessageA(main.window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(orxtest::WaitPumping(process, 60000)) << "the program did not end";
}

} // namespace
