// integration/IntegrationStartPass.cpp
// The start-up pass of the browser integration, run once per start before the main window exists.
#include "integration/IntegrationStartPass.h"
#include "integration/LayeredProvider.h"
#include "integration/RebootComputer.h"
#include "options/FirstRunSettingsCheck.h"
#include "foundation/AppGlobals.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "foundation/WideString.h"
#include "foundation/WindowsVersion.h"
#include "platform/OrxMessageBox.h"
#include <climits>
#include <string>

bool LspInstalledThisRun = false;

namespace {

const char kOrxMachineKey[] = "SOFTWARE\\Orvex";
const char kTdiServiceKey[] = "SYSTEM\\CurrentControlSet\\Services\\OrxTDI";
// Set once a failed installation has been offered again, so that later starts neither ask nor retry.
const char kRetryAsked[] = "lastintasked";

#ifdef ORX_TEST_SEAMS
std::function<void(int, int*, int*)> g_checkForTests;
#endif

// A box of the pass; a quiet start shows none and takes the quiet answer.
int Box(UINT text, UINT caption, UINT flags, int quietAnswer)
{
    if (FirstRunSettingsCheck::IsQuietStart())
        return quietAnswer;
    return OrxMessageBox(NULL, GetFixedText(text), GetFixedText(caption), flags | MB_TOPMOST | MB_SETFOREGROUND);
}

void ConnectionCheck(int mode, int* own, int* browser)
{
    *own = *browser = 0;
#ifdef ORX_TEST_SEAMS
    if (g_checkForTests) {
        g_checkForTests(mode, own, browser);
        return;
    }
#endif
    FirstRunSettingsCheck check;
    check.RunConnectionCheck(mode, own, browser);
}

void DeleteSetting(const char* name)
{
    if (g_orxRegKey)
        RegDeleteValueA(g_orxRegKey, name);
}

bool ReadMachineDword(const char* subKey, const char* name, DWORD* value)
{
    HKEY key = NULL;
    if (RegOpenKeyExA(IntegrationMachineRoot(), subKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, size = sizeof(*value);
    bool found = RegQueryValueExA(key, name, NULL, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
                 type == REG_DWORD && size == sizeof(*value);
    RegCloseKey(key);
    return found;
}

bool PreVistaDriverPresent()
{
    HANDLE device = CreateFileA("\\\\.\\OrxTDI", 0, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
    if (device != INVALID_HANDLE_VALUE) {
        CloseHandle(device);
        return true;
    }
    HKEY key = NULL;
    REGSAM view = IsWow64() ? KEY_WOW64_64KEY : 0;
    if (RegOpenKeyExA(IntegrationMachineRoot(), kTdiServiceKey, 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

bool ProviderInCatalog()
{
    int reorder = 0, present = 1;
    return CheckLsp(&reorder, &present);
}

// The provider removed through the installer: true only when it is gone afterwards.
bool RemoveProviderThroughInstaller()
{
    if (!CBrowsersIntegrator::IsDriverInstallerUsable(false) || !ProviderInCatalog())
        return false;
    CBrowsersIntegrator::RunDriverInstaller("-uninstlsp");
    return !ProviderInCatalog();
}

void Reboot()
{
    if (FirstRunSettingsCheck::IsQuietStart())
        RebootComputer(true);
    else
        RebootAfterIntegrationChange();
}

} // namespace

#ifdef ORX_TEST_SEAMS
void SetStartConnectionCheckForTests(std::function<void(int mode, int* own, int* browser)> check)
{
    g_checkForTests = std::move(check);
}
#endif

int CBrowsersIntegrator::IntegrateOnStart()
{
    try {
        IntegrationStartPass(*this).Run();
    } catch (...) {
        GlobalErrorLog().Write("Unkerrin CBrInt:IntegrateOnStart\n", 1);
    }
    return 0;
}

bool IntegrationStartPass::ReadStored(const char* name, long low, long high, long* value)
{
    DWORD data = 0, type = 0, size = sizeof(data);
    if (!g_orxRegKey ||
        RegQueryValueExA(g_orxRegKey, name, NULL, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(data))
        return false;
    long number = static_cast<long>(static_cast<LONG>(data));
    if (number < low || number > high)
        return false;
    *value = number;
    return true;
}

void IntegrationStartPass::Run()
{
    Prepare();
    ReadSwitch();
    if (!layeredPresent || needDriverAction)
        FirstRunBlock();
    Install();
    if (!nt)
        RemoveConflictingStartEntries();
    CBrowsersIntegrator::CancelOwnPendingDeletes();
    if (LspInstalledThisRun) {
        bi.SaveIntToReg("NeedChAfRb", 1);
        Reboot();
    }
    if (!FirstRunSettingsCheck::IsQuietStart()) {
        // A quiet start leaves the check and the report to the next start the user sees.
        CheckAfterReboot();
        ShowProblemReportAfterReboot();
    }
    CleanUp();
    if (nt)
        RemoveProviderOnNt();
    if (rebootAtEnd)
        Reboot();
}

void IntegrationStartPass::Prepare()
{
    OpenGlobalOrxRegKey();
    InitProgramFolder();
    bi.AddDAM2();
    bi.BuildBrowserList();
    bi.SetIEDownloadUI();
    nt = g_isNtFamily;
    nt6 = g_isNtFamily && g_winMajorVersion >= 6;
    if (nt6 && g_programFolderKnown) {
        CBrowsersIntegrator::ClearCompatibilityFlags(HKEY_CURRENT_USER, g_exePathW.GetText(), g_programFolderW.GetText());
        CBrowsersIntegrator::ClearCompatibilityFlags(HKEY_LOCAL_MACHINE, g_exePathW.GetText(), g_programFolderW.GetText());
    }
}

void IntegrationStartPass::ReadSwitch()
{
    long value = 0;
    bool checkProvider = false;
    if (nt) {
        if (ReadStored("EnableDriver", LONG_MIN, LONG_MAX, &value))
            bi.advancedIntegration = value ? 1 : 0;
        checkProvider = ReadStored("AdvancedIntegration", LONG_MIN, LONG_MAX, &value) && value;
    } else {
        if (ReadStored("AdvancedIntegration", LONG_MIN, LONG_MAX, &value))
            bi.advancedIntegration = value ? 1 : 0;
        checkProvider = bi.advancedIntegration != 0;
    }
    if (checkProvider)
        lspBroken = !CheckLsp(&needReorder, &layeredPresent);
    if (nt)
        ReadDriverSwitch();
}

void IntegrationStartPass::ReadDriverSwitch()
{
    DWORD machine = 0;
    int remembered = 1;
    if (ReadMachineDword(kOrxMachineKey, "AdvIntDriverEnabled2", &machine)) {
        bi.advancedIntegration = machine ? 1 : 0;
        remembered = bi.advancedIntegration;
    }
    long stored = 0;
    if (!bi.advancedIntegration) {
        if (!ReadStored("bVistaAdvInt", LONG_MIN, LONG_MAX, &stored)) {
            bi.advancedIntegration = 1;
            bi.SaveIntToReg("bVistaAdvInt", 1);
        } else {
            bi.advancedIntegration = remembered;
        }
    }
    if (!bi.advancedIntegration)
        return;
    int installed = 0;
    driverNotLoaded = bi.CheckDriver(&installed) == 0;
    needDriverAction = installed == 0;
    bi.SaveIntToReg("EnableDriver", 1);
}

void IntegrationStartPass::FirstRunBlock()
{
    attempted = true;
    FirstRunSettingsCheck check;
    if (!check.IsDone()) {
        check.OfferIEProxy();
        check.OfferDialUpOptions();
        check.SetDone();
        if (!AskAdvancedIntegration()) {
            attempted = false;
            if (!nt) {
                bi.advancedIntegration = 0;
                // The user was not asked in a quiet start: the stored choice stays.
                if (!FirstRunSettingsCheck::IsQuietStart())
                    bi.SaveIntToReg("AdvancedIntegration", 0);
            }
            if (!FirstRunSettingsCheck::IsQuietStart()) {
                bi.InstallExtensionsInBrowsers();
                bi.firstRunIntegrationOffered = true;
            }
        } else {
            bi.SaveBIA();
        }
    }
    // A failed installation that is not to be tried again needs no check before it.
    if (bi.advancedIntegration && !nt && MayAttemptAgain()) {
        int own = 0, browser = 0;
        ConnectionCheck(1, &own, &browser);
        bi.SaveIntToReg("ClChOrxRes", own);
        bi.SaveIntToReg("ClChIERes", browser);
    }
}

// True on Yes.  Asked only on Windows 95/98/Me, and not when the default browser takes the extension.
bool IntegrationStartPass::AskAdvancedIntegration()
{
    if (nt)
        return false;
    bi.DetectBrowsers();
    CString path;
    int type = kBrowserUnknown;
    if (bi.GetDefaultBrowser(path, type)) {
        if (type == kBrowserIE)
            return false;
        if (DetectedBrowser* record = bi.FindRecord(type))
            for (INT_PTR i = 0; i < record->installs.GetSize(); ++i)
                if (record->installs[i].extensionSupported && record->installs[i].exePath.CompareNoCase(path) == 0)
                    return false;
    }
    std::string text = std::string(GetFixedText(20549)) + "\r\n\r\n" + GetFixedText(20640);
    if (FirstRunSettingsCheck::IsQuietStart())
        return false;
    return OrxMessageBox(NULL, text.c_str(), GetFixedText(20534), MB_YESNO | MB_TOPMOST | MB_SETFOREGROUND) == IDYES;
}

void IntegrationStartPass::Install()
{
    if (!bi.advancedIntegration)
        return;
    const bool repair = lspBroken || needDriverAction;
    long last = 0;
    if (repair && !nt && ReadStored("lastintres", 0, 1, &last) && last == 1 &&
        Box(layeredPresent ? 20528 : 20527, 20526, MB_YESNO, IDNO) != IDYES)
        lspBroken = false;
    int result = -1;
    if (nt && (lspBroken || needDriverAction)) {
        if (!needDriverAction)
            result = 0;
        else if (MayAttemptAgain())
            result = InstallOnNt();
    } else if (!nt && lspBroken) {
        if (MayAttemptAgain()) {
            result = InstSPI(layeredPresent == 0) ? 1 : 0;
            LspInstalledThisRun = result != 0;
        }
    } else if (!nt && !repair) {
        PlaceProviderLibrary();
        if (needReorder)
            ReorderLspChains();
    }
    if (result < 0) {
        // No installation was started (declined, or no installer): nothing to record.
        if (lspBroken || needDriverAction)
            attempted = false;
    } else {
        if (!result)
            attempted = false;
        bi.SaveIntToReg("lastintres", result ? 1 : 0);
        if (result)
            DeleteSetting(kRetryAsked);
    }
    // A driver whose installation was not tried this run has nothing to start.
    if (!nt || (needDriverAction && result < 0))
        return;
    if (driverNotLoaded)
        bi.StartDriver();
    else if (!nt6)
        bi.EnableDriverService();
}

// After a failed installation the next start asks once; later starts neither ask nor try again
// until an installation succeeds or the user switches the integration.
bool IntegrationStartPass::MayAttemptAgain()
{
    if (retryDecided)
        return retryAllowed;
    retryDecided = true;
    retryAllowed = DecideRetry();
    return retryAllowed;
}

bool IntegrationStartPass::DecideRetry()
{
    long last = 1, asked = 0;
    if (!ReadStored("lastintres", 0, 1, &last) || last != 0)
        return true;
    if (ReadStored(kRetryAsked, 0, 1, &asked) && asked)
        return false;
    if (FirstRunSettingsCheck::IsQuietStart())
        return false;
    bi.SaveIntToReg(kRetryAsked, 1);
    std::string text = std::string(GetFixedText(20549)) + "\r\n\r\n" + GetFixedText(20640);
    if (OrxMessageBox(NULL, text.c_str(), GetFixedText(20526), MB_YESNO | MB_TOPMOST | MB_SETFOREGROUND) != IDYES)
        return false;
    DeleteSetting(kRetryAsked);
    return true;
}

// The installation's result (non-zero: done), or -1 when no installer could be started.
int IntegrationStartPass::InstallOnNt()
{
    bi.RefreshIntegration();
    int result = 0;
    if (nt6) {
        if (!CBrowsersIntegrator::IsDriverInstallerUsable(false)) {
            driverNotLoaded = false;
            return -1;
        }
        result = static_cast<int>(CBrowsersIntegrator::RunDriverInstaller("-instdriv"));
        // A reboot only when the installation worked and a provider was really removed.
        if (result && !lspBroken && RemoveProviderThroughInstaller())
            rebootAtEnd = true;
    } else {
        result = bi.InstallDriver() ? 1 : 0;
        if (driverNotLoaded)
            bi.StartDriver();
        else
            bi.EnableDriverService();
    }
    driverNotLoaded = false;
    return result;
}

void IntegrationStartPass::RemoveConflictingStartEntries()
{
    HKEY key = NULL;
    if (RegOpenKeyExA(IntegrationMachineRoot(), "Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_ALL_ACCESS,
                      &key) != ERROR_SUCCESS)
        return;
    for (const char* name : {"Adsoff Startup", "OSSPoxy", "New.net Startup"})
        RegDeleteValueA(key, name);
    RegCloseKey(key);
}

void IntegrationStartPass::CheckAfterReboot()
{
    long need = 0;
    if (nt || !attempted) {
        bool present = ReadStored("NeedChAfRb", 0, 1, &need);
        DeleteSetting("NeedChAfRb");
        if (!present || !need)
            return;
    }
    DeleteSetting("NeedChAfRb");
    long own = 0, browser = 0;
    ReadStored("ClChOrxRes", -1, 1, &own);
    ReadStored("ClChIERes", -1, 1, &browser);
    if (own != 1 && browser != 1)
        return;
    int ownNow = 0;
    if (!ConnectionCheckFails(own, browser, &ownNow)) {
        Box(ownNow == 1 ? 20550 : 20540, 20534, MB_OK, IDOK);
        bi.SaveIntToReg("AdvancedIntegration", 1);
        return;
    }
    Box(20538, 20534, MB_OK | MB_ICONWARNING, IDOK);
    UninstallLsp();
    bi.SaveIntToReg("AdvancedIntegration", 0);
    bi.advancedIntegration = 0;
    if (!ConnectionCheckFails(own, browser, &ownNow)) {
        reportNow = true;
        return;
    }
    // Restarting helps only when the provider is really gone.
    if (ProviderInCatalog()) {
        reportNow = true;
        return;
    }
    bi.SaveIntToReg("NeedSnRpAfRb", 1);
    Box(20539, 20534, MB_OK | MB_ICONWARNING, IDOK);
    RebootComputer(true);
}

bool IntegrationStartPass::ConnectionCheckFails(long ownBefore, long browserBefore, int* ownNow)
{
    int own = 0, browser = 0;
    ConnectionCheck(0, &own, &browser);
    *ownNow = own;
    return (ownBefore == 1 && own == -1) || (browserBefore == 1 && browser == -1);
}

void IntegrationStartPass::ShowProblemReportAfterReboot()
{
    long show = 0;
    if (!reportNow) {
        ReadStored("NeedSnRpAfRb", 0, 1, &show);
        DeleteSetting("NeedSnRpAfRb");
    }
    if (reportNow || show == 1)
        RunProblemReport(NULL);
}

void IntegrationStartPass::CleanUp()
{
    bi.RemoveOldIEEntries();
    bi.RefreshIntegration();
    bi.RemoveNN6Plugin();
    bi.RemoveNN7Plugin();
    bi.RemoveMozillaPlugins();
    bi.RemoveOperaPlugin();
    const bool quiet = FirstRunSettingsCheck::IsQuietStart();
    long offered = 0;
    if (bi.advancedIntegration)
        bi.RemoveLegacyPlugins(1);
    else if (!quiet && (!ReadStored("intAOFRWE", LONG_MIN, LONG_MAX, &offered) || !offered))
        bi.InstallExtensionsInBrowsers();
    // The extension's update may ask; a quiet start leaves it to the next one.
    if (ProgramVersionChanged && !quiet)
        bi.CheckExtensionVersion();
}

void IntegrationStartPass::RemoveProviderOnNt()
{
    if (ProviderInCatalog()) {
        if (!nt6) {
            // A removal that left the provider in place changed nothing: no restart.
            UninstallLsp();
            if (!ProviderInCatalog())
                rebootAtEnd = true;
            return;
        }
        if (RemoveProviderThroughInstaller())
            rebootAtEnd = true;
    }
    if (nt6 && PreVistaDriverPresent() && CBrowsersIntegrator::IsDriverInstallerUsable(true))
        CBrowsersIntegrator::RunDriverInstaller("-uninsttdi");
}
