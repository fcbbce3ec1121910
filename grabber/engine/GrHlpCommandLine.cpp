// grabber/engine/GrHlpCommandLine.cpp
#include "grabber/engine/GrHlpCommandLine.h"
#include "grabber/engine/GrHlpChannel.h"
#include "grabber/engine/GrMessages.h"
#include <vector>

std::wstring GrHlpQuoted(const std::wstring& value)
{
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : value) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count only before a quote: 2n+1 of them give n and a literal quote.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

bool GrHlpIsPlainValue(const char* value)
{
    if (!value)
        return false;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(value); *c; ++c)
        if (*c < 0x20 || *c == 0x7F || *c == '"')
            return false;
    return true;
}

namespace {

std::wstring Number(long value)
{
    return std::to_wstring(value);
}

long WindowNumber(HWND window)
{
    return static_cast<long>(reinterpret_cast<LONG_PTR>(window));
}

// The part both lines share after /i: the page file, its type and its address.
bool PageValues(const char* pageFile, const char* contentType, const char* url, std::wstring& line)
{
    if (!pageFile || !GrHlpIsPlainValue(contentType) || !GrHlpIsPlainValue(url))
        return false;
    line += L" /fn " + GrHlpQuoted(GrWide(pageFile)) + L" /ct " + GrHlpQuoted(GrWide(contentType)) + L" /u " +
            GrHlpQuoted(GrWide(url));
    return true;
}

} // namespace

bool GrHlpPageCommandLine(const std::wstring& program, HWND engineWindow, long switches, long requestId,
                          const char* pageFile, const char* contentType, const char* url, std::wstring& line)
{
    std::wstring built = GrHlpQuoted(program) + L" /a 2 /w " + Number(WindowNumber(engineWindow)) + L" /fl " +
                         Number(switches) + L" /i " + Number(requestId);
    if (!PageValues(pageFile, contentType, url, built))
        return false;
    line = built;
    return true;
}

bool GrHlpLoginCommandLine(const std::wstring& program, HWND engineWindow, const char* pageFile,
                           const char* contentType, const char* url, const GrHlpLoginTexts* texts,
                           std::wstring& line)
{
    std::wstring built = GrHlpQuoted(program) + L" /a 1 /w " + Number(WindowNumber(engineWindow)) + L" /i " +
                         Number(GRHLP_LOGIN_ID);
    if (!PageValues(pageFile, contentType, url, built))
        return false;
    if (texts) {
        built += L" /cp " + GrHlpQuoted(GrWide(texts->caption.c_str())) + L" /lb " +
                 GrHlpQuoted(GrWide(texts->label.c_str())) + L" /ok " + GrHlpQuoted(GrWide(texts->ok.c_str())) +
                 L" /cb " + GrHlpQuoted(GrWide(texts->cancel.c_str()));
    }
    line = built;
    return true;
}

bool GrHlpStartProcess(const std::wstring& program, const std::wstring& line, bool shown,
                       PROCESS_INFORMATION& process)
{
    STARTUPINFOW start = {};
    start.cb = sizeof(start);
    start.dwFlags = STARTF_USESHOWWINDOW | (shown ? 0 : STARTF_FORCEOFFFEEDBACK);
    start.wShowWindow = static_cast<WORD>(shown ? SW_SHOW : SW_HIDE);
    std::wstring folder = program;
    const size_t slash = folder.find_last_of(L"\\/");
    folder.resize(slash == std::wstring::npos ? 0 : slash + 1);
    // CreateProcessW may write into the command line.
    std::vector<wchar_t> writable(line.begin(), line.end());
    writable.push_back(0);
    process = PROCESS_INFORMATION();
    return CreateProcessW(program.c_str(), writable.data(), NULL, NULL, FALSE, CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS,
                          NULL, folder.empty() ? NULL : folder.c_str(), &start, &process) != FALSE;
}
