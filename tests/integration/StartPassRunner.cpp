// tests/integration/StartPassRunner.cpp
// One start's integration pass under the Windows version Wine gives this program's file name:
// StartPassRunner <parent's HKCU path> <yes|no> <quiet 0|1>.  The parent's registry is this
// one's; the program folder is this program's own (where the installer stand-in may lie).
// "record.txt" beside it gets one line per box ("box <caption>: <text's start>", answered as
// told), "check <mode>" per connection check (its results read from the lines of "checks.txt",
// "0 0" when none is left), "report", "selection" for the browser selection and "restart".
#include "integration/IntegrationStartPass.h"
#include "integration/RebootComputer.h"
#include "options/FirstRunSettingsCheck.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "foundation/WideString.h"
#include "foundation/WindowsVersion.h"
#include "platform/MessageBoxSeam.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/support/ScratchRegistry.h"
#include "tests/integration/VersionedRunner.h"
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

namespace {

std::string g_record;
std::string g_checks;

void Record(const std::string& line)
{
    if (FILE* file = std::fopen(g_record.c_str(), "ab")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

// The restart ends the process, as the system's does.
void RecordRestart(UINT)
{
    Record("restart");
    ExitProcess(0);
}

void RecordReport(HWND)
{
    Record("report");
}

std::string ReadChecks(const std::string& path)
{
    std::string text;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[256];
        size_t n = std::fread(buffer, 1, sizeof(buffer), file);
        text.assign(buffer, n);
        std::fclose(file);
    }
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || !orxtest::MapCurrentUserTo(argv[1]))
        return 2;
    const std::string folder = orxtest::RunnerFolder();
    char exe[MAX_PATH] = "";
    GetModuleFileNameA(NULL, exe, MAX_PATH);
    g_record = folder + "record.txt";
    InitWindowsVersionFlags();
    ResetFixedTextsToEnglish();
    g_programFolder = folder.c_str();
    g_programFolderW = WideString(folder.c_str());
    g_exePathW = WideString(exe);
    g_programFolderKnown = true;
    g_userDataFolder = folder.c_str();
    HKEY machine = NULL;
    RegCreateKeyExA(HKEY_CURRENT_USER, "MachineStandIn", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &machine, NULL);
    SetIntegrationMachineRootForTests(machine);
    SetDriverDeviceForTests((folder + "no-device").c_str());
    SetWindowsFolderForTests(folder.c_str());
    SetSystemRestartForTests(&RecordRestart);
    SetProblemReportRunner(&RecordReport);
    SetHttpAssociationForTests([](char* path, DWORD size) {
        lstrcpynA(path, "C:\\nobrowser\\firefox.exe", static_cast<int>(size));
        return true;
    });
    SetBrowserSelectionForTests([](CBrowsersIntegrator&, int&, int&) {
        Record("selection");
        return (INT_PTR)IDCANCEL;
    });
    std::istringstream checks(ReadChecks(folder + "checks.txt"));
    SetStartConnectionCheckForTests([&checks](int mode, int* own, int* browser) {
        Record("check " + std::to_string(mode));
        if (!(checks >> *own >> *browser))
            *own = *browser = 0;
    });
    const bool yes = std::strcmp(argv[2], "yes") == 0;
    ScopedMessageBoxHandler boxes([yes](HWND, const char* text, const char* caption, UINT flags) {
        Record(std::string("box ") + caption + ": " + std::string(text).substr(0, 24));
        return (flags & MB_TYPEMASK) == MB_YESNO ? (yes ? IDYES : IDNO) : IDOK;
    });
    FirstRunSettingsCheck::SetQuietStart(argv[3][0] == '1');
    OpenGlobalOrxRegKey();
    CBrowsersIntegrator integrator;
    // The reboot's countdown is the one dialog: "Reboot now".
    orxtest::RunModalDialog(
        [&] {
            integrator.IntegrateOnStart();
            return (INT_PTR)0;
        },
        [](HWND dialog) { PostMessageA(dialog, WM_COMMAND, IDOK, 0); }, 3000);
    if (integrator.firstRunIntegrationOffered)
        Record("welcome");
    return 0;
}
