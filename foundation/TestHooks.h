// foundation/TestHooks.h
#pragma once
// The points where tests replace what the foundation asks of the system.  Only the test build
// (ORX_TEST_SEAMS, see the top-level CMakeLists.txt) defines them: the program cannot link a call,
// and its every call is the system's own.
#include <windows.h>
#include <shellapi.h>
#include <ctime>
#include <functional>

// Settings key and folders.  CloseGlobalOrxRegKeyForTests closes the shared key so that the next
// OpenGlobalOrxRegKey opens it afresh.  A non-empty cache folder replaces the system's candidates.
// A null user-name function restores GetUserNameA.
void CloseGlobalOrxRegKeyForTests();
void SetSettingsCacheFolderForTests(const char* folder);
void SetUserNameFunctionForTests(BOOL (WINAPI* getUserName)(LPSTR buffer, LPDWORD size));

// The user's default LANGID; null restores GetUserDefaultLangID.
void SetUserLanguageFunctionForTests(LANGID (WINAPI* getUserDefaultLangId)());

// The time source of the global error log's headers; null restores the system clock.
typedef void (*ErrorLogClock)(time_t* seconds, unsigned short* milliseconds);
void SetErrorLogClock(ErrorLogClock clock);

// Forgets what the elevation wrappers determined once per run (process elevation, protected
// folders), so that a test can change the system's answers between cases.
void ResetElevationFacts();

// The calls that reach the shell.  Empty functions restore the system's calls.
typedef std::function<BOOL(DWORD action, NOTIFYICONDATAA* data)> ShellNotifyIconFunction;
typedef std::function<HINSTANCE(const char* file, char* executable)> FindExecutableFunction;
typedef std::function<HINSTANCE(HWND owner, const char* verb, const char* file, const char* parameters)>
    ShellExecuteFunction;
void SetShellNotifyIconFunctionForTests(ShellNotifyIconFunction function);
void SetBrowserShellFunctionsForTests(FindExecutableFunction find, ShellExecuteFunction execute);

// How long a balloon tip stays before it closes itself; 0 restores the program's time.
void SetBalloonTimeoutForTests(UINT milliseconds);
