// urlmodel/UrlTarget.h
#pragma once
#include <windows.h>

class URL;

// A download as the URL model sees it: its record, its id and the two setters the parser and the
// site logins use.  The transfer engine's download controller is one; the URL model knows no more
// of it than this.
class UrlTarget {
public:
    virtual ~UrlTarget() {}
    virtual URL& TargetUrl() = 0;
    virtual long TargetId() const = 0;
    // 0, 30011 out of memory, or -1.
    virtual int SetURL(DWORD scheme, const char* server, const char* path, const char* fileName, int port) = 0;
    virtual int SetLogin(const char* user, const char* password) = 0;
};

// The listed downloads, in list order, as the site logins walk them.
class UrlTargetList {
public:
    virtual ~UrlTargetList() {}
    virtual int TargetCount() const = 0;
    virtual UrlTarget* TargetAt(int index) const = 0;
};
