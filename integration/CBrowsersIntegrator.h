// integration/CBrowsersIntegrator.h
#pragma once
#include <windows.h>
#include <functional>
#include "integration/BrowserRecords.h"
#include "integration/CBrowsersIntegration.h"

// The browser integration object of the application: the user's browser list, the detected
// browsers with their copies, and the operations the integration shares.  Its start-up pass runs
// once per start, before the main window exists.
class CBrowsersIntegrator {
public:
    CBrowsersIntegrator();
    virtual ~CBrowsersIntegrator();
    CBrowsersIntegrator(const CBrowsersIntegrator&) = delete;
    CBrowsersIntegrator& operator=(const CBrowsersIntegrator&) = delete;

    // The start-up pass (integration/IntegrationStartPass.cpp): decides, sets up and repairs the
    // integration before the main window exists; runs the first-run prompts; may restart the
    // computer.  The result is not used.
    int IntegrateOnStart();

    // Entries under "...\AppCompatFlags\Layers" of the root: the program's own when it names a
    // Windows version, "RUNAS" or "VISTA"; those of "Uninstall.exe" and "OrxGrHlp.exe" beside it
    // when they name a Windows version.
    static void ClearCompatibilityFlags(HKEY root, const wchar_t* exePath, const wchar_t* programFolder);

    // Detected-browser records.
    void BuildBrowserList();
    void LoadBrowserInstalls(DetectedBrowser& record, const char* subkeyName);
    void SaveBIA();
    bool GetBrowserName(int type, CString& name) const;
    static bool GetFileVersionText(const char* path, CString& text, bool fileVersion);

    // DWORDs of the settings key.
    int ReadIntFrReg(const char* valueName);
    bool SaveIntToReg(const char* valueName, int value);
    static void LogIntegrationError(const char* format, long number);

    // Internet Explorer: what it loads (helper object, download handler, context-menu entries,
    // protected-mode policies) and the click-monitoring agent.
    int IsIEIntegrated() const { return ieIntegration; }
    int SetIEIntegration(int flag, int fromList);
    int CheckIEInt();
    void IntIE();
    int RemoveOldIEEntries();
    void SetIEDownloadUI();
    void AddDAM2();
    int StartClickAgent(int unused = 0);
    void StopClickAgent();
    int IsAdvancedIntegration() const { return advancedIntegration; }

    // Files in use are replaced when the computer restarts; pending deletes of the program's own
    // files (an uninstaller's) are cancelled.
    static bool ScheduleReplaceOnReboot(const char* existingPath, const char* newPath);
    static void CancelPendingDelete(const char* path);
    static void CancelOwnPendingDeletes();

    // Mozilla-family browsers, Netscape and Opera: detection, the extension package (unpacked and
    // registered, or handed to a browser on its command line) and the offers to the user.
    void DetectBrowsers();
    bool GetDefaultBrowser(CString& path, int& type);
    static int BrowserTypeOfExe(const char* path);
    static bool IsExtensionSupported(int selector, const char* version);
    void AddDetectedBrowser(int type, const char* exePath, const char* version, int registryExtension,
                            BrowserInstall** entry);
    bool OfferExtensionInstall(BrowserInstall* entry, int type, bool interactive, bool ask);
    void InstallExtensionsInBrowsers(int unused = 0);
    int CheckExtensionVersion();
    bool ReinstallExtension(BrowserInstall* entry, int type, bool interactive);
    bool InstallMozillaComponent(bool force);
    bool InstMzExt(const char* exePath);
    int CADM(const char* siteFolder, const char* fileName);
    int AskBrowserExePath(HWND parent, BrowserInstall** entry, CString& path, int type, bool quiet);
    bool IsExtensionOfferDone();
    bool RegistryExtensionInstalled() const { return registryExtensionInstalled != 0; }
    bool Firefox15Detected() const { return firefox15Detected != 0; }
    // The first record of the type, or null.
    DetectedBrowser* FindRecord(int type) const;

    // The network driver of Windows NT.  CheckDriver's result says loaded, its flag that nothing
    // needs installing (loaded, or present with a start type other than system or automatic);
    // off NT the result is the advanced-integration flag.
    int CheckDriver(int* flag);
    bool InstallDriver();
    void EnableDriverService();
    void StartDriver();
    void StopDriver();
    static bool IsUninstallerVersionOk(const char* path, bool strict);
    // "Uninstall.exe" in the program folder, of a version that knows the driver switches.
    static bool IsDriverInstallerUsable(bool strict);
    // The installer's exit code (non-zero: done); 0 when it is not usable or did not start, or is
    // still running at the bound; 1 when its exit code cannot be read.
    static DWORD RunDriverInstaller(const char* installerSwitch);

    // The user's choice of the advanced integration from the options sheet, whose wait window
    // it closes: 1 when the change was carried out.  May restart the computer.
    int SetAdvancedIntegration(int on);
    // Internet Explorer's integration applied again as the settings say.
    void RefreshIntegration();

    // Plug-ins of old installations in the browsers' plug-in folders.
    bool GetNN6InstallDir(CString& folder);
    bool GetNN7InstallDir(CString& folder);
    bool GetMozillaInstallDir(CString& folder);
    bool GetOperaPluginDir(CString& folder);
    bool LoadTalkBackPluginDirs();
    bool DeIntegratePlugin(int codeOrIndex, bool isIndex = false);
    bool RemoveNN6Plugin();
    bool RemoveNN7Plugin();
    bool RemoveOperaPlugin();
    bool RemoveMozillaPlugins();
    void RemoveLegacyPlugins(int force);
    static int RemovePluginFiles(const char* exePath, int type);

    CBrowsersIntegration& BrowserList() { return browserList; }
    const CArray<DetectedBrowser*, DetectedBrowser*>& DetectedBrowsers() const { return detectedBrowsers; }

    // Set by the pass when the first-run offer was made: the main window then opens the welcome
    // page.
    bool firstRunIntegrationOffered = false;

private:
    friend class IntegrationStartPass;
    int SwitchOn(bool nt, bool nt6);
    int SwitchOff(bool nt, bool nt6);

    CBrowsersIntegration browserList;
    int advancedIntegration = 1;
    CArray<DetectedBrowser*, DetectedBrowser*> detectedBrowsers;
    int ieIntegration = 0;
    CArray<CString, const CString&> pluginFolders;
    BYTE extensionsOffered = 0;
    BYTE registryExtensionInstalled = 0;
    BYTE firefox15Detected = 0;
};

// What CheckDriver said when the advanced integration was switched off on NT, for the problem report.
extern int DriverLoadedAtSwitch;
extern int DriverInstalledAtSwitch;

// The problem report dialog, installed by the program; the switch offers it after switching off.
typedef void (*ProblemReportRunner)(HWND owner);
void SetProblemReportRunner(ProblemReportRunner runner);
// The installed problem report, modal to the owner; nothing when none is installed.
void RunProblemReport(HWND owner);

// HKEY_LOCAL_MACHINE, where the integration's machine-wide keys go (a scratch key in tests).
HKEY IntegrationMachineRoot();

#ifdef ORX_TEST_SEAMS
// The program that the shell opens "http" addresses with (AssocQueryStringA's answer); an empty
// function restores the shell's.  The file chooser of AskBrowserExePath: given the filter and the
// starting folder, true with the chosen path; an empty function restores the open-file dialog.
void SetHttpAssociationForTests(std::function<bool(char* path, DWORD size)> query);
void SetBrowserFileChooserForTests(std::function<bool(HWND owner, const char* filter, const char* folder, CString& path)> choose);
// The selection dialog of InstallExtensionsInBrowsers: returns IDOK or IDCANCEL and fills the two
// counters as the dialog's OK would; an empty function restores the dialog.
void SetBrowserSelectionForTests(std::function<INT_PTR(CBrowsersIntegrator& integrator, int& supported, int& unsupported)> select);
// Where the machine-wide keys of the integration go (HKEY_LOCAL_MACHINE unless set); null restores it.
void SetIntegrationMachineRootForTests(HKEY root);
// The folder that holds "WinInit.Ini" (the Windows folder unless set); null restores it.
void SetWindowsFolderForTests(const char* folder);
// The device CheckDriver opens (the platform's driver device unless set); null restores it.
void SetDriverDeviceForTests(const char* path);
#endif
