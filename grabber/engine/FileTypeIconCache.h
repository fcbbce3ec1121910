// grabber/engine/FileTypeIconCache.h
#pragma once
#include "platform/mfc/CCriticalSection.h"
#include "platform/mfc/CMap.h"
#include "platform/mfc/CString.h"
#include <windows.h>

// Small ids for file names, with the shell's type name and small system-icon index of each, so
// that a list's display callbacks never ask the shell.  A text file keeps the names and type names
// between runs; the icons of a loaded file are looked up again by a worker thread.  The site
// grabber keeps one per project database.
class FileTypeIconCache {
public:
    enum { ID_GR_ICONS_READY = 5190 };
    // A line of the file (the line end included) holds at most this many bytes.
    enum { kMaxLine = 2080 };

    struct Entry {
        CString name;
        CString typeName;
        long iconIndex;  // -1 while not known
    };

    FileTypeIconCache();
    // Stops and waits for the worker first.
    ~FileTypeIconCache();
    FileTypeIconCache(const FileTypeIconCache&) = delete;
    FileTypeIconCache& operator=(const FileTypeIconCache&) = delete;

    // Reads the records and starts the worker; false (the records read so far kept, no worker)
    // when the file cannot be opened (after a message box) or a record is broken.
    bool Load(const wchar_t* path);
    // The reading part of Load, without the worker.
    bool LoadRecords(const wchar_t* path);
    // Looks up the icons of the entries that have none yet on a thread below normal priority,
    // then posts ID_GR_ICONS_READY to the notify window.
    void StartWorker();
    // Whether the worker has finished within the time (true when none runs).
    bool WaitForWorker(DWORD ms);
    // Writes every entry the file can carry back (a name, no line breaks, lines within kMaxLine)
    // beside the old file and then over it; false after a message box when it cannot.
    bool Save(const wchar_t* path);

    // The name's id (0 on a failure), and its type name; a new name asks the shell once.
    long Add(const char* name, CString& typeName);
    // 0 when the id is unknown or its icon not known yet.
    long GetIconIndex(long id);
    // True with the type name when the id is known, its icon index is above 0 and the type name
    // is not empty.
    bool GetTypeName(long id, CString& text);
    INT_PTR GetCount();

    HWND notifyWindow;

private:
    static DWORD WINAPI ResolveIconsProc(LPVOID self);
    void ResolveIcons();
    void StopWorker();

    CMap<long, long, Entry, const Entry&> m_ids;
    CMap<CString, LPCSTR, long, long> m_names;
    long m_lastId;
    // Both maps: the worker writes icon indexes while this thread looks up and adds.
    CCriticalSection m_lock;
    HANDLE m_worker;
    volatile LONG m_stop;
};

// The id and type name of a file's type, found by its name's extension (the path's last part from
// its last dot; the whole name when it has none); 0 on a failure.
long AddFileTypeOf(FileTypeIconCache& cache, const wchar_t* path, CString& typeName);

// The shell's small system-icon index and type name of a file name (by its extension; the file
// need not exist), with COM initialised around the call; -1 when the shell knows nothing.
long LookUpFileType(const char* name, CString* typeName);
// What the cache asks instead of the shell (tests, test builds only); null restores the shell.  The previous one.
typedef long (*FileTypeLookup)(const char* name, CString* typeName);
FileTypeLookup SetFileTypeLookup(FileTypeLookup lookup);
