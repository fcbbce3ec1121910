// engine/ExpiredLinkRefresh.h
#pragma once

class Session;

// The owner-page refresh of an expired address and the parse of an address text into the
// download's record: Session::RefreshExpiredLink and Session::SetUrlFromText unless a test sets
// others (null restores them; test builds only).
struct ExpiredLinkFunctions {
    // 0 nothing found, 1 the record holds a new address, 30016 stopped.
    int (*refresh)(Session& session);
    // Sets the record's scheme, port, host, path and file name from the text; false when it does not parse.
    bool (*setUrlFromText)(Session& session, const char* text);
};

void SetExpiredLinkFunctions(const ExpiredLinkFunctions& functions);
int RefreshExpiredLinkOf(Session& session);
bool SetSessionUrlFromText(Session& session, const char* text);
