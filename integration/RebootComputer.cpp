// integration/RebootComputer.cpp
#include "integration/RebootComputer.h"
#include "foundation/FixedText.h"
#include "platform/OrxMessageBox.h"
#include "scheduler/CRebootDlg.h"

namespace {

SystemRestartFunction g_testRestart = nullptr;

void RestartAndEnd(UINT flags)
{
    if (g_testRestart) {
        g_testRestart(flags);
        return;
    }
    ExitWindowsEx(flags, SHTDN_REASON_MAJOR_APPLICATION | SHTDN_REASON_FLAG_PLANNED);
    // The restart is under way; nothing of the normal shut-down of the windows runs.
    ExitProcess(0);
}

} // namespace

void SetSystemRestartForTests(SystemRestartFunction restart)
{
    g_testRestart = restart;
}

bool EnableShutdownPrivilege()
{
    HANDLE token = NULL;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
        return false;
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    bool enabled = LookupPrivilegeValueA(NULL, "SeShutdownPrivilege", &privileges.Privileges[0].Luid) &&
                   AdjustTokenPrivileges(token, FALSE, &privileges, 0, NULL, NULL) &&
                   GetLastError() == ERROR_SUCCESS;
    CloseHandle(token);
    return enabled;
}

void RebootComputer(bool showCountdown)
{
    try {
        if (showCountdown) {
            CRebootDlg countdown;
            countdown.DoModal();
        }
    } catch (...) {
    }
    // Without the privilege the restart may fail; the program ends all the same.
    EnableShutdownPrivilege();
    RestartAndEnd(EWX_REBOOT);
}

void RebootAfterIntegrationChange()
{
    OrxMessageBox(NULL, GetFixedText(20548), GetFixedText(20526),
                  MB_OK | MB_ICONWARNING | MB_TOPMOST | MB_SETFOREGROUND);
    RebootComputer(true);
}
