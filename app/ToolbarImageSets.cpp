// app/ToolbarImageSets.cpp
#include "app/ToolbarImageSets.h"
#include "foundation/SettingsKey.h"
#include <cstdio>
#include <cstring>

namespace {

const int kMaxSets = ID_TOOLBAR_LAST_SET - ID_TOOLBAR_CLASSIC;
const int kKeyLines = 7;

CString ProgramFileFolder()
{
    char path[MAX_PATH] = "";
    DWORD length = GetModuleFileNameA(NULL, path, MAX_PATH);
    if (!length || length >= MAX_PATH)
        return CString();
    char* slash = std::strrchr(path, '\\');
    if (slash)
        slash[1] = '\0';
    return CString(path);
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

ToolbarImageSets::ToolbarImageSets(const char* programFolder)
    : setsMenu(NULL), selected(0), largeButtons(1), folder(programFolder ? CString(programFolder) : ProgramFileFolder())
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

bool ToolbarImageSets::ReadSetFile(const char* toolbarFolder, const char* fileName, ToolbarImageSet& set)
{
    CString path;
    path.Format("%s%s", toolbarFolder, fileName);
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    char line[64];
    bool ok = ReadLine(file, line) && !std::strncmp(line, "v=", 2) && !std::strcmp(line + 2, "3");
    static const char* const kKeys[5] = {"name=", "large=", "largeHot=", "small=", "smallHot="};
    CString* fields[5] = {&set.name, &set.large, &set.largeHot, &set.small, &set.smallHot};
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
                fields[k]->Format("%s%s", toolbarFolder, value);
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
        if (GetFileAttributesA(*fields[k]) == INVALID_FILE_ATTRIBUTES)
            return false;
    return true;
}

void ToolbarImageSets::Scan()
{
    sets.RemoveAll();
    selected = 0;
    CString toolbarFolder = folder + "Toolbar\\";
    WIN32_FIND_DATAA found = {};
    HANDLE find = FindFirstFileA(toolbarFolder + "*.tbi", &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                continue;
            ToolbarImageSet set;
            if (sets.GetSize() < kMaxSets && ReadSetFile(toolbarFolder, found.cFileName, set))
                sets.Add(set);
        } while (FindNextFileA(find, &found));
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
