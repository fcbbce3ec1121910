// integration/CBrowsersIntegrator.cpp
#include "integration/CBrowsersIntegrator.h"
#include "foundation/AppGlobals.h"
#include "foundation/SettingsKey.h"
#include "foundation/WindowsVersion.h"
#include "platform/mfc/CString.h"
#include <initializer_list>

namespace {

const char kLayersKey[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers";

// The value's text upper-cased; empty when missing or not text.
CString ReadUpper(HKEY key, const char* name)
{
    char buffer[1025] = "";
    DWORD size = 1024, type = 0;
    if (RegQueryValueExA(key, name, NULL, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return CString();
    buffer[size < 1024 ? size : 1024] = '\0';
    CString text(buffer);
    text.MakeUpper();
    return text;
}

} // namespace

void CBrowsersIntegrator::ClearCompatibilityFlags(HKEY root, const char* exePath, const char* programFolder)
{
    HKEY key = NULL;
    REGSAM view = IsWow64() ? KEY_WOW64_64KEY : 0;
    if (RegOpenKeyExA(root, kLayersKey, 0, KEY_ALL_ACCESS | view, &key) != ERROR_SUCCESS)
        return;
    CString own = ReadUpper(key, exePath);
    if (own.Find("WIN") >= 0 || own.Find("RUNAS") >= 0 || own.Find("VISTA") >= 0)
        RegDeleteValueA(key, exePath);
    for (const char* name : {"Uninstall.exe", "OrxGrHlp.exe"}) {
        CString path = CString(programFolder) + name;
        if (ReadUpper(key, path).Find("WIN") >= 0)
            RegDeleteValueA(key, path);
    }
    RegCloseKey(key);
}

int CBrowsersIntegrator::IntegrateOnStart()
{
    OpenGlobalOrxRegKey();
    InitProgramFolder();
    if (!g_programFolderKnown || !g_isVistaOrLater)
        return 0;
    ClearCompatibilityFlags(HKEY_CURRENT_USER, g_exePath, g_programFolder);
    ClearCompatibilityFlags(HKEY_LOCAL_MACHINE, g_exePath, g_programFolder);
    return 0;
}
