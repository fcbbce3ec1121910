// urlmodel/QvErrorHandler.cpp
#include "urlmodel/QvErrorHandler.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CString.h"
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

volatile LONG g_opens = 0;

bool IsBlankLine(const std::string& line)
{
    return line.find_first_not_of(" \t\r\n") == std::string::npos;
}

} // namespace

#ifdef ORX_TEST_SEAMS
LONG QvErrorHandler::OpensForTests()
{
    return g_opens;
}
#endif

QvErrorHandler::QvErrorHandler()
    : exitMessage(NULL), m_holds(0), m_file(INVALID_HANDLE_VALUE), m_inLine(false), m_repeats(0), m_counted(0)
{
    logPath[0] = 0;
    m_filePath[0] = 0;
    InitializeCriticalSection(&m_lock);
}

QvErrorHandler::~QvErrorHandler()
{
    try {
        EnterCriticalSection(&m_lock);
        FlushRepeats();
        LeaveCriticalSection(&m_lock);
    } catch (...) {
    }
    CloseHeld();
    FreeExitMessage();
    DeleteCriticalSection(&m_lock);
}

void QvErrorHandler::Hold()
{
    EnterCriticalSection(&m_lock);
    ++m_holds;
    LeaveCriticalSection(&m_lock);
}

void QvErrorHandler::Release()
{
    EnterCriticalSection(&m_lock);
    if (m_holds == 1) {
        try {
            FlushRepeats();  // while the file is still open
        } catch (...) {
        }
    }
    if (m_holds > 0 && --m_holds == 0)
        CloseHeld();
    LeaveCriticalSection(&m_lock);
}

void QvErrorHandler::CloseHeld()
{
    if (m_file != INVALID_HANDLE_VALUE)
        CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
    m_filePath[0] = 0;
}

// Called under the lock while held.  The path may have changed since the file was opened (the
// record's LogFileName is copied into logPath): the file follows it.
int QvErrorHandler::WriteHeld(const char* text, size_t length)
{
    if (m_file != INVALID_HANDLE_VALUE && std::strcmp(m_filePath, logPath) != 0)
        CloseHeld();
    if (m_file == INVALID_HANDLE_VALUE) {
        InterlockedIncrement(&g_opens);
        m_file = CreateFileA(logPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        if (m_file == INVALID_HANDLE_VALUE)
            return 0;
        std::strcpy(m_filePath, logPath);
    }
    DWORD written = 0;
    return WriteFile(m_file, text, (DWORD)length, &written, NULL) && written == length ? 1 : 0;
}

// Under the lock: the bytes to the file, held open or opened for this write.
int QvErrorHandler::WriteOut(const std::string& bytes)
{
    if (bytes.empty())
        return 1;
    if (m_holds > 0)
        return WriteHeld(bytes.data(), bytes.size());
    InterlockedIncrement(&g_opens);
    FILE* f = std::fopen(logPath, "a+b");
    if (!f)
        return 0;
    size_t written = std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return written == bytes.size() ? 1 : 0;
}

// Under the lock: the repeats counted (not written) so far, as the line that stands for them.
void QvErrorHandler::TakeCounted(std::string& out)
{
    if (m_counted > 0)
        out += "... (repeated " + std::to_string(m_counted) + " more times)\n";
    m_counted = 0;
}

// Under the lock: what is counted or kept back goes to the file now.
void QvErrorHandler::FlushRepeats()
{
    if (!m_counted && m_kept.empty())
        return;
    std::string out;
    TakeCounted(out);
    if (!m_kept.empty()) {
        out += m_kept;
        m_present = m_kept;
        m_inLine = true;
        m_kept.clear();
    }
    if (logPath[0])
        WriteOut(out);
}

// Under the lock: a line as it went to the file.
void QvErrorHandler::EndLine(const std::string& line)
{
    if (!m_lastLine.empty() && line == m_lastLine) {
        ++m_repeats;
        return;
    }
    m_lastLine = line.size() <= kLongestRepeated && !IsBlankLine(line) ? line : std::string();
    m_repeats = 0;
}

// Under the lock: one piece of a line (lineEnds: up to and with its '\n'), added to out unless it
// is a repeat past the ones written.
void QvErrorHandler::TakeSegment(const char* segment, size_t length, bool lineEnds, std::string& out)
{
    if (m_inLine) {
        out.append(segment, length);
        if (m_present.size() <= kLongestRepeated)
            m_present.append(segment, length);
        if (lineEnds) {
            EndLine(m_present);
            m_present.clear();
            m_inLine = false;
        }
        return;
    }
    std::string line = m_kept;
    line.append(segment, length);
    // The '\n' of m_lastLine is its last byte: a whole line that matches its start is equal.
    if (m_repeats >= kRepeatsWritten && !m_lastLine.empty() && m_lastLine.compare(0, line.size(), line) == 0) {
        m_kept.clear();
        if (lineEnds)
            ++m_counted;
        else
            m_kept = line;
        return;
    }
    m_kept.clear();
    TakeCounted(out);
    out += line;
    if (lineEnds) {
        EndLine(line);
    } else {
        m_present = line;
        m_inLine = true;
    }
}

// What is counted goes to the file it belongs to before the path changes; the new file starts afresh.
void QvErrorHandler::EndRepeats()
{
    EnterCriticalSection(&m_lock);
    try {
        FlushRepeats();
    } catch (...) {
    }
    m_lastLine.clear();
    m_present.clear();
    m_inLine = false;
    m_repeats = 0;
    LeaveCriticalSection(&m_lock);
}

void QvErrorHandler::SetLogFileName(const char* folder, const char* fileName, long id)
{
    EndRepeats();
    char name[31] = "log";
    if (fileName) {
        const char* dot = std::strchr(fileName, '.');
        if (dot && dot != fileName) {
            size_t n = (size_t)(dot - fileName);
            if (n > 30)
                n = 30;
            std::memcpy(name, fileName, n);
            name[n] = 0;
        }
    }
    int n = std::snprintf(logPath, sizeof(logPath), "%s%s_%ld.log", folder ? folder : "", name, id);
    // A cut path would name some other file: log nothing rather than write there.
    if (n < 0 || n >= (int)sizeof(logPath))
        logPath[0] = 0;
}

void QvErrorHandler::SetLogPath(const char* path)
{
    EndRepeats();
    if (!path || std::strlen(path) >= sizeof(logPath)) {
        logPath[0] = 0;
        return;
    }
    std::strcpy(logPath, path);
}

int QvErrorHandler::Write(const char* text)
{
    if (!logPath[0] || !text)
        return 0;
    int result = 0;
    EnterCriticalSection(&m_lock);
    try {
        std::string out;
        const char* end = text + std::strlen(text);
        for (const char* p = text; p < end;) {
            const char* lineEnd = (const char*)std::memchr(p, '\n', (size_t)(end - p));
            const size_t n = lineEnd ? (size_t)(lineEnd - p) + 1 : (size_t)(end - p);
            TakeSegment(p, n, lineEnd != NULL, out);
            p += n;
        }
        result = WriteOut(out);
    } catch (...) {
    }
    LeaveCriticalSection(&m_lock);
    return result;
}

void QvErrorHandler::DeleteLogFile()
{
    EnterCriticalSection(&m_lock);
    CloseHeld();
    if (logPath[0])
        DeleteFileA(logPath);
    // What was counted belonged to the file that is gone.
    m_repeats = m_counted = 0;
    m_kept.clear();
    m_present.clear();
    m_lastLine.clear();
    m_inLine = false;
    LeaveCriticalSection(&m_lock);
}

void QvErrorHandler::LogMessage(CException* exception, const char* functionName)
{
    const char* name = functionName ? functionName : "";
    try {
        if (logPath[0]) {
            char message[256] = "";
            if (exception)
                exception->GetErrorMessage(message, sizeof(message));
            CString text("Exception during call to ");
            text += name;
            text += ":\n";
            text += message;
            text += "\n";
            Write(text);
        }
        if (exception)
            exception->Delete();
    } catch (CException* e) {
        e->Delete();
        errorLog.Write(name, 1);
        errorLog.Write("Unknown error during QvErrorHandler::LogMessage()(v2)\n", 0);
    } catch (...) {
        errorLog.Write(name, 1);
        errorLog.Write("Unknown error during QvErrorHandler::LogMessage()(v2)\n", 0);
    }
}

int QvErrorHandler::SetExitMessage(const char* text)
{
    try {
        FreeExitMessage();
        if (!text)
            return 0;
        size_t size = std::strlen(text) + 1;
        exitMessage = (char*)std::malloc(size);
        if (!exitMessage)
            return Write("Not enough memory during SetExitMessage()!\n");
        std::memcpy(exitMessage, text, size);
        return (int)size;
    } catch (...) {
        Write("Unknown error during QvErrorHandler::SetExitMessage()");
        return 0;
    }
}

void QvErrorHandler::FreeExitMessage()
{
    std::free(exitMessage);
    exitMessage = NULL;
}

void QvErrorHandler::WriteLoginLine(const char* user)
{
    CString line;
    line.Format("\nUser : %s, password : xxx\n", user ? user : "");
    Write(line);
}
