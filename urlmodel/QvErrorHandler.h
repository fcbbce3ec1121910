// urlmodel/QvErrorHandler.h
#pragma once
#include "foundation/GlobalErrorLog.h"
#include <windows.h>
#include <string>

class CException;

// One download's own log file, written beside its temporary files, and the text shown to the user
// when the download ends.  Each Write opens and closes the file, so the file is whole after every call;
// while a run holds the log (Hold), the file stays open between calls and each text goes to it in
// one unbuffered write, so it is just as whole after every call.
// A line that comes again and again in a row is written kRepeatsWritten more times, then counted
// (a peer that makes the same line come for every byte it sends cannot fill the disk): once another
// line comes, or the last hold ends, the count follows as "... (repeated N more times)".  Lines of
// nothing but blanks are always written, and so are lines longer than kLongestRepeated.
class QvErrorHandler {
public:
    enum { kRepeatsWritten = 3, kLongestRepeated = 2048 };
    QvErrorHandler();
    ~QvErrorHandler();
    QvErrorHandler(const QvErrorHandler&) = delete;
    QvErrorHandler& operator=(const QvErrorHandler&) = delete;

    // logPath := "<folder><name up to its first dot, at most 30 chars, or log>_<id>.log".
    void SetLogFileName(const char* folder, const char* fileName, long id);
    // Takes a stored log path as it is (the download's record keeps it); null or too long turns logging off.
    void SetLogPath(const char* path);
    const char* GetLogPath() const { return logPath; }

    // Appends the text's bytes; 1 when they were written (or counted as a repeat), 0 when logging is
    // off or the file can't be opened.
    int Write(const char* text);
    // The login line of a run's header: the user is shown, the password never is.
    void WriteLoginLine(const char* user);
    void DeleteLogFile();
    // Counted: while held, Write keeps the file open (opening it costs far more than writing a
    // line under Wine).  Any thread may write meanwhile.
    void Hold();
    void Release();
    // Logs the exception's own message under the function's name, then deletes the exception.
    void LogMessage(CException* exception, const char* functionName);

    // Keeps a copy of the text; returns its length + 1.
    int SetExitMessage(const char* text);
    void FreeExitMessage();
    const char* GetExitMessage() const { return exitMessage; }

    char* exitMessage;      // heap (malloc) copy or null
    char logPath[520];      // empty: logging off
    GlobalErrorLog errorLog;

#ifdef ORX_TEST_SEAMS
    // Test builds only: how many times any log file was opened for writing.
    static LONG OpensForTests();
#endif

private:
    int WriteHeld(const char* text, size_t length);
    int WriteOut(const std::string& bytes);
    void CloseHeld();
    void TakeSegment(const char* segment, size_t length, bool lineEnds, std::string& out);
    void EndLine(const std::string& line);
    void TakeCounted(std::string& out);
    void FlushRepeats();
    void EndRepeats();

    CRITICAL_SECTION m_lock;
    int m_holds;
    HANDLE m_file;             // open while held, for the path in m_filePath
    char m_filePath[520];
    // Under m_lock: the last whole line written and how often it was written again in a row; the
    // start of the present line while it is kept back (it repeats the last one so far, past the
    // repeats written), or the present line as written (m_inLine); the repeats counted.
    std::string m_lastLine;
    __int64 m_repeats;
    std::string m_kept;
    std::string m_present;
    bool m_inLine;
    __int64 m_counted;
};

// Holds a log for a scope (null: nothing).
class LogHold {
public:
    explicit LogHold(QvErrorHandler* log) : m_log(log)
    {
        if (m_log)
            m_log->Hold();
    }
    ~LogHold()
    {
        if (m_log)
            m_log->Release();
    }
    LogHold(const LogHold&) = delete;
    LogHold& operator=(const LogHold&) = delete;

private:
    QvErrorHandler* m_log;
};
