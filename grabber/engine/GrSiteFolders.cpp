// grabber/engine/GrSiteFolders.cpp
// The site tree's folder table and its file "<base>_fda.pdb".
#include "grabber/engine/Gr.h"
#include "foundation/FixedText.h"
#include "grabber/engine/GrMessages.h"
#include "grabber/links/WideFiles.h"
#include "platform/OrxMessageBox.h"
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

const int kMaxFdaLine = 4096;

std::string LowerKey(const std::string& path)
{
    std::string key = path;
    std::transform(key.begin(), key.end(), key.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return key;
}

// The folder of an address: no scheme, query, fragment or last component; apostrophes as '/'.
std::string FolderKey(const char* address)
{
    std::string text = address ? address : "";
    const size_t scheme = text.find("://");
    if (scheme != std::string::npos)
        text = text.substr(scheme + 3);
    text = text.substr(0, text.find('#'));
    text = text.substr(0, text.find('?'));
    const size_t slash = text.rfind('/');
    text = slash == std::string::npos ? text : text.substr(0, slash);
    std::replace(text.begin(), text.end(), '\'', '/');
    // A line of the table file ends at its line end: none may stand in a path.
    std::replace(text.begin(), text.end(), '\r', '_');
    std::replace(text.begin(), text.end(), '\n', '_');
    return text;
}

} // namespace

void Gr::PostToSite(WPARAM command, LPARAM value)
{
    if (siteWnd)
        PostMessageA(siteWnd, WM_COMMAND, command, value);
}

void Gr::AnnounceRoot(long root)
{
    BYTE& shown = root == kStartSiteRoot ? mainRootShown : otherRootShown;
    if (shown)
        return;
    shown = 1;
    PostToSite(ID_GR_FOLDER_HAS_CHILDREN, root);
}

long Gr::FindFolder(const char* address, BYTE otherSite)
{
    const std::string key = FolderKey(address);
    const auto found = m_folderKeys.find(LowerKey(key));
    if (found != m_folderKeys.end())
        return found->second;
    return AddFolder(key.c_str(), otherSite);
}

long Gr::AddOneFolder(const std::string& path, long parent, BYTE otherSite)
{
    if (folderTable.size() == folderTable.capacity())
        folderTable.reserve(folderTable.size() + kFolderTableGrowth);
    GrSiteFolder folder = {0, parent, path.c_str(), otherSite, 1, 0, 0, 0};
    folder.shown = settings.goTSF && otherSite ? 0 : 1;
    folderTable.push_back(folder);
    const long index = static_cast<long>(folderTable.size()) - 1;
    m_folderKeys[LowerKey(path)] = index;
    if (folder.shown)
        PostToSite(ID_GR_FOLDER_ADDED, index);
    if (parent < 0) {
        AnnounceRoot(parent);
    } else if (!folderTable[parent].hasSubfolders) {
        folderTable[parent].hasSubfolders = 1;
        if (folderTable[parent].expanded)
            PostToSite(ID_GR_FOLDER_HAS_CHILDREN, parent);
    }
    return index;
}

long Gr::AddFolder(const char* path, BYTE otherSite)
{
    // The missing ancestors are added top down, without recursion: a path may have a thousand levels.
    std::vector<std::string> missing;
    std::string at = path ? path : "";
    long parent = otherSite ? kOtherSiteRoot : kStartSiteRoot;
    for (;;) {
        missing.push_back(at);
        const size_t slash = at.rfind('/');
        if (slash == std::string::npos)
            break;
        at = at.substr(0, slash);
        const auto found = m_folderKeys.find(LowerKey(at));
        if (found != m_folderKeys.end()) {
            parent = found->second;
            break;
        }
    }
    for (auto level = missing.rbegin(); level != missing.rend(); ++level)
        parent = AddOneFolder(*level, parent, otherSite);
    return parent;
}

void Gr::SaveFda(const char* base)
{
    std::string text;
    char line[64];
    for (size_t i = 0; i < folderTable.size(); ++i) {
        const GrSiteFolder& f = folderTable[i];
        std::snprintf(line, sizeof(line), "%ld %ld %ld %d %d %d p", static_cast<long>(i), f.parent, f.fileCount,
                      f.hasSubfolders ? 1 : 0, f.otherSite ? 1 : 0, f.shown ? 1 : 0);
        text += line;
        text += f.path.GetString();
        text += '\n';
    }
    const CString path = CString(base) + "_fda.pdb";
    if (!WriteFileReplacingWide(GrWide(path).c_str(), text.data(), text.size()))
        GrFileBox(path, GetLastError(), 20629);
}

int Gr::LoadFda(const char* base)
{
    folderTable.clear();
    m_folderKeys.clear();
    const CString path = CString(base) + "_fda.pdb";
    FILE* file = _wfopen(GrWide(path).c_str(), L"rb");
    if (!file) {
        GrFileBox(path, GetLastError(), 20630);
        return 0;
    }
    char line[kMaxFdaLine + 1];
    while (std::fgets(line, sizeof(line), file)) {
        line[std::strcspn(line, "\r\n")] = '\0';
        long index = 0, parent = 0, count = 0;
        int hasSubfolders = 0, otherSite = 0, shown = 0;
        const char* p = std::strchr(line, 'p');
        const int read =
            std::sscanf(line, "%ld %ld %ld %d %d %d", &index, &parent, &count, &hasSubfolders, &otherSite, &shown);
        if (read != 6 ||
            !p || index < 0 || index > static_cast<long>(folderTable.size()))
            continue;
        GrSiteFolder folder = {count, parent, p + 1, static_cast<BYTE>(otherSite ? 1 : 0),
                               static_cast<BYTE>(shown ? 1 : 0), 0, 0, static_cast<BYTE>(hasSubfolders ? 1 : 0)};
        folderTable.insert(folderTable.begin() + index, folder);
    }
    std::fclose(file);
    // A parent is an earlier folder or a root: anything else would send the tree round in circles.
    for (size_t i = 0; i < folderTable.size(); ++i) {
        GrSiteFolder& f = folderTable[i];
        const bool root = f.parent == kStartSiteRoot || f.parent == kOtherSiteRoot;
        if (f.parent >= static_cast<long>(i) || (f.parent < 0 && !root))
            f.parent = f.otherSite ? kOtherSiteRoot : kStartSiteRoot;
        if (f.parent == kStartSiteRoot)
            mainRootShown = 1;
        else if (f.parent < 0)
            otherRootShown = 1;
        m_folderKeys[LowerKey(f.path.GetString())] = static_cast<long>(i);
    }
    return 1;
}
