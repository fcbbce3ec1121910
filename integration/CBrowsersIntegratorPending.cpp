// integration/CBrowsersIntegratorPending.cpp
#include "integration/CBrowsersIntegrator.h"
#include "foundation/AppGlobals.h"
#include "foundation/SettingsKey.h"
#include "foundation/WindowsVersion.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kSessionManager[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const char kPendingValue[] = "PendingFileRenameOperations";
const char kRenameSection[] = "[Rename]\r\n";

// The system's lists are someone else's: bigger than this is no list we touch.
const DWORD kMaxPendingBytes = 1 << 20;
const __int64 kMaxWinInitBytes = 1 << 20;

#ifdef ORX_TEST_SEAMS
std::string g_windowsFolder;
#endif

std::string WinInitPath()
{
#ifdef ORX_TEST_SEAMS
    if (!g_windowsFolder.empty())
        return g_windowsFolder + "\\WinInit.Ini";
#endif
    char folder[MAX_PATH] = "";
    UINT n = GetWindowsDirectoryA(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return std::string();
    return std::string(folder) + "\\WinInit.Ini";
}

std::string ShortPath(const char* path)
{
    char shortPath[MAX_PATH] = "";
    DWORD n = GetShortPathNameA(path, shortPath, MAX_PATH);
    return n && n < MAX_PATH ? std::string(shortPath) : std::string(path);
}

// "WinInit.Ini" whole, opened for reading and writing (created when missing).
class WinInitFile {
public:
    ~WinInitFile()
    {
        if (m_file != INVALID_HANDLE_VALUE)
            CloseHandle(m_file);
    }
    bool Open()
    {
        const std::string path = WinInitPath();
        if (path.empty())
            return false;
        m_file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        LARGE_INTEGER size = {};
        if (m_file == INVALID_HANDLE_VALUE || !GetFileSizeEx(m_file, &size) || size.QuadPart > kMaxWinInitBytes)
            return false;
        text.resize(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        return text.empty() || (ReadFile(m_file, &text[0], static_cast<DWORD>(text.size()), &got, NULL) &&
                                got == text.size());
    }
    bool Write()
    {
        DWORD written = 0;
        SetFilePointer(m_file, 0, NULL, FILE_BEGIN);
        if (!text.empty() && (!WriteFile(m_file, text.data(), static_cast<DWORD>(text.size()), &written, NULL) ||
                              written != text.size()))
            return false;
        return SetEndOfFile(m_file) != FALSE;
    }
    std::string text;

private:
    HANDLE m_file = INVALID_HANDLE_VALUE;
};

bool StartsWithNoCase(const std::string& text, size_t at, const std::string& prefix)
{
    return text.size() - at >= prefix.size() &&
           CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, text.data() + at, static_cast<int>(prefix.size()),
                          prefix.data(), static_cast<int>(prefix.size())) == CSTR_EQUAL;
}

void CancelWinInitDelete(const char* path)
{
    WinInitFile file;
    if (!file.Open())
        return;
    size_t section = file.text.find(kRenameSection);
    if (section == std::string::npos)
        return;
    const std::string pattern = std::string("NUL=") + path + "\r\n";
    bool changed = false;
    for (size_t line = section + std::strlen(kRenameSection); line < file.text.size();) {
        if (file.text[line] == '[')
            break;
        if (StartsWithNoCase(file.text, line, pattern)) {
            file.text.erase(line, pattern.size());
            changed = true;
            continue;
        }
        size_t end = file.text.find('\n', line);
        if (end == std::string::npos)
            break;
        line = end + 1;
    }
    if (changed)
        file.Write();
}

// The pending list as pairs of strings (source, destination).  False for anything that is not
// exactly pairs of terminated strings, the list's own final terminator allowed: such a list is
// left as it is.
bool SplitPairs(const std::vector<char>& data, std::vector<std::pair<size_t, size_t>>& strings)
{
    size_t at = 0;
    while (at < data.size()) {
        if (strings.size() % 2 == 0 && data.size() - at == 1 && data[at] == '\0')
            return true;  // the list's final empty string
        const void* zero = std::memchr(&data[at], '\0', data.size() - at);
        if (!zero)
            return false;
        size_t end = static_cast<const char*>(zero) - &data[0];
        strings.push_back({at, end - at});
        at = end + 1;
    }
    return strings.size() % 2 == 0;
}

void CancelRegistryDelete(const char* path)
{
    HKEY key = NULL;
    if (RegOpenKeyExA(IntegrationMachineRoot(), kSessionManager, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, kPendingValue, NULL, &type, NULL, &size) != ERROR_SUCCESS || type != REG_MULTI_SZ ||
        size < 2 || size > kMaxPendingBytes) {
        RegCloseKey(key);
        return;
    }
    std::vector<char> data(size);
    DWORD got = size;
    std::vector<std::pair<size_t, size_t>> strings;
    if (RegQueryValueExA(key, kPendingValue, NULL, &type, reinterpret_cast<BYTE*>(&data[0]), &got) != ERROR_SUCCESS ||
        type != REG_MULTI_SZ || got != size || !SplitPairs(data, strings)) {
        RegCloseKey(key);
        return;
    }
    const std::string source = std::string("\\??\\") + path;
    std::vector<char> kept;
    bool removed = false;
    for (size_t i = 0; i + 1 < strings.size(); i += 2) {
        const std::string name(&data[strings[i].first], strings[i].second);
        // Only a delete (an empty destination) of this very file goes; renames stay.
        if (strings[i + 1].second == 0 && name.size() == source.size() && StartsWithNoCase(name, 0, source)) {
            removed = true;
            continue;
        }
        for (size_t k = i; k <= i + 1; ++k)
            kept.insert(kept.end(), data.begin() + strings[k].first,
                        data.begin() + strings[k].first + strings[k].second + 1);
    }
    if (removed) {
        kept.push_back('\0');
        RegSetValueExA(key, kPendingValue, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(kept.data()),
                       static_cast<DWORD>(kept.size()));
    }
    RegCloseKey(key);
}

} // namespace

#ifdef ORX_TEST_SEAMS
void SetWindowsFolderForTests(const char* folder)
{
    g_windowsFolder = folder ? folder : "";
}
#endif

bool CBrowsersIntegrator::ScheduleReplaceOnReboot(const char* existingPath, const char* newPath)
{
    if (g_isNtFamily && MoveFileExA(existingPath, newPath, MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING))
        return true;
    const std::string line = ShortPath(newPath) + "=" + ShortPath(existingPath) + "\r\n";
    WinInitFile file;
    if (!file.Open())
        return false;
    if (file.text.find(line) != std::string::npos)
        return true;
    size_t section = file.text.find(kRenameSection);
    if (section != std::string::npos)
        file.text.insert(section + std::strlen(kRenameSection), line);
    else
        file.text += kRenameSection + line;
    return file.Write();
}

void CBrowsersIntegrator::CancelPendingDelete(const char* path)
{
    if (g_isNtFamily)
        CancelRegistryDelete(path);
    else
        CancelWinInitDelete(path);
}

void CBrowsersIntegrator::CancelOwnPendingDeletes()
{
    try {
        char system[MAX_PATH] = "";
        UINT n = GetSystemDirectoryA(system, MAX_PATH);
        if (n > 0 && n < MAX_PATH) {
            for (const char* format : {"%s\\drivers\\orxtdi.sys", "%s\\drivers\\orxwfp.sys"}) {
                char path[MAX_PATH * 2];
                std::snprintf(path, sizeof(path), format, system);
                CancelPendingDelete(path);
            }
        }
        InitProgramFolder();
        if (g_programFolderKnown) {
            for (const char* name : {"OrxIECC.dll", "OrxGetAll.dll", "orxmkb.dll", "OrxApp.exe", "OrxAppTypeInfo.tlb",
                                     "Uninstall.exe", "orxmbc.dll", "IEExt.htm", "IEGetAll.htm", "orxmzcc.xpi",
                                     "OrxShellExt.dll", "OrxShellExt64.dll", "orxbrbtn.dll", "orxbrbtn64.dll"})
                CancelPendingDelete((std::string(static_cast<const char*>(g_programFolder)) + name).c_str());
        }
        if (g_userDataFolder.GetLength() == 0)
            InitUserDataFolder();
        if (g_userDataFolder.GetLength() > 0) {
            for (const char* format : {"%s%s\\components\\orxmzcc.dll", "%s%s\\components2\\orxmzcc.dll",
                                       "%s%s\\components\\iOrxMzCC.xpt", "%s%s\\chrome\\orxmzcc.jar",
                                       "%s%s\\chrome.manifest"}) {
                char path[MAX_PATH * 2];
                std::snprintf(path, sizeof(path), format, static_cast<const char*>(g_userDataFolder), "orxmzcc3");
                CancelPendingDelete(path);
            }
        }
    } catch (...) {
    }
}
