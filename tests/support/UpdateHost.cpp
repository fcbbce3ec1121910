// tests/support/UpdateHost.cpp
#include <winsock.h>
#include "tests/support/UpdateHost.h"
#include "foundation/SettingsKey.h"
#include "options/UpdateSettings.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SigningKey.h"
#include "tests/support/TestCertificates.h"
#include <algorithm>
#include <cstring>
#include <functional>

namespace orxtest {

const char UpdateHost::kUser[] = "abcde";
const char UpdateHost::kPassword[] = "Secret0123456789";

namespace {

struct CaptionSearch {
    const char* caption;
    HWND found;
};

BOOL CALLBACK TakeOwnWindow(HWND window, LPARAM parameter)
{
    CaptionSearch* search = reinterpret_cast<CaptionSearch*>(parameter);
    DWORD process = 0;
    char title[256] = "";
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId() || !IsWindowVisible(window))
        return TRUE;
    GetWindowTextA(window, title, sizeof(title));
    if (std::string(title) == search->caption) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

UpdateHost::UpdateHost(const std::string& folder) : m_folder(folder), m_nginx(folder) {}

bool UpdateHost::Start(std::string* error, const char* tls)
{
    if (!WriteWholeFile(m_folder + "update.passwd", std::string(kUser) + ":{PLAIN}" + kPassword + "\n")) {
        *error = "cannot write the users file";
        return false;
    }
    const std::string users = UnixPathOf(m_folder + "update.passwd");
    for (const char* place : {"= /data/update601.txt", "/data/fv/", "/a/dc/", "/a/svfs/2c/"})
        m_nginx.At(place).Directive("auth_basic \"update\";").Directive("auth_basic_user_file " + users + ";");
    if (tls) {
        const std::string& certs = TestCertificates::Get().Folder();
        m_nginx.UseTls(certs + tls + ".pem", certs + tls + ".key");
        m_tls = true;
    }
    return m_nginx.Start(error);
}

std::string UpdateHost::Server() const
{
    return (m_tls ? "https://localhost:" : "http://127.0.0.1:") + std::to_string(m_nginx.Port());
}

bool UpdateHost::PutFile(const std::string& path, const std::string& bytes) const
{
    return m_nginx.PutFile(path, bytes);
}

bool UpdateHost::PutSigned(const std::string& path, const std::string& bytes, const SigningKey& key,
                           std::string* error) const
{
    std::string signature;
    return key.SignBytes(bytes, &signature, error) && PutFile(path, bytes) && PutFile(path + ".sig", signature);
}

void UpdateHost::Remove(const std::string& path) const
{
    std::string file = m_nginx.Root() + path;
    std::replace(file.begin(), file.end(), '/', '\\');
    DeleteFileA(file.c_str());
}

size_t UpdateHost::LogLines() const
{
    const std::string log = m_nginx.AccessLog();
    return static_cast<size_t>(std::count(log.begin(), log.end(), '\n'));
}

std::string UpdateHost::LogSince(size_t lines) const
{
    const std::string log = m_nginx.AccessLog();
    size_t at = 0;
    for (size_t i = 0; i < lines && at != std::string::npos; ++i) {
        at = log.find('\n', at);
        if (at != std::string::npos)
            ++at;
    }
    return at == std::string::npos ? std::string() : log.substr(at);
}

void UpdateHost::UseAsUpdateHost(bool withLogin) const
{
    WriteSettingString("UpdateServer", Server().c_str());
    WriteSettingString("UpdateKey", SigningKey::Get("vendor").PublicPem().c_str());
    if (withLogin)
        StoreUpdateLogin(kUser, kPassword);
    else
        StoreUpdateLogin("", nullptr);
}

HWND FindOwnWindow(const char* caption)
{
    CaptionSearch search = {caption, NULL};
    EnumWindows(&TakeOwnWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND WaitForOwnWindow(const char* caption, DWORD ms)
{
    for (DWORD start = GetTickCount();;) {
        HWND window = FindOwnWindow(caption);
        if (window || GetTickCount() - start >= ms)
            return window;
        MsgWaitForMultipleObjects(0, NULL, FALSE, 20, QS_ALLINPUT);
    }
}

bool WaitUntil(const std::function<bool()>& done, DWORD ms)
{
    for (DWORD start = GetTickCount(); !done();) {
        if (GetTickCount() - start >= ms)
            return false;
        MsgWaitForMultipleObjects(0, NULL, FALSE, 20, QS_ALLINPUT);
    }
    return true;
}

bool ClickControl(HWND dialog, int id, std::string* error)
{
    RECT r;
    char caption[256] = "";
    if (!GetWindowRect(GetDlgItem(dialog, id), &r) || !GetWindowTextA(dialog, caption, sizeof(caption))) {
        *error = "no control " + std::to_string(id);
        return false;
    }
    // A window just shown may not be on the X server yet: a click before would go past it.
    std::string pattern = "^";
    for (const char* c = caption; *c; ++c) {
        if (strchr("\\.^$|?*+()[]{}", *c))
            pattern += '\\';
        pattern += *c;
    }
    // The search walks every window of the display: one that another test destroys meanwhile fails
    // it with BadWindow, and a search again finds the rest.
    bool found = false;
    for (int attempt = 0; attempt < 5 && !found; ++attempt) {
        error->clear();
        found = RunXdotool({"search", "--sync", "--onlyvisible", "--name", pattern + "$"}, error);
        if (!found && error->find("BadWindow") == std::string::npos)
            return false;
    }
    if (!found)
        return false;
    return RunXdotool({"mousemove", std::to_string((r.left + r.right) / 2), std::to_string((r.top + r.bottom) / 2),
                       "click", "1"},
                      error);
}

bool WaitForWindowGone(HWND window, DWORD ms)
{
    for (DWORD start = GetTickCount(); IsWindow(window);) {
        if (GetTickCount() - start >= ms)
            return false;
        MsgWaitForMultipleObjects(0, NULL, FALSE, 20, QS_ALLINPUT);
    }
    return true;
}

namespace {

bool IsLog(const std::string& name)
{
    return name.size() >= 4 && name.compare(name.size() - 4, 4, ".log") == 0;
}

// Calls take(path, data) for every file below the folder.
void ForFilesUnder(const std::string& folder, const std::function<void(const std::string&, const WIN32_FIND_DATAA&)>& take)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ForFilesUnder(folder + name + "\\", take);
        else
            take(folder + name, found);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

} // namespace

__int64 BytesUnder(const std::string& folder)
{
    __int64 total = 0;
    ForFilesUnder(folder, [&](const std::string& path, const WIN32_FIND_DATAA& found) {
        if (!IsLog(path))
            total += ((__int64)found.nFileSizeHigh << 32) | found.nFileSizeLow;
    });
    return total;
}

std::string LogsUnder(const std::string& folder)
{
    std::string logs;
    ForFilesUnder(folder, [&](const std::string& path, const WIN32_FIND_DATAA&) {
        std::string data;
        if (IsLog(path) && ReadWholeFile(path, &data))
            logs += data;
    });
    return logs;
}

int ClosedPort()
{
    WSADATA wsa;
    WSAStartup(MAKEWORD(1, 1), &wsa);
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof(address);
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    closesocket(s);
    return port;
}

} // namespace orxtest
