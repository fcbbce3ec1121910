// tests/support/UpdateHost.h
#pragma once
#include <windows.h>
#include <functional>
#include <string>
#include "tests/support/LoopbackPeers.h"

namespace orxtest {

class SigningKey;

// Debian's nginx as the vendor's update host: the version file and the updater folders want the
// update login (auth_basic, as a vendor's server would), the component folders do not.  Files
// are put with PutFile, signed ones with PutSigned ("<path>.sig" beside).
class UpdateHost {
public:
    static const char kUser[];      // "abcde"
    static const char kPassword[];  // "Secret0123456789"

    explicit UpdateHost(const std::string& folder);
    NginxPeer& Nginx() { return m_nginx; }

    // tls: https with the test CA's server certificate (cert "server" or "self").
    bool Start(std::string* error, const char* tls = nullptr);
    // "http://127.0.0.1:<port>", or "https://localhost:<port>" over TLS.
    std::string Server() const;
    bool PutFile(const std::string& path, const std::string& bytes) const;
    bool PutSigned(const std::string& path, const std::string& bytes, const SigningKey& key, std::string* error) const;
    void Remove(const std::string& path) const;
    // Requests of the log from the given line count on.
    std::string LogSince(size_t lines) const;
    size_t LogLines() const;

    // The program's settings point at this host, with the update login and the test vendor key.
    void UseAsUpdateHost(bool withLogin = true) const;

private:
    std::string m_folder;
    NginxPeer m_nginx;
    bool m_tls = false;
};

// A top-level window of this process with exactly this caption, or null.
HWND FindOwnWindow(const char* caption);
// The same, waited for at most ms.
HWND WaitForOwnWindow(const char* caption, DWORD ms);
// Waits at most ms until the window is gone.
bool WaitForWindowGone(HWND window, DWORD ms);
// Waits at most ms until done() holds (checked every 20 ms, no messages dispatched).
bool WaitUntil(const std::function<bool()>& done, DWORD ms);
// A real left click (xdotool) in the middle of a dialog's control; false with the reason.
bool ClickControl(HWND dialog, int id, std::string* error);
// The bytes of the files below a folder (ending with a backslash), logs left out.
__int64 BytesUnder(const std::string& folder);
// The text of every log file (".log") below a folder, one after the other.
std::string LogsUnder(const std::string& folder);
// A port of 127.0.0.1 on which nothing listens.
int ClosedPort();

} // namespace orxtest
