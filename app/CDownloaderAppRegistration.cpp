// app/CDownloaderAppRegistration.cpp
// First-run defaults, the link receiver's COM registration and the end of a stale instance.
#include "app/CDownloaderApp.h"
#include "app/SingleInstance.h"
#include "foundation/AppGlobals.h"
#include "foundation/SettingsKey.h"
#include "foundation/ShellPathName.h"
#include "foundation/WideString.h"
#include "foundation/WindowsVersion.h"
#include "platform/mfc/CException.h"
#include <psapi.h>
#include <cstring>
#include <cwchar>
#include <string>
#include <ctime>
#include <vector>

namespace {

const char kExtensionsDefault[] =
    "3GP 7Z AAC ACE AIF ARJ ASF AVI BIN BZ2 EXE GZ GZIP IMG ISO LZH M4A M4V MKV MOV MP3 MP4 MPA MPE MPEG MPG MSI "
    "MSU OGG OGV PDF PLJ PPS PPT QT R0* R1* RA RAR RM SEA SIT SITX TAR TIF TIFF WAV WMA WMV Z ZIP";
const char kClassId[] = "{81F8E301-27A9-404C-B967-2F6AA571C681}";
const char kProgId[] = "OrxApp.COrxLinkTransmitter";

class RegKey {
public:
    RegKey() : m_key(NULL) {}
    ~RegKey() { Close(); }
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;
    bool Create(HKEY root, const char* path)
    {
        Close();
        return RegCreateKeyExA(root, path, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &m_key, NULL) == ERROR_SUCCESS;
    }
    void Close()
    {
        if (m_key)
            RegCloseKey(m_key);
        m_key = NULL;
    }
    HKEY Get() const { return m_key; }
    bool Has(const char* name) const { return m_key && RegQueryValueExA(m_key, name, NULL, NULL, NULL, NULL) == ERROR_SUCCESS; }
    bool SetString(const char* name, const char* value) const
    {
        return m_key && RegSetValueExA(m_key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                       static_cast<DWORD>(std::strlen(value) + 1)) == ERROR_SUCCESS;
    }
    // Paths go through the wide calls: a folder outside the ANSI code page keeps its name.
    bool SetWideString(const char* name, const wchar_t* value) const
    {
        WideString wideName;
        if (name)
            wideName.AssignMultiByte(name, CP_ACP);
        return m_key && RegSetValueExW(m_key, name ? wideName.GetText() : NULL, 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>(value),
                                       static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
    // A REG_SZ of at most 260 characters; empty when missing or of another type.
    std::wstring ReadWideString(const char* name) const
    {
        WideString wideName;
        wideName.AssignMultiByte(name, CP_ACP);
        wchar_t buffer[261] = L"";
        DWORD size = 260 * sizeof(wchar_t), type = 0;
        if (!m_key || RegQueryValueExW(m_key, wideName.GetText(), NULL, &type, reinterpret_cast<BYTE*>(buffer),
                                       &size) != ERROR_SUCCESS ||
            (type != REG_SZ && type != REG_EXPAND_SZ))
            return std::wstring();
        buffer[size / sizeof(wchar_t) < 260 ? size / sizeof(wchar_t) : 260] = L'\0';
        return buffer;
    }
    bool SetDword(const char* name, DWORD value) const
    {
        return m_key && RegSetValueExA(m_key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)) ==
                            ERROR_SUCCESS;
    }
    void SetDwordWhenMissing(const char* name, DWORD value) const
    {
        if (m_key && !Has(name))
            SetDword(name, value);
    }
    // A REG_SZ of at most 260 bytes; empty when missing or of another type.
    CString ReadString(const char* name) const
    {
        char buffer[261] = "";
        DWORD size = 260, type = 0;
        if (!m_key || RegQueryValueExA(m_key, name, NULL, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
            (type != REG_SZ && type != REG_EXPAND_SZ))
            return CString();
        buffer[size < 260 ? size : 260] = '\0';
        return CString(buffer);
    }
    bool ReadDword(const char* name, DWORD& value) const
    {
        DWORD size = sizeof(value), type = 0;
        return m_key && RegQueryValueExA(m_key, name, NULL, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
               type == REG_DWORD;
    }

private:
    HKEY m_key;
};

// The path lies in the folder or is the folder itself.
bool IsInsideFolder(const CString& path, CString folder)
{
    if (folder.IsEmpty())
        return false;
    if (folder[folder.GetLength() - 1] == '\\')
        folder = folder.Left(folder.GetLength() - 1);
    if (path.GetLength() < folder.GetLength() || _strnicmp(path, folder, folder.GetLength()) != 0)
        return false;
    char next = path[folder.GetLength()];
    return next == '\0' || next == '\\';
}

void WriteTempPath(const RegKey& key)
{
    if (key.Has("TempPath")) {
        CString programFiles;
        HKEY hklm = NULL;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0, KEY_READ, &hklm) ==
            ERROR_SUCCESS) {
            char buffer[261] = "";
            DWORD size = 260, type = 0;
            if (RegQueryValueExA(hklm, "ProgramFilesDir", NULL, &type, reinterpret_cast<BYTE*>(buffer), &size) ==
                    ERROR_SUCCESS &&
                (type == REG_SZ || type == REG_EXPAND_SZ)) {
                buffer[size < 260 ? size : 260] = '\0';
                programFiles = buffer;
            }
            RegCloseKey(hklm);
        }
        if (programFiles.Find('~') >= 0)
            programFiles = GetShellPathName(programFiles);
        if (!IsInsideFolder(key.ReadString("TempPath"), programFiles))
            return;
    }
    key.SetString("TempPath", g_userDataFolder);
}

void WriteLocalPathW(const RegKey& key)
{
    if (key.Has("LocalPathW"))
        return;
    WideString folder;
    if (!GetDefaultDownloadFolder(folder) || !folder.GetText())
        return;
    const wchar_t* text = folder.GetText();
    DWORD bytes = static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t));
    RegSetValueExA(key.Get(), "LocalPathW", 0, REG_NONE, reinterpret_cast<const BYTE*>(text), bytes);
}

void WriteLastCheck(const RegKey& key)
{
    if (key.Has("LastCheck"))
        return;
    std::time_t now = std::time(nullptr);
    std::tm* local = std::localtime(&now);
    if (!local)
        return;
    char date[16];
    std::strftime(date, sizeof(date), "%m/%d/%y", local);
    // Eight bytes, no terminating zero: readers take the size they are given.
    RegSetValueExA(key.Get(), "LastCheck", 0, REG_SZ, reinterpret_cast<const BYTE*>(date), 8);
}

// The Run value carries the program's path quoted, so that a path with blanks is never taken as
// a shorter program's.
void WriteRunValue(const RegKey& key)
{
    DWORD launch = 1;
    if (!key.ReadDword("LaunchOnStart", launch)) {
        launch = 1;
        key.SetDword("LaunchOnStart", 1);
    }
    if (!launch)
        return;
    RegKey run;
    if (!run.Create(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run"))
        return;
    std::wstring wanted = L"\"" + std::wstring(g_exePathW.GetText()) + L"\" /onboot";
    if (!run.Has("OrxApp") || _wcsicmp(run.ReadWideString("OrxApp").c_str(), wanted.c_str()) != 0)
        run.SetWideString("OrxApp", wanted.c_str());
}

} // namespace

BOOL CDownloaderApp::FR()
{
    try {
        RegKey key;
        key.Create(HKEY_CURRENT_USER, kOrxSettingsKeyPath);
        bool extensionsWritten = false;
        if (!key.Has("Extensions"))
            extensionsWritten = key.SetString("Extensions", kExtensionsDefault);
        WriteLocalPathW(key);
        WriteTempPath(key);
        key.SetDwordWhenMissing("FindApps", 0);
        InitProgramFolder();
        if (!CheckNotOnDesktop(g_exePathW.GetText()))
            return FALSE;
        key.SetWideString("ExePath", g_exePathW.GetText());
        key.SetString("orxvers", kProgramVersionText);
        WriteLastCheck(key);
        key.SetDwordWhenMissing("ConnectionType", 0);
        key.SetDwordWhenMissing("ConnectionSpeed", 0);
        WriteRunValue(key);
        key.SetDwordWhenMissing("RememberLastSave", 1);
        key.SetDwordWhenMissing("MonitorUrlClipboard", 0);
        key.SetDwordWhenMissing("UseHttpProxy", 0);
        key.SetDwordWhenMissing("UseFtpProxy", 0);
        key.SetDwordWhenMissing("FtpPasive", 0);
        if (extensionsWritten)
            RegFlushKey(key.Get());
        key.SetDwordWhenMissing("IntegrateNN", 1);
    } catch (CException* e) {
        e->Delete();
        GlobalErrorLog().Write("Unkerr in CDApp::FR 2638\n", 1);
    } catch (...) {
        GlobalErrorLog().Write("Unkerr in CDApp::FR 2638\n", 1);
    }
    return TRUE;
}

BOOL CDownloaderApp::RegisterServer()
{
    CString classKey = CString("CLSID\\") + kClassId;
    std::wstring localServer = L"\"" + std::wstring(g_exePathW.GetText()) + L"\"";
    {
        RegKey progId, progClsid, clsid, server;
        if (!progId.Create(HKEY_CLASSES_ROOT, kProgId) ||
            !progClsid.Create(HKEY_CLASSES_ROOT, CString(kProgId) + "\\CLSID") || !progClsid.SetString(NULL, kClassId) ||
            !clsid.Create(HKEY_CLASSES_ROOT, classKey) || !clsid.SetString(NULL, kProgId))
            return FALSE;
        if (g_isVistaOrLater)
            clsid.SetString("AppID", kClassId);
        else
            RegDeleteValueA(clsid.Get(), "AppID");
        if (!server.Create(HKEY_CLASSES_ROOT, classKey + "\\LocalServer32") ||
            !server.SetWideString(NULL, localServer.c_str()))
            return FALSE;
    }
    const struct {
        HKEY root;
        const char* path;
    } appIds[] = {{HKEY_CLASSES_ROOT, "AppID\\"}, {HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\AppID\\"}};
    for (const auto& a : appIds) {
        CString path = CString(a.path) + kClassId;
        if (!g_isVistaOrLater) {
            RegDeleteKeyA(a.root, path);
            continue;
        }
        RegKey appId;
        if (!appId.Create(a.root, path))
            continue;
        appId.SetString(NULL, "OrxApp");
        appId.SetString("RunAs", "Interactive User");
        appId.SetDword("ROTFlags", 1);
    }
    return TRUE;
}

BOOL CDownloaderApp::TerminateProcesses(const wchar_t* fullPath)
{
    std::vector<DWORD> ids(256);
    DWORD returned = 0;
    for (;;) {
        DWORD bytes = static_cast<DWORD>(ids.size() * sizeof(DWORD));
        if (!EnumProcesses(ids.data(), bytes, &returned))
            return FALSE;
        if (returned < bytes)
            break;
        ids.resize(ids.size() * 2);
    }
    ids.resize(returned / sizeof(DWORD));
    for (DWORD id : ids) {
        if (id == GetCurrentProcessId() || id == 0)
            continue;
        HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id);
        // Wide: two folders outside the ANSI code page would both read as "????".
        wchar_t name[MAX_PATH] = L"";
        if (process) {
            GetModuleFileNameExW(process, NULL, name, MAX_PATH);
            CloseHandle(process);
        }
        bool match;
        if (fullPath)
            match = name[0] && _wcsicmp(name, fullPath) == 0;
        else
            match = name[0] && IsSameProgramOfSameUser(id);
        if (!match)
            continue;
        // Never another session's or another user's process.
        DWORD ourSession = 0, theirSession = 0;
        if (fullPath && (!ProcessIdToSessionId(GetCurrentProcessId(), &ourSession) ||
                         !ProcessIdToSessionId(id, &theirSession) || ourSession != theirSession))
            continue;
        HANDLE victim = OpenProcess(PROCESS_TERMINATE, FALSE, id);
        if (!victim) {
            if (fullPath)
                continue;
            char text[96];
            wsprintfA(text, "OpenProcess() failed, CDAisPF, errCode = %ld\n", GetLastError());
            GlobalErrorLog().Write(text, 1);
            return TRUE;
        }
        BOOL ended = TerminateProcess(victim, 0);
        DWORD error = GetLastError();
        CloseHandle(victim);
        if (!fullPath) {
            if (!ended) {
                char text[96];
                wsprintfA(text, "TerminateProcess() failed, CDAisPF, errCode = %ld\n", error);
                GlobalErrorLog().Write(text, 1);
            }
            return TRUE;
        }
    }
    return TRUE;
}
