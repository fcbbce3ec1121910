// engine/PROXY.cpp
#include "engine/PROXY.h"
#include <windows.h>
#include <cstdlib>
#include <cstring>
#include "urlmodel/QvErrorHandler.h"

PROXY::PROXY() : host(NULL), authKind(0), scheme(schemeText), log(NULL), port(0), user(NULL), password(NULL)
{
    std::memset(schemeText, 0, sizeof(schemeText));
}

PROXY::~PROXY()
{
    Clear();
}

void PROXY::Clear()
{
    std::free(host);
    std::free(user);
    if (password)
        SecureZeroMemory(password, std::strlen(password));
    std::free(password);
    host = user = password = NULL;
}

void PROXY::Log(const char* text) const
{
    if (log && text)
        log->Write(text);
}
