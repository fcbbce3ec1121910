// tests/support/LoopbackPeers.h
#pragma once
#include <string>
#include <vector>

namespace orxtest {

// Real and scripted servers on 127.0.0.1 for the network tests.
//
// The tests are Windows programs under Wine; the servers are Linux programs.  Wine's CreateProcess
// runs a file that is no Windows image as a Unix program (with no process handle to wait on), so
// the first peer of a test program starts one Linux supervisor, tests/support/loopback_peers.py,
// that connects back to a socket the program listens on and starts and stops the peers on its
// commands.  The supervisor stops every peer and leaves as soon as that connection closes, which
// the system does when the test program ends in any way, so a crashed or killed test leaves no
// server behind.  Ports are chosen by binding 0; every file of a peer lives in its test's folder.

// How often what occurs in text (a peer's log).
int CountOf(const std::string& text, const std::string& what);

// The Unix path of a Windows path (under Wine), or "" when there is none.
std::string UnixPathOf(const std::string& windowsPath);

// Debian's nginx serving the folder Root() on Port() with ranges, and on OtherPort() the same
// files without any of the locations (a target for redirects to another port).  Configure the
// locations, put the files in Root(), then Start().  The configuration, logs and temporary
// files stay in the folder given; on a failed test the destructor prints the logs.
class NginxPeer {
public:
    // One location block ("= /moved", "/plain/"); each call adds directives to it.
    class Location {
    public:
        Location& IgnoreRanges();  // every range request is answered 200 with the whole file
        // code 301, 302, 303 or 307; target a path, an address, or OtherPortUrl(path)
        Location& Redirect(int code, const std::string& target);
        Location& SetCookie(const std::string& value);
        Location& ContentDisposition(const std::string& value);
        Location& Directive(const std::string& text);  // raw nginx text, ';' included

    private:
        friend class NginxPeer;
        std::string m_match;
        std::vector<std::string> m_directives;
    };

    // folder: the test's scratch folder (ends with a backslash); the peer works in its own
    // sub-folder of it.
    explicit NginxPeer(const std::string& folder);
    ~NginxPeer();
    NginxPeer(const NginxPeer&) = delete;
    NginxPeer& operator=(const NginxPeer&) = delete;

    Location& At(const std::string& match);
    // An address on the other port, resolved when the server starts.
    static std::string OtherPortUrl(const std::string& path);

    const std::string& Root() const { return m_root; }
    // Writes a file of Root() (name relative, '\' or '/').
    bool PutFile(const std::string& name, const std::string& data) const;

    // Both ports speak TLS with this certificate and key (Windows paths, e.g. of
    // MakeTestCertificates' folder).  Call before Start.
    void UseTls(const std::string& certificate, const std::string& key);

    bool Start(std::string* error);
    void Stop();
    bool IsRunning() const { return m_id != 0; }
    int Port() const { return m_port; }
    int OtherPort() const { return m_otherPort; }

    // One line per request: request line, status, "Range value", body bytes sent, "Cookie value"
    // ("GET /a HTTP/1.1 206 \"bytes=0-9\" 10 \"sid=1\""); and the error log.
    std::string AccessLog() const;
    std::string ErrorLog() const;

private:
    std::string BuildConfiguration() const;

    std::string m_folder;
    std::string m_root;
    std::vector<Location> m_locations;
    std::string m_tlsCertificate;  // Unix paths; empty: plain HTTP
    std::string m_tlsKey;
    int m_id;
    int m_port;
    int m_otherPort;
};

// Our fixture server for replies no real server sends on demand: each accepted connection plays a
// script of the case text (format in loopback_peers.py: request, send, line, fill, repeat, delay,
// close, reset, drain, connection) and the requests it reads are kept.
class ReplayPeer {
public:
    ReplayPeer(const std::string& folder, const std::string& caseText);
    ~ReplayPeer();
    ReplayPeer(const ReplayPeer&) = delete;
    ReplayPeer& operator=(const ReplayPeer&) = delete;

    bool Start(std::string* error);
    void Stop();
    int Port() const { return m_port; }
    // The n-th request the peer read (from 1), as it came; false when there is none (yet).
    bool Request(int n, std::string* bytes) const;

private:
    std::string m_folder;
    std::string m_caseText;
    int m_id;
    int m_port;
};

// Certificates made with openssl in folder (Windows path, ends with a backslash): a test CA
// (ca.der), a server certificate for "localhost" and 127.0.0.1 signed by it (server.pem,
// server.key) and a self-signed one for "localhost" (self.pem, self.key).
bool MakeTestCertificates(const std::string& folder, std::string* error);

// openssl s_server on 127.0.0.1 with a certificate and key of folder, working in folder (so that
// "-WWW" serves its files); arguments separated by blanks ("-www -tls1_2").
class TlsServerPeer {
public:
    TlsServerPeer(const std::string& folder, const std::string& cert, const std::string& key,
                  const std::string& arguments);
    ~TlsServerPeer();
    TlsServerPeer(const TlsServerPeer&) = delete;
    TlsServerPeer& operator=(const TlsServerPeer&) = delete;

    bool Start(std::string* error);
    void Stop();
    int Port() const { return m_port; }
    std::string Output() const;  // what s_server printed

private:
    std::string m_folder, m_cert, m_key, m_arguments;
    int m_id;
    int m_port;
};

// A relay to a TLS server that, once the client has sent its first application record, answers
// it with the given bytes (hex) in place of the server's, then closes or stays open.
class TlsRelayPeer {
public:
    TlsRelayPeer(int targetPort, const std::string& hexBytes, bool closeAfter);
    ~TlsRelayPeer();
    TlsRelayPeer(const TlsRelayPeer&) = delete;
    TlsRelayPeer& operator=(const TlsRelayPeer&) = delete;

    bool Start(std::string* error);
    void Stop();
    int Port() const { return m_port; }

private:
    int m_target;
    std::string m_hex;
    bool m_close;
    int m_id;
    int m_port;
};

// A Debian program the supervisor runs in a folder of the test with one login (none when the user
// is empty): the proxies and the FTP server below.
class LoginPeer {
public:
    LoginPeer(const char* command, const std::string& folder, const std::string& user, const std::string& password);
    virtual ~LoginPeer();
    LoginPeer(const LoginPeer&) = delete;
    LoginPeer& operator=(const LoginPeer&) = delete;

    bool Start(std::string* error);
    void Stop();
    int Port() const { return m_port; }

protected:
    std::string m_folder;

private:
    std::string m_command, m_user, m_password;
    int m_id;
    int m_port;
};

// Debian's tinyproxy on 127.0.0.1, with Basic proxy login when a user is given; its log (one
// "Request (file descriptor n): GET http://... HTTP/1.1" line per request) stays in the folder.
class TinyproxyPeer : public LoginPeer {
public:
    TinyproxyPeer(const std::string& folder, const std::string& user, const std::string& password);
    ~TinyproxyPeer() override;
    std::string Log() const;
};

// Debian's squid on 127.0.0.1, with Basic proxy login (basic_ncsa_auth) when a user is given: it
// makes CONNECT tunnels and fetches ftp:// addresses for its clients.  Log() has one
// "METHOD address status" line per request.  StartWithFtpRelay also opens its native FTP relay
// (ftp_port, which takes the server from "USER login@server").
class SquidPeer : public LoginPeer {
public:
    SquidPeer(const std::string& folder, const std::string& user, const std::string& password);
    ~SquidPeer() override;
    std::string Log() const;
    bool StartWithFtpRelay(std::string* error);
    int FtpPort() const { return m_ftpPort; }

private:
    int m_ftpId = 0;
    int m_ftpPort = 0;
};

// An FTP server on 127.0.0.1 serving Root() to anonymous logins: Debian's vsftpd or proftpd with
// the configuration lines given, or pyftpdlib changed by the modes of ftp_modes.py.  Put the files
// in Root() before Start.  Its logs stay in its folder.
class FtpServerPeer {
public:
    enum Kind { kVsftpd, kProftpd, kPyftpdlib };
    // lines: configuration lines of the daemon ("max_per_ip=2"), or the modes ("no-size,split").
    FtpServerPeer(Kind kind, const std::string& folder, const std::vector<std::string>& lines = {});
    ~FtpServerPeer();
    FtpServerPeer(const FtpServerPeer&) = delete;
    FtpServerPeer& operator=(const FtpServerPeer&) = delete;

    bool Start(std::string* error);
    void Stop();
    int Port() const { return m_port; }
    const std::string& Root() const { return m_root; }
    // The commands the server read, as its own log has them (vsftpd's protocol log, proftpd's
    // command log, one line per command for pyftpdlib).
    std::string CommandLog() const;

private:
    Kind m_kind;
    std::string m_folder;
    std::string m_root;
    std::vector<std::string> m_lines;
    int m_id = 0;
    int m_port = 0;
};

// Debian's pyftpdlib serving the folder Root() to one login.
class FtpPeer : public LoginPeer {
public:
    FtpPeer(const std::string& folder, const std::string& user, const std::string& password);
    const std::string& Root() const { return m_folder; }
};

// A server of our own that paces each TCP connection at its own rate (the n-th accepted connection
// takes the n-th rate, cycling; 0 = unpaced) and serves one file with single ranges: a slow
// connection stays slow however small the ranges asked of it.
class ThrottlePeer {
public:
    // fault: "" none; "shift" or "short" spoil every range reply after byte 0 (loopback_peers.py).
    ThrottlePeer(const std::string& file, const std::vector<long>& rates, const std::string& fault = "");
    ~ThrottlePeer();
    ThrottlePeer(const ThrottlePeer&) = delete;
    ThrottlePeer& operator=(const ThrottlePeer&) = delete;

    bool Start(std::string* error);
    void Stop();
    int Port() const { return m_port; }

private:
    std::string m_file;
    std::vector<long> m_rates;
    std::string m_fault;
    int m_id;
    int m_port;
};

// Our MMS over TCP server (tests/support/mms_peer.py) serving one ASF file (a Windows path) to
// every client, changed by the comma-separated modes listed there ("gap=5-9,strip-padding").  Its
// log of the commands it read ("0x07 start 12") and of the security tokens it was sent stay in its
// folder.
class MmsServerPeer {
public:
    MmsServerPeer(const std::string& folder, const std::string& asfFile, const std::string& modes = "");
    ~MmsServerPeer();
    MmsServerPeer(const MmsServerPeer&) = delete;
    MmsServerPeer& operator=(const MmsServerPeer&) = delete;

    bool Start(std::string* error);
    void Stop();
    int Port() const { return m_port; }
    std::string CommandLog() const;
    std::string TokenLog() const;

private:
    std::string m_folder, m_file, m_modes;
    int m_id = 0;
    int m_port = 0;
};

// ffmpeg with the arguments (Windows paths given as Unix paths by the caller); false with its error.
bool RunFfmpeg(const std::vector<std::string>& args, std::string* error);
// ffprobe with the arguments; its output in *output.
bool RunFfprobe(const std::vector<std::string>& args, std::string* output, std::string* error);
// The libmms client (tests/support/mms_client.c, built into folder) fetches the address into the
// file out (a Windows path); *printed is its summary line ("length .. header .. packet ..").
bool RunLibmmsClient(const std::string& folder, const std::string& address, const std::string& out,
                     std::string* printed, std::string* error);

// Debian's nginx with its RTMP module (libnginx-mod-rtmp) serving the FLV files of Root() as the
// application "vod" on Port() (rtmp://127.0.0.1:<port>/vod/<file>).  Its configuration and logs stay
// in the folder given.
class RtmpNginxPeer {
public:
    explicit RtmpNginxPeer(const std::string& folder);
    ~RtmpNginxPeer();
    RtmpNginxPeer(const RtmpNginxPeer&) = delete;
    RtmpNginxPeer& operator=(const RtmpNginxPeer&) = delete;

    const std::string& Root() const { return m_root; }
    bool Start(std::string* error);
    void Stop();
    int Port() const { return m_port; }
    std::string ErrorLog() const;

private:
    std::string m_folder;
    std::string m_root;
    int m_id = 0;
    int m_port = 0;
};

// Our scripted RTMP server (tests/support/rtmp_peer.py) serving the tags of one FLV file, changed
// by the modes ("chunk=7,ext"); its record of each connection and expected.flv stay in its folder.
class RtmpScriptPeer {
public:
    RtmpScriptPeer(const std::string& folder, const std::string& flv, const std::string& modes);
    ~RtmpScriptPeer();
    RtmpScriptPeer(const RtmpScriptPeer&) = delete;
    RtmpScriptPeer& operator=(const RtmpScriptPeer&) = delete;

    bool Start(std::string* error);
    void Stop();
    int Port() const { return m_port; }
    // A file the peer writes (hs1.txt, msgs1.txt, in1.bin, expected.flv).
    std::string File(const std::string& name) const { return m_folder + name; }

private:
    std::string m_folder, m_flv, m_modes;
    int m_id = 0;
    int m_port = 0;
};

// rtmpdump's rtmpsrv, which prints the rtmpdump command line matching the connect and play
// commands a client sends; it runs in a network namespace of its own (it takes only port 1935)
// and is reached on Port().
class RtmpsrvPeer {
public:
    explicit RtmpsrvPeer(const std::string& folder);
    ~RtmpsrvPeer();
    RtmpsrvPeer(const RtmpsrvPeer&) = delete;
    RtmpsrvPeer& operator=(const RtmpsrvPeer&) = delete;

    bool Start(std::string* error);
    void Stop();
    int Port() const { return m_port; }
    std::string Output() const;

private:
    std::string m_folder;
    int m_id = 0;
    int m_port = 0;
};

// Runs flvmeta, rtmpdump or openssl (Linux programs; paths in the arguments are Unix paths) in the folder
// and waits for it: false with the reason when it could not run.
bool RunPeerTool(const std::string& tool, const std::vector<std::string>& args, const std::string& folder,
                 int* exitCode, std::string* output, std::string* error);

// Runs xdotool (real X input through the XTEST extension) on the display of the test with the
// arguments, from the Linux side, and waits for it to end; false with the reason when it failed.
bool RunXdotool(const std::vector<std::string>& args, std::string* error);

// Debian's nginx with its RTMP module as a live server: the application "live" (live on) on
// Port(); players of rtmp://127.0.0.1:<port>/live/<name> get what a publisher sends to that
// address as it comes.  Its configuration and logs stay in the folder given.
class RtmpNginxLivePeer {
public:
    explicit RtmpNginxLivePeer(const std::string& folder);
    ~RtmpNginxLivePeer();
    RtmpNginxLivePeer(const RtmpNginxLivePeer&) = delete;
    RtmpNginxLivePeer& operator=(const RtmpNginxLivePeer&) = delete;

    bool Start(std::string* error);
    void Stop();
    int Port() const { return m_port; }
    std::string ErrorLog() const;

private:
    std::string m_folder;
    int m_id = 0;
    int m_port = 0;
};

} // namespace orxtest
