// engine/ExpiredLinkRefresh.cpp
#include "engine/ExpiredLinkRefresh.h"
#include "engine/Session.h"
#include "engine/SessionManager.h"
#include "urlmodel/UH.h"
#include "urlmodel/URL.h"
#include <memory>

namespace {

// The address text parsed as any new download's, then its parts moved into the record.
bool ParseIntoRecord(Session& session, const char* text)
{
    if (!session.url)
        return false;
    try {
        std::unique_ptr<SessionManager> parsed(new SessionManager());
        UH uh;
        if (!uh.Parse(text, session.url->codePage) || uh.SetSmUrl(parsed.get(), FALSE) != 0)
            return false;
        URL& from = parsed->url;
        URL& to = *session.url;
        if (to.set_serverName(from.serverName) || to.set_serverPath(from.serverPath) ||
            to.set_fileName(from.fileName ? from.fileName : ""))
            return false;
        to.scheme = from.scheme;
        to.port = from.port;
        to.hasHighEscapes = from.hasHighEscapes;
        return true;
    } catch (...) {
        return false;
    }
}

ExpiredLinkFunctions g_functions = {nullptr, ParseIntoRecord};

} // namespace

void SetExpiredLinkFunctions(const ExpiredLinkFunctions& functions)
{
    g_functions.refresh = functions.refresh;
    g_functions.setUrlFromText = functions.setUrlFromText ? functions.setUrlFromText : ParseIntoRecord;
}

int RefreshExpiredLinkOf(Session& session)
{
    return g_functions.refresh ? g_functions.refresh(session) : 0;
}

bool SetSessionUrlFromText(Session& session, const char* text)
{
    return text && g_functions.setUrlFromText(session, text);
}
