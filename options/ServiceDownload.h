// options/ServiceDownload.h
#pragma once
#include <windows.h>
#include <memory>
#include <string>

class SessionManager;

// A download the program makes for itself from the vendor's site (the version file, the
// updater, a component, a signature): outside the downloads array, with no record of its own,
// run on its own worker thread and polled.  The fetched file stays in the temporary folder until
// the caller takes it (TakeFile) or discards it; the traces go with the object.
class ServiceDownload {
public:
    ServiceDownload();
    // Stops a run that still goes and waits for it a little; one that does not end in time
    // deletes itself when its thread ends.
    ~ServiceDownload();
    ServiceDownload(const ServiceDownload&) = delete;
    ServiceDownload& operator=(const ServiceDownload&) = delete;

    // server: "http://host[:port]" or "https://host[:port]"; folder begins and ends with '/'.
    // False when the address does not parse.
    bool SetAddress(const char* server, const char* folder, const char* fileName);
    // An empty user: the anonymous login.
    void SetLogin(const char* user, const char* password);
    // A DownloadRunMode other than kRunOrdinary.
    void SetRunMode(int mode);
    // No question on its way (and its progress window, when shown, starts hidden).
    void SetNoQuestions();
    // Nor a message at its end, whatever the result (a signature, whose absence the caller tells).
    void SetQuiet();
    // The run ends with an error past this many bytes (0: no bound).
    void SetByteLimit(__int64 bytes);

    // With the proxy of the settings, on a worker thread; false when it could not start (or the
    // program is on its way out).
    bool Start();
    void ShowProgress();
    void Stop();

    enum State { kRunning, kComplete, kEnded };
    // kComplete once the whole file is there and the worker has ended; kEnded for a stop, a
    // failure or a run that never started.
    State Poll() const;
    bool StoppedByUser() const;
    // Waits at most ms for the worker to end; true when it has.
    bool WaitForEnd(DWORD ms) const;

    // The fetched file in the temporary folder ("" when none).
    std::string FilePath() const;
    // Reads the fetched file whole when it holds at most limit bytes.
    bool ReadFile(size_t limit, std::string* data) const;
    // Moves the fetched file to path (replacing a file there); false when it could not.
    bool TakeFile(const wchar_t* path);
    // Deletes the fetched file and the download's folder and log.
    void Discard();

    SessionManager& Download() { return *m_download; }

private:
    SessionManager* m_download;
    bool m_started;
    bool m_registered;
};

// ---- The program's exit and the service runs (the update checks, component downloads) ----

// A dialog of a service run: the exit closes it (WM_CLOSE).
void RegisterServiceWindow(HWND window);
void UnregisterServiceWindow(HWND window);

// The exit: every service download is stopped, every service dialog closed, and no new run
// starts from now on.
void StopServiceRuns();
bool ServiceRunsStopping();
// True while a download of a service run still runs.
bool ServiceRunsActive();
// Test builds only: service runs may start again after StopServiceRuns.
void ResetServiceRunsForTests();
