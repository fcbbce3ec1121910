// grabber/engine/GrPrDBPack.cpp
// A closed project's files packed into gzip copies (".z", level 9) and restored when it is opened
// again, and the free-space test that tells a full disk from other write failures.
#include "grabber/engine/GrPrDB.h"
#include "foundation/GlobalErrorLog.h"
#include "grabber/links/UrlToolkit.h"
#include <cerrno>
#include <cstdio>
#include <vector>
#include <zlib.h>

namespace {

#ifdef ORX_TEST_SEAMS
const GrPackHooks* g_hooks = NULL;
#endif

int GzWrite(gzFile file, const void* data, unsigned length)
{
#ifdef ORX_TEST_SEAMS
    if (g_hooks && g_hooks->gzWrite)
        return g_hooks->gzWrite(file, data, length);
#endif
    return gzwrite(file, data, length);
}

int GzClose(gzFile file)
{
#ifdef ORX_TEST_SEAMS
    if (g_hooks && g_hooks->gzClose)
        return g_hooks->gzClose(file);
#endif
    return gzclose(file);
}

size_t FileWrite(const void* data, size_t length, FILE* file)
{
#ifdef ORX_TEST_SEAMS
    if (g_hooks && g_hooks->fileWrite)
        return g_hooks->fileWrite(data, length, file);
#endif
    return fwrite(data, 1, length, file);
}

// Bytes free to the caller on the volume of root; false when the system cannot tell.
bool FreeBytes(const wchar_t* root, unsigned __int64& bytes)
{
#ifdef ORX_TEST_SEAMS
    if (g_hooks && g_hooks->freeSpace)
        return g_hooks->freeSpace(root, &bytes) != 0;
#endif
    typedef BOOL(WINAPI * FreeSpaceEx)(LPCWSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    FreeSpaceEx freeSpaceEx = kernel ? reinterpret_cast<FreeSpaceEx>(GetProcAddress(kernel, "GetDiskFreeSpaceExW")) : NULL;
    if (freeSpaceEx) {
        ULARGE_INTEGER available, total, free;
        if (!freeSpaceEx(root, &available, &total, &free))
            return false;
        bytes = available.QuadPart;
        return true;
    }
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
    if (!GetDiskFreeSpaceW(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters))
        return false;
    bytes = static_cast<unsigned __int64>(bytesPerSector) * sectorsPerCluster * freeClusters;
    return true;
}

// A file name as the log lines carry it.
std::string LogName(const std::wstring& file)
{
    std::string narrow;
    WideToAnsiOrUtf8(file.c_str(), narrow);
    return narrow;
}

void Log(const char* format, const std::wstring& file, long number)
{
    char line[800];
    std::snprintf(line, sizeof(line), format, LogName(file).c_str(), number);
    GlobalErrorLog().Write(line, 1);
}

// 0 when the file is packed and its original deleted, 1 when packing must stop, -1 when the file
// is skipped.
int PackOne(const std::wstring& file, std::vector<char>& buffer)
{
    const std::wstring packed = file + L".z";
    gzFile out = gzopen_w(packed.c_str(), "wb9");
    if (!out) {
        Log("compress: %s zopen error, errno = %ld\n", file, errno);
        return -1;
    }
    FILE* in = _wfopen(file.c_str(), L"rb");
    if (!in) {
        Log("compress: mf %s fopen error, errno = %ld\n", file, errno);
        GzClose(out);
        DeleteFileW(packed.c_str());
        return -1;
    }
    for (;;) {
        const size_t n = fread(buffer.data(), 1, buffer.size(), in);
        if (ferror(in)) {
            Log("compress: mf %s fread error, errno = %ld\n", file, errno);
            fclose(in);
            GzClose(out);
            DeleteFileW(packed.c_str());
            return 1;
        }
        if (n > 0 && GzWrite(out, buffer.data(), static_cast<unsigned>(n)) != static_cast<int>(n)) {
            fclose(in);
            GzClose(out);
            DeleteFileW(packed.c_str());
            return 1;
        }
        if (n < buffer.size())
            break;
    }
    fclose(in);
    // zlib keeps the last of the output until the close: only a close that wrote it all lets the
    // original go.
    if (GzClose(out) != Z_OK) {
        Log("compress: %s zclose error, errno = %ld\n", file, errno);
        DeleteFileW(packed.c_str());
        return 1;
    }
    DeleteFileW(file.c_str());
    return 0;
}

// Whether the copy's reading ended in an error, which is logged.
bool ReadFailed(const std::wstring& file, gzFile in)
{
    int zerr = Z_OK;
    const char* message = gzerror(in, &zerr);
    if (zerr == Z_OK)
        return false;
    char line[800];
    std::snprintf(line, sizeof(line), "uncompress: %s zread error, msg=%s\n zerr=%ld, errno=%ld\n",
                  LogName(file).c_str(), message ? message : "", static_cast<long>(zerr), static_cast<long>(errno));
    GlobalErrorLog().Write(line, 1);
    return true;
}

// 0 when restored (or kept plain), else the code UnpackFiles returns.
int UnpackOne(const std::wstring& file, std::vector<char>& buffer)
{
    const std::wstring packed = file + L".z";
    gzFile in = gzopen_w(packed.c_str(), "rb");
    if (!in) {
        if (GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES)
            return 0;
        Log("uncompress: %s zopen err and mf not found, err = %ld\n", file, errno);
        return 1;
    }
    FILE* out = _wfopen(file.c_str(), L"wb");
    if (!out) {
        Log("uncompress: mf %s fopen error, errno = %ld\n", file, errno);
        gzclose(in);
        return 1;
    }
    int result = 0;
    for (;;) {
        const int n = gzread(in, buffer.data(), static_cast<unsigned>(buffer.size()));
        // A copy cut short ends without an error of gzread's own (0, its state "unexpected end of
        // file"): it must not restore a shorter file.
        if (n <= 0) {
            if (ReadFailed(file, in))
                result = -1;
            break;
        }
        if (FileWrite(buffer.data(), static_cast<size_t>(n), out) != static_cast<size_t>(n)) {
            const int error = errno;
            if (!HasFreeSpace(file.c_str(), static_cast<__int64>(n) + 10240)) {
                result = GrPrDB::kDiskFull;
            } else {
                Log("uncompress: mf %s fwrite error, errno = %ld\n", file, error);
                result = error ? error : 1;
            }
            break;
        }
    }
    // The copy goes only when every byte reached the restored file.
    if (fclose(out) != 0 && result == 0)
        result = HasFreeSpace(file.c_str(), 10240) ? 1 : GrPrDB::kDiskFull;
    gzclose(in);
    if (result == 0)
        DeleteFileW(packed.c_str());
    return result;
}

} // namespace

#ifdef ORX_TEST_SEAMS
void SetGrPackHooksForTests(const GrPackHooks* hooks)
{
    g_hooks = hooks;
}
#endif

int GrPrDB::PackFiles()
{
    try {
        CSingleLock lock(&m_lock, TRUE);
        Close();
        ListFiles();
        std::vector<char> buffer(kBlock);
        for (const std::wstring& file : m_files)
            if (PackOne(file, buffer) == 1)
                return 1;
        return 0;
    } catch (...) {
        GlobalErrorLog().Write("compress: unk err.\n", 1);
        return 1;
    }
}

int GrPrDB::UnpackFiles()
{
    try {
        CSingleLock lock(&m_lock, TRUE);
        ListFiles();
        std::vector<char> buffer(kBlock);
        for (const std::wstring& file : m_files) {
            const int result = UnpackOne(file, buffer);
            if (result != 0)
                return result;
        }
        return 0;
    } catch (...) {
        GlobalErrorLog().Write("uncompress: unk err.\n", 1);
        return 1;
    }
}

bool HasFreeSpace(const wchar_t* path, __int64 bytes)
{
    if (!path)
        return true;
    wchar_t drive[_MAX_DRIVE] = L"", folder[_MAX_DIR] = L"";
    if (_wsplitpath_s(path, drive, _MAX_DRIVE, folder, _MAX_DIR, NULL, 0, NULL, 0) != 0)
        return true;
    // The drive's root, or the path's own folder where the path names no drive.
    const std::wstring root = *drive ? std::wstring(drive) + L"\\" : std::wstring(folder);
    unsigned __int64 free = 0;
    if (!FreeBytes(root.empty() ? NULL : root.c_str(), free))
        return true;
    return bytes < 0 || free > static_cast<unsigned __int64>(bytes);
}
