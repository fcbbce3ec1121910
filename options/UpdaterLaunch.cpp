// options/UpdaterLaunch.cpp
#include "options/UpdaterLaunch.h"
#include "foundation/ElevatedFileOps.h"
#include "foundation/FixedText.h"
#include "foundation/ProgramPointers.h"
#include "foundation/SettingsKey.h"
#include "foundation/WindowsVersion.h"
#include <shellapi.h>
#include <string>
#include <vector>

namespace {

const char kLayersKey[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers";
const UINT ID_EXIT = 32772;
const UINT kCloseAnswerMs = 1000;

InstanceReleaser g_releaser = nullptr;

void DeleteLayerValue(HKEY root, REGSAM view, const wchar_t* updaterPath)
{
    HKEY key = NULL;
    if (RegOpenKeyExA(root, kLayersKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE | view, &key) != ERROR_SUCCESS)
        return;
    if (RegQueryValueExW(key, updaterPath, NULL, NULL, NULL, NULL) == ERROR_SUCCESS)
        RegDeleteValueW(key, updaterPath);
    RegCloseKey(key);
}

struct ManualSearch {
    std::wstring caption;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectManual(HWND window, LPARAM parameter)
{
    ManualSearch* search = reinterpret_cast<ManualSearch*>(parameter);
    // The caption as the window manager keeps it: asking the window could wait on a hung thread.
    wchar_t title[128] = L"";
    InternalGetWindowText(window, title, 128);
    if (search->caption == title)
        search->found.push_back(window);
    return TRUE;
}

std::wstring Caption(int id)
{
    const char* text = GetFixedText(id);
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, NULL, 0);
    std::vector<wchar_t> wide(n > 0 ? n : 1, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), n);
    return wide.data();
}

} // namespace

void RemoveUpdaterCompatibilityEntries(const wchar_t* updaterPath)
{
    if (!g_isVistaOrLater || !updaterPath)
        return;
    DeleteLayerValue(HKEY_CURRENT_USER, 0, updaterPath);
    DeleteLayerValue(HKEY_LOCAL_MACHINE, IsWow64() ? KEY_WOW64_64KEY : 0, updaterPath);
}

int CloseHelpViewers(int rounds)
{
    ManualSearch search;
    search.caption = Caption(20166);
    for (int round = 0; round < rounds; ++round) {
        search.found.clear();
        EnumWindows(&CollectManual, reinterpret_cast<LPARAM>(&search));
        if (search.found.empty())
            return 0;
        // A window that does not answer (a hung viewer, another program's) is not waited for.
        for (HWND window : search.found) {
            DWORD_PTR ignored = 0;
            SendMessageTimeoutW(window, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, kCloseAnswerMs, &ignored);
        }
    }
    search.found.clear();
    EnumWindows(&CollectManual, reinterpret_cast<LPARAM>(&search));
    return (int)search.found.size();
}

bool StartUpdater(const wchar_t* path, const wchar_t* folder)
{
    if (!path || !folder || !FileExistsElevated(path, 1))
        return false;
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.hwnd = NULL;
    info.lpVerb = L"open";
    info.lpFile = path;
    info.lpDirectory = folder;
    info.nShow = SW_SHOWNORMAL;
    return ShellExecuteExW(&info) != FALSE;
}

void SetInstanceReleaser(InstanceReleaser releaser)
{
    g_releaser = releaser;
}

void ExitForUpdater()
{
    if (g_releaser)
        g_releaser();
    HWND main = MainWindowHandle;
    if (main && IsWindow(main))
        SendMessageA(main, WM_COMMAND, ID_EXIT, 0);
}
