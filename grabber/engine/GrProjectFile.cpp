// grabber/engine/GrProjectFile.cpp
// The project file ".oxk" and the template files: written whole beside the old file, and read only
// when every line the reader relies on holds.
#include "grabber/engine/Gr.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include "grabber/engine/GrMessages.h"
#include "grabber/engine/GrProtectedText.h"
#include "grabber/engine/GrabberProjectCatalog.h"
#include "grabber/links/WideFiles.h"
#include "platform/OrxMessageBox.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A project file larger than this is none of ours.
const __int64 kMaxProjectFile = 16 * 1024 * 1024;

// The lines of a file; a line longer than the limit is left out whole, not read as several.
std::vector<std::string> SplitLines(const std::string& content, size_t limit)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < content.size()) {
        size_t end = content.find('\n', at);
        end = end == std::string::npos ? content.size() : end + 1;
        if (end - at <= limit)
            lines.push_back(content.substr(at, end - at));
        else
            lines.push_back(std::string());
        at = end;
    }
    return lines;
}

// Below the folder, with no step out of it.
bool IsBelow(const CString& path, const CString& folder)
{
    if (path.GetLength() <= folder.GetLength() || _strnicmp(path, folder, folder.GetLength()) != 0 ||
        path[path.GetLength() - 1] != '\\')
        return false;
    const std::string rest = path.Mid(folder.GetLength()).GetString();
    return rest.find("..") == std::string::npos && rest.find_first_of("/:*?\"<>|") == std::string::npos &&
           rest.find("\\\\") == std::string::npos;
}

// The project's values as its file gives them, taken by the engine only when the whole head holds.
struct HeadValues {
    CString name, templateName, startingPage, login, password, manualLoginUrl, logoutUrl, tmpFolder;
    long useAuthorization = -1, useManualLogin = -1, denyLogout = -1, isSPC = -1;
    long projID = -1, fp = -1, sp = -1, fe = -1, ff = -1, fd = -1;
    bool hasName = false, hasTemplate = false, hasStart = false, hasLogin = false, hasPassword = false;
    bool hasManualUrl = false, hasLogoutUrl = false, hasTmp = false;
};

void ReadHeadLine(const std::string& line, HeadValues& v)
{
    const char* text = line.c_str();
    const struct {
        const char* key;
        CString& value;
        bool& has;
    } texts[] = {{"name=", v.name, v.hasName},
                 {"template=", v.templateName, v.hasTemplate},
                 {"startingPage=", v.startingPage, v.hasStart},
                 {"login=", v.login, v.hasLogin},
                 {"password=", v.password, v.hasPassword},
                 {"manualLoginUrl=", v.manualLoginUrl, v.hasManualUrl},
                 {"logoutUrl=", v.logoutUrl, v.hasLogoutUrl},
                 {"tmpFolder=", v.tmpFolder, v.hasTmp}};
    for (const auto& t : texts)
        if (GetLineValue(text, t.key, t.value)) {
            t.has = true;
            return;
        }
    const struct {
        const char* key;
        long& value;
    } numbers[] = {{"useAuthorization=", v.useAuthorization}, {"useManualLogin=", v.useManualLogin},
                   {"denyLogout=", v.denyLogout}, {"isSPC=", v.isSPC}, {"projID=", v.projID},
                   {"fp=", v.fp}, {"sp=", v.sp}, {"fe=", v.fe}, {"ff=", v.ff}, {"fd=", v.fd}};
    for (const auto& n : numbers)
        if (GrNumberOf(line.c_str(), n.key, n.value))
            return;
}

void ApplyHead(Gr& gr, const HeadValues& v)
{
    const struct {
        bool has;
        const CString& from;
        CString& to;
    } texts[] = {{v.hasName, v.name, gr.name},
                 {v.hasTemplate, v.templateName, gr.templateName},
                 {v.hasStart, v.startingPage, gr.startingPage},
                 {v.hasLogin, v.login, gr.login},
                 {v.hasManualUrl, v.manualLoginUrl, gr.manualLoginUrl},
                 {v.hasLogoutUrl, v.logoutUrl, gr.logoutUrl},
                 {v.hasTmp, v.tmpFolder, gr.tmpFolder}};
    for (const auto& t : texts)
        if (t.has)
            t.to = t.from;
    // A password not in the protected form is an older file's plain one.
    if (v.hasPassword)
        gr.password = UnprotectText(v.password.GetString()).c_str();
    const struct {
        long value;
        BYTE& flag;
    } flags[] = {{v.useAuthorization, gr.useAuthorization}, {v.useManualLogin, gr.useManualLogin},
                 {v.denyLogout, gr.denyLogout}, {v.isSPC, gr.isSPC}};
    for (const auto& f : flags)
        if (f.value != -1)
            f.flag = f.value ? 1 : 0;
    gr.logoutUrlHasWildcard = gr.logoutUrl.Find('*') >= 0 ? 1 : 0;
    const struct {
        long value;
        long& to;
    } numbers[] = {{v.projID, gr.projectId}, {v.fp, gr.fp}, {v.sp, gr.sp}, {v.fe, gr.fe}, {v.ff, gr.ff}, {v.fd, gr.fd}};
    for (const auto& n : numbers)
        if (n.value != -1)
            n.to = n.value;
}

} // namespace

std::string Gr::HeadText()
{
    const GrabberSettings& s = settings;
    long ml = 256;
    for (const char* text : {startingPage.GetString(), manualLoginUrl.GetString(), logoutUrl.GetString(),
                             s.excFP.sourceText.GetString(), s.excSP.sourceText.GetString(),
                             s.incFP.sourceText.GetString(), s.incSP.sourceText.GetString()})
        ml = std::max(ml, static_cast<long>(std::strlen(text)));
    ml = std::max(ml, 2L * s.wsaveto.GetLength());
    std::string out = GrNumberLine("version", 1) + GrNumberLine("ml", ml) + GrTextLine("name", name);
    out += GrNumberLine("projID", projectId) + GrTextLine("template", templateName);
    out += GrTextLine("startingPage", startingPage);
    out += GrNumberLine("useAuthorization", useAuthorization ? 1 : 0);
    if (useAuthorization)
        out += GrTextLine("login", login) + GrTextLine("password", ProtectText(password.GetString()).c_str());
    out += GrNumberLine("denyLogout", denyLogout ? 1 : 0);
    if (denyLogout)
        out += GrTextLine("logoutUrl", logoutUrl);
    out += GrNumberLine("useManualLogin", useManualLogin ? 1 : 0);
    if (useManualLogin)
        out += GrTextLine("manualLoginUrl", manualLoginUrl);
    if (!tmpFolder.IsEmpty())
        out += GrTextLine("tmpFolder", tmpFolder);
    out += GrNumberLine("isSPC", isSPC ? 1 : 0);
    for (const auto& counter : {std::make_pair("fp", fp), std::make_pair("sp", sp), std::make_pair("fe", fe),
                                std::make_pair("ff", ff), std::make_pair("fd", fd)})
        out += GrNumberLine(counter.first, counter.second);
    return out + "<settings>\r\n";
}

std::string Gr::TemplateText(const char* templateName)
{
    const GrabberSettings& s = settings;
    long ml = 256;
    if (2L * s.wsaveto.GetLength() >= 258)
        ml = 2L * s.wsaveto.GetLength();
    for (const MaskList* list : {&s.incSP, &s.excSP, &s.incFP, &s.excFP})
        ml = std::max(ml, static_cast<long>(list->sourceText.GetLength()));
    return GrNumberLine("version", 1) + GrNumberLine("ml", ml) + GrTextLine("name", templateName) + SettingsText();
}

void Gr::Save(const char* path)
{
    try {
        StoreMaxPID();
        const std::string text = HeadText() + SettingsText();
        if (!WriteFileReplacingWide(GrWide(path).c_str(), text.data(), text.size())) {
            GrFileBox(path, GetLastError(), 20629);
            return;
        }
        projectPath = path;
        if (!itemStore.GetBasePath().empty())
            itemStore.SaveIndexes();
        if (tmpFolder.GetLength() > 3) {
            const CString base = tmpFolder + "grprdb";
            itemStore.fileTypes.Save(GrWide(base + "_sit.pdb").c_str());
            SaveFda(base);
            if (siteWnd)
                SendMessageA(siteWnd, WM_COMMAND, ID_GR_SAVE_TREE, reinterpret_cast<LPARAM>(base.GetString()));
        }
        if (!inCatalog) {
            GetGrabberProjectCatalog().Append(projectId, name, path);
            if (mainWnd)
                PostMessageA(mainWnd, GRM_PROJECT_SAVED, projectId, 0);
            inCatalog = true;
        }
    } catch (...) {
        GrLogUnk("Save");
    }
}

void Gr::RefuseLoad(int textId, int captionId, const char* argument)
{
    m_loadResult = textId;
    CString text;
    text.Format(GetFixedText(textId), argument ? argument : "");
    OrxMessageBox(NULL, text, GetFixedText(captionId), MB_OK | MB_ICONWARNING);
}

int Gr::OpenLoadedStore()
{
    const CString base = tmpFolder + "grprdb";
    const DWORD opened = itemStore.Open(GrWide(base).c_str(), true);
    if (opened != 0 || !itemStore.LoadIndexes()) {
        if (wizardWnd)
            ShowWindow(wizardWnd, SW_HIDE);
        if (opened == GrPrDB::kDiskFull)
            RefuseLoad(20657, 20655, tmpFolder.Left(2));
        else
            RefuseLoad(20658, 20655, NULL);
        if (wizardWnd)
            PostMessageA(wizardWnd, WM_COMMAND, ID_GR_LOAD_FAILED, 0);
        return m_loadResult;
    }
    if (!LoadFda(base)) {
        if (wizardWnd) {
            ShowWindow(wizardWnd, SW_HIDE);
            PostMessageA(wizardWnd, WM_COMMAND, ID_GR_LOAD_FAILED, 0);
        }
        return m_loadResult = ID_GR_LOAD_FAILED;
    }
    itemStore.fileTypes.notifyWindow = siteWnd;
    itemStore.fileTypes.Load(GrWide(base + "_sit.pdb").c_str());
    // The copies of an earlier run are not found again: the table starts empty.
    linkTable.cache.Open(GrWide(base).c_str(), false);
    return 0;
}

void Gr::Load(const char* path)
{
    try {
        m_loadResult = 0;
        std::string content;
        if (!ReadWholeFileWide(GrWide(path).c_str(), kMaxProjectFile, content)) {
            m_loadResult = 20621;
            GrFileBox(path, GetLastError(), 20630);
            return;
        }
        const std::vector<std::string> head = SplitLines(content, 256);
        long version = 0, ml = 0;
        if (head.size() < 2 || !GrNumberOf(head[0].c_str(), "version=", version) || version >= 2 ||
            !GrNumberOf(head[1].c_str(), "ml=", ml) || ml < 0 || ml > kMaxLineBound)
            return RefuseLoad(kLoadRefused, 20592, NULL);
        const std::vector<std::string> lines = SplitLines(content, std::max(ml, 2048L));
        HeadValues v;
        size_t at = 2;
        while (at < lines.size() && lines[at].compare(0, 6, "<settings>", 6) != 0)
            ReadHeadLine(lines[at++], v);
        // A file that lies about what the engine relies on changes nothing: no start page, an id no
        // project can have, a temporary folder outside the grabber's own (its files get deleted).
        const CString dataFolder = GrabberDataFolder();
        if (at >= lines.size() || (!v.hasStart && startingPage.IsEmpty()) || (v.projID != -1 && v.projID <= 0) ||
            (v.hasTmp && !IsBelow(v.tmpFolder, dataFolder)))
            return RefuseLoad(kLoadRefused, 20592, NULL);
        inCatalog = true;
        HandBackProjectId(projectId);
        ApplyHead(*this, v);
        for (++at; at < lines.size() && lines[at].compare(0, 6, "<data>", 6) != 0; ++at)
            ApplySettingsLine(lines[at].c_str());
        EndSettings();
        if (!tmpFolder.IsEmpty() ? OpenLoadedStore() != 0 : CrTmpF() != 0)
            return;
        if (wizardWnd)
            SendMessageA(wizardWnd, WM_COMMAND, ID_GR_SETTINGS_TO_PAGES, 0);
        if (isSPC)
            SetBS();
        if (wizardWnd) {
            if (scheduledRun)
                SendMessageA(wizardWnd, WM_COMMAND, ID_GR_PROJECT_LOADED, 0);
            else
                PostMessageA(wizardWnd, WM_COMMAND, ID_GR_PROJECT_LOADED, 0);
        }
    } catch (...) {
        GrLogUnk("Load");
    }
}
