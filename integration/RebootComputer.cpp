// integration/RebootComputer.cpp
#include "integration/RebootComputer.h"
#include "foundation/FixedText.h"
#include "platform/OrxMessageBox.h"
#include "scheduler/CRebootDlg.h"
#include "scheduler/SystemPower.h"

namespace {

#ifdef ORX_TEST_SEAMS
SystemRestartFunction g_testRestart = nullptr;
#endif

void RestartAndEnd(UINT flags)
{
#ifdef ORX_TEST_SEAMS
    if (g_testRestart) {
        g_testRestart(flags);
        return;
    }
#endif
    ExitWindowsEx(flags, SHTDN_REASON_MAJOR_APPLICATION | SHTDN_REASON_FLAG_PLANNED);
    // The restart is under way; nothing of the normal shut-down of the windows runs.
    ExitProcess(0);
}

} // namespace

#ifdef ORX_TEST_SEAMS
void SetSystemRestartForTests(SystemRestartFunction restart)
{
    g_testRestart = restart;
}
#endif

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
