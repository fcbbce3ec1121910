// bench/AppStartBench.cpp
// Start of OrxApp.exe with 10,000 stored downloads beside the start with none and with one: the
// time from the process's creation to its ready mark (window initialised and shown, loop running),
// the time from that mark until every stored download is listed, the slowest answer of the window
// meanwhile (it is sent, in turn, the queue timer, a second start's queue command and a plain
// message, one after the other), and the process's peak working set.
// Goals: the full start's ready mark within twice the empty one; the list whole within 3 s of the
// ready mark; no answer slower than 100 ms during the load; the peak at most 64 MiB above the
// empty start's (Wine's own and the program's base).
// It rewrites the program's settings (HKEY_CURRENT_USER\Software\OrvexData), so it runs in a Wine
// prefix of its own: bash bench/start.sh [downloads]
//   AppStartBench.exe [path of OrxApp.exe] [downloads] [once]
// With "once" it stores the downloads and times one start with them, for a profile of that start
// ("once keep": with the downloads a start before left, their values completed by it); with
// "store" it only stores them (for the main job's benchmark, bench/compare.py).
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>
#include <shlwapi.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

const int kRuns = 3;
const DWORD kDeadlineMs = 120000;
const UINT kQueueTimer = 4;
const WPARAM kSecondStartQueueCommand = 5016;
const WPARAM kExitCommand = 32772;

std::string DefaultProgram()
{
    char self[MAX_PATH];
    GetModuleFileNameA(NULL, self, MAX_PATH);
    std::string path(self);
    path.resize(path.rfind('\\'));
    path.resize(path.rfind('\\'));
    return path + "\\app\\OrxApp.exe";
}

void SetString(HKEY key, const char* name, const char* value)
{
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), lstrlenA(value) + 1);
}

const char kProgramKey[] = "Software\\OrvexData";

// The program's key afresh, holding that many stored downloads, each with only some of its values
// (no id counter either): what the program must take with its defaults.
bool StoreDownloads(int downloads)
{
    SHDeleteKeyA(HKEY_CURRENT_USER, kProgramKey);
    HKEY program;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kProgramKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &program, NULL) !=
        ERROR_SUCCESS)
        return false;
    SetString(program, "orxvers", "d6.05u8 Full");
    // No tip of the day in front of the list, and no update check.
    const DWORD noTips = 1, now = static_cast<DWORD>(time(NULL));
    RegSetValueExA(program, "TipStartUp", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&noTips), sizeof(noTips));
    RegSetValueExA(program, "LastCheckQU", 0, REG_NONE, reinterpret_cast<const BYTE*>(&now), sizeof(now));
    for (int id = 1; id <= downloads; ++id) {
        char sub[16], file[32];
        std::snprintf(sub, sizeof(sub), "%d", id);
        std::snprintf(file, sizeof(file), "file%05d.zip", id);
        HKEY record;
        if (RegCreateKeyExA(program, sub, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &record, NULL) != ERROR_SUCCESS)
            continue;
        SetString(record, "Host", "files.example");
        SetString(record, "Path", "/pub/");
        SetString(record, "FileName", file);
        SetString(record, "Description", "A stored download");
        __int64 size = 1048576LL * id, done = size / 3;
        RegSetValueExA(record, "FileSize", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&size), sizeof(size));
        RegSetValueExA(record, "Downloaded", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&done), sizeof(done));
        RegCloseKey(record);
    }
    RegCloseKey(program);
    return true;
}

struct StartTimes {
    double ready = -1;    // ms from the process's creation to the ready mark
    double listed = -1;   // ms from the ready mark until the list holds every download
    double slowest = -1;  // ms: the slowest answer of the window until then
    double peakMiB = -1;  // the process's peak working set
};

double Ms(const LARGE_INTEGER& from, const LARGE_INTEGER& to)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return (to.QuadPart - from.QuadPart) * 1000.0 / frequency.QuadPart;
}

double Since(const LARGE_INTEGER& from)
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return Ms(from, now);
}

// One message sent to the window, and the time its answer took; -1 when none came.
double TimedSend(HWND window, UINT message, WPARAM wParam)
{
    LARGE_INTEGER begin;
    QueryPerformanceCounter(&begin);
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutA(window, message, wParam, 0, SMTO_NORMAL, 10000, &answer))
        return -1;
    return Since(begin);
}

// Until the list holds `downloads` rows: the window is sent the queue timer, a second start's queue
// command and a plain message in turn, and the slowest answer is kept.
void FollowLoad(HWND window, HWND list, int downloads, StartTimes& times, const LARGE_INTEGER& ready)
{
    const UINT messages[3] = {WM_TIMER, WM_COMMAND, WM_NULL};
    const WPARAM params[3] = {kQueueTimer, kSecondStartQueueCommand, 0};
    times.slowest = 0;
    for (int turn = 0; Since(ready) < kDeadlineMs; ++turn) {
        DWORD_PTR rows = 0;
        if (SendMessageTimeoutA(list, LVM_GETITEMCOUNT, 0, 0, SMTO_NORMAL, 10000, &rows) && (int)rows >= downloads) {
            times.listed = Since(ready);
            return;
        }
        const double answer = TimedSend(window, messages[turn % 3], params[turn % 3]);
        times.slowest = answer < 0 ? 10000 : std::max(times.slowest, answer);
        Sleep(10);
    }
}

// -1 for a mark that did not come.
StartTimes TimeOneStart(const std::string& program, int downloads)
{
    StartTimes times;
    HANDLE ready = CreateEventA(NULL, TRUE, FALSE, "Quellis_Orvex_Ready");
    std::string command = "\"" + program + "\"";
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    STARTUPINFOA startup = {sizeof(startup)};
    PROCESS_INFORMATION process = {};
    LARGE_INTEGER begin, marked;
    QueryPerformanceCounter(&begin);
    if (!CreateProcessA(NULL, line.data(), NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        CloseHandle(ready);
        return times;
    }
    HANDLE marks[2] = {ready, process.hProcess};
    DWORD rc = WaitForMultipleObjects(2, marks, FALSE, kDeadlineMs);
    QueryPerformanceCounter(&marked);
    HWND window = FindWindowA(NULL, "Orvex 6.05");
    HWND list = window ? GetDlgItem(window, 1002) : NULL;
    if (rc == WAIT_OBJECT_0) {
        times.ready = Ms(begin, marked);
        if (list)
            FollowLoad(window, list, downloads, times, marked);
    }
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    if (GetProcessMemoryInfo(process.hProcess, &counters, sizeof(counters)))
        times.peakMiB = counters.PeakWorkingSetSize / 1048576.0;
    // The close box only hides the window: the program ends by its Exit command.
    if (window)
        PostMessageA(window, WM_COMMAND, kExitCommand, 0);
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        std::printf("the program did not end; it is ended\n");
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 10000);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(ready);
    return times;
}

double Median(std::vector<double> values)
{
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return v < 0; }), values.end());
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Summary {
    double ready, listed, slowest, peakMiB;
};

Summary MedianOf(const std::string& program, int downloads)
{
    std::vector<double> ready, listed, slowest, peak;
    if (StoreDownloads(downloads)) {
        for (int i = 0; i < kRuns; ++i) {
            StartTimes t = TimeOneStart(program, downloads);
            ready.push_back(t.ready);
            listed.push_back(t.listed);
            slowest.push_back(t.slowest);
            peak.push_back(t.peakMiB);
        }
    }
    return {Median(ready), Median(listed), Median(slowest), Median(peak)};
}

void Print(const char* label, const Summary& s)
{
    std::printf("%-26s ready %8.1f ms  listed %8.1f ms later  slowest answer %7.1f ms  peak %6.1f MiB\n", label,
                s.ready, s.listed, s.slowest, s.peakMiB);
}

} // namespace

int main(int argc, char** argv)
{
    std::string program = argc > 1 ? argv[1] : DefaultProgram();
    int downloads = argc > 2 ? std::atoi(argv[2]) : 10000;
    if (argc > 3 && std::string(argv[3]) == "store")
        return StoreDownloads(downloads) ? 0 : 2;
    if (argc > 3 && std::string(argv[3]) == "once") {
        if ((argc < 5 || std::string(argv[4]) != "keep") && !StoreDownloads(downloads))
            return 2;
        StartTimes t = TimeOneStart(program, downloads);
        std::printf("ready %.1f ms, listed %.1f ms later, slowest answer %.1f ms, peak %.1f MiB\n", t.ready, t.listed,
                    t.slowest, t.peakMiB);
        return t.listed < 0 ? 2 : 0;
    }
    const Summary none = MedianOf(program, 0);
    const Summary one = MedianOf(program, 1);
    const Summary full = MedianOf(program, downloads);
    SHDeleteKeyA(HKEY_CURRENT_USER, kProgramKey);
    char label[64];
    std::printf("medians of %d starts each\n", kRuns);
    Print("no stored downloads", none);
    Print("1 stored download", one);
    std::snprintf(label, sizeof(label), "%d stored downloads", downloads);
    Print(label, full);
    if (none.ready <= 0 || full.ready < 0 || full.listed < 0) {
        std::printf("a start did not reach its ready mark or its whole list\n");
        return 2;
    }
    const double readyRatio = full.ready / none.ready, peakAbove = full.peakMiB - none.peakMiB;
    std::printf("ready ratio %.2f (goal: 2.00 or less)\n", readyRatio);
    std::printf("list whole %.0f ms after the ready mark (goal: 3000 or less)\n", full.listed);
    std::printf("slowest answer during the load %.1f ms (goal: 100 or less)\n", full.slowest);
    std::printf("peak %.1f MiB above the empty start's (goal: 64 or less)\n", peakAbove);
    const bool met = readyRatio <= 2 && full.listed <= 3000 && full.slowest <= 100 && peakAbove <= 64;
    return met ? 0 : 1;
}
