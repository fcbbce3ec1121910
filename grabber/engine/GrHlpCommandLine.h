// grabber/engine/GrHlpCommandLine.h
#pragma once
#include <windows.h>
#include <string>

// The helper program's command lines and its start.  Every value travels in double quotes as
// CommandLineToArgvW splits them: a quote or a backslash inside a path or a text cannot end the
// value early and add an option of its own.

// The login dialog's four texts, given only when a language file is in use.
struct GrHlpLoginTexts {
    std::string caption;  // 20636
    std::string label;    // 20637
    std::string ok;       // 20638
    std::string cancel;   // 20639
};

// value in double quotes, its backslashes before a quote and at its end doubled, its quotes
// escaped: CommandLineToArgvW gives value back.
std::wstring GrHlpQuoted(const std::wstring& value);
// The content type and the address come from the server: refused when they hold a quote or a
// control character, whatever the quoting would make of them.
bool GrHlpIsPlainValue(const char* value);

// "\"%s\" /a 2 /w %ld /fl %ld /i %ld /fn \"%s\" /ct \"%s\" /u \"%s\""; false (nothing to start)
// when the type or the address is refused.
bool GrHlpPageCommandLine(const std::wstring& program, HWND engineWindow, long switches, long requestId,
                          const char* pageFile, const char* contentType, const char* url, std::wstring& line);
// "\"%s\" /a 1 /w %ld /i 2000000000 /fn \"%s\" /ct \"%s\" /u \"%s\"", then with texts
// " /cp \"%s\" /lb \"%s\" /ok \"%s\" /cb \"%s\"".
bool GrHlpLoginCommandLine(const std::wstring& program, HWND engineWindow, const char* pageFile,
                           const char* contentType, const char* url, const GrHlpLoginTexts* texts,
                           std::wstring& line);

// Starts the helper: no handle inherited, its own console, normal priority, its folder as the
// working folder; hidden (no busy cursor) or shown.  False with the system's error when it fails.
bool GrHlpStartProcess(const std::wstring& program, const std::wstring& line, bool shown,
                       PROCESS_INFORMATION& process);
