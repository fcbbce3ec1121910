// tests/support/TestMain.cpp
// Every test program runs on its own scratch copy of the user's registry and with its own data and
// settings-backup folders.
#include "dialogs/MainWndPayloads.h"
#include "dialogs/StartImmediatelySetting.h"
#include "foundation/AppGlobals.h"
#include "foundation/TestHooks.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Under Wine a crash outside a test's body goes to the debugger, which ends the program with exit
// code 0: CTest would count it as passed.  The crash's code is the exit code instead.
// ORX_TEST_DEBUGGER=1 keeps the debugger (for its stacks).
LONG WINAPI EndOnUnhandledException(EXCEPTION_POINTERS* info)
{
    const DWORD code = info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : 1;
    const void* where = info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionAddress : nullptr;
    std::fprintf(stderr, "unhandled exception 0x%08lx at %p: the test program ends\n", code, where);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), code ? code : 1);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

int main(int argc, char** argv)
{
    // Unbuffered (this C library buffers "line-buffered" streams fully): what a program printed
    // before it hung or was killed is in its log.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const char* debugger = std::getenv("ORX_TEST_DEBUGGER");
    if (!debugger || std::strcmp(debugger, "1") != 0)
        SetUnhandledExceptionFilter(EndOnUnhandledException);
    orxtest::ScratchRegistry registry;
    if (!registry.IsActive()) {
        std::fprintf(stderr, "cannot redirect HKEY_CURRENT_USER to a scratch key\n");
        return 2;
    }
    orxtest::ScratchFolder dataFolder("data");
    // As the program installs them at start.
    SetKeyedRecords(PayloadTableRecords());
    SetStartImmediatelySource(StartImmediatelySettingSource());
    g_userDataFolder = dataFolder.Path().c_str();
    // The settings backup of the program key too: a fresh key is recovered from the one it finds.
    orxtest::ScratchFolder cacheFolder("cache");
    SetSettingsCacheFolderForTests(cacheFolder.Path().c_str());
    int rc = 0;
    if (orxtest::RunChildIfRequested(argc, argv, &rc))
        return rc;
    testing::InitGoogleTest(&argc, argv);
    rc = RUN_ALL_TESTS();
    SetSettingsCacheFolderForTests("");
    g_userDataFolder.Empty();
    return rc;
}
