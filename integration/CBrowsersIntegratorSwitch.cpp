// integration/CBrowsersIntegratorSwitch.cpp
// The user's switch of the advanced integration, and the refresh of the browsers' integration.
#include "integration/CBrowsersIntegrator.h"
#include "integration/LayeredProvider.h"
#include "integration/RebootComputer.h"
#include "foundation/FixedText.h"
#include "foundation/ProgramPointers.h"
#include "foundation/SettingsKey.h"
#include "platform/OrxMessageBox.h"
#include <string>

int DriverLoadedAtSwitch = 0;
int DriverInstalledAtSwitch = 0;

namespace {

// The extension version whose first refresh unpacks the extension afresh.
const DWORD kMozillaComponentVersion = 60508;

const UINT kWaitClose = 5175;
ProblemReportRunner g_problemReport = nullptr;

struct SwitchPlatform {
    bool nt;
    bool win2000;
    bool nt6;
};

SwitchPlatform ReadPlatform()
{
    OSVERSIONINFOA version = {sizeof(version)};
    GetVersionExA(&version);
    bool nt = version.dwPlatformId == VER_PLATFORM_WIN32_NT;
    return {nt, nt && version.dwMajorVersion == 5 && version.dwMinorVersion == 0, nt && version.dwMajorVersion >= 6};
}

void CloseWaitWindow()
{
    if (MainWindowHandle)
        PostMessageA(MainWindowHandle, WM_COMMAND, kWaitClose, 0);
}

void ShowInstallerMissing()
{
    CloseWaitWindow();
    OrxMessageBox(MainWindowHandle, GetFixedText(20904), GetFixedText(20713), MB_OK | MB_ICONWARNING);
}

void CancelProviderDelete()
{
    char folder[MAX_PATH] = "";
    UINT n = GetSystemDirectoryA(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return;
    std::string path = std::string(folder) + "\\orxmbc.dll";
    CBrowsersIntegrator::CancelPendingDelete(path.c_str());
}

void WriteTurnOffRecord()
{
    HKEY key = NULL;
    if (!OpenGlobalOrxRegKey() ||
        RegCreateKeyExA(g_orxRegKey, "netApps", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL) != ERROR_SUCCESS)
        return;
    static const char kValue[] = "turn_off";
    RegSetValueExA(key, "00002action", 0, REG_SZ, reinterpret_cast<const BYTE*>(kValue), sizeof(kValue));
    RegCloseKey(key);
}

} // namespace

void SetProblemReportRunner(ProblemReportRunner runner)
{
    g_problemReport = runner;
}

void RunProblemReport(HWND owner)
{
    if (g_problemReport)
        g_problemReport(owner);
}

// The driver (NT) or the provider (Windows 95/98/Me) put in place: non-zero when done.
int CBrowsersIntegrator::SwitchOn(bool nt, bool nt6)
{
    int needReorder = 0, layeredPresent = 1;
    bool providerInPlace = CheckLsp(&needReorder, &layeredPresent);
    if (!nt && providerInPlace) {
        CloseWaitWindow();
        return 1;
    }
    int result = 0;
    if (nt && !nt6) {
        int installed = 0;
        int loaded = CheckDriver(&installed);
        result = installed ? 1 : (InstallDriver() ? 1 : 0);
        if (loaded)
            EnableDriverService();
        else
            StartDriver();
    } else if (nt) {
        if (IsDriverInstallerUsable(false)) {
            int installed = 0;
            CheckDriver(&installed);
            result = static_cast<int>(RunDriverInstaller(installed ? "-startdriv" : "-instdriv"));
        } else {
            ShowInstallerMissing();
        }
    }
    if (!nt)
        result = InstSPI(layeredPresent == 0) ? 1 : 0;
    // The sheet's wait window also closes on Windows 95/98/Me, where the provider is installed.
    CloseWaitWindow();
    return result;
}

int CBrowsersIntegrator::SwitchOff(bool nt, bool nt6)
{
    if (!nt) {
        int done = UninstallLsp() ? 1 : 0;
        CloseWaitWindow();
        return done;
    }
    int installed = 0;
    DriverLoadedAtSwitch = CheckDriver(&installed);
    DriverInstalledAtSwitch = installed;
    int done = 0;
    if (nt6) {
        if (IsDriverInstallerUsable(false))
            done = static_cast<int>(RunDriverInstaller("-stopdriv"));
        else
            ShowInstallerMissing();
    } else {
        done = 1;
        StopDriver();
    }
    CloseWaitWindow();
    return done;
}

int CBrowsersIntegrator::SetAdvancedIntegration(int on)
{
    const SwitchPlatform platform = ReadPlatform();
    const char* switchValue = platform.nt ? "EnableDriver" : "AdvancedIntegration";
    SaveIntToReg(switchValue, on ? 1 : 0);
    advancedIntegration = on ? 1 : 0;
    int done = 0;
    if (on) {
        done = SwitchOn(platform.nt, platform.nt6);
        if (!done) {
            SaveIntToReg(switchValue, 0);
            advancedIntegration = 0;
        }
        SaveIntToReg("lastintres", done ? 1 : 0);
        if (done) {
            RefreshIntegration();
            RemoveNN6Plugin();
            RemoveNN7Plugin();
            RemoveMozillaPlugins();
            RemoveOperaPlugin();
            RemoveLegacyPlugins(1);
        }
        CancelProviderDelete();
    } else {
        done = SwitchOff(platform.nt, platform.nt6);
    }
    if (!done)
        return done;
    const bool rebootNeeded = !platform.nt || platform.win2000;
    if (!on) {
        WriteTurnOffRecord();
        int answer = OrxMessageBox(MainWindowHandle, GetFixedText(20541), GetFixedText(20542), MB_YESNO | MB_ICONQUESTION);
        if (answer == IDYES) {
            if (rebootNeeded)
                SaveIntToReg("NeedSnRpAfRb", 1);
            else if (g_problemReport)
                g_problemReport(MainWindowHandle);
        }
    }
    if (rebootNeeded)
        RebootAfterIntegrationChange();
    return done;
}

void CBrowsersIntegrator::RefreshIntegration()
{
    try {
        int flag = advancedIntegration ? browserList.GetIntegrateFlag("IEXPLORE") : ReadIntFrReg("IntegrateMIE");
        if (advancedIntegration)
            ieIntegration = flag;
        SetIEIntegration(flag, advancedIntegration);
        // The unpacked extension is made afresh once for this version, else only when incomplete;
        // a value of another type or size counts as missing.
        DWORD stored = 0, type = 0, size = sizeof(stored);
        const bool current = g_orxRegKey &&
                             RegQueryValueExA(g_orxRegKey, "mzcc_vers", NULL, &type, reinterpret_cast<BYTE*>(&stored),
                                              &size) == ERROR_SUCCESS &&
                             type == REG_DWORD && size == sizeof(stored) && stored >= kMozillaComponentVersion;
        InstallMozillaComponent(!current);
        if (!current)
            WriteSettingDword("mzcc_vers", kMozillaComponentVersion);
    } catch (...) {
    }
}
