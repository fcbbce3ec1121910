// tests/grhelper_standin/ScriptedHelper.cpp
// Stands in for the grabber helper program.  It reads its command line as the real one does,
// runs the script "<ORX_HELPER_DIR>\script<id>.txt" (else "script.txt") one line a step, and
// writes what it was told to "<ORX_HELPER_DIR>\helper<id>.log".  Script lines:
//   hello | done | login <1|2> | crash | hang (on the quit) | links <url> <text> ...
//   fetch <url> [async] [post <body> <type>]   (logs "result <r>" and, for 0, the answer)
//   hostile <short|offset|nul>                 (a malformed request; logs "result <r>")
//   wait-ready <n>                             (until n file-ready records arrived, bounded)
// After the script it waits (bounded) for the quit and logs "quit".
#include "grabber/engine/GrHlpChannel.h"
#include <shellapi.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

HWND g_engine = NULL;
HWND g_window = NULL;
long g_id = 0;
HANDLE g_quit = NULL;
HANDLE g_ready = NULL;  // set on every file-ready record
HANDLE g_windowMade = NULL;
FILE* g_log = NULL;
std::vector<GrHlpFileRecord> g_answers;  // the answer table, one slot a request
volatile LONG g_readyCount = 0;
volatile LONG g_hang = 0;  // the window thread hangs on the quit

void Log(const std::string& line)
{
    if (!g_log)
        return;
    std::fprintf(g_log, "%s\n", line.c_str());
    std::fflush(g_log);
}

std::string Narrow(const wchar_t* wide)
{
    char text[4096] = "";
    WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof(text), NULL, NULL);
    return text;
}

LRESULT CALLBACK HelperProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COPYDATA) {
        const COPYDATASTRUCT* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        GrHlpFileRecord record;
        if (copy->dwData == kGrHlpFetchAnswer) {
            long index = -1;
            if (GrHlpReadFetchAnswer(copy->lpData, copy->cbData, index, record) && index >= 0 &&
                index < static_cast<long>(g_answers.size()))
                g_answers[index] = record;
        } else if (copy->dwData == kGrHlpFileReady) {
            DWORD protocol = 0, sink = 0;
            if (GrHlpReadFileReady(copy->lpData, copy->cbData, protocol, sink, record)) {
                std::ostringstream line;
                line << "ready " << protocol << " " << sink << " " << record.file << " " << record.contentType;
                Log(line.str());
                InterlockedIncrement(&g_readyCount);
                SetEvent(g_ready);
            }
        }
        return 1;
    }
    if (message == WM_COMMAND && wParam == ID_GRHLP_QUIT) {
        if (g_hang) {
            Log("hung");
            WaitForSingleObject(g_quit, 60000);
        }
        Log("quit");
        SetEvent(g_quit);
        return 1;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

DWORD WINAPI WindowThread(void*)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = HelperProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = kGrHlpHelperClass;
    RegisterClassA(&wc);
    g_window = CreateWindowExA(0, kGrHlpHelperClass, kGrHlpHelperTitle, 0, 0, 0, 0, 0, NULL, NULL, wc.hInstance, NULL);
    SetEvent(g_windowMade);
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0)
        DispatchMessageA(&msg);
    return 0;
}

LRESULT SendRecord(GrHlpCopyDataKind kind, const void* data, size_t size, HWND from)
{
    COPYDATASTRUCT copy = GrHlpCopyData(kind, data, size);
    return SendMessageA(g_engine, WM_COPYDATA, reinterpret_cast<WPARAM>(from), reinterpret_cast<LPARAM>(&copy));
}

void Fetch(std::istringstream& words)
{
    GrHlpFetchRequest request;
    words >> request.url;
    std::string word;
    while (words >> word) {
        if (word == "async")
            request.async = true;
        else if (word == "post")
            words >> request.postData >> request.contentType;
    }
    request.requestId = g_id;
    request.requestIndex = static_cast<long>(g_answers.size());
    request.protocolHandle = 0x100 + request.requestIndex;
    request.sinkHandle = 0x200 + request.requestIndex;
    g_answers.push_back(GrHlpFileRecord());
    std::vector<BYTE> record;
    GrHlpBuildFetchRequest(request, record);
    const LRESULT result = SendRecord(kGrHlpFetchRequest, record.data(), record.size(), g_window);
    std::ostringstream line;
    line << "result " << result;
    if (result == kGrHlpAnsweredNow) {
        const GrHlpFileRecord& answer = g_answers[request.requestIndex];
        std::ifstream file(answer.file, std::ios::binary);
        std::ostringstream body;
        body << file.rdbuf();
        line << " " << answer.contentType << " " << body.str().size() << " " << body.str();
    }
    Log(line.str());
}

void Hostile(const std::string& kind)
{
    GrHlpFetchRequest request;
    request.url = "http://127.0.0.1:1/hostile";
    request.requestId = g_id;
    request.requestIndex = static_cast<long>(g_answers.size());
    g_answers.push_back(GrHlpFileRecord());
    std::vector<BYTE> record;
    GrHlpBuildFetchRequest(request, record);
    size_t size = record.size();
    if (kind == "short")
        size = 27;
    else if (kind == "offset")
        record[24] = 0xF0, record[25] = 0xFF;
    else if (kind == "nul")
        size = 28 + request.url.size();  // the URL's NUL left out
    std::ostringstream line;
    line << "result " << SendRecord(kGrHlpFetchRequest, record.data(), size, g_window);
    Log(line.str());
}

void Links(std::istringstream& words)
{
    std::vector<GrHlpFoundLink> links;
    GrHlpFoundLink link;
    while (words >> link.url >> link.text)
        links.push_back(link);
    const std::vector<BYTE> record = GrHlpBuildFoundLinks(g_id, links);
    SendRecord(kGrHlpFoundLinks, record.data(), record.size(), g_window);
}

void RunLine(const std::string& text)
{
    std::istringstream words(text);
    std::string verb;
    words >> verb;
    if (verb == "hello") {
        SendMessageA(g_engine, WM_GRHLP_HELLO, reinterpret_cast<WPARAM>(g_window), g_id);
    } else if (verb == "done") {
        SendMessageA(g_engine, WM_COMMAND, ID_GRHLP_PAGE_DONE, g_id);
    } else if (verb == "login") {
        long result = 0;
        words >> result;
        SendMessageA(g_engine, WM_COMMAND, ID_GRHLP_LOGIN_RESULT, result);
    } else if (verb == "hang") {
        InterlockedExchange(&g_hang, 1);
    } else if (verb == "crash") {
        Log("crash");
        TerminateProcess(GetCurrentProcess(), 3);
    } else if (verb == "fetch") {
        Fetch(words);
    } else if (verb == "hostile") {
        std::string kind;
        words >> kind;
        Hostile(kind);
    } else if (verb == "links") {
        Links(words);
    } else if (verb == "wait-ready") {
        long count = 0;
        words >> count;
        const DWORD start = GetTickCount();
        while (g_readyCount < count && GetTickCount() - start < 30000)
            WaitForSingleObject(g_ready, 1000);
    }
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; args && i + 1 < count; ++i) {
        const std::wstring option = args[i];
        if (option == L"/w")
            g_engine = reinterpret_cast<HWND>(static_cast<LONG_PTR>(_wtol(args[i + 1])));
        else if (option == L"/i")
            g_id = _wtol(args[i + 1]);
    }
    char dir[MAX_PATH] = "";
    GetEnvironmentVariableA("ORX_HELPER_DIR", dir, sizeof(dir));
    const std::string folder = std::string(dir) + "\\";
    g_log = std::fopen((folder + "helper" + std::to_string(g_id) + ".log").c_str(), "wb");
    Log("pid " + std::to_string(GetCurrentProcessId()));
    Log("args " + Narrow(GetCommandLineW()));
    for (int i = 0; args && i < count; ++i)
        Log("arg " + Narrow(args[i]));
    LocalFree(args);
    // A handle the test made inheritable and named here must not have come with us.
    char handle[32] = "";
    if (GetEnvironmentVariableA("ORX_HELPER_INHERITABLE", handle, sizeof(handle))) {
        DWORD flags = 0;
        Log(GetHandleInformation(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(std::atol(handle))), &flags)
                ? "inherited"
                : "not inherited");
    }
    g_quit = CreateEventA(NULL, TRUE, FALSE, NULL);
    g_ready = CreateEventA(NULL, FALSE, FALSE, NULL);
    g_windowMade = CreateEventA(NULL, TRUE, FALSE, NULL);
    CreateThread(NULL, 0, WindowThread, NULL, 0, NULL);
    WaitForSingleObject(g_windowMade, 10000);
    std::ifstream script(folder + "script" + std::to_string(g_id) + ".txt");
    if (!script)
        script.open(folder + "script.txt");
    std::string line;
    while (std::getline(script, line))
        RunLine(line);
    Log("script done");
    WaitForSingleObject(g_quit, 60000);
    return 0;
}
