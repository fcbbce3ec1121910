// engine/TemporaryDownload.h
#pragma once
#include <memory>
#include <string>

class Session;
class SessionManager;
class URL;

// A download of its own for one page or one probe made on behalf of another download: no record,
// no window, no questions, run on the calling thread, and gone without a trace once discarded.
class TemporaryDownload {
public:
    // for: the download it works for (its parse option and user agent); context: the main window's.
    TemporaryDownload(const URL& forDownload, void* context);
    ~TemporaryDownload();
    TemporaryDownload(const TemporaryDownload&) = delete;
    TemporaryDownload& operator=(const TemporaryDownload&) = delete;

    // Parses the address into the download with the login it carries ("user:password@"), or the
    // anonymous login when it carries none; false when it does not parse or gives no host.
    bool SetAddress(const char* address);
    SessionManager& Download() { return *m_download; }
    // The run it is made for: a Stop of that run ends this one at once; and its bounds, bytes and
    // seconds (0: none), past which it ends with an error.
    void WorkFor(Session& parent, __int64 byteLimit, int seconds);
    // With the site store's login and the proxy of the settings; the run's result.
    int Run();
    bool Complete() const;
    // The fetched file ("" when none).
    std::string FilePath() const;
    bool IsWebPage() const;
    // Deletes the fetched file, the download's folder, log and ranges.
    void Discard();

private:
    std::unique_ptr<SessionManager> m_download;
    unsigned int m_parseOption;
    bool m_ran;
};
