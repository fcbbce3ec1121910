// integration/MenuExtRegistrar.cpp
#include "integration/MenuExtRegistrar.h"
#include "integration/BrowserAddOnContract.h"
#include "integration/BrowserRegistryText.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/SettingsKey.h"
#include <string>

const char kIEMenuExtKeyPath[] = "Software\\Microsoft\\Internet Explorer\\MenuExt\\";
const char kOrxMenuExtKeyPath[] = "Software\\OrvexData\\menuExt";

namespace {

struct MenuEntry {
    const char* visibleValue;
    const char* textValue;
    const char* builtInText;  // null: the language text
    LangTextId languageText;
    const char* englishText;
    const char* page;
};

const MenuEntry kEntries[4] = {
    {"iedownl1_v", "iedownl1_str", "Download with Orx", 20810, "Download with Orx", kIEContextPages[0]},
    {"iedownlAll_v", "iedownlAll_str", "Download All Links with Orx", 20816, "Download all links with Orx",
     kIEContextPages[1]},
    {"iedownlFLV_v", "iedownlFLV_str", "Download FLV video content with Orx", 20817,
     "Download FLV video content with Orx", kIEContextPages[2]},
    {"iedownl10FLV_v", "iedownl10FLV_str", nullptr, 20815, "Download FLV videos with Orx from 10 last requested",
     kIEContextPages[3]},
};

const DWORD kMissingDword = 0xFFFFFFFF;
const DWORD kHidden = 2;

// A key name longer than this is refused by the registry; the texts become key names.
const DWORD kMaxKeyNameBytes = 256;
const DWORD kMaxPathBytes = 1040;

// The entry's name in the current language; never empty (an empty name would address the MenuExt
// key itself).
std::string LanguageText(const MenuEntry& entry)
{
    const char* text = GetFixedText(entry.languageText);
    return text && *text ? text : entry.englishText;
}

// A stored entry text is taken only as one plain key name: no path separator, no control character.
bool IsPlainKeyName(const CString& name)
{
    if (name.GetLength() < 2)
        return false;
    for (const char* p = name; *p; ++p)
        if (*p == '\\' || static_cast<unsigned char>(*p) < 0x20)
            return false;
    return true;
}

} // namespace

void MenuExtRegistrar::Register()
{
    try {
        std::string oldNames[4];
        for (int i = 0; i < 4; ++i)
            oldNames[i] = kEntries[i].builtInText ? kEntries[i].builtInText : LanguageText(kEntries[i]);
        HKEY settings = NULL;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, kOrxMenuExtKeyPath, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &settings,
                            NULL) != ERROR_SUCCESS)
            settings = NULL;
        if (settings) {
            for (int i = 0; i < 4; ++i) {
                DWORD shown = ReadRegDword(settings, kEntries[i].visibleValue, kMissingDword);
                visible[i] = i < 3 ? shown != kHidden : shown != kMissingDword && shown != kHidden;
                CString stored = ReadBoundedRegText(settings, kEntries[i].textValue, kMaxKeyNameBytes, "");
                if (IsPlainKeyName(stored))
                    oldNames[i] = static_cast<const char*>(stored);
            }
        }
        HKEY menuExt = NULL;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, kIEMenuExtKeyPath, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &menuExt, NULL) ==
            ERROR_SUCCESS) {
            for (int i = 0; i < 4; ++i)
                WriteMenuExtKey(menuExt, settings, oldNames[i].c_str(), LanguageText(kEntries[i]).c_str(),
                                kEntries[i].textValue, kEntries[i].page, visible[i] != 0);
            RegCloseKey(menuExt);
        }
        if (settings)
            RegCloseKey(settings);
    } catch (...) {
    }
}

void MenuExtRegistrar::WriteMenuExtKey(HKEY menuExt, HKEY menuExtSettings, const char* oldName, const char* newName,
                                       const char* textValueName, const char* page, bool visible)
{
    if (lstrcmpiA(oldName, newName) != 0)
        RegDeleteKeyA(menuExt, oldName);
    if (!visible)
        RegDeleteKeyA(menuExt, newName);
    InitProgramFolder();
    if (!g_programFolderKnown) {
        GlobalErrorLog().Write("Error bi200001\r\n", 1);
        return;
    }
    const std::string pagePath = std::string(static_cast<const char*>(g_programFolder)) + page;
    // The same page under another name (an earlier language) goes; a deletion moves the rest up, so
    // the index stays.
    for (DWORD index = 0;;) {
        char name[256] = "";
        DWORD length = sizeof(name);
        if (RegEnumKeyExA(menuExt, index, name, &length, NULL, NULL, NULL, NULL) != ERROR_SUCCESS)
            break;
        HKEY sub = NULL;
        CString target;
        if (RegOpenKeyExA(menuExt, name, 0, KEY_READ, &sub) == ERROR_SUCCESS) {
            target = ReadBoundedRegText(sub, "", kMaxPathBytes, "");
            RegCloseKey(sub);
        }
        if (target.CompareNoCase(pagePath.c_str()) == 0 && lstrcmpiA(name, newName) != 0 &&
            RegDeleteKeyA(menuExt, name) == ERROR_SUCCESS)
            continue;
        ++index;
    }
    if (!visible)
        return;
    HKEY entry = NULL;
    if (RegCreateKeyExA(menuExt, newName, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &entry, NULL) != ERROR_SUCCESS)
        return;
    WriteRegText(entry, "", pagePath.c_str());
    WriteRegDword(entry, "contexts", 0xF3);
    RegCloseKey(entry);
    if (menuExtSettings)
        WriteRegText(menuExtSettings, textValueName, newName);
}
