// engine/PROXY.h
#pragma once

class QvErrorHandler;

// The per-download proxy: no host means a direct connection.  Texts are malloc copies owned here.
struct PROXY {
    PROXY();
    ~PROXY();
    PROXY(const PROXY&) = delete;
    PROXY& operator=(const PROXY&) = delete;

    void Log(const char* text) const;
    void Clear();

    char* host;
    int authKind;               // 0 unknown, 1 Basic, 2 an SSPI package
    char schemeText[256];
    char* scheme;               // points at schemeText
    QvErrorHandler* log;        // borrowed
    int port;
    char* user;
    char* password;
};
