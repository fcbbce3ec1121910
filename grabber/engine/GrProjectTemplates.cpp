// grabber/engine/GrProjectTemplates.cpp
// Settings templates, and the path of a new project's file.
#include "grabber/engine/Gr.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include "grabber/engine/GrabberProjectCatalog.h"
#include "grabber/links/WideFiles.h"
#include "platform/OrxMessageBox.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::wstring WideOf(const char* text)
{
    WideString wide;
    wide.AssignMultiByte(text, CP_ACP);
    return wide.GetText();
}

std::string SystemText(DWORD error)
{
    char text[512] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, error, 0, text, sizeof(text), NULL);
    return text;
}

void FileBox(const char* path, DWORD error, int captionId)
{
    CString text;
    text.Format(GetFixedText(20621), path, SystemText(error).c_str());
    OrxMessageBox(NULL, text, GetFixedText(captionId), MB_OK | MB_ICONWARNING);
}

bool FileExists(const char* path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

void Gr::SaveCTmpl(const char* templateName)
{
    try {
        const int index = templates.AddTemplate(templateName);
        if (index < 0)
            return;
        const CString path = templates.entries[index].path;
        const std::string text = TemplateText(templateName);
        if (!WriteFileReplacingWide(WideOf(path).c_str(), text.data(), text.size()))
            FileBox(path, GetLastError(), 20628);
    } catch (...) {
        GlobalErrorLog().Write("Unk err in Gr SaveCTmpl\n", 1);
    }
}

void Gr::LoadCTmpl(int index)
{
    try {
        if (index < 0 || index >= static_cast<int>(templates.entries.size()))
            return;
        const CString path = templates.entries[index].path;
        FILE* file = _wfopen(WideOf(path).c_str(), L"rb");
        if (!file) {
            FileBox(path, GetLastError(), 20627);
            return;
        }
        char first[257], second[257];
        long ml = -1;
        if (std::fgets(first, sizeof(first), file) && std::fgets(second, sizeof(second), file) &&
            std::strncmp(second, "ml=", 3) == 0) {
            char* end = NULL;
            ml = std::strtol(second + 3, &end, 10);
            if (end == second + 3)
                ml = -1;
        }
        if (ml < 0 || ml > kMaxLineBound) {
            std::fclose(file);
            OrxMessageBox(NULL, GetFixedText(20626), GetFixedText(20592), MB_OK | MB_ICONWARNING);
            return;
        }
        std::vector<char> buffer(static_cast<size_t>(std::max(ml, 256L)) + 1);
        ReadSFF(file, static_cast<int>(buffer.size()), buffer.data());
        std::fclose(file);
    } catch (...) {
        GlobalErrorLog().Write("Unk err in Gr LoadCTmpl\n", 1);
    }
}

int Gr::CrPrFPath()
{
    try {
        const CString folder = g_userDataFolder + "Grabber\\Projects\\";
        if (!CreateFolderLevels(folder)) {
            CString text;
            text.Format(GetFixedText(20275), SystemText(GetLastError()).c_str());
            OrxMessageBox(NULL, text, folder, MB_OK | MB_ICONWARNING);
            return kFolderNotCreated;
        }
        CString path;
        path.Format("%sproject%ld.oxk", folder.GetString(), projectId);
        for (int number = 2; FileExists(path); ++number)
            path.Format("%sproject%ld_%d.oxk", folder.GetString(), projectId, number);
        projectPath = path;
        return 0;
    } catch (...) {
        GlobalErrorLog().Write("Unk err in Gr CrPrFPath\n", 1);
        return -1;
    }
}
