// tests/integration/SwitchRunner.cpp
// Switches the advanced integration once, as the options sheet does, under the Windows version
// Wine gives this program's file name: SwitchRunner <parent's HKCU path> <1 on | 0 off> <yes|no>.
// The parent's registry is this one's; the program folder is this program's own (where the
// installer stand-in may lie).  "record.txt" beside it gets "result N", one "box <caption>" line
// a message box (answered as told) and "restart" for the reboot, which never runs; "waits.txt"
// a line "closed" for each close of the options sheet's wait window.
#include "integration/CBrowsersIntegrator.h"
#include "integration/LayeredProvider.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/ProgramPointers.h"
#include "foundation/SettingsKey.h"
#include "foundation/WideString.h"
#include "foundation/WindowsVersion.h"
#include "platform/MessageBoxSeam.h"
#include "integration/RebootComputer.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/support/ScratchRegistry.h"
#include "tests/integration/VersionedRunner.h"
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string g_record;
std::string g_waits;

void Record(const std::string& line, const std::string& path = g_record)
{
    if (FILE* file = std::fopen(path.c_str(), "ab")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

void RecordRestart(UINT)
{
    Record("restart");
}

// The main window stands in as a window that records the close of the wait window.
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND && LOWORD(wParam) == 5175)
        Record("closed", g_waits);
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || !orxtest::MapCurrentUserTo(argv[1]))
        return 2;
    const std::string folder = orxtest::RunnerFolder();
    g_record = folder + "record.txt";
    g_waits = folder + "waits.txt";
    InitWindowsVersionFlags();
    ResetFixedTextsToEnglish();
    g_programFolder = folder.c_str();
    g_programFolderW = WideString(folder.c_str());
    g_programFolderKnown = true;
    HKEY machine = NULL;
    RegCreateKeyExA(HKEY_CURRENT_USER, "MachineStandIn", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &machine, NULL);
    SetIntegrationMachineRootForTests(machine);
    SetDriverDeviceForTests((folder + "no-device").c_str());
    // The provider library is looked for in the program folder, in place of the system's.
    const std::wstring wideFolder = WideString(folder.c_str()).GetText();
    SetProviderFolderForTests(wideFolder.substr(0, wideFolder.size() - 1).c_str());
    SetSystemRestartForTests(&RecordRestart);
    const bool yes = std::strcmp(argv[3], "yes") == 0;
    ScopedMessageBoxHandler boxes([yes](HWND, const char*, const char* caption, UINT flags) {
        Record(std::string("box ") + caption);
        return (flags & MB_TYPEMASK) == MB_YESNO ? (yes ? IDYES : IDNO) : IDOK;
    });
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = GetModuleHandleA(NULL);
    windowClass.lpszClassName = "SwitchRunnerMain";
    RegisterClassA(&windowClass);
    MainWindowHandle = CreateWindowA("SwitchRunnerMain", "", WS_POPUP, 0, 0, 1, 1, NULL, NULL, windowClass.hInstance, NULL);
    OpenGlobalOrxRegKey();
    CBrowsersIntegrator integrator;
    int result = -1;
    // The reboot's countdown is the one dialog: "Reboot now".
    orxtest::RunModalDialog(
        [&] {
            result = integrator.SetAdvancedIntegration(argv[2][0] == '1');
            return (INT_PTR)0;
        },
        [](HWND dialog) { PostMessageA(dialog, WM_COMMAND, IDOK, 0); }, 3000);
    MSG message;
    while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE))
        DispatchMessageA(&message);
    Record("result " + std::to_string(result));
    return 0;
}
