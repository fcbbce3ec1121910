// tests/engine/RecordingScanner.cpp
// A stand-in virus scanner: writes its command line and its working folder to the file
// ORX_SCAN_RECORD, and signals the event ORX_SCAN_PROBE_HANDLE names, which it can reach only when
// it inherited its starter's handles.
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <string>

int main()
{
    char record[MAX_PATH] = "";
    if (!GetEnvironmentVariableA("ORX_SCAN_RECORD", record, MAX_PATH))
        return 2;
    char probe[32] = "";
    if (GetEnvironmentVariableA("ORX_SCAN_PROBE_HANDLE", probe, sizeof(probe)))
        SetEvent((HANDLE)(UINT_PTR)strtoul(probe, NULL, 10));
    wchar_t folder[MAX_PATH] = L"";
    GetCurrentDirectoryW(MAX_PATH, folder);
    std::wstring text = std::wstring(GetCommandLineW()) + L"\n" + folder;
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, NULL, 0, NULL, NULL);
    std::string utf8(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &utf8[0], n, NULL, NULL);
    FILE* f = std::fopen(record, "wb");
    if (!f)
        return 3;
    std::fwrite(utf8.c_str(), 1, utf8.size() - 1, f);
    std::fclose(f);
    return 0;
}
