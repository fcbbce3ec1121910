// grabber/engine/GrTraces.cpp
// What a project leaves on disk and in the registry, and its removal: only ever below the program's
// temporary folder, whatever a record, a project file or a registry value names.
#include "grabber/engine/Gr.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include "grabber/engine/GrItem.h"
#include "grabber/engine/GrMessages.h"
#include "platform/OrxMessageBox.h"
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char kProjectsKey[] = "Software\\OrvexData\\GrabberSts\\Projects\\";

std::string ReadKeyText(HKEY key, const char* name)
{
    char text[2049] = "";
    DWORD type = 0, size = sizeof(text) - 1;
    if (RegQueryValueExA(key, name, NULL, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return std::string();
    text[size < sizeof(text) ? size : sizeof(text) - 1] = '\0';
    return text;
}

std::string FolderOfFile(const std::string& path)
{
    const size_t slash = path.rfind('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void DeleteOwnFile(const std::string& path)
{
    if (!path.empty() && Gr::IsOwnTemporaryPath(path.c_str()))
        DeleteFileA(path.c_str());
}

void RemoveOwnFolder(const std::string& path)
{
    if (!path.empty() && Gr::IsOwnTemporaryPath(path.c_str()))
        RemoveDirectoryA(path.c_str());
}

} // namespace

bool Gr::IsOwnTemporaryPath(const char* path)
{
    if (!path)
        return false;
    const CString root = TemporaryFolder();
    const std::string text = path;
    if (root.GetLength() < 3 || text.size() <= static_cast<size_t>(root.GetLength()) ||
        _strnicmp(text.c_str(), root, root.GetLength()) != 0)
        return false;
    const std::string rest = text.substr(root.GetLength());
    // No step out of the folder, and no second name for a place outside it.
    return rest.find("..") == std::string::npos && rest.find_first_of("/:*?\"<>|~") == std::string::npos &&
           rest.find("\\\\") == std::string::npos;
}

void Gr::CUTr(long itemIndex, const GrItem& item)
{
    try {
        if (item.downloadId)
            return;
        char path[200];
        std::snprintf(path, sizeof(path), "%s%ld\\%ld", kProjectsKey, projectId, itemIndex);
        HKEY key = NULL;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) == ERROR_SUCCESS) {
            DeleteOwnFile(ReadKeyText(key, "LogFileName"));
            RemoveOwnFolder(ReadKeyText(key, "LocalPath"));
            RegCloseKey(key);
            RegDeleteTreeA(HKEY_CURRENT_USER, path);
            RegDeleteKeyA(HKEY_CURRENT_USER, path);
        }
        RemoveOwnFolder(FolderOfFile(item.tempFile.GetString()));
    } catch (...) {
        GrLogUnk("CUTr");
    }
}

void Gr::CUTr(long itemIndex)
{
    GrItem item;
    if (itemStore.ReadItem(itemIndex, item, true))
        CUTr(itemIndex, item);
}

void Gr::DelTmpFs()
{
    try {
        const long count = itemStore.GetItemCount();
        for (long i = 0; i < count; ++i) {
            GrItem item;
            if (!itemStore.ReadItem(i, item, true))
                continue;
            DeleteOwnFile(item.cachedCopy.GetString());
            if (!item.downloadId) {
                DeleteOwnFile(item.tempFile.GetString());
                RemoveOwnFolder(FolderOfFile(item.tempFile.GetString()));
            }
            CUTr(i, item);
        }
    } catch (...) {
        GrLogUnk("DelTmpFs");
    }
}

void Gr::DelCachFs()
{
    try {
        const long count = itemStore.GetItemCount();
        for (long i = 0; i < count; ++i) {
            GrItem item;
            if (itemStore.ReadItem(i, item, true) && item.hasCachedCopy && !item.cachedCopy.IsEmpty())
                DeleteOwnFile(item.cachedCopy.GetString());
        }
        RemoveOwnFolder(tmpFolder.GetString());
    } catch (...) {
        GrLogUnk("DelCachFs");
    }
}

int Gr::CheckDiskSpace()
{
    if (tmpFolder.IsEmpty())
        return 0;
    WideString folder;
    folder.AssignMultiByte(tmpFolder, CP_ACP);
    if (HasFreeSpace(folder.GetText(), kMinFreeBytes)) {
        m_diskFullTold = false;
        return 0;
    }
    if (siteWnd)
        PostMessageA(siteWnd, WM_COMMAND, ID_GR_DISK_FULL, 0);
    // Each pass asks again; one box says it until space is freed.
    if (m_diskFullTold)
        return 1;
    m_diskFullTold = true;
    CString text;
    text.Format(GetFixedText(20656), tmpFolder.Left(2).GetString());
    OrxMessageBox(NULL, text, GetFixedText(20592), MB_OK | MB_ICONWARNING);
    return 1;
}
