// grabber/engine/GrLocalNames.cpp
// Where the grabber saves each file: the path under the chosen folder, unique names, and the move of
// a fetched copy into place.
#include "grabber/engine/Gr.h"
#include "engine/CSessionsArray.h"
#include "engine/LocalFileName.h"
#include "engine/SessionManager.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/ProgramPointers.h"
#include "grabber/engine/GrItem.h"
#include "grabber/engine/GrMessages.h"
#include "grabber/links/UrlToolkit.h"
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// The longest path a file may have (MAX_PATH less its terminating zero).
const int kMaxPathChars = 259;
// Names tried for one file before giving up: a folder cannot hold that many of one name by chance.
const long kMaxNameCounter = 100000;

std::wstring Utf8OrAnsi(const std::string& text)
{
    WideString wide;
    if (!Utf8ToWide(text.c_str(), wide))
        wide.AssignMultiByte(text.c_str(), CP_ACP);
    return wide.GetText();
}

// One folder of the site through the folder rules and then the one sanitiser; empty when nothing is
// left of it.
std::wstring CleanFolder(const std::wstring& raw)
{
    std::wstring text = raw;
    for (wchar_t& c : text) {
        if (wcschr(L":*?|<>\"%", c))
            c = L'-';
        else if (wcschr(L"&!@',;", c))
            c = L'_';
    }
    WideString name(text.c_str());
    SanitizeLocalFileName(name);
    const std::wstring out = name.GetText();
    return out == L"_" && (raw == L"." || raw == L"..") ? std::wstring() : out;
}

// The site folders of an item: its folder path, with its host for another site.
std::vector<std::wstring> SiteFolders(const GrItem& item)
{
    std::vector<std::wstring> out;
    int error = 0;
    ParsedUrl* url = ParseUrl(item.url, &error);
    if (!url)
        return out;
    std::string text = url->folder;
    if (item.otherSite)
        text = url->host + "/" + text;
    FreeParsedUrl(url);
    const std::wstring wide = Utf8OrAnsi(text);
    size_t at = 0;
    while (at <= wide.size()) {
        size_t slash = wide.find(L'/', at);
        if (slash == std::wstring::npos)
            slash = wide.size();
        const std::wstring folder = CleanFolder(wide.substr(at, slash - at));
        if (!folder.empty())
            out.push_back(folder);
        at = slash + 1;
    }
    return out;
}

std::wstring WithSeparator(const std::wstring& folder)
{
    return folder.empty() || folder.back() == L'\\' ? folder : folder + L'\\';
}

// Cuts a name to count characters, never between the two halves of a surrogate pair.
std::wstring CutName(const std::wstring& name, size_t count)
{
    if (name.size() <= count)
        return name;
    if (count > 0 && name[count - 1] >= 0xD800 && name[count - 1] <= 0xDBFF)
        --count;
    return name.substr(0, count);
}

// Each missing level of the path, one at a time; a failure is logged and ends the making.
void MakeLevels(const std::wstring& root, const std::vector<std::wstring>& folders)
{
    std::vector<std::wstring> levels;
    const std::wstring top = WithSeparator(root);
    for (size_t at = top.find(L'\\', 3); at != std::wstring::npos; at = top.find(L'\\', at + 1))
        levels.push_back(top.substr(0, at + 1));
    std::wstring path = top;
    for (const std::wstring& folder : folders)
        levels.push_back(path += folder + L'\\');
    for (const std::wstring& level : levels) {
        path = level;
        if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES || CreateDirectoryW(path.c_str(), NULL) ||
            GetLastError() == ERROR_ALREADY_EXISTS)
            continue;
        const DWORD error = GetLastError();
        char system[512] = "";
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, error, 0, system,
                       sizeof(system), NULL);
        WideString wide(path.c_str());
        std::string narrow;
        WideToAnsiOrUtf8(wide.GetText(), narrow);
        char line[1024];
        std::snprintf(line, sizeof(line), "%s %s error %ld\n", system, narrow.c_str(), static_cast<long>(error));
        GlobalErrorLog().Write(line, 1);
        return;
    }
}

// The name and extension through the one sanitiser, as one name (the extension keeps its dot).
void CleanName(const WideString& fileName, const WideString& extension, std::wstring& name, std::wstring& ext)
{
    WideString whole(fileName.GetText());
    whole.Append(extension.GetText());
    SanitizeLocalFileName(whole);
    const std::wstring text = whole.GetText();
    const size_t dot = text.rfind(L'.');
    const size_t extLength = extension.GetLength();
    if (extLength > 0 && dot != std::wstring::npos && text.size() - dot == extLength && dot > 0) {
        name = text.substr(0, dot);
        ext = text.substr(dot);
    } else {
        name = text;
        ext.clear();
    }
    if (name.empty())
        name = L"_";
}

} // namespace

bool Gr::MakeSubfolderPath(const GrItem& item, WideString& path, const WideString& fileName,
                           const WideString& extension)
{
    std::wstring name, ext;
    CleanName(fileName, extension, name, ext);
    const std::wstring root = WithSeparator(settings.wsaveto.GetText());
    std::vector<std::wstring> folders = SiteFolders(item);
    // Only what lies below wsaveto is shortened: the site's folders, then the name; the chosen
    // folder itself is never cut.
    for (;;) {
        size_t length = root.size() + name.size() + ext.size();
        for (const std::wstring& folder : folders)
            length += folder.size() + 1;
        if (length <= kMaxPathChars)
            break;
        if (name.size() > 50)
            name = CutName(name, 48);
        else if (ext.size() > 10)
            ext = CutName(ext, 8);
        else if (!folders.empty())
            folders.pop_back();
        else if (name.size() > 1)
            name = CutName(name, name.size() - std::min(name.size() - 1, length - kMaxPathChars));
        else
            return false;
    }
    MakeLevels(root, folders);
    std::wstring out = root;
    for (const std::wstring& folder : folders)
        out += folder + L'\\';
    path = (out + name + ext).c_str();
    return true;
}

bool Gr::PlaceSaveName(const GrItem& item, const WideString& fileName, const WideString& extension,
                       WideString& path)
{
    if (settings.saveMode == 2 && settings.usesubf)
        return MakeSubfolderPath(item, path, fileName, extension);
    if (settings.saveMode != 1 && settings.saveMode != 2)
        return true;
    const WideString& folder = settings.saveMode == 2 ? settings.wsaveto : settings.categoryFolder;
    std::wstring name, ext;
    CleanName(fileName, extension, name, ext);
    WideString whole((name + ext).c_str());
    WideString placed;
    if (FitNameInFolder(WideString(WithSeparator(folder.GetText()).c_str()), whole, placed) != 0 ||
        placed.GetLength() > kMaxPathChars)
        return false;
    path = placed;
    return true;
}

long Gr::MakeUniqueName(long downloadId, long itemIndex, WideString& path, bool testOnly)
{
    try {
        const std::wstring whole = path.GetText();
        const size_t slash = whole.rfind(L'\\');
        const size_t dot = whole.rfind(L'.');
        const bool hasExt = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash + 1);
        const std::wstring stem = hasExt ? whole.substr(0, dot) : whole;
        const std::wstring ext = hasExt ? whole.substr(dot) : std::wstring();
        int skip = -1;
        if (DownloadsArrayPtr && downloadId > 0)
            for (int i = 0; i < DownloadsArrayPtr->GetSize(); ++i)
                if (DownloadsArrayPtr->GetAt(i).download && DownloadsArrayPtr->GetAt(i).download->id == downloadId)
                    skip = i;
        long counter = 1;
        long firstOther = 0;
        std::wstring candidate = whole;
        const auto next = [&]() {
            candidate = stem + L"_" + std::to_wstring(++counter) + ext;
            return counter < kMaxNameCounter;
        };
        for (;;) {
            if (!settings.overwrEx) {
                while (GetFileAttributesW(candidate.c_str()) != INVALID_FILE_ATTRIBUTES ||
                       (DownloadsArrayPtr && DownloadsArrayPtr->FindOtherByLocalFileName(candidate.c_str(), skip) >= 0))
                    if (!next())
                        return firstOther;
            }
            long position = 0, other = -1;
            if (!itemStore.FindLocalName(candidate.c_str(), position, other, itemIndex) || other < 0 ||
                other == itemIndex)
                break;
            if (!firstOther)
                firstOther = other;
            if (testOnly || !next())
                break;
        }
        path = candidate.c_str();
        return firstOther;
    } catch (...) {
        return 0;
    }
}

int Gr::RenLF(long itemIndex, GrItem& item)
{
    (void)itemIndex;
    try {
        const std::wstring temp = Utf8OrAnsi(item.tempFile.GetString());
        const std::wstring target = item.savePath.GetText();
        // Only a copy the program fetched is moved: a record could name any file of the user's.
        if (temp.empty() || GetFileAttributesW(temp.c_str()) == INVALID_FILE_ATTRIBUTES ||
            !IsOwnTemporaryPath(item.tempFile))
            return 0;
        if (_wcsicmp(temp.c_str(), target.c_str()) == 0 || target.empty())
            return 1;
        // The old file is set aside, not deleted, until the new copy is in its place.
        const std::wstring aside = target + L".orxold";
        const bool hadOld = GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (hadOld && !MoveFileExW(target.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING))
            return 0;
        bool moved = MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_COPY_ALLOWED) != 0;
        if (!moved) {
            const size_t slash = target.rfind(L'\\');
            std::vector<std::wstring> levels;
            std::wstring root = slash == std::wstring::npos ? std::wstring() : target.substr(0, slash + 1);
            for (size_t at = root.find(L'\\', 3); at != std::wstring::npos; at = root.find(L'\\', at + 1))
                CreateDirectoryW(root.substr(0, at).c_str(), NULL);
            moved = MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_COPY_ALLOWED) != 0;
        }
        if (!moved) {
            if (hadOld)
                MoveFileExW(aside.c_str(), target.c_str(), 0);
            return 0;
        }
        if (hadOld)
            DeleteFileW(aside.c_str());
        return 1;
    } catch (...) {
        GrLogUnk("RenLF");
        return 0;
    }
}

void DeleteNumberedTempFiles(const char* folder)
{
    if (!folder || !*folder)
        return;
    WIN32_FIND_DATAA found;
    const std::string base = folder;
    HANDLE search = FindFirstFileA((base + "*f*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = found.cFileName;
        const std::string stem = name.substr(0, name.find('.'));
        if (!stem.empty() && stem.find_first_not_of("0123456789f") == std::string::npos &&
            !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            DeleteFileA((base + name).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
}
