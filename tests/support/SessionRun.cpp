// tests/support/SessionRun.cpp
#include "tests/support/SessionRun.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>

namespace orxtest {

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

int SessionRun::Go()
{
    int r = session->getFile();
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
