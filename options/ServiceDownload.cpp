// options/ServiceDownload.cpp
#include "options/ServiceDownload.h"
#include "engine/SessionManager.h"
#include "engine/SetQvProxy.h"
#include "foundation/ElevatedFileOps.h"
#include "platform/mfc/CCriticalSection.h"
#include "urlmodel/UH.h"
#include "urlmodel/URL.h"
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// A stop is seen within a second; a run that still goes after this is left to end alone.
const DWORD kEndWaitMs = 5000;
const DWORD kPollStepMs = 20;

// The downloads of the service runs, their dialogs and the runs left to end alone.  Each entry is
// taken out under the lock before its object goes.
struct ServiceTable {
    CCriticalSection lock;
    std::vector<SessionManager*> running;
    std::vector<SessionManager*> orphans;
    std::vector<HWND> windows;
    volatile LONG stopping = 0;
};

ServiceTable& Table()
{
    static ServiceTable table;
    return table;
}

void Remove(std::vector<SessionManager*>& list, SessionManager* d)
{
    list.erase(std::remove(list.begin(), list.end(), d), list.end());
}

// Under the table's lock: the runs left alone that have ended are deleted now.
void DeleteEndedOrphans(ServiceTable& table)
{
    for (size_t i = 0; i < table.orphans.size();) {
        SessionManager* d = table.orphans[i];
        if (d->IsBusy()) {
            ++i;
            continue;
        }
        table.orphans.erase(table.orphans.begin() + i);
        try {
            d->CancelDownload();
        } catch (...) {
        }
        delete d;
    }
}

// The working file's parts ("<name>1", "<name>12"...) beside it and its folder, only inside one of
// the program's temporary data folders.
void DeleteWorkFiles(const std::string& workFile)
{
    size_t slash = workFile.rfind('\\');
    if (slash == std::string::npos || workFile.find("\\DwnlData\\") == std::string::npos ||
        workFile.find("..") != std::string::npos)
        return;
    const std::string folder = workFile.substr(0, slash + 1), name = workFile.substr(slash + 1);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((workFile + "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string part = found.cFileName;
            bool digits = part.size() > name.size() && _strnicmp(part.c_str(), name.c_str(), name.size()) == 0 &&
                          part.find_first_not_of("0123456789", name.size()) == std::string::npos;
            if (digits && !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileA((folder + part).c_str());
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
}

std::wstring Wide(const std::string& text)
{
    int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, NULL, 0);
    std::vector<wchar_t> wide(n > 0 ? n : 1, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), n);
    return wide.data();
}

} // namespace

ServiceDownload::ServiceDownload() : m_download(new SessionManager), m_started(false), m_registered(false)
{
    SessionManager& d = *m_download;
    d.ownerWnd = NULL;
    d.itemDownload = 1;  // no id and no record of its own: nothing of it enters the list
    d.useBrowserCache = 0;
    d.url.bodyAnyType = 1;  // the file itself, whatever its type: no probe
    d.runMode = kRunServiceQuiet30062;
}

ServiceDownload::~ServiceDownload()
{
    ServiceTable& table = Table();
    try {
        if (m_download->IsBusy()) {
            m_download->StopDownload();
            WaitForEnd(kEndWaitMs);
        }
        CSingleLock lock(&table.lock, TRUE);
        Remove(table.running, m_download);
        if (m_download->IsBusy()) {
            // Its thread still uses it: deleted once that thread has left it.
            table.orphans.push_back(m_download);
            return;
        }
        DeleteEndedOrphans(table);
    } catch (...) {
        return;
    }
    try {
        Discard();
    } catch (...) {
    }
    delete m_download;
}

bool ServiceDownload::SetAddress(const char* server, const char* folder, const char* fileName)
{
    if (!server || !folder || !fileName)
        return false;
    std::string address = std::string(server) + folder + fileName;
    UH parsed;
    if (!parsed.Parse(address.c_str(), CP_ACP) || !parsed.host[0] || parsed.SetSmUrl(m_download, FALSE))
        return false;
    m_download->url.hasHighEscapes = parsed.hasHighEscapes;
    return m_download->SetLogin("anonymous", GetAnonymousPassword()) == 0;
}

void ServiceDownload::SetLogin(const char* user, const char* password)
{
    if (user && *user)
        m_download->SetLogin(user, password ? password : "");
    else
        m_download->SetLogin("anonymous", GetAnonymousPassword());
}

void ServiceDownload::SetRunMode(int mode)
{
    m_download->runMode = mode;
}

void ServiceDownload::SetNoQuestions()
{
    m_download->unattended = 1;
}

void ServiceDownload::SetQuiet()
{
    m_download->noResultMessage = 1;
    m_download->unattended = 1;
}

void ServiceDownload::SetByteLimit(__int64 bytes)
{
    m_download->byteLimit = bytes;
}

bool ServiceDownload::Start()
{
    ServiceTable& table = Table();
    {
        CSingleLock lock(&table.lock, TRUE);
        if (table.stopping)
            return false;
        if (!m_registered)
            table.running.push_back(m_download);
        m_registered = true;
    }
    SetQvProxy(*m_download);
    m_started = true;
    m_download->DoDownload(1);
    return true;
}

void ServiceDownload::ShowProgress()
{
    m_download->ShowProgressDlg();
}

void ServiceDownload::Stop()
{
    m_download->StopDownload();
}

ServiceDownload::State ServiceDownload::Poll() const
{
    if (!m_started)
        return kEnded;
    if (m_download->IsBusy())
        return kRunning;
    return m_download->status == kStatusComplete ? kComplete : kEnded;
}

bool ServiceDownload::StoppedByUser() const
{
    return m_download->status == kStatusStoppedByUser;
}

bool ServiceDownload::WaitForEnd(DWORD ms) const
{
    for (DWORD start = GetTickCount(); m_download->IsBusy();) {
        if (GetTickCount() - start >= ms)
            return false;
        Sleep(kPollStepMs);
    }
    return true;
}

std::string ServiceDownload::FilePath() const
{
    const char* path = m_download->url.localFileName;
    return m_started && path ? path : "";
}

bool ServiceDownload::ReadFile(size_t limit, std::string* data) const
{
    data->clear();
    const std::string path = FilePath();
    if (path.empty())
        return false;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char block[4096];
    size_t n;
    bool fits = true;
    while ((n = std::fread(block, 1, sizeof(block), f)) > 0) {
        if (data->size() + n > limit) {
            fits = false;
            break;
        }
        data->append(block, n);
    }
    std::fclose(f);
    return fits;
}

bool ServiceDownload::TakeFile(const wchar_t* path)
{
    const std::string source = FilePath();
    if (source.empty() || !path)
        return false;
    const std::wstring from = Wide(source);
    if (MoveFileExW(from.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED))
        return true;
    // A protected program folder: through the elevated agent, which does not replace.
    if (GetLastError() != ERROR_ACCESS_DENIED)
        return false;
    DeleteFileElevated(path, 1);
    return MoveFileElevated(from.c_str(), path, 1) == 1;
}

void ServiceDownload::Discard()
{
    if (!m_started || m_download->IsBusy())
        return;
    m_started = false;
    const std::string path = m_download->url.localFileName ? m_download->url.localFileName : "";
    if (!path.empty())
        DeleteFileA(path.c_str());
    m_download->CancelDownload();
    // A download without a record keeps no list of its parts: a stopped run's are found by name.
    DeleteWorkFiles(path);
}

void RegisterServiceWindow(HWND window)
{
    ServiceTable& table = Table();
    CSingleLock lock(&table.lock, TRUE);
    table.windows.push_back(window);
    if (table.stopping)
        PostMessageA(window, WM_CLOSE, 0, 0);
}

void UnregisterServiceWindow(HWND window)
{
    ServiceTable& table = Table();
    CSingleLock lock(&table.lock, TRUE);
    table.windows.erase(std::remove(table.windows.begin(), table.windows.end(), window), table.windows.end());
}

void StopServiceRuns()
{
    ServiceTable& table = Table();
    CSingleLock lock(&table.lock, TRUE);
    InterlockedExchange(&table.stopping, 1);
    for (SessionManager* d : table.running)
        d->StopDownload();
    // Posted: the dialogs run on the runs' own threads.
    for (HWND window : table.windows)
        PostMessageA(window, WM_CLOSE, 0, 0);
}

bool ServiceRunsStopping()
{
    return Table().stopping != 0;
}

bool ServiceRunsActive()
{
    ServiceTable& table = Table();
    CSingleLock lock(&table.lock, TRUE);
    for (SessionManager* d : table.running)
        if (d->IsBusy())
            return true;
    for (SessionManager* d : table.orphans)
        if (d->IsBusy())
            return true;
    return false;
}

#ifdef ORX_TEST_SEAMS
void ResetServiceRunsForTests()
{
    InterlockedExchange(&Table().stopping, 0);
}
#endif
