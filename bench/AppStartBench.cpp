// bench/AppStartBench.cpp
// Start of OrxApp.exe with 10,000 stored downloads beside the start with none: the time from
// the process's creation to its ready mark (window initialised and shown, loop running; the list
// then fills in batches), and the time until every stored download is listed.
// Goal: the full start's ready mark within twice the empty one.
// It rewrites the program's settings (HKEY_CURRENT_USER\Software\OrvexData), so it runs in a Wine
// prefix of its own: bash bench/start.sh [downloads]
//   AppStartBench.exe [path of OrxApp.exe] [downloads]
#include <windows.h>
#include <commctrl.h>
#include <shlwapi.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

const int kRuns = 3;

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

// The program's key afresh, holding that many stored downloads.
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
    double ready = -1;   // ms to the ready mark
    double listed = -1;  // ms until the list holds every download
};

double Since(const LARGE_INTEGER& begin)
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return (now.QuadPart - begin.QuadPart) * 1000.0 / frequency.QuadPart;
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
    LARGE_INTEGER frequency, begin, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&begin);
    BOOL started = CreateProcessA(NULL, line.data(), NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process);
    if (!started)
        return times;
    HANDLE marks[2] = {ready, process.hProcess};
    DWORD rc = WaitForMultipleObjects(2, marks, FALSE, 300000);
    QueryPerformanceCounter(&end);
    HWND window = FindWindowA(NULL, "Orvex 6.05");
    HWND list = window ? GetDlgItem(window, 1002) : NULL;
    while (rc == WAIT_OBJECT_0 && list && Since(begin) < 300000) {
        if (SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) >= downloads) {
            times.listed = Since(begin);
            break;
        }
        Sleep(5);
    }
    if (window)
        PostMessageA(window, WM_CLOSE, 0, 0);
    WaitForSingleObject(process.hProcess, 60000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(ready);
    if (rc == WAIT_OBJECT_0)
        times.ready = (end.QuadPart - begin.QuadPart) * 1000.0 / frequency.QuadPart;
    return times;
}

StartTimes BestOf(const std::string& program, int downloads)
{
    StartTimes best;
    if (!StoreDownloads(downloads))
        return best;
    for (int i = 0; i < kRuns; ++i) {
        StartTimes t = TimeOneStart(program, downloads);
        if (t.ready >= 0 && (best.ready < 0 || t.ready < best.ready))
            best.ready = t.ready;
        if (t.listed >= 0 && (best.listed < 0 || t.listed < best.listed))
            best.listed = t.listed;
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    std::string program = argc > 1 ? argv[1] : DefaultProgram();
    int downloads = argc > 2 ? std::atoi(argv[2]) : 10000;
    const StartTimes emptyStart = BestOf(program, 0);
    const StartTimes fullStart = BestOf(program, downloads);
    const double emptyMs = emptyStart.ready, fullMs = fullStart.ready;
    SHDeleteKeyA(HKEY_CURRENT_USER, kProgramKey);
    std::printf("start with no downloads:   %10.1f ms\n", emptyMs);
    std::printf("start with %6d downloads: %10.1f ms\n", downloads, fullMs);
    std::printf("  every download listed after %10.1f ms\n", fullStart.listed);
    if (emptyMs <= 0 || fullMs < 0) {
        std::printf("a start did not reach its ready mark\n");
        return 2;
    }
    std::printf("ratio %.2f (goal: 2.00 or less)\n", fullMs / emptyMs);
    return fullMs <= 2 * emptyMs ? 0 : 1;
}
