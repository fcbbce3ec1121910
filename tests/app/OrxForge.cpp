// tests/app/OrxForge.cpp
// Another program on the same desktop that forges messages to a program's windows: it reads one
// message a line from the file named on its command line and posts or sends each as written.
//   post <window> <message> <wParam> <lParam>     numbers in hex
//   send <window> <message> <wParam> <lParam>     answered within 3 s, or counted as unanswered
//   copydata <window> <dwData> <bytes>            WM_COPYDATA with that many bytes of 0x41
// It prints the number of lines done and of sends left unanswered, and ends with 0 when it could
// read and act on every line.
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

bool Forge(const char* line, int* unanswered)
{
    char verb[16] = "";
    unsigned long window = 0, message = 0, wParam = 0, lParam = 0;
    if (std::sscanf(line, "%15s %lx %lx %lx %lx", verb, &window, &message, &wParam, &lParam) < 4)
        return false;
    HWND target = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(window));
    DWORD_PTR answer = 0;
    if (!std::strcmp(verb, "post"))
        return PostMessageA(target, message, wParam, lParam) || GetLastError() != ERROR_INVALID_WINDOW_HANDLE;
    if (!std::strcmp(verb, "send")) {
        if (!SendMessageTimeoutA(target, message, wParam, lParam, SMTO_ABORTIFHUNG, 3000, &answer) &&
            GetLastError() == ERROR_TIMEOUT)
            ++*unanswered;
        return true;
    }
    if (!std::strcmp(verb, "copydata")) {
        // Here message is the record's dwData and wParam its size.
        std::vector<char> bytes(wParam, 'A');
        COPYDATASTRUCT data = {message, static_cast<DWORD>(bytes.size()), bytes.empty() ? NULL : bytes.data()};
        if (!SendMessageTimeoutA(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 3000,
                                 &answer) &&
            GetLastError() == ERROR_TIMEOUT)
            ++*unanswered;
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    FILE* script = std::fopen(argv[1], "r");
    if (!script)
        return 2;
    char line[256];
    int done = 0, unanswered = 0;
    bool all = true;
    while (std::fgets(line, sizeof(line), script)) {
        if (Forge(line, &unanswered))
            ++done;
        else
            all = false;
    }
    std::fclose(script);
    std::printf("%d forged, %d sends unanswered\n", done, unanswered);
    return all ? 0 : 1;
}
