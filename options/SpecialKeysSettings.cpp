// options/SpecialKeysSettings.cpp
#include "options/SpecialKeysSettings.h"
#include "foundation/SettingsKey.h"
#include <cstring>

namespace {

const char kSpecialKeys[] = "SpecialKeys";

struct KeyValue {
    const char* name;
    int SpecialKeysSettings::*field;
};

// The order Save writes them in.
const KeyValue kValues[] = {
    {"UseKeyToPrevent", &SpecialKeysSettings::useKeyToPrevent},
    {"UseKeyToForce", &SpecialKeysSettings::useKeyToForce},
    {"AltP", &SpecialKeysSettings::altP},
    {"ShiftP", &SpecialKeysSettings::shiftP},
    {"CtrlP", &SpecialKeysSettings::ctrlP},
    {"AltF", &SpecialKeysSettings::altF},
    {"CtrlF", &SpecialKeysSettings::ctrlF},
    {"ShiftF", &SpecialKeysSettings::shiftF},
    {"InsF", &SpecialKeysSettings::insF},
    {"CheckMouse", &SpecialKeysSettings::checkMouse},
    {"SkipHtml", &SpecialKeysSettings::skipHtml},
};

// A value of any type is read as far as four bytes go; a missing or empty one keeps the field.
void ReadInt(HKEY key, const char* name, int& field)
{
    BYTE data[64] = {};
    DWORD size = sizeof(data);
    LONG rc = RegQueryValueExA(key, name, NULL, NULL, data, &size);
    if (rc == ERROR_MORE_DATA) {
        // Longer than the buffer: its first four bytes.
        DWORD whole = 0;
        if (RegQueryValueExA(key, name, NULL, NULL, NULL, &whole) != ERROR_SUCCESS || whole == 0)
            return;
        BYTE* all = new BYTE[whole];
        size = whole;
        if (RegQueryValueExA(key, name, NULL, NULL, all, &size) == ERROR_SUCCESS)
            std::memcpy(data, all, 4);
        delete[] all;
        size = 4;
        rc = ERROR_SUCCESS;
    }
    if (rc != ERROR_SUCCESS || size == 0)
        return;
    DWORD value = 0;
    std::memcpy(&value, data, size < 4 ? size : 4);
    field = static_cast<int>(value);
}

} // namespace

SpecialKeysSettings::SpecialKeysSettings()
    : useKeyToForce(0), useKeyToPrevent(1), altP(1), shiftP(0), ctrlP(0), altF(0), ctrlF(0), shiftF(0), insF(1),
      checkMouse(0), skipHtml(1)
{
    OpenGlobalOrxRegKey();
    Load();
}

void SpecialKeysSettings::Load()
{
    if (!g_orxRegKey)
        return;
    HKEY key = NULL;
    if (RegOpenKeyExA(g_orxRegKey, kSpecialKeys, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        for (const KeyValue& v : kValues)
            ReadInt(key, v.name, this->*v.field);
        RegCloseKey(key);
        return;
    }
    // The first run of this version: the old switches, then the subkey with all values.
    ReadInt(g_orxRegKey, "bUseAltKey", useKeyToPrevent);
    ReadInt(g_orxRegKey, "bUseControlKey", useKeyToForce);
    Save();
}

void SpecialKeysSettings::Save()
{
    HKEY key = NULL;
    if (!g_orxRegKey || RegCreateKeyExA(g_orxRegKey, kSpecialKeys, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL) !=
                            ERROR_SUCCESS)
        return;
    for (const KeyValue& v : kValues) {
        DWORD value = static_cast<DWORD>(this->*v.field);
        RegSetValueExA(key, v.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    }
    RegCloseKey(key);
}

int SpecialKeysSettings::PreventKeys() const
{
    return (altP ? kAlt : 0) | (shiftP ? kShift : 0) | (ctrlP ? kCtrl : 0);
}

int SpecialKeysSettings::ForceKeys() const
{
    return (altF ? kAlt : 0) | (shiftF ? kShift : 0) | (ctrlF ? kCtrl : 0) | (insF ? kIns : 0);
}

bool SpecialKeysSettings::IsChoiceAllowed(bool forceOn, bool preventOn, int preventKeys, int forceKeys)
{
    if (!forceOn || !preventOn)
        return true;
    const int common = preventKeys & forceKeys;
    return common != preventKeys && common != forceKeys;
}

SpecialKeysSettings& GetSpecialKeysSettings()
{
    static SpecialKeysSettings settings;
    return settings;
}
