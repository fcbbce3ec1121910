// grabber/engine/GrabberProjectCatalog.cpp
#include "grabber/engine/GrabberProjectCatalog.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "platform/OrxMessageBox.h"
#include "scheduler/SafeFileWrite.h"
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A catalog file larger than this is no catalog.
const size_t kMaxFileBytes = 16 * 1024 * 1024;

std::string OneLine(const char* text)
{
    std::string line = text ? text : "";
    for (char& c : line)
        if (c == '\r' || c == '\n')
            c = ' ';
    return line;
}

std::string WithoutLineEnds(std::string line)
{
    std::string out;
    for (char c : line)
        if (c != '\r' && c != '\n')
            out += c;
    return out;
}

// The next line (its line end included) from at; false at the end or for a line longer than the
// rules allow.
bool NextLine(const std::string& content, size_t& at, std::string& line)
{
    if (at >= content.size())
        return false;
    size_t end = content.find('\n', at);
    end = end == std::string::npos ? content.size() : end + 1;
    if (end - at > GrabberProjectCatalog::kMaxLine - 1)
        return false;
    line = content.substr(at, end - at);
    at = end;
    return true;
}

std::string SystemText(DWORD error)
{
    char text[512] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, error, 0, text, sizeof(text), NULL);
    return text;
}

} // namespace

bool CreateFolderLevels(const char* folder)
{
    std::string path = folder ? folder : "";
    while (!path.empty() && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
    DWORD error = ERROR_PATH_NOT_FOUND;
    // Each level that is missing is made; a level that cannot be (a drive, a server's name) must
    // exist, which the last test tells.
    for (size_t at = 0; !path.empty();) {
        const size_t next = path.find_first_of("\\/", at);
        const std::string level = path.substr(0, next);
        if (!level.empty() && GetFileAttributesA(level.c_str()) == INVALID_FILE_ATTRIBUTES &&
            !CreateDirectoryA(level.c_str(), NULL))
            error = GetLastError();
        if (next == std::string::npos)
            break;
        at = next + 1;
    }
    const DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return true;
    SetLastError(attributes != INVALID_FILE_ATTRIBUTES ? ERROR_ALREADY_EXISTS : error);
    return false;
}

GrabberProjectCatalog::GrabberProjectCatalog() {}

GrabberProjectCatalog::~GrabberProjectCatalog() {}

int GrabberProjectCatalog::Find(long id) const
{
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].id == id)
            return static_cast<int>(i);
    return -1;
}

int GrabberProjectCatalog::AddEntry(long id, const char* name, const char* path)
{
    const int found = Find(id);
    if (found >= 0)
        return found;
    m_entries.push_back({id, OneLine(name).c_str(), OneLine(path).c_str()});
    return static_cast<int>(m_entries.size()) - 1;
}

void GrabberProjectCatalog::Parse(const std::string& content)
{
    size_t at = 0;
    std::string first, second;
    while (NextLine(content, at, first)) {
        char* end = NULL;
        const long id = std::strtol(first.c_str(), &end, 10);
        const size_t blank = first.find(' ');
        if (end == first.c_str() || blank == std::string::npos)
            return;
        const std::string name = WithoutLineEnds(first.substr(blank + 1));
        if (name.empty() || !NextLine(content, at, second))
            return;
        const std::string path = WithoutLineEnds(second);
        if (path.empty())
            return;
        AddEntry(id, name.c_str(), path.c_str());
    }
}

int GrabberProjectCatalog::Load()
{
    try {
        const std::string folder = std::string(g_userDataFolder.GetString()) + "Grabber\\";
        if (!CreateFolderLevels(folder.c_str())) {
            CString text;
            text.Format(GetFixedText(20275), SystemText(GetLastError()).c_str());
            OrxMessageBox(NULL, text, folder.c_str(), MB_OK | MB_ICONWARNING);
            return kFolderNotCreated;
        }
        filePath = (folder + "projects.dat").c_str();
        std::string content;
        if (ReadWholeFileBounded(filePath, kMaxFileBytes, content))
            Parse(content);
        return 0;
    } catch (...) {
        return -1;
    }
}

int GrabberProjectCatalog::Append(long id, const char* name, const char* path)
{
    const int found = Find(id);
    if (found >= 0)
        return found;
    const int index = AddEntry(id, name, path);
    if (!filePath.IsEmpty()) {
        if (FILE* file = std::fopen(filePath, "ab")) {
            const Entry& e = m_entries[index];
            std::fprintf(file, "%ld %s\r\n%s\r\n", e.id, e.name.GetString(), e.path.GetString());
            std::fclose(file);
        }
    }
    return index;
}

void GrabberProjectCatalog::Remove(long id)
{
    const int found = Find(id);
    if (found < 0)
        return;
    m_entries.erase(m_entries.begin() + found);
    Rewrite();
}

bool GrabberProjectCatalog::Rewrite()
{
    if (filePath.IsEmpty())
        return false;
    std::string content;
    for (const Entry& e : m_entries) {
        char id[16];
        std::snprintf(id, sizeof(id), "%ld ", e.id);
        content += id + std::string(e.name.GetString()) + "\r\n" + e.path.GetString() + "\r\n";
    }
    return WriteFileReplacing(filePath, content.data(), content.size());
}

GrabberProjectCatalog& GetGrabberProjectCatalog()
{
    static GrabberProjectCatalog catalog;
    return catalog;
}
