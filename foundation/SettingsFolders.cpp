// foundation/SettingsFolders.cpp
// The program, data and desktop folders the settings key and start-up rely on.
#include "foundation/SettingsKey.h"
#include "foundation/AppGlobals.h"
#include "foundation/ElevatedFileOps.h"
#include "foundation/FixedText.h"
#include "foundation/ShellFolders.h"
#include "foundation/ShellPathName.h"
#include "foundation/WideString.h"
#include "foundation/WindowsVersion.h"
#include "platform/OrxMessageBox.h"
#include "platform/TextHelpers.h"
#include "platform/mfc/CException.h"
#include <shlobj.h>
#include <cwchar>
#include <cstring>
#include <string>

namespace {

const LangTextId kDesktopWarningText = 20922;
const LangTextId kDesktopWarningCaption = 20923;

// "<base>\Orx", created; true when it exists.
bool MakeDataFolderUnder(CString base, CString& candidate)
{
    if (!IsFullPath(base))  // "Orx" alone would be a folder of the current directory
        return false;
    AddFinalBackslash(base);
    candidate = base + "Orx";
    CreateDirectoryA(candidate, NULL);
    return FolderExists(candidate);
}

bool StoredDataFolder(CString& folder)
{
    if (!g_orxRegKey)
        OpenGlobalOrxRegKey();
    char buffer[261];
    DWORD size = 260;
    if (RegQueryValueExA(g_orxRegKey, "AppDataOrxFolder", NULL, NULL, reinterpret_cast<BYTE*>(buffer), &size) !=
        ERROR_SUCCESS)
        return false;
    buffer[size < 260 ? size : 260] = 0;
    // A relative text would name a folder of whatever the current directory is.
    if (!IsFullPath(buffer) || !FolderExists(buffer))
        return false;
    // Everyone appends file names straight to the folder, so a value typed without its final
    // backslash still has to give one.
    folder = buffer;
    AddFinalBackslash(folder);
    return true;
}

// LocalPathW is REG_NONE text written by other code: it may be unterminated or of odd length, so it
// is read into a zeroed buffer one character larger and taken only when its shape is right.
bool ReadLocalPathW(WideString& folder)
{
    wchar_t buffer[261];
    ZeroMemory(buffer, sizeof(buffer));
    DWORD size = 520;
    DWORD type = 0;
    if (RegQueryValueExA(g_orxRegKey, "LocalPathW", NULL, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
        ERROR_SUCCESS)
        return false;
    if (type != REG_NONE || size > 520 || size % 2 != 0)
        return false;
    buffer[260] = 0;
    if (!buffer[0])
        return false;
    folder.Assign(buffer);
    return true;
}

} // namespace

int InitProgramFolder()
{
    if (g_programFolderKnown)
        return 1;
    try {
        char path[521];
        DWORD n = GetModuleFileNameA(NULL, path, 520);
        if (n == 0)
            return 0;
        path[n < 520 ? n : 520] = 0;
        CString exePath(path);
        if (exePath.Find('~') >= 0)
            exePath = GetShellPathName(exePath);
        int slash = exePath.ReverseFind('\\');
        if (slash < 0)
            return 0;
        g_exePath = exePath;
        g_programFolder = exePath.Left(slash + 1);
        wchar_t wide[MAX_PATH * 4] = L"";
        DWORD w = GetModuleFileNameW(NULL, wide, MAX_PATH * 4 - 1);
        if (w == 0 || w >= MAX_PATH * 4 - 1)
            return 0;
        wide[w] = L'\0';
        wchar_t longer[MAX_PATH * 4] = L"";
        if (wcschr(wide, L'~')) {
            DWORD l = GetLongPathNameW(wide, longer, MAX_PATH * 4);
            if (l > 0 && l < MAX_PATH * 4)
                lstrcpynW(wide, longer, MAX_PATH * 4);
        }
        const wchar_t* last = wcsrchr(wide, L'\\');
        if (!last)
            return 0;
        g_exePathW = wide;
        wide[last - wide + 1] = L'\0';
        g_programFolderW = wide;
        g_programFolderKnown = true;
        return 1;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    return 0;
}

int InitUserDataFolder()
{
    try {
        CString stored;
        if (StoredDataFolder(stored)) {
            g_userDataFolder = stored;
            return 1;
        }
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }

    try {
        EnsureWindowsVersionFlags();
        CString candidate, base;
        bool exists = false;
        if (g_isNtFamily && (GetShellFolderPath(CSIDL_APPDATA, base) || ReadShellFoldersValue("AppData", base)))
            exists = MakeDataFolderUnder(base, candidate);
        if (!exists) {
            base = GetWindowsFolder();
            if (!base.IsEmpty()) {
                MakeDataFolderUnder(base, candidate);
                CString user = GetUserNameOrDefault();
                if (user.GetLength() > 32)
                    user = user.Left(31);
                candidate += "\\";
                candidate += user;
                CreateDirectoryA(candidate, NULL);
                exists = FolderExists(candidate);
            }
        }
        if (!exists && InitProgramFolder()) {
            candidate = g_programFolder;
            exists = FolderExists(candidate);
        }
        if (candidate.Find('~') >= 0)
            candidate = GetShellPathName(candidate);
        AddFinalBackslash(candidate);
        g_userDataFolder = candidate;
        WriteSettingString("AppDataOrxFolder", candidate);
        return FolderExists(candidate) ? 1 : 0;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    return 0;
}

bool GetDefaultDownloadFolder(WideString& folder)
{
    if (!OpenGlobalOrxRegKey())
        return false;
    if (ReadLocalPathW(folder))
        return true;
    CString ansi = ReadSettingString("LocalPath", NULL);
    if (!ansi.IsEmpty()) {
        folder.AssignMultiByte(ansi, CP_ACP);
        return true;
    }
    if (g_isVistaOrLater) {
        WideString downloads;
        if (GetKnownFolderPath(kFolderIdDownloads, downloads)) {
            AddFinalBackslashW(downloads);
            folder.Assign(downloads.GetText());
            return true;
        }
    }
    CString documents;
    if (!ReadShellFoldersValue("Personal", documents))
        return false;
    AddFinalBackslash(documents);
    WideString wideDocuments;
    wideDocuments.AssignMultiByte(documents, CP_ACP);
    WideString downloads(wideDocuments);
    downloads.Append(L"Downloads\\");
    CreateDirectoryElevated(downloads.GetText(), 0);
    folder.Assign(FolderExistsW(downloads.GetText()) ? downloads.GetText() : wideDocuments.GetText());
    return true;
}

bool CheckNotOnDesktop(const wchar_t* filePath)
{
    if (!filePath)
        return true;
    WideString desktop;
    if (!g_isVistaOrLater || !GetKnownFolderPath(kFolderIdDesktop, desktop)) {
        CString value;
        if (!ReadShellFoldersValue("Desktop", value))
            return true;
        desktop.AssignMultiByte(value, CP_ACP);
        if (desktop.IsEmpty())
            return true;
    }
    AddFinalBackslashW(desktop);

    const wchar_t* slash = std::wcsrchr(filePath, L'\\');
    if (!slash)
        return true;
    const std::wstring folder(filePath, static_cast<size_t>(slash - filePath) + 1);
    if (_wcsicmp(folder.c_str(), desktop.GetText()) != 0)
        return true;
    OrxMessageBox(GetDesktopWindow(), GetFixedText(kDesktopWarningText), GetFixedText(kDesktopWarningCaption),
                  MB_OK | MB_ICONWARNING | MB_SYSTEMMODAL);
    return false;
}

bool IsWow64()
{
    typedef BOOL(WINAPI * IsWow64ProcessFn)(HANDLE, PBOOL);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    IsWow64ProcessFn isWow64Process =
        kernel ? reinterpret_cast<IsWow64ProcessFn>(GetProcAddress(kernel, "IsWow64Process")) : NULL;
    if (!isWow64Process)
        return false;
    BOOL wow64 = FALSE;
    return isWow64Process(GetCurrentProcess(), &wow64) && wow64;
}
