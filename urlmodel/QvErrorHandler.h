// urlmodel/QvErrorHandler.h
#pragma once
#include "foundation/GlobalErrorLog.h"

class CException;

// One download's own log file, written beside its temporary files, and the text shown to the user
// when the download ends.  Each Write opens and closes the file, so the file is whole after every call.
class QvErrorHandler {
public:
    QvErrorHandler();
    ~QvErrorHandler();
    QvErrorHandler(const QvErrorHandler&) = delete;
    QvErrorHandler& operator=(const QvErrorHandler&) = delete;

    // logPath := "<folder><name up to its first dot, at most 30 chars, or log>_<id>.log".
    void SetLogFileName(const char* folder, const char* fileName, long id);
    // Takes a stored log path as it is (the download's record keeps it); null or too long turns logging off.
    void SetLogPath(const char* path);
    const char* GetLogPath() const { return logPath; }

    // Appends the text's bytes; 1 when they were written, 0 when logging is off or the file can't be opened.
    int Write(const char* text);
    // The login line of a run's header: the user is shown, the password never is.
    void WriteLoginLine(const char* user);
    void DeleteLogFile();
    // Logs the exception's own message under the function's name, then deletes the exception.
    void LogMessage(CException* exception, const char* functionName);

    // Keeps a copy of the text; returns its length + 1.
    int SetExitMessage(const char* text);
    void FreeExitMessage();
    const char* GetExitMessage() const { return exitMessage; }

    char* exitMessage;      // heap (malloc) copy or null
    char logPath[520];      // empty: logging off
    GlobalErrorLog errorLog;
};
