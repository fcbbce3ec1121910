// tests/urlmodel/FakeFileType.cpp
// A stand-in for the outside file-type library: the test scripts its next answer.
#include <windows.h>
#include <cstring>

namespace {

int g_result = 0;
char g_mime[100] = "";
char g_extension[50] = "";
DWORD g_skip = 0;
char g_fitting[50] = "";  // the extension OrxExtensionForMimeType accepts
DWORD g_lastCount = 0;
int g_calls = 0;

} // namespace

extern "C" {

__declspec(dllexport) int __stdcall OrxFileType(const void* data, DWORD count, DWORD reserved, BYTE* record)
{
    ++g_calls;
    g_lastCount = count;
    if (!data || reserved != 0 || !record || record[0] != 1)
        return -1;
    std::memcpy(record + 201, g_mime, sizeof(g_mime));
    std::memcpy(record + 301, g_extension, sizeof(g_extension));
    std::memcpy(record + 352, &g_skip, sizeof(g_skip));
    return g_result;
}

__declspec(dllexport) int OrxExtensionForMimeType(const char* mimeType, const char* extension, void* reserved)
{
    if (!mimeType || !extension || reserved)
        return 0;
    return lstrcmpiA(extension, g_fitting) == 0 ? 1 : 0;
}

__declspec(dllexport) void FakeFileTypeScript(int result, const char* mime, const char* extension, DWORD skip,
                                              const char* fitting)
{
    g_result = result;
    lstrcpynA(g_mime, mime, sizeof(g_mime));
    lstrcpynA(g_extension, extension, sizeof(g_extension));
    g_skip = skip;
    lstrcpynA(g_fitting, fitting, sizeof(g_fitting));
    g_calls = 0;
    g_lastCount = 0;
}

__declspec(dllexport) DWORD FakeFileTypeLastCount()
{
    return g_lastCount;
}

__declspec(dllexport) int FakeFileTypeCalls()
{
    return g_calls;
}

} // extern "C"
