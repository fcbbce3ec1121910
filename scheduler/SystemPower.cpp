// scheduler/SystemPower.cpp
#include "scheduler/SystemPower.h"

#ifdef ORX_TEST_SEAMS
namespace {

ExitWindowsFunction g_testExitWindows = nullptr;

} // namespace

void SetExitWindowsForTests(ExitWindowsFunction function)
{
    g_testExitWindows = function;
}
#endif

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

void ExitWindowsWithPrivilege(UINT flags)
{
    EnableShutdownPrivilege();
#ifdef ORX_TEST_SEAMS
    if (g_testExitWindows) {
        g_testExitWindows(flags);
        return;
    }
#endif
    ExitWindowsEx(flags, SHTDN_REASON_MAJOR_APPLICATION | SHTDN_REASON_FLAG_PLANNED);
}
