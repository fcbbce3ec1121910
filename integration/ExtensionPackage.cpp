// integration/ExtensionPackage.cpp
#include "integration/ExtensionPackage.h"
#include "integration/CBrowsersIntegrator.h"
#include <windows.h>
#include <unzip.h>
#include <cstring>
#include <vector>

namespace {

const DWORD kBlockBytes = 8192;

bool IsDeviceName(const std::string& part)
{
    std::string base = part.substr(0, part.find('.'));
    for (char& c : base)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL")
        return true;
    return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) && base[3] >= '0' &&
           base[3] <= '9';
}

// Every part between separators is a plain name.
bool PartsArePlain(const std::string& relative)
{
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('\\', start);
        if (end == std::string::npos)
            end = relative.size();
        std::string part = relative.substr(start, end - start);
        // A trailing separator (a folder entry) leaves one empty part at the end.
        if (part.empty() ? end != relative.size() || start == 0 : part.back() == '.' || part.back() == ' ' ||
                                                                   IsDeviceName(part))
            return false;
        start = end + 1;
    }
    return true;
}

bool IsUnder(const std::string& folder, const std::string& path)
{
    char full[MAX_PATH * 2] = "";
    char* filePart = nullptr;
    DWORD n = GetFullPathNameA(path.c_str(), sizeof(full), full, &filePart);
    return n && n < sizeof(full) && lstrlenA(full) > static_cast<int>(folder.size()) &&
           CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, full, static_cast<int>(folder.size()), folder.c_str(),
                          static_cast<int>(folder.size())) == CSTR_EQUAL;
}

// Creates the missing folders of the target's path one level at a time, from the fourth
// character on (past "C:\").
void CreateFoldersOf(const std::string& target)
{
    for (size_t i = 3; i < target.size(); ++i)
        if (target[i] == '\\')
            CreateDirectoryA(target.substr(0, i).c_str(), NULL);
}

struct EntryInfo {
    std::string target;
    __int64 bytes;
    bool folder;
};

// Reads the central directory and checks every entry; false for a package refused whole.
bool ListEntries(unzFile zip, const std::string& folder, std::vector<EntryInfo>& entries)
{
    unz_global_info global = {};
    if (unzGetGlobalInfo(zip, &global) != UNZ_OK || global.number_entry > static_cast<uLong>(kMaxPackageEntries))
        return false;
    __int64 total = 0;
    int result = unzGoToFirstFile(zip);
    for (uLong i = 0; i < global.number_entry; ++i) {
        char name[MAX_PATH] = "";
        unz_file_info info = {};
        if (result != UNZ_OK ||
            unzGetCurrentFileInfo(zip, &info, name, sizeof(name), NULL, 0, NULL, 0) != UNZ_OK ||
            info.size_filename >= sizeof(name))
            return false;
        EntryInfo entry;
        entry.bytes = static_cast<__int64>(info.uncompressed_size);
        entry.folder = name[0] && name[std::strlen(name) - 1] == '/';
        total += entry.bytes;
        if (!PackageEntryTarget(folder, name, entry.target) || entry.bytes > kMaxPackageEntryBytes ||
            total > kMaxPackageBytes)
            return false;
        entries.push_back(entry);
        result = unzGoToNextFile(zip);
    }
    return true;
}

// Copies the current entry into the open file, never more than it declared.
int CopyEntry(unzFile zip, HANDLE file, __int64 declared, std::vector<char>& buffer)
{
    __int64 copied = 0;
    for (;;) {
        int got = unzReadCurrentFile(zip, buffer.data(), kBlockBytes);
        if (got < 0)
            return got;
        if (got == 0)
            return copied == declared ? 0 : -1;
        copied += got;
        DWORD written = 0;
        if (copied > declared || !WriteFile(file, buffer.data(), static_cast<DWORD>(got), &written, NULL) ||
            written != static_cast<DWORD>(got))
            return -1;
    }
}

int ExtractPackageEntry(unzFile zip, const EntryInfo& entry)
{
    CreateFoldersOf(entry.target);
    if (entry.folder)
        return 0;
    std::vector<char> buffer;
    try {
        buffer.resize(kBlockBytes);
    } catch (...) {
        return UNZ_INTERNALERROR;
    }
    int result = unzOpenCurrentFile(zip);
    if (result != UNZ_OK)
        return result;
    std::string written = entry.target;
    HANDLE file = CreateFileA(written.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    bool inUse = file == INVALID_HANDLE_VALUE;
    if (inUse) {
        written += "~~";
        file = CreateFileA(written.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    }
    if (file == INVALID_HANDLE_VALUE) {
        unzCloseCurrentFile(zip);
        return -1;
    }
    result = CopyEntry(zip, file, entry.bytes, buffer);
    CloseHandle(file);
    if (unzCloseCurrentFile(zip) != UNZ_OK && result == 0)
        result = -1;
    if (result != 0)
        DeleteFileA(written.c_str());
    else if (inUse)
        CBrowsersIntegrator::ScheduleReplaceOnReboot(written.c_str(), entry.target.c_str());
    return result;
}

} // namespace

bool PackageEntryTarget(const std::string& folder, const char* entryName, std::string& target)
{
    if (!entryName || !*entryName || std::strlen(entryName) >= MAX_PATH || std::strstr(entryName, "..") ||
        entryName[0] == '/' || entryName[0] == '\\')
        return false;
    std::string relative;
    for (const char* c = entryName; *c; ++c) {
        unsigned char b = static_cast<unsigned char>(*c);
        if (b < 0x20 || b == 0x7f || b == ':' || b == '*' || b == '?' || b == '"' || b == '<' || b == '>' || b == '|')
            return false;
        relative += b == '/' ? '\\' : static_cast<char>(b);
    }
    if (!PartsArePlain(relative))
        return false;
    target = folder + relative;
    if (target.back() == '\\')
        target.pop_back();
    return target.size() < MAX_PATH && IsUnder(folder, target);
}

int UnpackExtensionPackage(const char* packagePath, const std::string& folder)
{
    unzFile zip = unzOpen(packagePath);
    if (!zip)
        return -1;
    std::vector<EntryInfo> entries;
    int result = ListEntries(zip, folder, entries) ? 0 : -1;
    if (result == 0) {
        CreateFoldersOf(folder);
        result = unzGoToFirstFile(zip);
        for (size_t i = 0; result == UNZ_OK && i < entries.size(); ++i) {
            result = ExtractPackageEntry(zip, entries[i]);
            if (result == 0 && i + 1 < entries.size())
                result = unzGoToNextFile(zip);
        }
    }
    unzClose(zip);
    return result;
}

void TouchFolder(const char* folder)
{
    HANDLE handle = CreateFileA(folder, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    SYSTEMTIME now;
    GetSystemTime(&now);
    FILETIME time;
    SystemTimeToFileTime(&now, &time);
    SetFileTime(handle, &time, NULL, &time);
    CloseHandle(handle);
}
