// app/UiWorkerThreads.cpp
#include "app/UiWorkerThreads.h"
#include "app/COrxListCtrl.h"
#include "app/MainWndCommands.h"
#include "app/ShellIntegration.h"
#include "engine/CSessionsArray.h"
#include "engine/SessionManager.h"
#include "foundation/ElevatedFileOps.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/SettingsKey.h"
#include "foundation/WindowsVersion.h"
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>
#include <cstring>

namespace {

// The 64-bit shell modules are registered once per run by the first pass of an elevated program.
volatile LONG g_shell64RegistrationPending = 1;

} // namespace

BOOL SetListItemTextW(HWND list, int subItem, int item, const wchar_t* text)
{
    LVITEMW cell = {};
    cell.iSubItem = subItem;
    cell.pszText = const_cast<wchar_t*>(text ? text : L"");
    return SendMessageW(list, LVM_SETITEMTEXTW, item, reinterpret_cast<LPARAM>(&cell)) != FALSE;
}

DWORD GetFileAttributesWide(const wchar_t* path)
{
    if (!path)
        return INVALID_FILE_ATTRIBUTES;
    if (g_isNtFamily)
        return GetFileAttributesW(path);
    char narrow[MAX_PATH * 2] = "";
    if (!WideCharToMultiByte(CP_ACP, 0, path, -1, narrow, sizeof(narrow) - 1, NULL, NULL))
        return INVALID_FILE_ATTRIBUTES;
    return GetFileAttributesA(narrow);
}

bool StartIconPass(HWND mainWindow, CSessionsArray& downloads, int first)
{
    IconPass* pass = new IconPass{mainWindow, {}};
    for (int i = first < 0 ? 0 : first; i < downloads.GetSize(); ++i)
        if (SessionManager* d = downloads.GetDownload(i))
            pass->items.push_back({d->id, COrxListCtrl::IconQueryName(d)});
    HANDLE thread = CreateThread(NULL, 0, SetIconsOnUrlListProc, pass, CREATE_SUSPENDED, NULL);
    if (!thread) {
        delete pass;
        return false;
    }
    SetThreadPriority(thread, THREAD_PRIORITY_LOWEST);
    ResumeThread(thread);
    CloseHandle(thread);
    return true;
}

DWORD WINAPI SetIconsOnUrlListProc(LPVOID parameter)
{
    IconPass* pass = static_cast<IconPass*>(parameter);
    HRESULT com = CoInitialize(NULL);
    try {
        for (const IconPassItem& item : pass->items) {
            int icon = -1;
            if (g_isNtFamily) {
                SHFILEINFOW info = {};
                if (SHGetFileInfoW(item.name.c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof(info),
                                   SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES | SHGFI_SMALLICON))
                    icon = info.iIcon;
            } else {
                char narrow[MAX_PATH * 2] = "";
                WideCharToMultiByte(CP_ACP, 0, item.name.c_str(), -1, narrow, sizeof(narrow) - 1, NULL, NULL);
                SHFILEINFOA info = {};
                if (std::strchr(narrow, '?'))
                    icon = 0;
                else if (SHGetFileInfoA(narrow, FILE_ATTRIBUTE_NORMAL, &info, sizeof(info),
                                        SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES | SHGFI_SMALLICON))
                    icon = info.iIcon;
            }
            if (!IsWindow(pass->mainWindow))
                break;
            if (icon >= 0)
                PostMessageA(pass->mainWindow, WM_SET_ITEM_ICON, static_cast<WPARAM>(icon), item.id);
        }
        if (InterlockedExchange(&g_shell64RegistrationPending, 0) && g_isVistaOrLater && IsWow64() &&
            IsProcessElevated())
            RunShellIntegration(false, true);
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during SetIconsOnUrlListProc()\r\n", 1);
    }
    delete pass;
    if (SUCCEEDED(com))
        CoUninitialize();
    return 1;
}
