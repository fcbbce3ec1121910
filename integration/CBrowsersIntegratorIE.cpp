// integration/CBrowsersIntegratorIE.cpp
#include "integration/CBrowsersIntegrator.h"
#include "integration/BrowserAddOnContract.h"
#include "integration/BrowserRegistryText.h"
#include "integration/MenuExtRegistrar.h"
#include "foundation/AppGlobals.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/SettingsKey.h"
#include <string>

namespace {

const char kHelperKeyPath[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\"
    ORX_IE_HELPER_CLSID;
const char kDownloadHandler[] = ORX_IE_DOWNLOAD_HANDLER_CLSID;
const char kIEKeyPath[] = "Software\\Microsoft\\Internet Explorer";
const char kLowRights[] = "Software\\Microsoft\\Internet Explorer\\Low Rights";
const char kNameSpaceHandler[] = "Software\\Classes\\PROTOCOLS\\Name-Space Handler\\";
const char kClickAgentTitle[] = "Orx agent for click monitoring in IE-based browsers";
const char kClickAgentFile[] = "ClickAgent.exe";

HKEY g_machineRoot = NULL;

HKEY MachineRoot()
{
    return g_machineRoot ? g_machineRoot : HKEY_LOCAL_MACHINE;
}

} // namespace

HKEY IntegrationMachineRoot()
{
    return MachineRoot();
}

namespace {

// The helper object's key in one view: present with "NoExplorer" = 1.
bool HelperRegistered(REGSAM view)
{
    HKEY key = NULL;
    if (RegOpenKeyExA(MachineRoot(), kHelperKeyPath, 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return false;
    bool ok = ReadRegDword(key, "NoExplorer", 0) == 1;
    RegCloseKey(key);
    return ok;
}

void WriteHelper(REGSAM view)
{
    HKEY key = NULL;
    LONG result = RegCreateKeyExA(MachineRoot(), kHelperKeyPath, 0, NULL, 0, KEY_ALL_ACCESS | view, NULL, &key, NULL);
    if (result == ERROR_SUCCESS) {
        result = WriteRegText(key, "", "Orx Helper");
        if (result == ERROR_SUCCESS)
            result = WriteRegDword(key, "NoExplorer", 1);
        RegCloseKey(key);
    }
    // Without administrator rights the registration is left to a later start.
    if (result != ERROR_SUCCESS && result != ERROR_ACCESS_DENIED)
        CBrowsersIntegrator::LogIntegrationError("Err %ld CBIr::IntIE, s7\n", result);
}

void WritePolicy(const char* path, const char* appName, const char* appPath)
{
    HKEY key = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL) != ERROR_SUCCESS)
        return;
    WriteRegText(key, "AppName", appName);
    WriteRegText(key, "AppPath", appPath);
    WriteRegDword(key, "Policy", 3);
    RegCloseKey(key);
}

bool CreateKeyOnly(const char* path)
{
    HKEY key = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

std::string ClickAgentPath()
{
    InitProgramFolder();
    return g_programFolderKnown ? std::string(static_cast<const char*>(g_programFolder)) + kClickAgentFile
                                : std::string();
}

// The window belongs to our own agent: another program's window of the same title gets nothing.
bool IsOurAgentWindow(HWND window)
{
    char title[260] = "";
    if (GetWindowTextA(window, title, 259) <= 0 || lstrcmpA(title, kClickAgentTitle) != 0)
        return false;
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process)
        return false;
    char image[MAX_PATH * 2] = "";
    DWORD size = sizeof(image) - 1;
    BOOL named = QueryFullProcessImageNameA(process, 0, image, &size);
    CloseHandle(process);
    const std::string agent = ClickAgentPath();
    return named && !agent.empty() && lstrcmpiA(image, agent.c_str()) == 0;
}

BOOL CALLBACK FindAgentWindow(HWND window, LPARAM found)
{
    if (!IsOurAgentWindow(window))
        return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

} // namespace

#ifdef ORX_TEST_SEAMS
void SetIntegrationMachineRootForTests(HKEY root)
{
    g_machineRoot = root;
}
#endif

int CBrowsersIntegrator::SetIEIntegration(int flag, int fromList)
{
    ieIntegration = flag;
    if (flag == 1 && !CheckIEInt())
        IntIE();
    if (!fromList || advancedIntegration)
        return 1;
    SaveIntToReg("IntegrateMIE", flag);
    HKEY key = NULL;
    if (g_orxRegKey &&
        RegCreateKeyExA(g_orxRegKey, "OrxBI\\IEXPLORE", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL) == ERROR_SUCCESS) {
        WriteRegDword(key, "int", static_cast<DWORD>(flag));
        RegCloseKey(key);
    }
    return 1;
}

int CBrowsersIntegrator::CheckIEInt()
{
    try {
        if (!HelperRegistered(0))
            return 0;
        return !IsWow64() || HelperRegistered(KEY_WOW64_64KEY) ? 1 : 0;
    } catch (...) {
        GlobalErrorLog().Write("Unkerrin CBIr::CheckIEInt()\n", 1);
        return 0;
    }
}

void CBrowsersIntegrator::IntIE()
{
    InitProgramFolder();
    HKEY menuExt = NULL;
    LONG result = RegCreateKeyExA(HKEY_CURRENT_USER, kIEMenuExtKeyPath, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &menuExt, NULL);
    if (result != ERROR_SUCCESS) {
        LogIntegrationError("Error %ld opening MenuExt key during CBIr::IntIE()\r\n", result);
    } else {
        HKEY entry = NULL;
        result = RegCreateKeyExA(menuExt, "Download with Orx", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &entry, NULL);
        if (result != ERROR_SUCCESS) {
            LogIntegrationError("Error %ld creating MenuExt key during CBIr::IntIE()\r\n", result);
        } else {
            const std::string page = std::string(static_cast<const char*>(g_programFolder)) + kIEContextPages[0];
            WriteRegText(entry, "", page.c_str());
            WriteRegDword(entry, "contexts", 243);
            RegCloseKey(entry);
        }
        RegCloseKey(menuExt);
    }
    WriteHelper(0);
    if (IsWow64())
        WriteHelper(KEY_WOW64_64KEY);
}

int CBrowsersIntegrator::RemoveOldIEEntries()
{
    HKEY menuExt = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kIEMenuExtKeyPath, 0, KEY_ALL_ACCESS, &menuExt) == ERROR_SUCCESS) {
        RegDeleteKeyA(menuExt, "Download with OrxApp");
        RegCloseKey(menuExt);
    }
    HKEY handlers = NULL;
    if (RegOpenKeyExA(MachineRoot(), kNameSpaceHandler, 0, KEY_ALL_ACCESS, &handlers) != ERROR_SUCCESS)
        return 0;
    const struct {
        const char* protocol;
        const char* names[2];
    } old[] = {{"http\\", {"zzx", "TDA"}}, {"https\\", {"zzx", nullptr}}, {"ftp\\", {"zzx", "TDA"}}};
    for (const auto& o : old) {
        // Other software's protocol keys are opened, never created.
        HKEY protocol = NULL;
        if (RegOpenKeyExA(handlers, o.protocol, 0, KEY_ALL_ACCESS, &protocol) != ERROR_SUCCESS)
            continue;
        for (const char* name : o.names)
            if (name)
                RegDeleteKeyA(protocol, name);
        RegCloseKey(protocol);
    }
    RegCloseKey(handlers);
    return 1;
}

void CBrowsersIntegrator::SetIEDownloadUI()
{
    const int flag = browserList.GetIntegrateFlag("IEXPLORE");
    for (HKEY root : {HKEY_CURRENT_USER, MachineRoot()}) {
        HKEY key = NULL;
        if (RegOpenKeyExA(root, kIEKeyPath, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
            continue;
        DWORD type = 0, size = 0;
        bool present = RegQueryValueExA(key, "DownloadUI", NULL, &type, NULL, &size) == ERROR_SUCCESS;
        CString current = ReadBoundedRegText(key, "DownloadUI", 1024, "\x01");
        if (!present || (flag && current != kDownloadHandler))
            WriteRegText(key, "DownloadUI", kDownloadHandler);
        RegCloseKey(key);
    }
}

void CBrowsersIntegrator::AddDAM2()
{
    try {
        MenuExtRegistrar registrar;
        registrar.Register();
        if (!CreateKeyOnly(kLowRights))
            return;
        char exe[MAX_PATH * 2] = "";
        DWORD n = GetModuleFileNameA(NULL, exe, sizeof(exe) - 1);
        if (n == 0 || n >= sizeof(exe) - 1) {
            LogIntegrationError("Err %ld GetMdlFN in AddDAM2\n", static_cast<long>(GetLastError()));
            return;
        }
        InitProgramFolder();
        std::string folder = static_cast<const char*>(g_programFolder);
        const std::string exePath = static_cast<const char*>(g_exePath);
        const std::string fileName = exePath.substr(folder.size());
        if (!folder.empty() && folder.back() == '\\')
            folder.pop_back();
        const std::string policies = std::string(kLowRights) + "\\ElevationPolicy";
        if (CreateKeyOnly(policies.c_str())) {
            WritePolicy((policies + "\\{D285AABD-678F-4E59-8679-0A1DE37C051E}").c_str(), fileName.c_str(),
                        folder.c_str());
            WritePolicy((policies + "\\{3B12FD11-7A00-41F6-A428-AB0477075B1E}").c_str(), kClickAgentFile,
                        folder.c_str());
        }
        const std::string dragDrop = std::string(kLowRights) + "\\DragDrop";
        if (CreateKeyOnly(dragDrop.c_str()))
            WritePolicy((dragDrop + "\\{59230E88-275E-4084-936D-80E2710C37E6}").c_str(), fileName.c_str(),
                        folder.c_str());
    } catch (...) {
    }
}

int CBrowsersIntegrator::StartClickAgent(int)
{
    try {
        if (ReadSettingDword("RunClickAgent", 1) == 0)
            return 0;
        const std::string path = ClickAgentPath();
        if (path.empty() || GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
            return 0;
        std::string commandLine = "\"" + path + "\"";
        std::string folder = static_cast<const char*>(g_programFolder);
        STARTUPINFOA startup = {};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_FORCEOFFFEEDBACK;
        startup.wShowWindow = SW_HIDE;
        PROCESS_INFORMATION process = {};
        // No inherited handles: the agent lives on after the program and must hold none of its files.
        if (!CreateProcessA(path.c_str(), &commandLine[0], NULL, NULL, FALSE, CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS,
                            NULL, folder.c_str(), &startup, &process))
            return 0;
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return 1;
    } catch (...) {
        GlobalErrorLog().Write("CAG err 2\n", 1);
        return 0;
    }
}

void CBrowsersIntegrator::StopClickAgent()
{
    HWND window = FindWindowA(NULL, kClickAgentTitle);
    if (!window || !IsOurAgentWindow(window)) {
        window = NULL;
        EnumWindows(FindAgentWindow, reinterpret_cast<LPARAM>(&window));
    }
    if (window)
        PostMessageA(window, WM_CLOSE, 0, 0);
}
