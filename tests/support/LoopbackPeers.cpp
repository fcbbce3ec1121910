// tests/support/LoopbackPeers.cpp
#include "tests/support/LoopbackPeers.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/UnixProgram.h"
#include <winsock2.h>
#include <windows.h>
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef ORX_TEST_SUPPORT_DIR
#error ORX_TEST_SUPPORT_DIR must name the Unix path of tests/support
#endif

namespace orxtest {

namespace {

const DWORD kStartDeadlineMs = 20000;
// nginx may be started three times when its ports are taken meanwhile; a tool (RunPeerTool) runs
// up to four minutes.
const DWORD kCommandDeadlineMs = 250000;
const char kPython[] = "/usr/bin/python3";

typedef char*(CDECL* UnixNameFn)(LPCWSTR);

FARPROC WineExport(const char* name)
{
    return GetProcAddress(GetModuleHandleA("kernel32.dll"), name);
}

// Waits until the socket can be read or the deadline passes.
bool WaitReadable(SOCKET s, DWORD deadline)
{
    for (;;) {
        DWORD now = GetTickCount();
        if (static_cast<LONG>(deadline - now) <= 0)
            return false;
        DWORD left = deadline - now;
        fd_set set;
        FD_ZERO(&set);
        FD_SET(s, &set);
        timeval tv = {static_cast<long>(left / 1000), static_cast<long>(left % 1000) * 1000};
        int r = select(0, &set, NULL, NULL, &tv);
        if (r > 0)
            return true;
        if (r < 0)
            return false;
    }
}

// The one supervisor of this test program; it lives until the program ends, and with it the
// connection whose end stops the supervisor's peers.
class Supervisor {
public:
    static Supervisor& Instance()
    {
        static Supervisor* instance = new Supervisor;  // never destroyed: the exit closes the socket
        return *instance;
    }

    bool Command(const std::string& command, std::string* answer, std::string* error)
    {
        EnterCriticalSection(&m_lock);
        bool ok = EnsureStarted(error) && SendLine(command, error) &&
                  ReadLine(GetTickCount() + kCommandDeadlineMs, answer, error);
        if (ok && answer->compare(0, 3, "OK ") != 0 && *answer != "OK") {
            *error = "peer supervisor: " + *answer;
            ok = false;
        }
        LeaveCriticalSection(&m_lock);
        return ok;
    }

private:
    Supervisor() : m_control(INVALID_SOCKET) { InitializeCriticalSection(&m_lock); }

    bool EnsureStarted(std::string* error)
    {
        if (m_control != INVALID_SOCKET)
            return true;
        WSADATA wsa;
        if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
            *error = "WSAStartup failed";
            return false;
        }
        SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int len = sizeof(addr);
        if (listener == INVALID_SOCKET || bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
            listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            *error = "cannot listen for the peer supervisor";
            closesocket(listener);
            return false;
        }
        bool ok = Launch(ntohs(addr.sin_port), error) && Accept(listener, error);
        closesocket(listener);
        return ok;
    }

    bool Launch(int port, std::string* error)
    {
        std::wstring python = DosPathOf(kPython);
        if (python.empty()) {
            *error = "no Unix path mapping (not under Wine?) or no /usr/bin/python3";
            return false;
        }
        char cmd[1024];
        std::snprintf(cmd, sizeof(cmd), "python3 \"%s/loopback_peers.py\" %d", ORX_TEST_SUPPORT_DIR, port);
        if (!StartUnixProgram(python, cmd)) {
            *error = "cannot start " + std::string(kPython);
            return false;
        }
        return true;
    }

    bool Accept(SOCKET listener, std::string* error)
    {
        DWORD deadline = GetTickCount() + kStartDeadlineMs;
        if (!WaitReadable(listener, deadline)) {
            *error = "the peer supervisor did not call back";
            return false;
        }
        m_control = accept(listener, NULL, NULL);
        std::string hello;
        if (m_control == INVALID_SOCKET || !ReadLine(deadline, &hello, error) || hello.compare(0, 6, "HELLO ") != 0) {
            *error = "the peer supervisor did not greet: " + hello;
            Drop();
            return false;
        }
        return true;
    }

    bool SendLine(const std::string& command, std::string* error)
    {
        std::string line = command + "\n";
        size_t sent = 0;
        while (sent < line.size()) {
            int n = send(m_control, line.data() + sent, static_cast<int>(line.size() - sent), 0);
            if (n <= 0) {
                *error = "the peer supervisor went away";
                Drop();
                return false;
            }
            sent += n;
        }
        return true;
    }

    bool ReadLine(DWORD deadline, std::string* line, std::string* error)
    {
        for (;;) {
            size_t end = m_input.find('\n');
            if (end != std::string::npos) {
                *line = m_input.substr(0, end);
                m_input.erase(0, end + 1);
                return true;
            }
            char buf[512];
            int n = WaitReadable(m_control, deadline) ? recv(m_control, buf, sizeof(buf), 0) : -1;
            if (n <= 0) {
                *error = "no answer from the peer supervisor";
                Drop();
                return false;
            }
            m_input.append(buf, n);
        }
    }

    void Drop()
    {
        if (m_control != INVALID_SOCKET)
            closesocket(m_control);
        m_control = INVALID_SOCKET;
        m_input.clear();
    }

    CRITICAL_SECTION m_lock;
    SOCKET m_control;
    std::string m_input;
};

// "OK <id> <port>..." -> its numbers.
std::vector<int> Numbers(const std::string& answer)
{
    std::vector<int> numbers;
    const char* p = answer.c_str() + 2;
    while (*p) {
        char* end;
        long v = std::strtol(p, &end, 10);
        if (end == p)
            break;
        numbers.push_back(static_cast<int>(v));
        p = end;
    }
    return numbers;
}

// A double-quoted nginx string.  "$" is still nginx's variable sign.
std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

void StopPeer(int* id)
{
    if (*id == 0)
        return;
    std::string answer, error;
    Supervisor::Instance().Command("STOP\t" + std::to_string(*id), &answer, &error);
    *id = 0;
}

// Sends a peer's start command; false with the reason unless the answer holds `count` numbers.
bool StartPeer(const std::string& command, size_t count, std::vector<int>* numbers, std::string* error)
{
    std::string answer;
    if (!Supervisor::Instance().Command(command, &answer, error))
        return false;
    *numbers = Numbers(answer);
    if (numbers->size() != count) {
        *error = "unexpected answer: " + answer;
        return false;
    }
    return true;
}

std::string FileText(const std::string& path)
{
    std::string text;
    ReadWholeFile(path, &text);
    return text;
}

} // namespace

RtmpNginxPeer::RtmpNginxPeer(const std::string& folder) : m_folder(folder + "nginx-rtmp\\"), m_root(m_folder + "www\\")
{
    CreateDirectoryA(m_folder.c_str(), NULL);
    CreateDirectoryA(m_root.c_str(), NULL);
}

RtmpNginxPeer::~RtmpNginxPeer()
{
    if (m_id != 0 && ::testing::Test::HasFailure())
        std::fprintf(stderr, "nginx error log:\n%s\n", ErrorLog().c_str());
    Stop();
}

bool RtmpNginxPeer::Start(std::string* error)
{
    Stop();
    const std::string dir = UnixPathOf(m_folder);
    // One process, in the foreground; the module from Debian's package; nothing outside {{DIR}}.
    const std::string conf = "load_module /usr/lib/nginx/modules/ngx_rtmp_module.so;\n"
                             "daemon off;\n"
                             "master_process off;\n"
                             "pid {{DIR}}nginx.pid;\n"
                             "error_log {{DIR}}error.log info;\n"
                             "events { worker_connections 256; }\n"
                             "rtmp {\n"
                             "    access_log {{DIR}}access.log;\n"
                             "    server {\n"
                             "        listen 127.0.0.1:{{PORT1}};\n"
                             "        application vod {\n"
                             "            play {{DIR}}www;\n"
                             "        }\n"
                             "    }\n"
                             "}\n";
    if (dir.empty() || !WriteWholeFile(m_folder + "nginx.conf.in", conf)) {
        *error = "cannot write the nginx configuration in " + m_folder;
        return false;
    }
    std::vector<int> numbers;
    if (!StartPeer("NGINX\t" + dir, 2, &numbers, error))
        return false;
    m_id = numbers[0];
    m_port = numbers[1];
    return true;
}

void RtmpNginxPeer::Stop()
{
    StopPeer(&m_id);
}

std::string RtmpNginxPeer::ErrorLog() const
{
    return FileText(m_folder + "error.log");
}

RtmpScriptPeer::RtmpScriptPeer(const std::string& folder, const std::string& flv, const std::string& modes)
    : m_folder(folder + "rtmp-peer\\"), m_flv(flv), m_modes(modes)
{
    CreateDirectoryA(m_folder.c_str(), NULL);
}

RtmpScriptPeer::~RtmpScriptPeer()
{
    if (m_id != 0 && ::testing::Test::HasFailure())
        std::fprintf(stderr, "rtmp peer output:\n%s\n", FileText(m_folder + "rtmp_peer.out").c_str());
    Stop();
}

bool RtmpScriptPeer::Start(std::string* error)
{
    Stop();
    std::vector<int> numbers;
    if (!StartPeer("RTMPSCRIPT\t" + UnixPathOf(m_folder) + "\t" + UnixPathOf(m_flv) + "\t" + m_modes, 2, &numbers,
                   error))
        return false;
    m_id = numbers[0];
    m_port = numbers[1];
    return true;
}

void RtmpScriptPeer::Stop()
{
    StopPeer(&m_id);
}

RtmpsrvPeer::RtmpsrvPeer(const std::string& folder) : m_folder(folder + "rtmpsrv\\")
{
    CreateDirectoryA(m_folder.c_str(), NULL);
}

RtmpsrvPeer::~RtmpsrvPeer()
{
    Stop();
}

bool RtmpsrvPeer::Start(std::string* error)
{
    Stop();
    std::vector<int> numbers;
    if (!StartPeer("RTMPSRV\t" + UnixPathOf(m_folder), 2, &numbers, error))
        return false;
    m_id = numbers[0];
    m_port = numbers[1];
    return true;
}

void RtmpsrvPeer::Stop()
{
    StopPeer(&m_id);
}

std::string RtmpsrvPeer::Output() const
{
    return FileText(m_folder + "rtmpsrv.out");
}

bool RunPeerTool(const std::string& tool, const std::vector<std::string>& args, const std::string& folder,
                 int* exitCode, std::string* output, std::string* error)
{
    const std::string out = folder + tool + ".out";
    std::string command = "RUN\t" + UnixPathOf(folder) + "\t" + UnixPathOf(out) + "\t" + tool;
    for (const std::string& a : args)
        command += "\t" + a;
    std::string answer;
    if (!Supervisor::Instance().Command(command, &answer, error))
        return false;
    *exitCode = std::atoi(answer.c_str() + 2);
    if (output)
        *output = FileText(out);
    return true;
}

bool RunXdotool(const std::vector<std::string>& args, std::string* error)
{
    std::string command = "XDOTOOL";
    for (const std::string& a : args)
        command += "\t" + a;
    std::string answer;
    return Supervisor::Instance().Command(command, &answer, error);
}

std::string UnixPathOf(const std::string& windowsPath)
{
    UnixNameFn fn = reinterpret_cast<UnixNameFn>(WineExport("wine_get_unix_file_name"));
    if (!fn)
        return std::string();
    std::wstring wide(windowsPath.begin(), windowsPath.end());
    char* unixPath = fn(wide.c_str());
    if (!unixPath)
        return std::string();
    std::string result(unixPath);
    HeapFree(GetProcessHeap(), 0, unixPath);
    return result;
}

NginxPeer::Location& NginxPeer::Location::IgnoreRanges()
{
    return Directive("max_ranges 0;");
}

NginxPeer::Location& NginxPeer::Location::Redirect(int code, const std::string& target)
{
    return Directive("return " + std::to_string(code) + " " + Quoted(target) + ";");
}

NginxPeer::Location& NginxPeer::Location::SetCookie(const std::string& value)
{
    return Directive("add_header Set-Cookie " + Quoted(value) + " always;");
}

NginxPeer::Location& NginxPeer::Location::ContentDisposition(const std::string& value)
{
    return Directive("add_header Content-Disposition " + Quoted(value) + " always;");
}

NginxPeer::Location& NginxPeer::Location::Directive(const std::string& text)
{
    m_directives.push_back(text);
    return *this;
}

NginxPeer::NginxPeer(const std::string& folder)
    : m_folder(folder + "nginx\\"), m_root(m_folder + "www\\"), m_id(0), m_port(0), m_otherPort(0)
{
    CreateDirectoryA(m_folder.c_str(), NULL);
    CreateDirectoryA(m_root.c_str(), NULL);
}

NginxPeer::~NginxPeer()
{
    if (m_id != 0 && ::testing::Test::HasFailure())
        std::fprintf(stderr, "nginx access log:\n%s\nnginx error log:\n%s\n", AccessLog().c_str(), ErrorLog().c_str());
    Stop();
}

NginxPeer::Location& NginxPeer::At(const std::string& match)
{
    for (Location& location : m_locations) {
        if (location.m_match == match)
            return location;
    }
    m_locations.push_back(Location());
    m_locations.back().m_match = match;
    return m_locations.back();
}

std::string NginxPeer::OtherPortUrl(const std::string& path)
{
    return "http://127.0.0.1:{{PORT2}}" + path;
}

bool NginxPeer::PutFile(const std::string& name, const std::string& data) const
{
    std::string path = m_root;
    for (char c : name)
        path += c == '/' ? '\\' : c;
    for (size_t slash = path.find('\\', m_root.size()); slash != std::string::npos; slash = path.find('\\', slash + 1))
        CreateDirectoryA(path.substr(0, slash).c_str(), NULL);
    return WriteWholeFile(path, data);
}

void NginxPeer::UseTls(const std::string& certificate, const std::string& key)
{
    m_tlsCertificate = UnixPathOf(certificate);
    m_tlsKey = UnixPathOf(key);
}

std::string NginxPeer::BuildConfiguration() const
{
    const std::string ssl = m_tlsCertificate.empty() ? "" : " ssl";
    const std::string tls = m_tlsCertificate.empty() ? ""
                                                     : "        ssl_certificate " + m_tlsCertificate +
                                                           ";\n        ssl_certificate_key " + m_tlsKey + ";\n";
    std::string locations;
    for (const Location& location : m_locations) {
        locations += "        location " + location.m_match + " {\n";
        for (const std::string& directive : location.m_directives)
            locations += "            " + directive + "\n";
        locations += "        }\n";
    }
    // One process, in the foreground, as the user running the tests; nothing outside {{DIR}}.
    return "daemon off;\n"
           "master_process off;\n"
           "pid {{DIR}}nginx.pid;\n"
           "error_log {{DIR}}error.log info;\n"
           "events { worker_connections 256; }\n"
           "http {\n"
           "    default_type application/octet-stream;\n"
           "    types { text/html html htm; text/plain txt; }\n"
           "    log_format orx '$request $status \"$http_range\" $body_bytes_sent \"$http_cookie\"';\n"
           "    access_log {{DIR}}access.log orx;\n"
           "    client_body_temp_path {{DIR}}tmp/body;\n"
           "    proxy_temp_path {{DIR}}tmp/proxy;\n"
           "    fastcgi_temp_path {{DIR}}tmp/fastcgi;\n"
           "    uwsgi_temp_path {{DIR}}tmp/uwsgi;\n"
           "    scgi_temp_path {{DIR}}tmp/scgi;\n"
           "    absolute_redirect off;\n"
           "    server {\n"
           "        listen 127.0.0.1:{{PORT1}}" + ssl + ";\n" + tls +
           "        root {{DIR}}www;\n" +
           locations +
           "    }\n"
           "    server {\n"
           "        listen 127.0.0.1:{{PORT2}}" + ssl + ";\n" + tls +
           "        root {{DIR}}www;\n"
           "    }\n"
           "}\n";
}

bool NginxPeer::Start(std::string* error)
{
    Stop();
    std::string dir = UnixPathOf(m_folder);
    if (dir.empty() || !WriteWholeFile(m_folder + "nginx.conf.in", BuildConfiguration())) {
        *error = "cannot write the nginx configuration in " + m_folder;
        return false;
    }
    std::vector<int> numbers;
    if (!StartPeer("NGINX\t" + dir, 3, &numbers, error))
        return false;
    m_id = numbers[0];
    m_port = numbers[1];
    m_otherPort = numbers[2];
    return true;
}

void NginxPeer::Stop()
{
    StopPeer(&m_id);
}

std::string NginxPeer::AccessLog() const
{
    return FileText(m_folder + "access.log");
}

std::string NginxPeer::ErrorLog() const
{
    return FileText(m_folder + "error.log");
}

ReplayPeer::ReplayPeer(const std::string& folder, const std::string& caseText)
    : m_caseText(caseText), m_id(0), m_port(0)
{
    static LONG counter = 0;
    m_folder = folder + "replay" + std::to_string(InterlockedIncrement(&counter)) + "\\";
    CreateDirectoryA(m_folder.c_str(), NULL);
}

ReplayPeer::~ReplayPeer()
{
    Stop();
}

bool ReplayPeer::Start(std::string* error)
{
    Stop();
    std::string dir = UnixPathOf(m_folder);
    if (dir.empty() || !WriteWholeFile(m_folder + "case.txt", m_caseText)) {
        *error = "cannot write the case in " + m_folder;
        return false;
    }
    std::vector<int> numbers;
    if (!StartPeer("REPLAY\t" + dir + "case.txt\t" + dir + "request", 2, &numbers, error))
        return false;
    m_id = numbers[0];
    m_port = numbers[1];
    return true;
}

void ReplayPeer::Stop()
{
    StopPeer(&m_id);
}

bool ReplayPeer::Request(int n, std::string* bytes) const
{
    return ReadWholeFile(m_folder + "request" + std::to_string(n) + ".req", bytes);
}

bool MakeTestCertificates(const std::string& folder, std::string* error)
{
    std::string dir = UnixPathOf(folder);
    if (dir.empty()) {
        *error = "no Unix path for " + folder;
        return false;
    }
    std::string answer;
    return Supervisor::Instance().Command("CERTS\t" + dir, &answer, error);
}

TlsServerPeer::TlsServerPeer(const std::string& folder, const std::string& cert, const std::string& key,
                             const std::string& arguments)
    : m_folder(folder), m_cert(cert), m_key(key), m_arguments(arguments), m_id(0), m_port(0)
{
}

TlsServerPeer::~TlsServerPeer()
{
    if (m_id != 0 && ::testing::Test::HasFailure())
        std::fprintf(stderr, "s_server output:\n%s\n", Output().c_str());
    Stop();
}

bool TlsServerPeer::Start(std::string* error)
{
    Stop();
    std::string dir = UnixPathOf(m_folder);
    if (dir.empty()) {
        *error = "no Unix path for " + m_folder;
        return false;
    }
    std::vector<int> numbers;
    if (!StartPeer("TLS\t" + dir + "\t" + m_cert + "\t" + m_key + "\t" + m_arguments, 2, &numbers, error))
        return false;
    m_id = numbers[0];
    m_port = numbers[1];
    return true;
}

void TlsServerPeer::Stop()
{
    StopPeer(&m_id);
}

std::string TlsServerPeer::Output() const
{
    return FileText(m_folder + "s_server.out");
}

TlsRelayPeer::TlsRelayPeer(int targetPort, const std::string& hexBytes, bool closeAfter)
    : m_target(targetPort), m_hex(hexBytes), m_close(closeAfter), m_id(0), m_port(0)
{
}

TlsRelayPeer::~TlsRelayPeer()
{
    Stop();
}

bool TlsRelayPeer::Start(std::string* error)
{
    Stop();
    std::vector<int> numbers;
    if (!StartPeer("TLSRELAY\t" + std::to_string(m_target) + "\t" + m_hex + "\t" + (m_close ? "1" : "0"), 2,
                   &numbers, error))
        return false;
    m_id = numbers[0];
    m_port = numbers[1];
    return true;
}

void TlsRelayPeer::Stop()
{
    StopPeer(&m_id);
}

int CountOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

LoginPeer::LoginPeer(const char* command, const std::string& folder, const std::string& user,
                     const std::string& password)
    : m_folder(folder), m_command(command), m_user(user), m_password(password), m_id(0), m_port(0)
{
    CreateDirectoryA(m_folder.c_str(), NULL);
}

LoginPeer::~LoginPeer()
{
    Stop();
}

bool LoginPeer::Start(std::string* error)
{
    Stop();
    std::string dir = UnixPathOf(m_folder);
    if (dir.empty()) {
        *error = "no Unix path for " + m_folder;
        return false;
    }
    std::vector<int> numbers;
    if (!StartPeer(m_command + "\t" + dir + "\t" + m_user + "\t" + m_password, 2, &numbers, error))
        return false;
    m_id = numbers[0];
    m_port = numbers[1];
    return true;
}

void LoginPeer::Stop()
{
    StopPeer(&m_id);
}

TinyproxyPeer::TinyproxyPeer(const std::string& folder, const std::string& user, const std::string& password)
    : LoginPeer("TINYPROXY", folder + "tinyproxy\\", user, password)
{
}

TinyproxyPeer::~TinyproxyPeer()
{
    if (Port() != 0 && ::testing::Test::HasFailure())
        std::fprintf(stderr, "tinyproxy log:\n%s\n", Log().c_str());
}

std::string TinyproxyPeer::Log() const
{
    return FileText(m_folder + "tinyproxy.out");
}

SquidPeer::SquidPeer(const std::string& folder, const std::string& user, const std::string& password)
    : LoginPeer("SQUID", folder + "squid\\", user, password)
{
}

SquidPeer::~SquidPeer()
{
    StopPeer(&m_ftpId);
    if (Port() != 0 && ::testing::Test::HasFailure())
        std::fprintf(stderr, "squid log:\n%s\n%s\n", Log().c_str(), FileText(m_folder + "cache.log").c_str());
}

std::string SquidPeer::Log() const
{
    return FileText(m_folder + "requests.log");
}

bool SquidPeer::StartWithFtpRelay(std::string* error)
{
    Stop();
    std::string dir = UnixPathOf(m_folder);
    std::vector<int> numbers;
    if (dir.empty() || !StartPeer("SQUID\t" + dir + "\t\t\tftp", 3, &numbers, error))
        return false;
    m_ftpId = numbers[0];
    m_ftpPort = numbers[2];
    // The ordinary port's fields keep the one peer; Stop ends it.
    return true;
}

FtpServerPeer::FtpServerPeer(Kind kind, const std::string& folder, const std::vector<std::string>& lines)
    : m_kind(kind), m_folder(folder + (kind == kVsftpd ? "vsftpd\\" : kind == kProftpd ? "proftpd\\" : "pyftpd\\")),
      m_lines(lines)
{
    CreateDirectoryA(m_folder.c_str(), NULL);
    m_root = m_folder + "root\\";
    CreateDirectoryA(m_root.c_str(), NULL);
}

FtpServerPeer::~FtpServerPeer()
{
    if (m_port != 0 && ::testing::Test::HasFailure())
        std::fprintf(stderr, "FTP server's commands:\n%s\n", CommandLog().substr(0, 6000).c_str());
    Stop();
}

bool FtpServerPeer::Start(std::string* error)
{
    Stop();
    const std::string dir = UnixPathOf(m_folder), root = UnixPathOf(m_root);
    if (dir.empty() || root.empty()) {
        *error = "no Unix path for " + m_folder;
        return false;
    }
    std::string joined;
    for (const std::string& line : m_lines)
        joined += (joined.empty() ? "" : (m_kind == kPyftpdlib ? "," : "|")) + line;
    if (m_kind == kPyftpdlib && joined.empty())
        joined = "plain";
    const char* command = m_kind == kVsftpd ? "VSFTPD" : m_kind == kProftpd ? "PROFTPD" : "FTPMODE";
    std::vector<int> numbers;
    if (!StartPeer(std::string(command) + "\t" + dir + "\t" + root + "\t" + joined, 2, &numbers, error))
        return false;
    m_id = numbers[0];
    m_port = numbers[1];
    return true;
}

void FtpServerPeer::Stop()
{
    StopPeer(&m_id);
}

std::string FtpServerPeer::CommandLog() const
{
    switch (m_kind) {
    case kVsftpd: return FileText(m_folder + "vsftpd.log");
    case kProftpd: return FileText(m_folder + "commands.log");
    default: return FileText(m_folder + "commands.log");
    }
}

FtpPeer::FtpPeer(const std::string& folder, const std::string& user, const std::string& password)
    : LoginPeer("FTP", folder + "ftproot\\", user, password)
{
}

MmsServerPeer::MmsServerPeer(const std::string& folder, const std::string& asfFile, const std::string& modes)
    : m_folder(folder + "mms\\"), m_file(asfFile), m_modes(modes)
{
    CreateDirectoryA(m_folder.c_str(), NULL);
}

MmsServerPeer::~MmsServerPeer()
{
    if (m_port != 0 && ::testing::Test::HasFailure())
        std::fprintf(stderr, "MMS server's commands:\n%s\n", CommandLog().substr(0, 4000).c_str());
    Stop();
}

bool MmsServerPeer::Start(std::string* error)
{
    Stop();
    const std::string dir = UnixPathOf(m_folder), file = UnixPathOf(m_file);
    if (dir.empty() || file.empty()) {
        *error = "no Unix path for " + m_folder + " or " + m_file;
        return false;
    }
    std::vector<int> numbers;
    if (!StartPeer("MMS\t" + dir + "\t" + file + "\t" + m_modes, 2, &numbers, error))
        return false;
    m_id = numbers[0];
    m_port = numbers[1];
    return true;
}

void MmsServerPeer::Stop()
{
    StopPeer(&m_id);
    m_port = 0;
}

std::string MmsServerPeer::CommandLog() const
{
    return FileText(m_folder + "commands.log");
}

std::string MmsServerPeer::TokenLog() const
{
    return FileText(m_folder + "tokens.log");
}

bool RunFfmpeg(const std::vector<std::string>& args, std::string* error)
{
    std::string command = "FFMPEG", answer;
    for (const std::string& a : args)
        command += "\t" + a;
    return Supervisor::Instance().Command(command, &answer, error);
}

bool RunFfprobe(const std::vector<std::string>& args, std::string* output, std::string* error)
{
    char name[MAX_PATH];
    char folder[MAX_PATH];
    GetTempPathA(sizeof(folder), folder);
    if (!GetTempFileNameA(folder, "fpr", 0, name)) {
        *error = "no temporary file";
        return false;
    }
    std::string command = "FFPROBE\t" + UnixPathOf(name), answer;
    for (const std::string& a : args)
        command += "\t" + a;
    bool ok = Supervisor::Instance().Command(command, &answer, error);
    *output = FileText(name);
    DeleteFileA(name);
    return ok;
}

bool RunLibmmsClient(const std::string& folder, const std::string& address, const std::string& out,
                     std::string* printed, std::string* error)
{
    std::string answer;
    if (!Supervisor::Instance().Command("MMSCLIENT\t" + UnixPathOf(folder) + "\t" + address + "\t" + UnixPathOf(out),
                                        &answer, error))
        return false;
    *printed = answer.size() > 3 ? answer.substr(3) : "";
    return true;
}

ThrottlePeer::ThrottlePeer(const std::string& file, const std::vector<long>& rates, const std::string& fault)
    : m_file(file), m_rates(rates), m_fault(fault), m_id(0), m_port(0)
{
}

ThrottlePeer::~ThrottlePeer()
{
    Stop();
}

bool ThrottlePeer::Start(std::string* error)
{
    Stop();
    std::string path = UnixPathOf(m_file);
    if (path.empty()) {
        *error = "no Unix path for " + m_file;
        return false;
    }
    std::string rates;
    for (long r : m_rates)
        rates += (rates.empty() ? "" : ",") + std::to_string(r);
    std::vector<int> numbers;
    if (!StartPeer("THROTTLE\t" + path + "\t" + (rates.empty() ? "0" : rates) + (m_fault.empty() ? "" : "\t" + m_fault), 2,
                   &numbers, error))
        return false;
    m_id = numbers[0];
    m_port = numbers[1];
    return true;
}

void ThrottlePeer::Stop()
{
    StopPeer(&m_id);
}

RtmpNginxLivePeer::RtmpNginxLivePeer(const std::string& folder) : m_folder(folder + "nginx-live\\")
{
    CreateDirectoryA(m_folder.c_str(), NULL);
}

RtmpNginxLivePeer::~RtmpNginxLivePeer()
{
    if (m_id != 0 && ::testing::Test::HasFailure())
        std::fprintf(stderr, "nginx error log:\n%s\n", ErrorLog().c_str());
    Stop();
}

bool RtmpNginxLivePeer::Start(std::string* error)
{
    Stop();
    const std::string dir = UnixPathOf(m_folder);
    // As the on-demand server, with a live application in place of the files.
    const std::string conf = "load_module /usr/lib/nginx/modules/ngx_rtmp_module.so;\n"
                             "daemon off;\n"
                             "master_process off;\n"
                             "pid {{DIR}}nginx.pid;\n"
                             "error_log {{DIR}}error.log info;\n"
                             "events { worker_connections 256; }\n"
                             "rtmp {\n"
                             "    access_log {{DIR}}access.log;\n"
                             "    server {\n"
                             "        listen 127.0.0.1:{{PORT1}};\n"
                             "        application live {\n"
                             "            live on;\n"
                             "        }\n"
                             "    }\n"
                             "}\n";
    if (dir.empty() || !WriteWholeFile(m_folder + "nginx.conf.in", conf)) {
        *error = "cannot write the nginx configuration in " + m_folder;
        return false;
    }
    std::vector<int> numbers;
    if (!StartPeer("NGINX\t" + dir, 2, &numbers, error))
        return false;
    m_id = numbers[0];
    m_port = numbers[1];
    return true;
}

void RtmpNginxLivePeer::Stop()
{
    StopPeer(&m_id);
}

std::string RtmpNginxLivePeer::ErrorLog() const
{
    return FileText(m_folder + "error.log");
}

} // namespace orxtest
