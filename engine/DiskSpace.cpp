// engine/DiskSpace.cpp
#include "engine/DiskSpace.h"

namespace {

#ifdef ORX_TEST_SEAMS
DiskFreeHook g_hook = NULL;
#endif

typedef BOOL(WINAPI* GetDiskFreeSpaceExFn)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);

} // namespace

#ifdef ORX_TEST_SEAMS
void SetDiskFreeHookForTests(DiskFreeHook hook)
{
    g_hook = hook;
}
#endif

void GetDriveOfPath(const char* path, char drive[3])
{
    drive[0] = 0;
    if (path && path[0] && path[1] == ':') {
        drive[0] = path[0];
        drive[1] = ':';
        drive[2] = 0;
    }
}

bool GetDiskFreeBytes(const char* path, __int64* freeBytes)
{
    *freeBytes = -1;
    char drive[3];
    GetDriveOfPath(path, drive);
#ifdef ORX_TEST_SEAMS
    if (g_hook)
        return g_hook(drive, freeBytes);
#endif
    char root[4] = {drive[0], ':', '\\', 0};
    const char* rootArg = drive[0] ? root : NULL;
    // Windows 95 before OSR2 lacks the Ex form; look it up rather than import it.
    GetDiskFreeSpaceExFn ex = (GetDiskFreeSpaceExFn)(void*)GetProcAddress(GetModuleHandleA("kernel32.dll"),
                                                                        "GetDiskFreeSpaceExA");
    if (ex) {
        ULARGE_INTEGER available, total, totalFree;
        if (ex(rootArg, &available, &total, &totalFree)) {
            *freeBytes = (__int64)available.QuadPart;
            return true;
        }
        return false;
    }
    DWORD sectorsPerCluster, bytesPerSector, freeClusters, clusters;
    if (!GetDiskFreeSpaceA(rootArg, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters))
        return false;
    *freeBytes = (__int64)sectorsPerCluster * bytesPerSector * freeClusters;
    return true;
}
