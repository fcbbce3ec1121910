// tests/support/ChildProcess.cpp
#include "tests/support/ChildProcess.h"
#include <windows.h>
#include <cstring>
#include <map>

namespace orxtest {

namespace {
const char kChildFlag[] = "--orx-child=";
const char kArgFlag[] = "--orx-child-arg=";

std::map<std::string, ChildFunction>& Registry()
{
    static std::map<std::string, ChildFunction> children;
    return children;
}

std::string& Argument()
{
    static std::string arg;
    return arg;
}
} // namespace

ChildRegistrar::ChildRegistrar(const char* name, ChildFunction fn)
{
    Registry()[name] = fn;
}

const std::string& ChildArgument()
{
    return Argument();
}

// One command-line argument in the C run-time's quoting: backslashes before a quote are doubled.
std::string QuoteArgument(const std::string& arg)
{
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

void* StartChild(const char* name, const std::string& argument)
{
    char exe[MAX_PATH];
    GetModuleFileNameA(NULL, exe, MAX_PATH);
    std::string cmd = QuoteArgument(exe) + " " + kChildFlag + name + " " + QuoteArgument(kArgFlag + argument);
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(exe, &cmd[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi))
        return NULL;
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

long RunChild(const char* name, const std::string& argument, unsigned long timeoutMs)
{
    HANDLE process = StartChild(name, argument);
    if (!process)
        return -1;
    long result = -1;
    if (WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(process, &code);
        result = static_cast<long>(code);
    } else {
        TerminateProcess(process, 1);
    }
    CloseHandle(process);
    return result;
}

bool RunChildIfRequested(int argc, char** argv, int* exitCode)
{
    const char* name = NULL;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kChildFlag, sizeof(kChildFlag) - 1) == 0)
            name = argv[i] + sizeof(kChildFlag) - 1;
        else if (std::strncmp(argv[i], kArgFlag, sizeof(kArgFlag) - 1) == 0)
            Argument() = argv[i] + sizeof(kArgFlag) - 1;
    }
    if (!name)
        return false;
    auto it = Registry().find(name);
    *exitCode = it == Registry().end() ? 3 : it->second();
    return true;
}

} // namespace orxtest
