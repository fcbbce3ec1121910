// engine/HttpDriver.cpp
#include "engine/HttpDriver.h"
#include "engine/HTTPConnection.h"
#include "engine/HTTPSession.h"
#include "engine/ProxyConnection.h"
#include "engine/ChListRecord.h"
#include "engine/DownloadResult.h"
#include "engine/GzipDecoder.h"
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

// Maps the file and decodes it in place; false leaves the file as it was, or (after a failed second
// mapping) holding part of the decoded bytes, which the caller fetches again either way.
bool DecodeMapped(HANDLE file, __int64& fileSize)
{
    LARGE_INTEGER length;
    if (!GetFileSizeEx(file, &length))
        return false;
    if (length.QuadPart == 0)
        return true;
    if (length.HighPart)
        return false;  // a 32-bit view cannot hold it
    GzipDecoder decoder;
    __int64 size = length.QuadPart;
    HANDLE mapping = CreateFileMappingA(file, NULL, PAGE_READONLY, 0, 0, NULL);
    if (!mapping)
        return false;
    BYTE* view = static_cast<BYTE*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
    int ok = 0;
    if (view) {
        ChainBlock input = {length.LowPart, view};
        ok = decoder.Decode(&input, 1, size);
        UnmapViewOfFile(view);
    }
    CloseHandle(mapping);
    if (!ok || size < 0 || (size >> 32))
        return false;
    if (size > 0) {
        mapping = CreateFileMappingA(file, NULL, PAGE_READWRITE, 0, (DWORD)size, NULL);
        if (!mapping)
            return false;
        view = static_cast<BYTE*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
        if (!view) {
            CloseHandle(mapping);
            return false;
        }
        __int64 at = 0;
        for (DWORD i = 0; i < decoder.outputCount && at < size && decoder.output[i].count; ++i) {
            DWORD n = (DWORD)std::min((__int64)decoder.output[i].count, size - at);
            memcpy(view + at, decoder.output[i].data, n);
            at += n;
        }
        UnmapViewOfFile(view);
        CloseHandle(mapping);
        if (at != size)
            return false;
    }
    decoder.Reset();
    LARGE_INTEGER end;
    end.QuadPart = size;
    if (!SetFilePointerEx(file, end, NULL, FILE_BEGIN) || !SetEndOfFile(file))
        return false;
    fileSize = size;
    return true;
}

// The stored ranges and the working file of a finished run, so the next run starts from nothing.
void ForgetFetchedFile(SessionManager& d, const WideString& path)
{
    char key[160];
    if (d.id && BuildChListKeyPath(d.id, d.grabberProject, d.grabberItemId, key))
        RegDeleteKeyA(HKEY_CURRENT_USER, key);
    DeleteFileW(path.GetText());
    // The finished run moved the file to its target and removed its working folder.
    d.url.movedToTarget = 0;
    d.url.MakeDataDir(d.id, d.itemDownload ? d.grabberProject : 0, d.itemDownload ? d.grabberItemId : 0);
}

enum GzipOutcome { kGzipDecoded, kGzipFetchAgain, kGzipDamaged };

// Decodes the finished file.  A damaged or truncated body is never taken as the file: the first
// time the download is readied to be fetched again without compression, a second time it fails.
GzipOutcome DecodeFetchedFile(SessionManager& d)
{
    const WideString path = d.url.movedToTarget ? d.url.localFileNameW : WideString(d.url.localFileName);
    if (DecodeGzipFile(path.GetText(), d.fileSize))
        return kGzipDecoded;
    d.url.gzipEncoded = 0;
    if (d.url.noCompression) {
        d.log.Write("The compressed file is damaged.\n");
        return kGzipDamaged;
    }
    d.url.noCompression = 1;
    d.log.Write("The compressed file is damaged; downloading it again uncompressed.\n");
    ForgetFetchedFile(d, path);
    d.fileSize = 0;
    d.downloaded = 0;
    return kGzipFetchAgain;
}

} // namespace

bool DecodeGzipFile(const wchar_t* path, __int64& fileSize)
{
    HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = false;
    try {
        ok = DecodeMapped(file, fileSize);
    } catch (...) {
        ok = false;
    }
    CloseHandle(file);
    return ok;
}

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
    if (result == 0 && !d.stopRequested && d.url.gzipEncoded && !d.url.keepCompressed) {
        const GzipOutcome gzip = DecodeFetchedFile(d);
        if (gzip == kGzipFetchAgain) {
            delete[] reinterpret_cast<BYTE*>(fetched);
            return Run(d);
        }
        if (gzip == kGzipDamaged)
            result = d.result = kResultCannotDownload;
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
