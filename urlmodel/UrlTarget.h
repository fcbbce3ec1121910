// urlmodel/UrlTarget.h
#pragma once
#include <windows.h>

class URL;

// What the address parser needs of a download controller: the setters it fills and the download's
// URL record.  The controller implements it; a target handed to UH::SetRtmpUrl is owned by it and
// deleted on failure, so such a target must have been made with new.
class UrlTarget {
public:
    virtual ~UrlTarget() {}
    // scheme is a UrlScheme code; port -1 takes the scheme's default.  0, 30011 or -1.
    virtual int SetURL(DWORD scheme, const char* server, const char* path, const char* fileName, int port) = 0;
    // 0, 30011 or -1.
    virtual int SetLogin(const char* user, const char* password) = 0;
    virtual URL& GetUrl() = 0;
};

// The password sent with the "anonymous" login (e-mail form).
inline constexpr char kAnonymousPassword[] = "DaZodi@";
