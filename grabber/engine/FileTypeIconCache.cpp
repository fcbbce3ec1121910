// grabber/engine/FileTypeIconCache.cpp
#include "grabber/engine/FileTypeIconCache.h"
#include "foundation/FixedText.h"
#include "foundation/WideString.h"
#include "platform/OrxMessageBox.h"
#include "platform/mfc/CException.h"
#include <objbase.h>
#include <shellapi.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// A cache file larger than this is no cache file.
const DWORD kMaxFileBytes = 64u * 1024 * 1024;

std::wstring SystemText(DWORD error)
{
    wchar_t text[512] = L"";
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, error, 0, text, 512, NULL);
    return text;
}

void ShowFileError(const wchar_t* path, DWORD error, int caption)
{
    WideString text;
    text.Format(GetFixedText(20621), path, SystemText(error).c_str());
    OrxMessageBoxW(NULL, text.GetText(), WideString(GetFixedText(caption)).GetText(), MB_OK | MB_ICONWARNING);
}

bool ReadWholeFile(const wchar_t* path, std::string& content, DWORD& error)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return false;
    }
    LARGE_INTEGER size = {};
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart <= kMaxFileBytes;
    if (ok) {
        content.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        ok = content.empty() || (ReadFile(file, &content[0], static_cast<DWORD>(content.size()), &read, NULL) &&
                                 read == content.size());
    }
    error = ok ? 0 : (GetLastError() ? GetLastError() : ERROR_FILE_INVALID);
    CloseHandle(file);
    return ok;
}

// One line of the text, read as the C library's text mode does (CR LF is a line end); false at
// the end of the text or for a line longer than the file may hold.
bool NextLine(const std::string& text, size_t& at, std::string& line, bool& tooLong)
{
    tooLong = false;
    if (at >= text.size())
        return false;
    size_t end = text.find('\n', at);
    size_t next = end == std::string::npos ? text.size() : end + 1;
    if (next - at > FileTypeIconCache::kMaxLine) {
        tooLong = true;
        return false;
    }
    line.assign(text, at, (end == std::string::npos ? text.size() : end) - at);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    at = next;
    return true;
}

bool HasLineBreak(const CString& text)
{
    return text.Find('\n') >= 0 || text.Find('\r') >= 0;
}

#ifdef ORX_TEST_SEAMS
FileTypeLookup g_lookup = nullptr;
#endif

long LookUp(const char* name, CString* typeName)
{
#ifdef ORX_TEST_SEAMS
    if (g_lookup)
        return g_lookup(name, typeName);
#endif
    return LookUpFileType(name, typeName);
}

} // namespace

#ifdef ORX_TEST_SEAMS
FileTypeLookup SetFileTypeLookup(FileTypeLookup lookup)
{
    FileTypeLookup previous = g_lookup;
    g_lookup = lookup;
    return previous;
}
#endif

long LookUpFileType(const char* name, CString* typeName)
{
    HRESULT com = CoInitialize(NULL);
    SHFILEINFOA info = {};
    DWORD_PTR found = SHGetFileInfoA(name, FILE_ATTRIBUTE_NORMAL, &info, sizeof(info),
                                     SHGFI_SYSICONINDEX | SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES | SHGFI_SMALLICON);
    if (SUCCEEDED(com))
        CoUninitialize();
    if (typeName)
        *typeName = found ? info.szTypeName : "";
    return found ? info.iIcon : -1;
}

FileTypeIconCache::FileTypeIconCache() : notifyWindow(NULL), m_lastId(0), m_worker(NULL), m_stop(0) {}

FileTypeIconCache::~FileTypeIconCache()
{
    StopWorker();
}

void FileTypeIconCache::StopWorker()
{
    if (!m_worker)
        return;
    InterlockedExchange(&m_stop, 1);
    WaitForSingleObject(m_worker, INFINITE);
    CloseHandle(m_worker);
    m_worker = NULL;
    InterlockedExchange(&m_stop, 0);
}

bool FileTypeIconCache::Load(const wchar_t* path)
{
    if (!LoadRecords(path))
        return false;
    StartWorker();
    return true;
}

bool FileTypeIconCache::LoadRecords(const wchar_t* path)
{
    StopWorker();
    std::string text;
    DWORD error = 0;
    if (!ReadWholeFile(path, text, error)) {
        ShowFileError(path, error, 20630);
        return false;
    }
    size_t at = 0;
    std::string first, second;
    bool tooLong = false;
    while (NextLine(text, at, first, tooLong)) {
        // "%ld " and the name, then the type name on its own line; the type name may be empty
        // (the shell often gives none), the name may not.
        const char* p = first.c_str();
        char* end = nullptr;
        if (*p < '0' || *p > '9')
            return false;
        long id = strtol(p, &end, 10);
        if (*end != ' ' || end[1] == '\0' || id <= 0 || id == LONG_MAX)
            return false;
        if (!NextLine(text, at, second, tooLong))
            return false;
        Entry entry = {CString(end + 1), CString(second.c_str()), -1};
        CSingleLock hold(&m_lock, TRUE);
        m_ids.SetAt(id, entry);
        m_names.SetAt(entry.name, id);
        if (id > m_lastId)
            m_lastId = id;
    }
    return !tooLong;
}

void FileTypeIconCache::StartWorker()
{
    StopWorker();
    DWORD threadId = 0;
    m_worker = CreateThread(NULL, 0, ResolveIconsProc, this, CREATE_SUSPENDED, &threadId);
    if (!m_worker)
        return;
    SetThreadPriority(m_worker, THREAD_PRIORITY_BELOW_NORMAL);
    ResumeThread(m_worker);
}

bool FileTypeIconCache::WaitForWorker(DWORD ms)
{
    return !m_worker || WaitForSingleObject(m_worker, ms) == WAIT_OBJECT_0;
}

DWORD WINAPI FileTypeIconCache::ResolveIconsProc(LPVOID self)
{
    try {
        static_cast<FileTypeIconCache*>(self)->ResolveIcons();
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    return 0;
}

// The shell is asked outside the lock, so the user-interface thread never waits on it.
void FileTypeIconCache::ResolveIcons()
{
    std::vector<std::pair<long, CString>> wanted;
    {
        CSingleLock hold(&m_lock, TRUE);
        POSITION pos = m_ids.GetStartPosition();
        while (pos) {
            long id;
            Entry entry;
            m_ids.GetNextAssoc(pos, id, entry);
            if (entry.iconIndex == -1)
                wanted.push_back({id, entry.name});
        }
    }
    for (const auto& w : wanted) {
        if (m_stop)
            break;
        const long icon = LookUp(w.second, nullptr);
        CSingleLock hold(&m_lock, TRUE);
        Entry entry;
        // The name and type name from the file stay; an entry replaced meanwhile is left alone.
        if (icon >= 0 && m_ids.Lookup(w.first, entry) && entry.name == w.second && entry.iconIndex == -1) {
            entry.iconIndex = icon;
            m_ids.SetAt(w.first, entry);
        }
    }
    if (notifyWindow && !m_stop)
        PostMessageA(notifyWindow, WM_COMMAND, ID_GR_ICONS_READY, 0);
}

bool FileTypeIconCache::Save(const wchar_t* path)
{
    std::string content;
    {
        CSingleLock hold(&m_lock, TRUE);
        POSITION pos = m_ids.GetStartPosition();
        while (pos) {
            long id;
            Entry entry;
            m_ids.GetNextAssoc(pos, id, entry);
            if (entry.name.IsEmpty() || HasLineBreak(entry.name) || HasLineBreak(entry.typeName))
                continue;
            char number[16];
            std::snprintf(number, sizeof(number), "%ld ", id);
            std::string first = std::string(number) + entry.name.GetString() + "\n";
            std::string second = std::string(entry.typeName.GetString()) + "\n";
            if (first.size() > kMaxLine || second.size() > kMaxLine)
                continue;
            content += first + second;
        }
    }
    std::wstring temporary = std::wstring(path) + L".new";
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    DWORD written = 0, error = 0;
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
    } else {
        bool ok = content.empty() ||
                  (WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, NULL) &&
                   written == content.size());
        if (!ok)
            error = GetLastError();
        CloseHandle(file);
        if (ok && !MoveFileExW(temporary.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            error = GetLastError();
        if (!ok || error)
            DeleteFileW(temporary.c_str());
    }
    if (file == INVALID_HANDLE_VALUE || error) {
        ShowFileError(path, error ? error : ERROR_WRITE_FAULT, 20629);
        return false;
    }
    return true;
}

long AddFileTypeOf(FileTypeIconCache& cache, const wchar_t* path, CString& typeName)
{
    if (!path)
        return 0;
    const wchar_t* name = path;
    for (const wchar_t* at = path; *at; ++at)
        if (*at == L'\\' || *at == L'/')
            name = at + 1;
    const wchar_t* dot = std::wcsrchr(name, L'.');
    const wchar_t* key = dot ? dot : name;
    char narrow[MAX_PATH] = "";
    if (WideCharToMultiByte(CP_ACP, 0, key, -1, narrow, sizeof(narrow), NULL, NULL) <= 0)
        return 0;
    // One id per extension: "A.ZIP" and "b.zip" are one type.
    CharLowerA(narrow);
    return cache.Add(narrow, typeName);
}

long FileTypeIconCache::Add(const char* name, CString& typeName)
{
    try {
        {
            CSingleLock hold(&m_lock, TRUE);
            long id = 0;
            if (m_names.Lookup(name, id)) {
                Entry entry;
                if (m_ids.Lookup(id, entry)) {
                    typeName = entry.typeName;
                    return id;
                }
                m_names.RemoveKey(name);
            }
        }
        CString shellType;
        long icon = LookUp(name, &shellType);
        CSingleLock hold(&m_lock, TRUE);
        if (m_lastId == LONG_MAX)
            return 0;
        const long id = ++m_lastId;
        Entry entry = {CString(name), shellType, icon};
        m_ids.SetAt(id, entry);
        m_names.SetAt(entry.name, id);
        typeName = shellType;
        return id;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    return 0;
}

long FileTypeIconCache::GetIconIndex(long id)
{
    CSingleLock hold(&m_lock, TRUE);
    Entry entry;
    if (!m_ids.Lookup(id, entry) || entry.iconIndex < 0)
        return 0;
    return entry.iconIndex;
}

bool FileTypeIconCache::GetTypeName(long id, CString& text)
{
    CSingleLock hold(&m_lock, TRUE);
    Entry entry;
    if (!m_ids.Lookup(id, entry) || entry.iconIndex <= 0 || entry.typeName.IsEmpty())
        return false;
    text = entry.typeName;
    return true;
}

INT_PTR FileTypeIconCache::GetCount()
{
    CSingleLock hold(&m_lock, TRUE);
    return m_ids.GetCount();
}
