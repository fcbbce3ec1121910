// foundation/GlobalErrorLog.cpp
#include "foundation/GlobalErrorLog.h"
#include "foundation/TestHooks.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "platform/ErrorReport.h"
#include <windows.h>
#include <sys/timeb.h>
#include <cstdio>
#include <cstring>

const char kOrxVersionText[] = "v 6.05b8";

namespace {

void SystemClock(time_t* seconds, unsigned short* milliseconds)
{
    struct _timeb tb;
    _ftime(&tb);
    *seconds = tb.time;
    *milliseconds = tb.millitm;
}

#ifdef ORX_TEST_SEAMS
ErrorLogClock g_clock = SystemClock;
#else
const ErrorLogClock g_clock = SystemClock;
#endif

// "Time: %.15s.%hu %s": ctime's month, day and clock, the milliseconds, then the year with ctime's line feed.
void FormatTimeText(char* out, size_t size)
{
    time_t seconds = 0;
    unsigned short millis = 0;
    g_clock(&seconds, &millis);
    const char* text = ctime(&seconds);
    if (!text || std::strlen(text) < 24)
        text = "??? ??? ?? ??:??:?? ????\n";
    std::snprintf(out, size, "Time: %.15s.%hu %s", text + 4, millis, text + 20);
}

const char kLogFileName[] = "GlobalErrors.log";

// The folder of the running program file, with its final backslash; false when it is not known
// in full (a cut or relative name would put the log in the current directory).
bool ProgramFileFolder(char* out, size_t size)
{
    char path[MAX_PATH + 1] = "";
    DWORD n = GetModuleFileNameA(NULL, path, MAX_PATH);
    char* slash = n > 0 && n < MAX_PATH ? std::strrchr(path, '\\') : NULL;
    if (!slash)
        return false;
    slash[1] = 0;
    return static_cast<size_t>(std::snprintf(out, size, "%s", path)) < size;
}

// folder + "GlobalErrors.log", or an empty text when the whole name does not fit: a cut name
// would be another file.
void LogPathIn(const char* folder, char* out, size_t size)
{
    if (!folder[0] || static_cast<size_t>(std::snprintf(out, size, "%s%s", folder, kLogFileName)) >= size)
        out[0] = 0;
}

void WriteReportedError(const char* line)
{
    GlobalErrorLog().Write(line, 1);
}

// The platform layer's windows write their caught failures to this log.
const bool g_reportsInstalled = (SetErrorReportWriter(WriteReportedError), true);

LONG WINAPI CrashFilter(EXCEPTION_POINTERS* info)
{
    char line[160];
    const EXCEPTION_RECORD* rec = info ? info->ExceptionRecord : NULL;
    std::snprintf(line, sizeof(line), "Unhandled exception 0x%08lX at 0x%p, the program ends\r\n",
                  rec ? rec->ExceptionCode : 0UL, rec ? rec->ExceptionAddress : NULL);
    GlobalErrorLog log;
    log.Write(line, 1);
    return EXCEPTION_EXECUTE_HANDLER;  // the line is written; end the process here
}

} // namespace

GlobalErrorLog::GlobalErrorLog()
{
    char folder[MAX_PATH + 1] = "";
    if (g_userDataFolder.IsEmpty())
        ProgramFileFolder(folder, sizeof(folder));
    LogPathIn(g_userDataFolder.IsEmpty() ? folder : static_cast<const char*>(g_userDataFolder), m_path,
              sizeof(m_path));
}

GlobalErrorLog::~GlobalErrorLog() {}

int GlobalErrorLog::Write(const char* text, int withHeader)
{
    if (!m_path[0])
        return 0;
    FILE* f = std::fopen(m_path, "a+b");
    if (!f)
        return 0;
    if (withHeader) {
        char timeText[64];
        FormatTimeText(timeText, sizeof(timeText));
        // The header is "\n%s, Time: ..." with the time text carrying its own line feed.
        std::fprintf(f, "\n%s, %s", kOrxVersionText, timeText);
    }
    if (text)
        std::fwrite(text, 1, std::strlen(text), f);
    std::fclose(f);
    return 1;
}

void LogUnknownError(const char* place)
{
    char folder[MAX_PATH + 1] = "";
    char path[MAX_PATH];
    if (!ProgramFileFolder(folder, sizeof(folder)))
        return;
    LogPathIn(folder, path, sizeof(path));
    if (!path[0])
        return;
    FILE* f = std::fopen(path, "a");
    if (!f)
        return;
    char timeText[64];
    FormatTimeText(timeText, sizeof(timeText));
    std::fprintf(f, "%s %s %s.\n\n", timeText, GetFixedText(20354), place ? place : "");
    std::fclose(f);
}

void InstallCrashLogger()
{
    SetUnhandledExceptionFilter(CrashFilter);
}

#ifdef ORX_TEST_SEAMS
void SetErrorLogClock(ErrorLogClock clock)
{
    g_clock = clock ? clock : SystemClock;
}
#endif
