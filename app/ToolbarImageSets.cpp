// app/ToolbarImageSets.cpp
#include "app/ToolbarImageSets.h"
#include "foundation/SettingsKey.h"
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

const int kMaxSets = ID_TOOLBAR_LAST_SET - ID_TOOLBAR_CLASSIC;
const int kKeyLines = 7;

WideString ProgramFileFolder()
{
    wchar_t path[MAX_PATH * 4] = L"";
    DWORD length = GetModuleFileNameW(NULL, path, MAX_PATH * 4);
    if (!length || length >= MAX_PATH * 4)
        return WideString();
    wchar_t* slash = std::wcsrchr(path, L'\\');
    if (slash)
        slash[1] = L'\0';
    return WideString(path);
}

WideString Joined(const wchar_t* folder, const wchar_t* name)
{
    WideString path(folder);
    path.Append(name);
    return path;
}

// One line of at most 63 characters, cut at CR or LF; the rest of a longer line is passed over so
// that lines keep their numbers.  False at the end of the file.
bool ReadLine(FILE* file, char (&line)[64])
{
    if (!std::fgets(line, sizeof(line), file))
        return false;
    size_t length = std::strcspn(line, "\r\n");
    bool whole = line[length] != '\0' || std::feof(file);
    line[length] = '\0';
    if (!whole) {
        int c;
        while ((c = std::fgetc(file)) != EOF && c != '\n') {
        }
    }
    return true;
}

// A strip is a plain file name inside the Toolbar folder.
bool IsPlainFileName(const char* name)
{
    return *name && !std::strpbrk(name, "\\/:") && std::strcmp(name, ".") && std::strcmp(name, "..");
}

} // namespace

ToolbarImageSets::ToolbarImageSets(const wchar_t* programFolder)
    : setsMenu(NULL), selected(0), largeButtons(1), folder(programFolder ? WideString(programFolder) : ProgramFileFolder())
{
    char style[261] = "";
    DWORD size = 260, type = 0;
    if (g_orxRegKey &&
        RegQueryValueExA(g_orxRegKey, "ToolbarStyle", NULL, &type, reinterpret_cast<BYTE*>(style), &size) ==
            ERROR_SUCCESS) {
        style[size < 260 ? size : 260] = '\0';
        styleName = style;
    } else {
        styleName = "3D Style";
    }
    largeButtons = ReadSettingDword("LargeButtons", 1) ? 1 : 0;
    Scan();
}

ToolbarImageSets::~ToolbarImageSets()
{
    Save();
}

bool ToolbarImageSets::ReadSetFile(const wchar_t* toolbarFolder, const wchar_t* fileName, ToolbarImageSet& set)
{
    FILE* file = _wfopen(Joined(toolbarFolder, fileName).GetText(), L"rb");
    if (!file)
        return false;
    char line[64];
    bool ok = ReadLine(file, line) && !std::strncmp(line, "v=", 2) && !std::strcmp(line + 2, "3");
    static const char* const kKeys[5] = {"name=", "large=", "largeHot=", "small=", "smallHot="};
    WideString* fields[5] = {nullptr, &set.large, &set.largeHot, &set.small, &set.smallHot};
    int found = 0;
    for (int n = 0; ok && n < kKeyLines && ReadLine(file, line); ++n) {
        for (int k = 0; k < 5; ++k) {
            size_t keyLength = std::strlen(kKeys[k]);
            if (std::strncmp(line, kKeys[k], keyLength))
                continue;
            const char* value = line + keyLength;
            if (k == 0) {
                set.name = value;
            } else if (IsPlainFileName(value)) {
                // The file's names are text of the system code page.
                WideString name;
                name.AssignMultiByte(value, CP_ACP);
                *fields[k] = Joined(toolbarFolder, name.GetText());
            } else {
                break;
            }
            found |= 1 << k;
            break;
        }
    }
    std::fclose(file);
    if (!ok || found != 0x1F || set.name.IsEmpty())
        return false;
    for (int k = 1; k < 5; ++k)
        if (GetFileAttributesW(fields[k]->GetText()) == INVALID_FILE_ATTRIBUTES)
            return false;
    return true;
}

void ToolbarImageSets::Scan()
{
    sets.RemoveAll();
    selected = 0;
    WideString toolbarFolder = Joined(folder.GetText(), L"Toolbar\\");
    WIN32_FIND_DATAW found = {};
    HANDLE find = FindFirstFileW(Joined(toolbarFolder.GetText(), L"*.tbi").GetText(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                continue;
            ToolbarImageSet set;
            if (sets.GetSize() < kMaxSets && ReadSetFile(toolbarFolder.GetText(), found.cFileName, set))
                sets.Add(set);
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    if (styleName.IsEmpty())
        return;
    for (INT_PTR k = 0; k < sets.GetSize(); ++k) {
        if (sets[k].name == styleName) {
            selected = static_cast<int>(k) + 1;
            break;
        }
    }
}

void ToolbarImageSets::Save()
{
    WriteSettingDword("LargeButtons", largeButtons ? 1 : 0);
    if (selected > 0 && selected <= sets.GetSize()) {
        styleName = sets[selected - 1].name;
        WriteSettingString("ToolbarStyle", styleName);
    } else if (g_orxRegKey) {
        RegDeleteValueA(g_orxRegKey, "ToolbarStyle");
    }
}

void ToolbarImageSets::AddToMenu(HMENU menu)
{
    if (!menu)
        return;
    const int count = GetMenuItemCount(menu);
    bool holdsClassic = false;
    for (int i = 0; i < count; ++i) {
        if (HMENU sub = GetSubMenu(menu, i))
            AddToMenu(sub);
        else if (GetMenuItemID(menu, i) == ID_TOOLBAR_CLASSIC)
            holdsClassic = true;
    }
    if (!holdsClassic)
        return;
    for (INT_PTR k = 0; k < sets.GetSize(); ++k)
        AppendMenuA(menu, MF_STRING, ID_TOOLBAR_CLASSIC + 1 + k, sets[k].name);
    CheckMenuRadioItem(menu, ID_TOOLBAR_CLASSIC, ID_TOOLBAR_CLASSIC + static_cast<UINT>(sets.GetSize()),
                       ID_TOOLBAR_CLASSIC, MF_BYCOMMAND);
    setsMenu = menu;
}
