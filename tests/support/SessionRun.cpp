// tests/support/SessionRun.cpp
#include "tests/support/SessionRun.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

namespace orxtest {

namespace {
const DWORD kRunDeadlineMs = 120000;
}

SessionRun::SessionRun(long id, int scheme, const char* host, int port, const char* file, const std::string& work,
                       const std::string& logPath, PROXY* proxy, int maxConnections)
    : m_logPath(logPath)
{
    url.scheme = scheme;
    url.port = port;
    url.set_serverName(host);
    url.set_serverPath("/");
    url.set_fileName(file);
    url.set_userName("anonymous");
    url.userAgent = "Orvex-test";
    url.set_localFileName(work.c_str());
    log.SetLogPath(logPath.c_str());
    url.log = &log;
    conns.reset(new ConnectionArray(proxy, 16));
    session.reset(new HTTPSession(conns->Get(), &url, &log));
    session->quiet = 1;
    session->SetMaxConnections(maxConnections);
    EXPECT_EQ(0, session->SetDownlID(id, 0, 0, 0, 0, NULL));
}

int SessionRun::Go(__int64 stopAfter)
{
    std::atomic<bool> done(false);
    std::thread stopper;
    if (stopAfter >= 0) {
        stopper = std::thread([this, stopAfter, &done] {
            const DWORD deadline = GetTickCount() + kRunDeadlineMs;
            while (!done && session->downloaded < stopAfter && (LONG)(deadline - GetTickCount()) > 0)
                Sleep(1);  // polled with a deadline: the run has no event for a byte count
            session->Stop();
        });
    }
    int r = session->getFile();
    done = true;
    if (stopper.joinable())
        stopper.join();
    session->chunks.CloseAllFiles();
    return r;
}

std::string SessionRun::Exit() const
{
    return log.GetExitMessage() ? log.GetExitMessage() : "";
}

std::string SessionRun::LogText() const
{
    std::string text;
    ReadWholeFile(m_logPath, &text);
    return text.substr(0, 3000);
}

} // namespace orxtest
