// grabber/engine/GrabberSettings.cpp
#include "grabber/engine/GrabberSettings.h"
#include "foundation/FixedText.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

const char kGrabberStsKey[] = "Software\\OrvexData\\GrabberSts";
const char kStartPageMask[] = "<start page>";

namespace {

struct DefaultFilter {
    long id;
    int textId;
    const char* mask;
};

const DefaultFilter kIncludeDefaults[] = {
    {2, 20555, "*.gif,*.jpg,*.jpeg,*.jpe,*.bmp,*.png,*.tif"},
    {3, 20556, "*.mpg,*.mpeg,*.avi,*mov,*qt,*.wmv"},
    {4, 20557, "*.mp3,*.wma,*.waw"},
    {5, 20560, "*.pdf"},
    {6, 20558, "*.exe"},
    {7, 20559, "*.zip,*.rar,*.tar,*.gz,*.tgz"},
    {8, 20660, nullptr},  // the start page and what it shows
};
const DefaultFilter kExcludeDefaults[] = {
    {11, 20555, "*.gif,*.jpg,*.jpeg,*.jpe,*.bmp,*.png,*.tif"},
    {12, 20589, "*.html,*.htm,*.js,*.css,*.gif,*.jpg,*.jpeg,*.jpe,*.bmp,*.png,*.tif"},
};

const char* FilterKey(bool include)
{
    return include ? "Software\\OrvexData\\GrabberSts\\IncludeFilters"
                   : "Software\\OrvexData\\GrabberSts\\ExcludeFilters";
}

bool IsAllMask(const CString& mask)
{
    return mask == "*.*" || mask == "*";
}

// A REG_SZ value of at most this many bytes is read; a longer one is no mask of ours.
const DWORD kMaxValueBytes = 64 * 1024;

bool ReadStringValue(HKEY key, const char* name, std::string& out)
{
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key, name, NULL, &type, NULL, &size) != ERROR_SUCCESS || type != REG_SZ ||
        size > kMaxValueBytes)
        return false;
    std::string data(size + 1, '\0');
    if (RegQueryValueExA(key, name, NULL, &type, reinterpret_cast<BYTE*>(&data[0]), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    data.resize(std::strlen(data.c_str()));
    out = data;
    return true;
}

} // namespace

GrabberSettings::GrabberSettings()
{
    SetDefaults();
    BuildFilterLists();
    ReadFromRegistry();
}

GrabberSettings::~GrabberSettings() {}

void GrabberSettings::SetDefaults()
{
    nEATSTF = 4;
    nDATSTF = 4;
    wholeSite = 0;
    nLevel = 1;
    nLevelOS = 0;
    allSOMD = 1;
    igPp = 1;
    dwnlAO = 0;
    dntAddMrrs = 1;
    dnp = 0;
    prJava = 0;
    goTSF = 0;
    includeFilter = kAllFilesFilterId;
    excludeFilter = kNoExcludeFilterId;
    autoAdd = 0;
    useDescr = 1;
    useIEC = 1;
    saveMode = 0;
    category = 0;
    wsaveto.Empty();
    usesubf = 0;
    replHtmlLnk = 0;
    overwrEx = 0;
    useMinSz = 0;
    minSzA = 1;
    minSzU = 1;
    useMaxSz = 0;
    maxSzA = 10;
    maxSzU = 2;
    useIncSP = useExcSP = useIncFP = useExcFP = 0;
    incSP.Parse("");
    excSP.Parse("");
    incFP.Parse("");
    excFP.Parse("");
    includeMask = "*.*";
    includeDescription = GetFixedText(20554);
    excludeMask = "";
    excludeDescription = GetFixedText(20561);
    includeInForce = false;
    excludeInForce = false;
    categoryFolder.Empty();
    minSize = 1024;
    maxSize = 10485760;
    dontAskName = false;
}

void GrabberSettings::BuildFilterLists()
{
    includeFilters.clear();
    excludeFilters.clear();
    includeFilters.push_back({"*.*", GetFixedText(20554), kAllFilesFilterId, false});
    excludeFilters.push_back({"", GetFixedText(20561), kNoExcludeFilterId, false});
    if (!ReadFilters(true)) {
        for (const DefaultFilter& row : kIncludeDefaults) {
            CString mask = row.mask;
            if (!row.mask)
                mask.Format("%s,*.js,*.css,*.gif,*.jpg,*.jpeg,*.jpe,*.bmp,*.png,*.swf", kStartPageMask);
            includeFilters.push_back({mask, GetFixedText(row.textId), row.id, true});
        }
    }
    if (!ReadFilters(false)) {
        for (const DefaultFilter& row : kExcludeDefaults)
            excludeFilters.push_back({row.mask, GetFixedText(row.textId), row.id, true});
    }
}

void GrabberSettings::TakeRegistryFilter(HKEY key, const char* value, bool include)
{
    char* end = NULL;
    const long id = std::strtol(value, &end, 10);
    if (end == value || id == 0 || *end != ' ' || end[1] == '\0')
        return;
    std::string mask;
    if (!ReadStringValue(key, value, mask))
        return;
    (include ? includeFilters : excludeFilters).push_back({mask.c_str(), end + 1, id, true});
}

bool GrabberSettings::ReadFilters(bool include)
{
    HKEY key = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, FilterKey(include), 0, NULL, 0, KEY_READ | KEY_WRITE, NULL, &key, NULL) !=
        ERROR_SUCCESS)
        return false;
    std::vector<GrFilter>& list = include ? includeFilters : excludeFilters;
    const size_t before = list.size();
    for (DWORD i = 0;; ++i) {
        char name[1024];
        DWORD length = sizeof(name);
        const LONG result = RegEnumValueA(key, i, name, &length, NULL, NULL, NULL, NULL);
        if (result == ERROR_MORE_DATA)
            continue;
        if (result != ERROR_SUCCESS)
            break;
        TakeRegistryFilter(key, name, include);
    }
    RegCloseKey(key);
    return list.size() > before;
}

void GrabberSettings::SaveFilters(bool include)
{
    RegDeleteTreeA(HKEY_CURRENT_USER, FilterKey(include));
    HKEY key = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, FilterKey(include), 0, NULL, 0, KEY_WRITE, NULL, &key, NULL) !=
        ERROR_SUCCESS)
        return;
    for (const GrFilter& filter : include ? includeFilters : excludeFilters) {
        if (!filter.stored)
            continue;
        CString name;
        name.Format("%ld %s", filter.id, filter.description.GetString());
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(filter.mask.GetString()),
                       static_cast<DWORD>(filter.mask.GetLength() + 1));
    }
    RegCloseKey(key);
}

void GrabberSettings::ReadFromRegistry()
{
    HKEY key = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kGrabberStsKey, 0, NULL, 0, KEY_READ | KEY_WRITE, NULL, &key, NULL) !=
        ERROR_SUCCESS)
        return;
    const struct {
        const char* name;
        long* number;
        BYTE* flag;
        bool* switchValue;
    } dwords[] = {
        {"nLevels", &nLevel, nullptr, nullptr},
        {"nATSTFiles", &nEATSTF, nullptr, nullptr},
        {"nDwnlATSTFiles", &nDATSTF, nullptr, nullptr},
        {"bUseTL", nullptr, &useDescr, nullptr},
        {"bUseIEC", nullptr, &useIEC, nullptr},
        {"bAutoAddFOnCl", nullptr, &autoAdd, nullptr},
        {"bDontShowCnfNameDlg", nullptr, nullptr, &dontAskName},
    };
    for (const auto& row : dwords) {
        DWORD type = 0, value = 0, size = sizeof(value);
        if (RegQueryValueExA(key, row.name, NULL, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
            type != REG_DWORD)
            continue;
        if (row.number)
            *row.number = static_cast<long>(value);
        else if (row.flag)
            *row.flag = value ? 1 : 0;
        else
            *row.switchValue = value != 0;
    }
    std::string description;
    includeMask = "*.*";
    includeDescription = GetFixedText(20554);
    if (ReadStringValue(key, "includeFilter", description)) {
        for (const GrFilter& filter : includeFilters)
            if (filter.description == description.c_str()) {
                includeMask = filter.mask;
                includeDescription = filter.description;
                includeFilter = filter.id;
                break;
            }
    }
    excludeMask = "";
    excludeDescription = GetFixedText(20561);
    if (ReadStringValue(key, "excludeFilter", description)) {
        for (const GrFilter& filter : excludeFilters)
            if (filter.description == description.c_str()) {
                excludeMask = filter.mask;
                excludeDescription = filter.description;
                excludeFilter = filter.id;
                break;
            }
    }
    RegCloseKey(key);
    UpdateIncludeInForce();
    UpdateExcludeInForce();
}

bool GrabberSettings::TakeIncludeFilter(long id)
{
    for (const GrFilter& filter : includeFilters)
        if (filter.id == id) {
            includeMask = filter.mask;
            includeDescription = filter.description;
            includeFilter = filter.id;
            return true;
        }
    return false;
}

bool GrabberSettings::TakeExcludeFilter(long id)
{
    for (const GrFilter& filter : excludeFilters)
        if (filter.id == id) {
            excludeMask = filter.mask;
            excludeDescription = filter.description;
            excludeFilter = filter.id;
            return true;
        }
    return false;
}

void GrabberSettings::UpdateIncludeInForce()
{
    if (!IsAllMask(includeMask))
        includeInForce = true;
}

void GrabberSettings::UpdateExcludeInForce()
{
    excludeInForce = !includeInForce && !excludeMask.IsEmpty() && !IsAllMask(excludeMask) &&
                     excludeDescription != GetFixedText(20561);
}

void GrabberSettings::UpdateSizeLimits()
{
    static const __int64 kUnits[] = {1, 1024, 1048576, 1073741824};
    const auto bytes = [](long amount, long unit) {
        const __int64 factor = unit >= 0 && unit < 4 ? kUnits[unit] : 1;
        return amount > 0 ? static_cast<__int64>(amount) * factor : 0;
    };
    minSize = bytes(minSzA, minSzU);
    maxSize = bytes(maxSzA, maxSzU);
}

void WriteGrabberStsDword(const char* name, DWORD value)
{
    HKEY key = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kGrabberStsKey, 0, NULL, 0, KEY_WRITE, NULL, &key, NULL) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
}
