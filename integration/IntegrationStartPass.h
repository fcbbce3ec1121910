// integration/IntegrationStartPass.h
#pragma once
#include "integration/CBrowsersIntegrator.h"
#include <functional>

// Set when this run installed the layered provider on Windows 95/98/Me: the pass then restarts
// the computer, and the next start checks the connection.
extern bool LspInstalledThisRun;

// One run of the integration's start-up pass (CBrowsersIntegrator::IntegrateOnStart): the
// platform and switch read, the first-run block, the installation or repair, the check after a
// reboot and the clean-up of earlier versions.
class IntegrationStartPass {
public:
    explicit IntegrationStartPass(CBrowsersIntegrator& integrator) : bi(integrator) {}
    void Run();

    // A settings DWORD within [low, high]; any other type, size or value counts as missing.
    static bool ReadStored(const char* name, long low, long high, long* value);

private:
    void Prepare();
    void ReadSwitch();
    void ReadDriverSwitch();
    void FirstRunBlock();
    bool AskAdvancedIntegration();
    void Install();
    bool MayAttemptAgain();
    bool DecideRetry();
    int InstallOnNt();
    void RemoveConflictingStartEntries();
    void CheckAfterReboot();
    bool ConnectionCheckFails(long ownBefore, long browserBefore, int* ownNow);
    void ShowProblemReportAfterReboot();
    void CleanUp();
    void RemoveProviderOnNt();

    CBrowsersIntegrator& bi;
    bool nt = false;
    bool nt6 = false;
    int layeredPresent = 1;
    int needReorder = 0;
    bool lspBroken = false;
    bool driverNotLoaded = false;
    bool needDriverAction = false;
    bool attempted = false;
    bool rebootAtEnd = false;
    bool reportNow = false;
    bool retryDecided = false;
    bool retryAllowed = false;
};

#ifdef ORX_TEST_SEAMS
// The connection check of the pass (mode, own result, browser result) in place of the dialog; an
// empty function restores the dialog.
void SetStartConnectionCheckForTests(std::function<void(int mode, int* own, int* browser)> check);
#endif
