// grabber/engine/TemplateStore.cpp
#include "grabber/engine/TemplateStore.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "grabber/engine/GrabberProjectCatalog.h"
#include "platform/OrxMessageBox.h"
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The first line (up to 256 characters) of a file, without its line end.
bool ReadLine(FILE* file, char* line, int size)
{
    if (!std::fgets(line, size, file))
        return false;
    line[std::strcspn(line, "\r\n")] = '\0';
    return true;
}

bool IsTemplateFile(const char* path, CString& name)
{
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    char version[257], ml[257], third[257];
    // A line longer than the buffer is read on as the next one, which then fails its test.
    const bool read = ReadLine(file, version, sizeof(version)) && ReadLine(file, ml, sizeof(ml)) &&
                      ReadLine(file, third, sizeof(third));
    std::fclose(file);
    if (!read || std::strncmp(version, "version=", 8) != 0 || std::atol(version + 8) != 1 ||
        std::strncmp(third, "name=", 5) != 0)
        return false;
    name = third + 5;
    return true;
}

} // namespace

TemplateStore::TemplateStore()
{
    if (EnsureFolder(false) == 0)
        Scan();
}

TemplateStore::~TemplateStore() {}

int TemplateStore::EnsureFolder(bool showMessage)
{
    folder = g_userDataFolder + "Grabber\\";
    if (CreateFolderLevels(folder))
        return 0;
    if (showMessage) {
        char system[512] = "";
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, GetLastError(), 0, system,
                       sizeof(system), NULL);
        CString text;
        text.Format(GetFixedText(20275), system);
        OrxMessageBox(NULL, text, folder, MB_OK | MB_ICONWARNING);
    }
    return 30022;
}

void TemplateStore::Scan()
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(folder + "template*.dat", &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        const CString path = folder + found.cFileName;
        CString name;
        if (IsTemplateFile(path, name))
            entries.push_back({path, name});
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

int TemplateStore::AddTemplate(const char* name)
{
    for (const Entry& entry : entries)
        if (entry.name.CompareNoCase(name) == 0) {
            entries.push_back({entry.path, name});
            return static_cast<int>(entries.size()) - 1;
        }
    if (EnsureFolder(true) != 0)
        return -1;
    for (long number = static_cast<long>(entries.size()) + 1;; ++number) {
        CString path;
        path.Format("%stemplate%ld.dat", folder.GetString(), number);
        if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES)
            continue;
        entries.push_back({path, name});
        return static_cast<int>(entries.size()) - 1;
    }
}
