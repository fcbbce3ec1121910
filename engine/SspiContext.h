// engine/SspiContext.h
#pragma once
#include <windows.h>
#ifndef SECURITY_WIN32
#define SECURITY_WIN32
#endif
#include <sspi.h>
#include "engine/ByteBuffer.h"
#include "platform/mfc/CString.h"

class URL;

// Handles and flags of one SSPI conversation.
struct SspiConversation {
    int isNew;
    CredHandle credentials;
    int hasCredentials;
    ULONG maxToken;
    int hasContext;
    CtxtHandle context;
    int base64Tokens;  // always 1: tokens travel as base64 text
};

// Builds the text that answers an authorisation challenge: Basic credentials once, or one step of
// an SSPI conversation (NTLM, Negotiate or another package the server names), its token in base64.
// The SSPI entry points are the download's (URL::LoadSecurityFunctions).  Used on the download's
// worker thread only.
class SspiContext {
public:
    explicit SspiContext(URL* functions = NULL);
    virtual ~SspiContext();
    SspiContext(const SspiContext&) = delete;
    SspiContext& operator=(const SspiContext&) = delete;

    // Frees the challenge and the conversation's handles; Basic sent stays.
    void Release();
    // 1 with the header made from format (filled with the scheme and the token, in that order), or
    // 0 with the last error set: ERROR_ACCESS_DENIED for Basic asked twice, a continuation without
    // a token, or the logged-on user's credentials for a peer not allowed them;
    // ERROR_INVALID_PARAMETER for a bad domain form or a login too long; ERROR_LOGON_FAILURE.
    int BuildAuthHeader(const char* scheme, const char* challenge, const char* user, const char* password,
                        int* needMore, CString& header, const char* format);
    void BeginConversation(SspiConversation& conversation);
    int Converse(SspiConversation& conversation, const char* input, int inputLength, ByteBuffer& token,
                 int* tokenLength, int* needMore, const char* package, const char* user, const char* password);
    void FreeHandles(SspiConversation& conversation);

    // Whether an empty login may become the logged-on Windows user's credentials: only for the
    // configured proxy and for hosts the user listed in IntegratedAuthServers.
    void AllowLogonCredentials(const char* host, bool configuredProxy);

    URL* url;
    char* challenge;            // base64 token of the last challenge; owned
    int needMore;
    int conversationStarted;
    int basicSent;
    SspiConversation conversation;
    BYTE logonCredentialsAllowed;

private:
    int AcquireCredentials(SspiConversation& conversation, const char* package, const char* user,
                           const char* password);
};

// The longest user and password of a Basic login together, and the longest SSPI user text.
enum { kMaxBasicLogin = 254, kMaxSspiUser = 275 };

// Domain and user of "domain\user" or "domain/user"; without a separator the computer name is the
// domain.  1, or 0 with ERROR_INVALID_PARAMETER when the user part is empty or starts with another
// separator.
int SplitLoginDomain(const char* login, CString& domain, CString& user);
inline int SplitDomainUser(const char* login, CString& domain, CString& user)
{
    return SplitLoginDomain(login, domain, user);
}
// The computer name, read once.
const char* LocalComputerName();
// A file name written as "=?UTF-8?B?...?=" becomes "utf-8''" and the decoded bytes; anything else
// leaves result unchanged.
void EncodedWordToRfc2231(const char* name, CString& result);
