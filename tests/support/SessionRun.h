// tests/support/SessionRun.h
#pragma once
#include <memory>
#include <string>
#include "engine/HTTPSession.h"
#include "engine/ProxyConnection.h"
#include "urlmodel/QvErrorHandler.h"
#include "urlmodel/URL.h"

namespace orxtest {

// One HTTP session run on an address the test names, its connections made as the HTTP driver makes
// them (ProxyConnections when the record names a proxy), quiet, its log in a file.  Change url
// before Go as the case needs.
struct SessionRun {
    SessionRun(long id, int scheme, const char* host, int port, const char* file, const std::string& work,
               const std::string& logPath, PROXY* proxy, int maxConnections);
    // The run's result; with stopAfter >= 0 another thread stops it once that many bytes came.
    int Go(__int64 stopAfter = -1);
    std::string Exit() const;     // the exit message
    std::string LogText() const;  // the start of the download's log

    URL url;
    QvErrorHandler log;
    std::unique_ptr<ConnectionArray> conns;
    std::unique_ptr<HTTPSession> session;

private:
    std::string m_logPath;
};

} // namespace orxtest
