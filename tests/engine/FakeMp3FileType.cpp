// tests/engine/FakeMp3FileType.cpp
// A stand-in for the outside file-type library as the MP3 check calls it: it fills the fields of
// the information record at their offsets with what the test scripted.
#include <windows.h>
#include <algorithm>
#include <cstring>
#include <cwchar>

namespace {

struct Script {
    int result;
    char mime[100];
    char extension[50];
    char fittingMime[100];
    wchar_t title[100];
    wchar_t artist[100];
    wchar_t track[10];
    int length;
    int bitRate;
    int sampleRate;
};

Script g_script;
__int64 g_lastTotal = -1;
DWORD g_lastCount = 0;

} // namespace

extern "C" {

__declspec(dllexport) int __stdcall OrxFileType(const void* data, DWORD count, DWORD reserved, BYTE* record)
{
    g_lastCount = count;
    if (!data || reserved != 0 || !record || record[0] != 2)
        return -1;
    std::memcpy(&g_lastTotal, record + 360, sizeof(g_lastTotal));
    std::memcpy(record + 201, g_script.mime, sizeof(g_script.mime));
    std::memcpy(record + 301, g_script.extension, sizeof(g_script.extension));
    std::memcpy(record + 368, g_script.title, sizeof(g_script.title));
    std::memcpy(record + 568, g_script.artist, sizeof(g_script.artist));
    std::memcpy(record + 968, g_script.track, sizeof(g_script.track));
    std::memcpy(record + 988, &g_script.length, 4);
    std::memcpy(record + 992, &g_script.bitRate, 4);
    std::memcpy(record + 996, &g_script.sampleRate, 4);
    return g_script.result;
}

__declspec(dllexport) int OrxExtensionForMimeType(const char* mimeType, const char* extension, void* reserved)
{
    if (!mimeType || !extension || reserved)
        return 0;
    return lstrcmpiA(mimeType, g_script.fittingMime) == 0 && lstrcmpiA(extension, "mp3") == 0 ? 1 : 0;
}

// Texts are copied over their whole field: a text as long as its field has no NUL in the record.
__declspec(dllexport) void FakeMp3Script(int result, const char* mime, const char* extension, const char* fittingMime,
                                         const wchar_t* title, const wchar_t* artist, const wchar_t* track,
                                         int length, int bitRate, int sampleRate)
{
    std::memset(&g_script, 0, sizeof(g_script));
    g_script.result = result;
    std::memcpy(g_script.mime, mime, std::min(strlen(mime), sizeof(g_script.mime)));
    std::memcpy(g_script.extension, extension, std::min(strlen(extension), sizeof(g_script.extension)));
    lstrcpynA(g_script.fittingMime, fittingMime, sizeof(g_script.fittingMime));
    std::memcpy(g_script.title, title, std::min(wcslen(title), (size_t)100) * 2);
    std::memcpy(g_script.artist, artist, std::min(wcslen(artist), (size_t)100) * 2);
    std::memcpy(g_script.track, track, std::min(wcslen(track), (size_t)10) * 2);
    g_script.length = length;
    g_script.bitRate = bitRate;
    g_script.sampleRate = sampleRate;
    g_lastTotal = -1;
    g_lastCount = 0;
}

__declspec(dllexport) __int64 FakeMp3LastTotal()
{
    return g_lastTotal;
}

__declspec(dllexport) DWORD FakeMp3LastCount()
{
    return g_lastCount;
}

} // extern "C"
