// grabber/engine/GrProjectTemplates.cpp
// Settings templates, and the path of a new project's file.
#include "grabber/engine/Gr.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include "grabber/engine/GrMessages.h"
#include "grabber/engine/GrabberProjectCatalog.h"
#include "grabber/links/WideFiles.h"
#include "platform/OrxMessageBox.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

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
        if (!WriteFileReplacingWide(GrWide(path).c_str(), text.data(), text.size()))
            GrFileBox(path, GetLastError(), 20628);
    } catch (...) {
        GrLogUnk("SaveCTmpl");
    }
}

void Gr::LoadCTmpl(int index)
{
    try {
        if (index < 0 || index >= static_cast<int>(templates.entries.size()))
            return;
        const CString path = templates.entries[index].path;
        FILE* file = _wfopen(GrWide(path).c_str(), L"rb");
        if (!file) {
            GrFileBox(path, GetLastError(), 20627);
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
        GrLogUnk("LoadCTmpl");
    }
}

int Gr::CrPrFPath()
{
    try {
        const CString folder = g_userDataFolder + "Grabber\\Projects\\";
        if (!CreateFolderLevels(folder)) {
            CString text;
            text.Format(GetFixedText(20275), GrSystemText(GetLastError()).c_str());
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
        GrLogUnk("CrPrFPath");
        return -1;
    }
}
