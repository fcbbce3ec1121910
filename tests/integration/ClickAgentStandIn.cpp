// tests/integration/ClickAgentStandIn.cpp
// Stands in for the click-monitoring agent: it writes its command line and working folder to
// "agent-ran.txt" beside itself, shows its hidden titled window and ends when that is closed.
#include <windows.h>
#include <cstdio>
#include <cstring>

namespace {

LRESULT CALLBACK AgentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void WriteMarker()
{
    char self[MAX_PATH] = "", folder[MAX_PATH] = "", marker[MAX_PATH] = "", done[MAX_PATH] = "";
    GetModuleFileNameA(NULL, self, MAX_PATH);
    GetCurrentDirectoryA(MAX_PATH, folder);
    std::strcpy(marker, self);
    char* slash = std::strrchr(marker, '\\');
    if (!slash)
        return;
    std::strcpy(slash + 1, "agent-ran.tmp");
    FILE* out = std::fopen(marker, "wb");
    if (!out)
        return;
    std::fprintf(out, "%s\n%s\n", GetCommandLineA(), folder);
    std::fclose(out);
    std::strcpy(done, marker);
    std::strcpy(std::strrchr(done, '\\') + 1, "agent-ran.txt");
    MoveFileA(marker, done);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = AgentProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = "OrxClickAgentStandIn";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowA("OrxClickAgentStandIn", "Orx agent for click monitoring in IE-based browsers",
                                WS_OVERLAPPED, 0, 0, 10, 10, NULL, NULL, instance, NULL);
    if (!window)
        return 1;
    WriteMarker();
    MSG message;
    while (GetMessageA(&message, NULL, 0, 0) > 0)
        DispatchMessageA(&message);
    return 0;
}
