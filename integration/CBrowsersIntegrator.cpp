// integration/CBrowsersIntegrator.cpp
#include "integration/CBrowsersIntegrator.h"
#include "foundation/AppGlobals.h"
#include "foundation/WideString.h"
#include "foundation/SettingsKey.h"
#include "foundation/WindowsVersion.h"
#include "platform/mfc/CString.h"
#include <initializer_list>
#include <string>

namespace {

const char kLayersKey[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers";

// The value's text upper-cased; empty when missing or not text.  Its name is a program's path,
// read wide so that a folder outside the ANSI code page is found.
std::wstring ReadUpper(HKEY key, const wchar_t* name)
{
    wchar_t buffer[1025] = L"";
    DWORD size = 1024 * sizeof(wchar_t), type = 0;
    if (RegQueryValueExW(key, name, NULL, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return std::wstring();
    buffer[size / sizeof(wchar_t) < 1024 ? size / sizeof(wchar_t) : 1024] = L'\0';
    CharUpperW(buffer);
    return buffer;
}

bool Holds(const std::wstring& text, const wchar_t* part)
{
    return text.find(part) != std::wstring::npos;
}

} // namespace

CBrowsersIntegrator::CBrowsersIntegrator() = default;

CBrowsersIntegrator::~CBrowsersIntegrator()
{
    for (INT_PTR i = 0; i < detectedBrowsers.GetSize(); ++i)
        delete detectedBrowsers[i];
}

void CBrowsersIntegrator::ClearCompatibilityFlags(HKEY root, const wchar_t* exePath, const wchar_t* programFolder)
{
    HKEY key = NULL;
    REGSAM view = IsWow64() ? KEY_WOW64_64KEY : 0;
    if (RegOpenKeyExA(root, kLayersKey, 0, KEY_ALL_ACCESS | view, &key) != ERROR_SUCCESS)
        return;
    std::wstring own = ReadUpper(key, exePath);
    if (Holds(own, L"WIN") || Holds(own, L"RUNAS") || Holds(own, L"VISTA"))
        RegDeleteValueW(key, exePath);
    for (const wchar_t* name : {L"Uninstall.exe", L"OrxGrHlp.exe"}) {
        std::wstring path = std::wstring(programFolder) + name;
        if (Holds(ReadUpper(key, path.c_str()), L"WIN"))
            RegDeleteValueW(key, path.c_str());
    }
    RegCloseKey(key);
}
