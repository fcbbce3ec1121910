// foundation/GlobalErrorLog.h
#pragma once

// Writer of the program-wide "GlobalErrors.log": one open-append-close per message, no lock.
class GlobalErrorLog {
public:
    // The log lives in the per-user data folder, or in the program's folder while that is unknown.
    GlobalErrorLog();
    virtual ~GlobalErrorLog();

    // Appends the text; with withHeader nonzero the version and time header goes first.
    int Write(const char* text, int withHeader);
    const char* GetPath() const { return m_path; }

private:
    char m_path[260];
};

// Appends an "Unknown error during" entry to "GlobalErrors.log" in the program file's own folder,
// whatever the per-user data folder is.
void LogUnknownError(const char* place);

// Writes one header line to the global error log when the process dies of an exception that no
// handler caught, so that no crash is silent.  Called once at start-up.
void InstallCrashLogger();

extern const char kOrxVersionText[];
