// grabber/ui/GrabberWindowSettings.cpp
#include "grabber/ui/GrabberWindowSettings.h"
#include "foundation/SettingsKey.h"
#include <string>

namespace {

const char kColumnsKey[] = "Software\\OrvexData\\GrabberDlgLS";
const char kPlacementValue[] = "GrabberWindowPlacement";
const char* const kColumnNames[GrabberWindowSettings::kColumnCount] = {"FileName",    "FileType", "Size",  "Status",
                                                                      "Description", "URL",      "SaveTo"};
const int kDefaultWidths[GrabberWindowSettings::kColumnCount] = {150, 80, 80, 80, 100, 250, 250};
// A stored width past this is taken as this: a column wider than any screen helps nobody.
const DWORD kMaxWidth = 10000;

} // namespace

namespace GrabberWindowSettings {

void DefaultColumnWidths(int widths[kColumnCount])
{
    for (int i = 0; i < kColumnCount; ++i)
        widths[i] = kDefaultWidths[i];
}

void ReadColumnWidths(int widths[kColumnCount])
{
    bool any = false;
    HKEY key = NULL;
    const bool open = RegOpenKeyExA(HKEY_CURRENT_USER, kColumnsKey, 0, KEY_READ, &key) == ERROR_SUCCESS;
    for (int i = 0; i < kColumnCount; ++i) {
        DWORD type = 0, value = 0, size = sizeof value;
        if (!open || RegQueryValueExA(key, kColumnNames[i], NULL, &type, reinterpret_cast<BYTE*>(&value), &size) !=
                         ERROR_SUCCESS ||
            type != REG_DWORD || size != sizeof value)
            value = 0;
        widths[i] = (int)(value > kMaxWidth ? kMaxWidth : value);
        any = any || widths[i] != 0;
    }
    if (open)
        RegCloseKey(key);
    if (!any)
        DefaultColumnWidths(widths);
}

void WriteColumnWidths(const int widths[kColumnCount])
{
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kColumnsKey, 0, NULL, 0, KEY_WRITE, NULL, &key, NULL) != ERROR_SUCCESS)
        return;
    for (int i = 0; i < kColumnCount; ++i) {
        DWORD value = widths[i] < 0 ? 0 : (DWORD)widths[i];
        RegSetValueExA(key, kColumnNames[i], 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    }
    RegCloseKey(key);
}

bool ReadPlacement(WINDOWPLACEMENT* placement)
{
    if (!placement || !OpenGlobalOrxRegKey())
        return false;
    WINDOWPLACEMENT stored = {};
    DWORD type = 0, size = sizeof stored;
    if (RegQueryValueExA(g_orxRegKey, kPlacementValue, NULL, &type, reinterpret_cast<BYTE*>(&stored), &size) !=
            ERROR_SUCCESS ||
        size != sizeof stored || stored.length != sizeof stored)
        return false;
    *placement = stored;
    return true;
}

void WritePlacement(const WINDOWPLACEMENT& placement)
{
    if (!OpenGlobalOrxRegKey())
        return;
    WINDOWPLACEMENT stored = placement;
    stored.length = sizeof stored;
    RegSetValueExA(g_orxRegKey, kPlacementValue, 0, REG_NONE, reinterpret_cast<const BYTE*>(&stored), sizeof stored);
}

bool StatisticsShown()
{
    return ReadSettingDword("GrStVsbt", 1) != 0;
}

} // namespace GrabberWindowSettings
