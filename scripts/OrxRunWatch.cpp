// scripts/OrxRunWatch.cpp
// The main job's watcher inside the program's Wine session (scripts/run_watch.py starts it beside
// OrxApp.exe): it reads the program's records and the download's data folder in its own process
// every 100 ms, where a `wine reg` process per look cost a quarter of a second, and tells the
// script by lines on its output:
//   ready <tab> <Windows folder> <tab> <listed id>   at its first look (0: none listed)
//   progress <tab> <bytes> <tab> <size>             when either changes (size 0: not known yet)
//   complete <tab> <Unix path of the file> <tab> <other downloads running>
//   failed <tab> <result> <tab> <text> <tab> <Unix path of the log>
//   ended [<tab> none | held]                       the program ended without its file (none: it
//                                                   took no download of the address; held: the
//                                                   instance it was handed to ended)
// The script writes "started" once the program runs, and "ended" when it has ended, or "handed" when
// it ended with 0 before its file was there (it gave the address to the instance already running,
// which goes on with it); the watcher leaves at "quit" or at the end of its input.
//   OrxRunWatch.exe <address> <folder> [<file name>]
// The folder is a Unix path, or the Windows path the script already gave the program (the two then
// start together); the file name is the one given to the program with /f.  Which listed download
// is the address's is decided by the program's own rule (SameDownloadRule), on the records.
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <string>
#include <vector>
#include "engine/CSessionsArray.h"
#include "foundation/DesktopHelpers.h"
#include "foundation/RegTreeDump.h"
#include "foundation/RegValueSnapshot.h"

namespace {

const char kProgramKey[] = "Software\\OrvexData";
const DWORD kPollMs = 100;
// A download that has a result and is not running has failed once it stays so this long (it was
// seen running), or this long after the program started (a failure between two looks).
const DWORD kFailedSteadyMs = 500;
const DWORD kFailedUnseenMs = 3000;
// A new download that the watcher cannot tell by its address (another run's, or one whose name
// changed on the way) is taken for this run's only after this long.
const DWORD kUnmatchedMs = 3000;
// After a hand-over the running instance adds the address: this long at most.
const DWORD kHandedUnseenMs = 30000;
// The program's single-instance mutex, held while an instance runs.
const char kInstanceMutexName[] = "Quellis_Orvex_MTX";

enum Status { kStopped = 0, kDownloading = 1, kComplete = 3, kAssembling = 5 };

typedef char*(CDECL* UnixNameFn)(LPCWSTR);
typedef WCHAR*(CDECL* DosNameFn)(LPCSTR);

FARPROC WineExport(const char* name)
{
    return GetProcAddress(GetModuleHandleA("kernel32.dll"), name);
}

std::string UnixPath(const std::wstring& windows)
{
    UnixNameFn fn = reinterpret_cast<UnixNameFn>(WineExport("wine_get_unix_file_name"));
    char* unix = fn && !windows.empty() ? fn(windows.c_str()) : NULL;
    if (!unix)
        return std::string();
    std::string result(unix);
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

std::wstring DosPath(const std::string& unix)
{
    DosNameFn fn = reinterpret_cast<DosNameFn>(WineExport("wine_get_dos_file_name"));
    WCHAR* dos = fn ? fn(unix.c_str()) : NULL;
    if (!dos) {
        // Outside Wine there is nothing to convert.
        std::wstring plain(unix.begin(), unix.end());
        return plain;
    }
    std::wstring result(dos);
    HeapFree(GetProcessHeap(), 0, dos);
    return result;
}

std::string Narrow(const std::wstring& text, UINT codePage = CP_UTF8)
{
    int n = WideCharToMultiByte(codePage, 0, text.c_str(), (int)text.size(), NULL, 0, NULL, NULL);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(codePage, 0, text.c_str(), (int)text.size(), &out[0], n, NULL, NULL);
    return out;
}

std::wstring Wide(const std::string& text, UINT codePage)
{
    int n = MultiByteToWideChar(codePage, 0, text.c_str(), (int)text.size(), NULL, 0);
    std::wstring out(n > 0 ? n : 0, L'\0');
    if (n > 0)
        MultiByteToWideChar(codePage, 0, text.c_str(), (int)text.size(), &out[0], n);
    return out;
}

std::string TrimRight(std::string text, char c)
{
    while (!text.empty() && text.back() == c)
        text.pop_back();
    return text;
}

class Key {
public:
    explicit Key(HKEY parent, const std::string& path)
    {
        if (RegOpenKeyExA(parent, path.c_str(), 0, KEY_READ, &m_key) != ERROR_SUCCESS)
            m_key = NULL;
    }
    ~Key()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY Get() const { return m_key; }

    std::vector<BYTE> Raw(const char* name, DWORD* type = NULL) const
    {
        std::vector<BYTE> data(4096);
        DWORD size = (DWORD)data.size(), kind = 0;
        if (!m_key || RegQueryValueExA(m_key, name, NULL, &kind, data.data(), &size) != ERROR_SUCCESS)
            size = 0;
        data.resize(size);
        if (type)
            *type = kind;
        return data;
    }
    std::string Text(const char* name) const
    {
        std::vector<BYTE> data = Raw(name);
        std::string text(data.begin(), data.end());
        return text.substr(0, text.find('\0'));
    }
    // DWORD values, or the first 8 bytes of a binary value, little-endian.
    __int64 Number(const char* name) const
    {
        std::vector<BYTE> data = Raw(name);
        __int64 value = 0;
        for (size_t i = 0; i < data.size() && i < 8; ++i)
            value |= (__int64)data[i] << (8 * i);
        return value;
    }
    // A local name as the program stores it (EncLNFSW): each character's low byte XOR 0x13.
    std::wstring ScrambledWide(const char* name) const
    {
        std::vector<BYTE> data = Raw(name);
        std::wstring text;
        for (size_t i = 0; i + 1 < data.size(); i += 2) {
            WCHAR unit = (WCHAR)(data[i] | data[i + 1] << 8);
            if (unit == 0)
                break;
            text += (WCHAR)(unit ^ 0x13);
        }
        return text;
    }

private:
    HKEY m_key;
};

// The id a record's key name stands for, 0 when none.
long IdOfName(const char* name)
{
    char* end = NULL;
    long id = std::strtol(name, &end, 10);
    return id > 0 && end && *end == 0 ? id : 0;
}

std::vector<long> DownloadIds()
{
    std::vector<long> ids;
    Key program(HKEY_CURRENT_USER, kProgramKey);
    for (DWORD i = 0; program.Get(); ++i) {
        char name[64];
        DWORD length = sizeof(name);
        if (RegEnumKeyExA(program.Get(), i, name, &length, NULL, NULL, NULL, NULL) != ERROR_SUCCESS)
            break;
        if (long id = IdOfName(name))
            ids.push_back(id);
    }
    return ids;
}

// Every record of the program read at once where the registry hands them over so: beside thousands
// of stored downloads a look key by key costs a round trip per key and per value.
struct StoredRecords {
    RegTreeDump dump;
    std::vector<long> ids;

    bool Read()
    {
        Key program(HKEY_CURRENT_USER, kProgramKey);
        if (!program.Get() || !dump.Read(program.Get()))
            return false;
        for (const std::string& name : dump.Names())
            if (long id = IdOfName(name.c_str()))
                ids.push_back(id);
        return true;
    }
    // A record's values as the key of its id holds them; null when there is no such key.
    const std::vector<RegValueData>* Values(long id) const { return dump.Values(std::to_string(id)); }
};

std::string RecordPath(long id)
{
    return std::string(kProgramKey) + "\\" + std::to_string(id);
}

// A record's facts, from the records read at once (or its key when records is null); false when it
// does not read as a download with its file's name yet: the program creates a record's key first
// and writes its values one by one.
bool ReadFacts(const StoredRecords* records, long id, ListedDownloadFacts& facts)
{
    if (!records) {
        Key record(HKEY_CURRENT_USER, RecordPath(id));
        return record.Get() && facts.ReadRecord(record.Get()) && !facts.localName.empty();
    }
    const std::vector<RegValueData>* values = records->Values(id);
    if (!values)
        return false;
    RegValueSnapshot snapshot(NULL);
    snapshot.LoadValues(HKEY_CURRENT_USER, RecordPath(id).c_str(), *values);
    return facts.ReadValues(snapshot) && !facts.localName.empty();
}

// The download of the address that the program lists in the folder among the ids: run again, the
// program goes on with it.  Of several, the lowest id, as the program takes.  0 when there is none.
// unsettled, when given, gets the ids whose records are not whole yet.
long ListedDownload(const StoredRecords* records, const std::vector<long>& ids, const SameDownloadRule& rule,
                    std::vector<long>* unsettled = nullptr)
{
    long found = 0;
    for (long id : ids) {
        if (found && id > found && !unsettled)
            continue;
        ListedDownloadFacts facts;
        if (!ReadFacts(records, id, facts)) {
            if (unsettled)
                unsettled->push_back(id);
        } else if ((!found || id < found) && rule.Matches(facts)) {
            found = id;
        }
    }
    return found;
}

// The process of the instance running now (the one a second start hands its address to), opened
// to be waited on; null when no instance window is there.
HANDLE OpenRunningInstance()
{
    HWND window = FindWindowA(NULL, kMainWindowTitle);
    if (!window)
        EnumWindows(&FindMainWindowProc, reinterpret_cast<LPARAM>(&window));
    DWORD processId = 0;
    if (!window || !GetWindowThreadProcessId(window, &processId) || !processId)
        return NULL;
    return OpenProcess(SYNCHRONIZE, FALSE, processId);
}

bool IsFile(const std::wstring& path)
{
    DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Bytes of the download's files in its data folder (its log left out): the parts as they grow.
// The folder is listed through a handle that shares deletion: under Wine a search handle
// (FindFirstFile) makes the program's removal of the emptied folder fail at the end of the run.
__int64 FolderBytes(const std::wstring& folder)
{
    if (folder.empty())
        return 0;
    HANDLE directory = CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE |
                                   FILE_SHARE_DELETE, NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (directory == INVALID_HANDLE_VALUE)
        return 0;
    std::vector<LONGLONG> buffer(8192);  // 64 KiB, aligned for the entries
    __int64 total = 0;
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(directory, kind, buffer.data(), (DWORD)(buffer.size() * sizeof(LONGLONG)))) {
        kind = FileIdBothDirectoryInfo;
        const BYTE* at = reinterpret_cast<const BYTE*>(buffer.data());
        for (;;) {
            const FILE_ID_BOTH_DIR_INFO* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
            const size_t n = entry->FileNameLength / sizeof(WCHAR);
            const bool log = n >= 4 && _wcsnicmp(entry->FileName + n - 4, L".log", 4) == 0;
            if (!(entry->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !log)
                total += entry->EndOfFile.QuadPart;
            if (!entry->NextEntryOffset)
                break;
            at += entry->NextEntryOffset;
        }
    }
    CloseHandle(directory);
    return total;
}

// The newest file of the folder written since the run began: where a record names no target.
std::wstring NewestFile(const std::wstring& folder, const FILETIME& since)
{
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return std::wstring();
    std::wstring best;
    FILETIME bestTime = since;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && CompareFileTime(&data.ftLastWriteTime, &bestTime) >= 0) {
            best = folder + L"\\" + data.cFileName;
            bestTime = data.ftLastWriteTime;
        }
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return best;
}

void Say(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Text of the record kept on one line of the output.
std::string OneLine(std::string text)
{
    for (char& c : text)
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    return text;
}

// The script's commands ("started", "ended", "quit"), read by a thread of their own: a pipe from
// Unix cannot be peeked at under Wine.  The end of the input reads as "quit".
class Commands {
public:
    Commands() : m_thread(NULL)
    {
        InitializeCriticalSection(&m_lock);
        m_thread = CreateThread(NULL, 0, Read, this, 0, NULL);
    }
    // The next command, or "" when none is waiting.
    std::string Next()
    {
        EnterCriticalSection(&m_lock);
        std::string line;
        if (!m_lines.empty()) {
            line = m_lines.front();
            m_lines.erase(m_lines.begin());
        }
        LeaveCriticalSection(&m_lock);
        return line;
    }

private:
    static DWORD WINAPI Read(void* self)
    {
        Commands* me = static_cast<Commands*>(self);
        HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
        std::string pending;
        for (;;) {
            char buffer[256];
            DWORD got = 0;
            if (!ReadFile(in, buffer, sizeof(buffer), &got, NULL) || got == 0)
                break;
            pending.append(buffer, got);
            for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
                std::string line = TrimRight(pending.substr(0, end), '\r');
                if (line == "quit")
                    break;
                me->Push(line);
            }
            if (pending.find('\n') != std::string::npos)
                break;  // the reading ends with "quit": no thread of the process is left waiting on the pipe
        }
        me->Push("quit");
        return 0;
    }
    void Push(const std::string& line)
    {
        EnterCriticalSection(&m_lock);
        m_lines.push_back(line);
        LeaveCriticalSection(&m_lock);
    }

    CRITICAL_SECTION m_lock;
    std::vector<std::string> m_lines;
    HANDLE m_thread;
};

class Watch {
public:
    Watch(const SameDownloadRule& rule, const std::wstring& folder)
        : m_rule(rule), m_folder(folder), m_download(0), m_started(false), m_startTick(0),
          m_seenRunning(false), m_failingSince(0), m_lastDone(-1), m_lastSize(-1), m_matched(false),
          m_handedTick(0)
    {
        StoredRecords records;
        const bool dumped = records.Read();
        const std::vector<long> ids = dumped ? records.ids : DownloadIds();
        std::vector<long> unsettled;
        m_download = ListedDownload(dumped ? &records : nullptr, ids, rule, &unsettled);
        for (long id : ids)
            m_before[id] = true;
        // A record caught half written may be this run's download: it is looked at again.
        for (long id : unsettled)
            m_before[id] = false;
        GetSystemTimeAsFileTime(&m_since);
        // File times are coarse on some file systems: a file written in the same two seconds counts.
        ULARGE_INTEGER t;
        t.LowPart = m_since.dwLowDateTime;
        t.HighPart = m_since.dwHighDateTime;
        t.QuadPart -= 20000000ULL;
        m_since.dwLowDateTime = t.LowPart;
        m_since.dwHighDateTime = t.HighPart;
    }

    ~Watch()
    {
        if (m_notifyKey)
            RegCloseKey(m_notifyKey);
        if (m_changed)
            CloseHandle(m_changed);
        if (m_holder)
            CloseHandle(m_holder);
    }

    long Listed() const { return m_download; }

    // Up to `ms`, or until the followed download's record changes: the status that ends the run is
    // seen as soon as the program writes it, not at the next look.
    void Wait(DWORD ms)
    {
        if (m_notifyKey && m_notifyId != m_download) {
            // A new download of this address took the place of the listed one.
            RegCloseKey(m_notifyKey);
            m_notifyKey = NULL;
            m_armed = false;
        }
        if (m_download && !m_notifyKey && !m_notifyFailed) {
            if (!m_changed)
                m_changed = CreateEventA(NULL, FALSE, FALSE, NULL);
            if (!m_changed || RegOpenKeyExA(HKEY_CURRENT_USER, RecordPath(m_download).c_str(), 0, KEY_NOTIFY,
                                            &m_notifyKey) != ERROR_SUCCESS) {
                m_notifyKey = NULL;
                m_notifyFailed = true;
            }
            m_notifyId = m_download;
        }
        if (m_notifyKey && !m_armed)
            m_armed = RegNotifyChangeKeyValue(m_notifyKey, FALSE, REG_NOTIFY_CHANGE_LAST_SET, m_changed, TRUE) ==
                      ERROR_SUCCESS;
        if (!m_armed) {
            Sleep(ms);
            return;
        }
        if (WaitForSingleObject(m_changed, ms) == WAIT_OBJECT_0)
            m_armed = false;
    }

    void Started()
    {
        m_started = true;
        m_startTick = GetTickCount();
    }

    // The program gave the address to the instance already running: that instance's process is
    // the one whose end ends this run.
    void HandedOver()
    {
        if (m_handedTick)
            return;
        m_handedTick = GetTickCount() | 1;
        m_holder = OpenRunningInstance();
    }

    // One look: false once the outcome is told.
    bool Look(bool programEnded)
    {
        FollowNewDownload(programEnded);
        const bool handed = m_handedTick != 0;
        // The instance that took the address over runs the download: once it is gone, nothing does.
        const bool holderGone = handed && !programEnded && HolderGone();
        const char* ending = holderGone ? "ended\theld" : "ended";
        if (!m_download) {
            if (programEnded || holderGone || (handed && GetTickCount() - m_handedTick >= kHandedUnseenMs)) {
                Say(m_started ? "ended\tnone" : ending);
                return false;
            }
            return true;
        }
        programEnded = programEnded || holderGone;
        Key record(HKEY_CURRENT_USER, RecordPath(m_download));
        const int status = (int)record.Number("Status");
        const __int64 size = record.Number("FileSize");
        const std::wstring target = record.ScrambledWide("EncLNFSW");
        if (m_dataFolder.empty())
            m_dataFolder = Wide(record.Text("LocalPath"), CP_ACP);
        // A listed download that was complete once counts what is on disk until its file is there.
        const bool whole = status == kComplete && IsFile(target);
        const __int64 done = whole ? size : FolderBytes(m_dataFolder);
        if (done != m_lastDone || size != m_lastSize) {
            Say("progress\t" + std::to_string(done) + "\t" + std::to_string(size > 0 ? size : 0));
            m_lastDone = done;
            m_lastSize = size;
        }
        if (status == kComplete) {
            std::wstring file = IsFile(target) ? target : (programEnded || handed ? NewestFile(m_folder, m_since) : L"");
            if (IsFile(file)) {
                Say("complete\t" + UnixPath(file) + "\t" + std::to_string(OthersRunning()));
                return false;
            }
        }
        const __int64 result = record.Number("dwnlrs");
        if (programEnded) {
            // With /q the program ends by itself when its download fails: the record says why.
            if (result)
                SayFailed(record, result);
            else
                Say(ending);
            return false;
        }
        if (status == kDownloading || status == kAssembling)
            m_seenRunning = true;
        if (!m_started || !result || status == kDownloading || status == kAssembling || status == kComplete) {
            m_failingSince = 0;
            return true;
        }
        const DWORD now = GetTickCount();
        if (!m_failingSince)
            m_failingSince = now;
        if ((m_seenRunning && now - m_failingSince >= kFailedSteadyMs) || now - m_startTick >= kFailedUnseenMs) {
            SayFailed(record, result);
            return false;
        }
        return true;
    }

private:
    // A download added since the run began (or one half written at the first look) is the one it
    // follows when it is this run's address in this folder: two runs at once each follow their own.
    void FollowNewDownload(bool programEnded)
    {
        if (m_matched)
            return;
        StoredRecords records;
        const bool dumped = records.Read();
        std::vector<long> fresh, candidates;
        for (long id : dumped ? records.ids : DownloadIds()) {
            const auto before = m_before.find(id);
            if (before == m_before.end())
                fresh.push_back(id);
            if (before == m_before.end() || !before->second)
                candidates.push_back(id);
        }
        if (long mine = ListedDownload(dumped ? &records : nullptr, candidates, m_rule)) {
            m_download = mine;
            m_matched = true;
        } else if (!m_download && m_started && (programEnded || GetTickCount() - m_startTick >= kUnmatchedMs)) {
            for (long id : fresh)
                if (id > m_download)
                    m_download = id;
        }
    }

    // Whether the instance that took the address over has ended; with none seen at the hand-over,
    // whether no instance is left at all (its mutex goes with the last one).
    bool HolderGone() const
    {
        if (m_holder)
            return WaitForSingleObject(m_holder, 0) == WAIT_OBJECT_0;
        HANDLE instance = OpenMutexA(SYNCHRONIZE, FALSE, kInstanceMutexName);
        if (!instance)
            return GetLastError() == ERROR_FILE_NOT_FOUND;
        CloseHandle(instance);
        return false;
    }

    // Downloads besides this run's that are running: what later runs handed to this program.
    int OthersRunning() const
    {
        int running = 0;
        StoredRecords records;
        if (records.Read()) {
            for (long id : records.ids) {
                const std::vector<RegValueData>* values = id == m_download ? nullptr : records.Values(id);
                const RegValueData* status = nullptr;
                for (size_t i = 0; values && i < values->size(); ++i)
                    if (_wcsicmp((*values)[i].name.c_str(), L"Status") == 0)
                        status = &(*values)[i];
                __int64 value = 0;
                for (size_t i = 0; status && status->data.size() <= 4096 && i < status->data.size() && i < 8; ++i)
                    value |= (__int64)status->data[i] << (8 * i);
                if (value == kDownloading || value == kAssembling)
                    ++running;
            }
            return running;
        }
        for (long id : DownloadIds()) {
            if (id == m_download)
                continue;
            const int status = (int)Key(HKEY_CURRENT_USER, RecordPath(id)).Number("Status");
            if (status == kDownloading || status == kAssembling)
                ++running;
        }
        return running;
    }

    static void SayFailed(const Key& record, __int64 result)
    {
        std::string text = record.Text("lastResult");
        std::string logPath = UnixPath(Wide(record.Text("LogFileName"), CP_ACP));
        Say("failed\t" + std::to_string(result) + "\t" + OneLine(text) + "\t" + OneLine(logPath));
    }

    SameDownloadRule m_rule;
    std::wstring m_folder;
    std::map<long, bool> m_before;  // the records of the first look; false: not whole then
    long m_download;
    bool m_started;
    DWORD m_startTick;
    bool m_seenRunning;
    DWORD m_failingSince;
    __int64 m_lastDone;
    __int64 m_lastSize;
    bool m_matched;
    DWORD m_handedTick;  // when the program said it handed its address over; 0 before
    HANDLE m_holder = NULL;  // the process of the instance it was handed to
    HKEY m_notifyKey = NULL;  // the followed record, opened to be told of its changes
    long m_notifyId = 0;
    HANDLE m_changed = NULL;
    bool m_armed = false;
    bool m_notifyFailed = false;
    std::wstring m_dataFolder;
    FILETIME m_since;
};

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: OrxRunWatch <address> <folder> [<file name>]\n");
        return 2;
    }
    // The script ends this process; an interrupt that reaches it too must not end it first.
    SetConsoleCtrlHandler(NULL, TRUE);
    // A Unix path is in the system's own encoding; a Windows one is taken as the program got it.
    std::wstring folder = argv[2][0] == L'/' ? DosPath(Narrow(argv[2])) : std::wstring(argv[2]);
    while (folder.size() > 3 && folder.back() == L'\\')
        folder.pop_back();
    // The address as the program reads its command line: in the code page.  One the program
    // refuses matches no download.
    SameDownloadRule rule;
    rule.Set(Narrow(argv[1], CP_ACP).c_str(), CP_ACP, folder.c_str(), argc == 4 ? argv[3] : L"");
    Watch watch(rule, folder);
    Say("ready\t" + Narrow(folder) + "\t" + std::to_string(watch.Listed()));
    Commands commands;
    bool ended = false;
    for (;;) {
        std::string command = commands.Next();
        if (command == "quit")
            return 0;
        if (command == "started")
            watch.Started();
        if (command == "ended")
            ended = true;
        if (command == "handed")
            watch.HandedOver();
        if (!watch.Look(ended)) {
            // The outcome is told; the script may still say "quit" or close the input.
            for (int i = 0; i < 600 && commands.Next().empty(); ++i)
                Sleep(kPollMs);
            return 0;
        }
        if (command.empty())
            watch.Wait(kPollMs);
    }
}
