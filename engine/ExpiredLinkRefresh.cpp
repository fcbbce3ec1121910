// engine/ExpiredLinkRefresh.cpp
#include "engine/ExpiredLinkRefresh.h"
#include "engine/Session.h"

namespace {

int RefreshFromOwnerPage(Session& session)
{
    return session.RefreshExpiredLink();
}

bool ParseIntoRecord(Session& session, const char* text)
{
    return session.SetUrlFromText(text);
}

#ifdef ORX_TEST_SEAMS
ExpiredLinkFunctions g_functions = {RefreshFromOwnerPage, ParseIntoRecord};
#endif

} // namespace

#ifdef ORX_TEST_SEAMS
void SetExpiredLinkFunctions(const ExpiredLinkFunctions& functions)
{
    g_functions.refresh = functions.refresh ? functions.refresh : RefreshFromOwnerPage;
    g_functions.setUrlFromText = functions.setUrlFromText ? functions.setUrlFromText : ParseIntoRecord;
}

int RefreshExpiredLinkOf(Session& session)
{
    return g_functions.refresh(session);
}

bool SetSessionUrlFromText(Session& session, const char* text)
{
    return text && g_functions.setUrlFromText(session, text);
}
#else
int RefreshExpiredLinkOf(Session& session)
{
    return RefreshFromOwnerPage(session);
}

bool SetSessionUrlFromText(Session& session, const char* text)
{
    return text && ParseIntoRecord(session, text);
}
#endif
