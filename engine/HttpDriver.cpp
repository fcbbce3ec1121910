// engine/HttpDriver.cpp
#include "engine/HttpDriver.h"
#include "engine/HTTPConnection.h"
#include "engine/HTTPSession.h"
#include "engine/ProxyConnection.h"
#include "engine/ChListRecord.h"
#include "engine/DownloadResult.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"
#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

enum { kConnections = 16 };

// The cached copy's time as the If-Modified-Since text, or false.
bool CacheTimeText(const INTERNET_CACHE_ENTRY_INFOA& entry, char* text, size_t size)
{
    SYSTEMTIME st;
    if (!FileTimeToSystemTime(&entry.LastModifiedTime, &st) || st.wYear < 1971)
        return false;
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (st.wMonth < 1 || st.wMonth > 12 || st.wDayOfWeek > 6)
        return false;
    _snprintf(text, size - 1, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[st.wDayOfWeek], st.wDay,
              months[st.wMonth - 1], st.wYear, st.wHour, st.wMinute, st.wSecond);
    text[size - 1] = 0;
    return true;
}

__int64 SizeOfFile(const char* path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!path || !GetFileAttributesExA(path, GetFileExInfoStandard, &data))
        return 0;
    return ((__int64)data.nFileSizeHigh << 32) | data.nFileSizeLow;
}

// The stored ranges and the working file of a finished run, so the next run starts from nothing.
void ForgetFetchedFile(SessionManager& d, const WideString& path)
{
    char key[160];
    d.ClearCompletion();
    if (d.id && BuildChListKeyPath(d.id, d.grabberProject, d.grabberItemId, key))
        RegDeleteKeyA(HKEY_CURRENT_USER, key);
    DeleteFileW(path.GetText());
    // The finished run moved the file to its target and removed its working folder.
    d.url.movedToTarget = 0;
    d.url.MakeDataDir(d.id, d.itemDownload ? d.grabberProject : 0, d.itemDownload ? d.grabberItemId : 0);
}

} // namespace

int GetUrlCacheEntry(const char* address, INTERNET_CACHE_ENTRY_INFOA** entry)
{
    *entry = NULL;
    try {
        DWORD size = 0;
        if (GetUrlCacheEntryInfoA(address, NULL, &size) || GetLastError() != ERROR_INSUFFICIENT_BUFFER || !size)
            return 0;
        BYTE* bytes = new BYTE[size + 1];
        bytes[size] = 0;
        INTERNET_CACHE_ENTRY_INFOA* info = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOA*>(bytes);
        if (!GetUrlCacheEntryInfoA(address, info, &size)) {
            delete[] bytes;
            return 0;
        }
        *entry = info;
        return 1;
    } catch (...) {
        return 0;
    }
}

HttpDriver& GetHttpDriver()
{
    static HttpDriver driver;
    return driver;
}

int HttpDriver::Run(SessionManager& d)
{
    INTERNET_CACHE_ENTRY_INFOA* fetched = NULL;
    INTERNET_CACHE_ENTRY_INFOA* entry = static_cast<INTERNET_CACHE_ENTRY_INFOA*>(d.cacheEntry);
    if (d.useBrowserCache) {
        CString address;
        d.url.ToString(address, FALSE);
        GetUrlCacheEntry(address, &fetched);
        entry = fetched;
    }
    if (entry && (entry->CacheEntryType & NORMAL_CACHE_ENTRY) && entry->lpszLocalFileName &&
        GetFileAttributesA(entry->lpszLocalFileName) != INVALID_FILE_ATTRIBUTES) {
        char stamp[64];
        if (CacheTimeText(*entry, stamp, sizeof(stamp))) {
            d.url.set_LastModified(stamp, d.id);
            d.url.checkCachedCopy = 1;
        }
    }
    int result;
    {
        result = RunDirect(d, entry);
        if (result == 30051) {
            // Redirected to an FTP address: the FTP driver takes the changed address (and ends the run).
            delete[] reinterpret_cast<BYTE*>(fetched);
            d.result = 0;
            if (ProtocolDriver* ftp = GetProtocolDriver(kUrlSchemeFtp))
                return ftp->Run(d);
            fetched = NULL;
            result = d.result = kResultCannotDownload;
        }
    }
    if (result == 0) {
        // Cut and decoded beside the working file; a stop meanwhile leaves the joined file.
        int finished = d.FinishTransform();
        if (finished == kResultBodyDamaged) {
            // A damaged or truncated body is never taken as the file: the first time the download
            // is fetched again without compression, a second time it fails.
            d.url.gzipEncoded = 0;
            if (d.url.noCompression) {
                d.log.Write("The compressed file is damaged.\n");
                result = d.result = kResultCannotDownload;
            } else {
                d.url.noCompression = 1;
                d.log.Write("The compressed file is damaged; downloading it again uncompressed.\n");
                ForgetFetchedFile(d, WideString(d.url.localFileName));
                d.fileSize = 0;
                d.downloaded = 0;
                delete[] reinterpret_cast<BYTE*>(fetched);
                return Run(d);
            }
        } else if (finished) {
            result = d.result = finished;
        }
    }
    if (entry && result == 30067) {
        if (d.fileSize <= 0)
            d.fileSize = SizeOfFile(entry->lpszLocalFileName);
        if (entry->lpszFileExtension && *entry->lpszFileExtension)
            d.url.cachedExtension = entry->lpszFileExtension;
        result = d.result = 0;
    }
    delete[] reinterpret_cast<BYTE*>(fetched);
    d.FinishRun();
    return result;
}

int HttpDriver::RunDirect(SessionManager& d, INTERNET_CACHE_ENTRY_INFOA* entry)
{
    // On the heap: sixteen connections with their receive buffers would crowd the thread's stack.
    std::unique_ptr<ConnectionArray> conns(new ConnectionArray(&d.proxy, kConnections));
    std::unique_ptr<HTTPSession> session(new HTTPSession(conns->Get(), &d.url, &d.log));
    session->cacheEntry = entry;
    RunDownloadSession(d, *session, [&conns](int quiet) {
        for (int i = 0; i < kConnections; ++i)
            (*conns)[i].quiet = quiet;
    });
    session.reset();
    conns.reset();
    return d.result;
}
