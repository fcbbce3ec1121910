// engine/SspiContext.cpp
#include "engine/SspiContext.h"
#include "foundation/SettingsKey.h"
#include "platform/mfc/CCriticalSection.h"
#include "urlmodel/HostPatternList.h"
#include "urlmodel/URL.h"
#include <cstdlib>
#include <cstring>

namespace {

const char kTargetName[] = "InetSvcs";

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

bool Empty(const char* text)
{
    return !text || !*text;
}

void Wipe(CString& text)
{
    if (text.GetLength())
        SecureZeroMemory(text.GetBuffer(0), text.GetLength());
    text.ReleaseBuffer(0);
}

} // namespace

const char* LocalComputerName()
{
    static CCriticalSection lock;
    static char name[MAX_COMPUTERNAME_LENGTH + 1];
    static bool read = false;
    CSingleLock hold(&lock, TRUE);
    if (!read) {
        DWORD size = sizeof(name);
        if (!GetComputerNameA(name, &size))
            name[0] = 0;
        read = true;
    }
    return name;
}

int SplitLoginDomain(const char* login, CString& domain, CString& user)
{
    if (!login)
        login = "";
    const char* separator = login;
    while (*separator && !IsSeparator(*separator))
        ++separator;
    if (!*separator) {
        domain = LocalComputerName();
        user = login;
        return 1;
    }
    if (!separator[1] || IsSeparator(separator[1])) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    domain = CString(login, static_cast<int>(separator - login));
    user = separator + 1;
    return 1;
}

void EncodedWordToRfc2231(const char* name, CString& result)
{
    if (!name || std::strlen(name) < 10 || _strnicmp(name, "=?UTF-8?", 8) != 0 || _strnicmp(name + 8, "B?", 2) != 0)
        return;
    const char* encoded = name + 10;
    const char* end = std::strchr(encoded, '?');
    if (!end || end[1] != '=')
        return;
    CString code(encoded, static_cast<int>(end - encoded));
    ByteBuffer bytes;
    int length = 0;
    if (!DecodeBase64(code, bytes, &length))
        return;
    result = CString("utf-8''") + reinterpret_cast<const char*>(bytes.Data());
}

SspiContext::SspiContext(URL* functions)
    : url(functions), challenge(NULL), needMore(0), conversationStarted(0), basicSent(0), logonCredentialsAllowed(0)
{
    std::memset(&conversation, 0, sizeof(conversation));
}

SspiContext::~SspiContext()
{
    Release();
}

void SspiContext::Release()
{
    try {
        std::free(challenge);
        challenge = NULL;
        if (conversationStarted) {
            FreeHandles(conversation);
            conversationStarted = 0;
        }
    } catch (...) {
    }
}

void SspiContext::AllowLogonCredentials(const char* host, bool configuredProxy)
{
    HostPatternList named("IntegratedAuthServers");
    logonCredentialsAllowed = configuredProxy || (host && *host && named.Match(host));
}

void SspiContext::BeginConversation(SspiConversation& c)
{
    c.isNew = 1;
    c.hasCredentials = 0;
    c.hasContext = 0;
    c.base64Tokens = 1;
    conversationStarted = 1;
}

void SspiContext::FreeHandles(SspiConversation& c)
{
    if (c.hasCredentials && url && url->pFreeCredentialsHandle)
        url->pFreeCredentialsHandle(&c.credentials);
    c.hasCredentials = 0;
    if (c.hasContext && url && url->pDeleteSecurityContext)
        url->pDeleteSecurityContext(&c.context);
    c.hasContext = 0;
}

int SspiContext::BuildAuthHeader(const char* scheme, const char* challengeText, const char* user,
                                 const char* password, int* needMoreOut, CString& header, const char* format)
{
    if (Empty(scheme))
        return 1;
    if (_stricmp(scheme, "Basic") == 0) {
        if (basicSent) {
            SetLastError(ERROR_ACCESS_DENIED);
            return 0;
        }
        size_t userLength = user ? std::strlen(user) : 0;
        size_t passwordLength = password ? std::strlen(password) : 0;
        if (userLength + passwordLength > kMaxBasicLogin) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        CString login = CString(user ? user : "") + ":" + (password ? password : "");
        ByteBuffer code;
        int ok = Base64EncodeText(login, code, NULL);
        Wipe(login);
        if (!ok) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        // The header's name is the format's: "Authorization" or "Proxy-Authorization".
        CString name = "Authorization";
        const char* colon = format ? std::strchr(format, ':') : NULL;
        if (colon)
            name = CString(format, static_cast<int>(colon - format));
        header = name + ": Basic " + reinterpret_cast<const char*>(code.Data()) + "\r\n";
        basicSent = 1;
        return 1;
    }
    if (conversationStarted && Empty(challengeText)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    if (!conversationStarted)
        BeginConversation(conversation);
    ByteBuffer token;
    int tokenLength = 0;
    if (!Converse(conversation, challengeText, 0, token, &tokenLength, needMoreOut, scheme, user, password))
        return 0;
    const char* tokenText = token.Data() ? reinterpret_cast<const char*>(token.Data()) : "";
    header.Format(format ? format : "Authorization: %s %s\r\n", scheme, tokenText);
    return 1;
}

int SspiContext::AcquireCredentials(SspiConversation& c, const char* package, const char* user, const char* password)
{
    SEC_WINNT_AUTH_IDENTITY_A identity;
    std::memset(&identity, 0, sizeof(identity));
    CString domain, name;
    const bool explicitLogin = !Empty(user) || !Empty(password);
    if (explicitLogin) {
        if (user && std::strlen(user) > kMaxSspiUser) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        if (!SplitLoginDomain(user ? user : "", domain, name))
            return 0;
        identity.User = reinterpret_cast<unsigned char*>(name.GetBuffer(0));
        identity.UserLength = name.GetLength();
        identity.Domain = reinterpret_cast<unsigned char*>(domain.GetBuffer(0));
        identity.DomainLength = domain.GetLength();
        identity.Password = reinterpret_cast<unsigned char*>(const_cast<char*>(password ? password : ""));
        identity.PasswordLength = password ? static_cast<unsigned long>(std::strlen(password)) : 0;
        identity.Flags = SEC_WINNT_AUTH_IDENTITY_ANSI;
    } else if (!logonCredentialsAllowed) {
        // The logged-on user's response goes only to a peer the user chose.
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    TimeStamp expiry;
    SECURITY_STATUS status = url->pAcquireCredentialsHandleA(
        NULL, const_cast<char*>(package), SECPKG_CRED_OUTBOUND, NULL, explicitLogin ? &identity : NULL, NULL, NULL,
        &c.credentials, &expiry);
    if (status != SEC_E_OK) {
        SetLastError(status);
        return 0;
    }
    c.hasCredentials = 1;
    PSecPkgInfoA info = NULL;
    status = url->pQuerySecurityPackageInfoA(const_cast<char*>(package), &info);
    if (status != SEC_E_OK) {
        SetLastError(status);
        return 0;
    }
    c.maxToken = info->cbMaxToken;
    url->pFreeContextBuffer(info);
    return 1;
}

int SspiContext::Converse(SspiConversation& c, const char* input, int inputLength, ByteBuffer& token,
                          int* tokenLength, int* needMoreOut, const char* package, const char* user,
                          const char* password)
{
    if (!url || !url->pAcquireCredentialsHandleA || !url->pInitializeSecurityContextA ||
        !url->pQuerySecurityPackageInfoA || !url->pFreeContextBuffer) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return 0;
    }
    ByteBuffer decoded;
    const BYTE* inputBytes = reinterpret_cast<const BYTE*>(input);
    if (c.base64Tokens && input) {
        if (!DecodeBase64(input, decoded, &inputLength)) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        inputBytes = decoded.Data();
    }
    if (c.isNew && !AcquireCredentials(c, package, user, password))
        return 0;
    ByteBuffer raw;
    if (!raw.Reserve(c.maxToken ? static_cast<int>(c.maxToken) : 1)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    SecBuffer outBuffer = {c.maxToken, SECBUFFER_TOKEN, raw.Data()};
    SecBufferDesc outDesc = {SECBUFFER_VERSION, 1, &outBuffer};
    SecBuffer inBuffer = {static_cast<unsigned long>(inputLength), SECBUFFER_TOKEN, const_cast<BYTE*>(inputBytes)};
    SecBufferDesc inDesc = {SECBUFFER_VERSION, 1, &inBuffer};
    ULONG attributes = 0;
    TimeStamp expiry;
    SECURITY_STATUS status = url->pInitializeSecurityContextA(
        &c.credentials, c.isNew ? NULL : &c.context, const_cast<char*>(kTargetName), 0, 0, SECURITY_NATIVE_DREP,
        c.isNew ? NULL : &inDesc, 0, &c.context, &outDesc, &attributes, &expiry);
    if (status < 0) {
        SetLastError(status == SEC_E_LOGON_DENIED ? ERROR_LOGON_FAILURE : static_cast<DWORD>(status));
        return 0;
    }
    c.hasContext = 1;
    if (status == SEC_I_COMPLETE_NEEDED || status == SEC_I_COMPLETE_AND_CONTINUE) {
        SECURITY_STATUS completed = url->pCompleteAuthToken ? url->pCompleteAuthToken(&c.context, &outDesc)
                                                            : static_cast<SECURITY_STATUS>(SEC_E_UNSUPPORTED_FUNCTION);
        if (completed < 0) {
            SetLastError(completed);
            return 0;
        }
    }
    *tokenLength = 0;
    if (outBuffer.cbBuffer) {
        if (c.base64Tokens) {
            if (!EncodeBase64(raw.Data(), static_cast<int>(outBuffer.cbBuffer), token)) {
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return 0;
            }
            *tokenLength = static_cast<int>(std::strlen(reinterpret_cast<const char*>(token.Data())));
        } else {
            if (!token.Reserve(static_cast<int>(outBuffer.cbBuffer))) {
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return 0;
            }
            std::memcpy(token.Data(), raw.Data(), outBuffer.cbBuffer);
            *tokenLength = static_cast<int>(outBuffer.cbBuffer);
        }
    }
    c.isNew = 0;
    int more = status == SEC_I_CONTINUE_NEEDED || status == SEC_I_COMPLETE_AND_CONTINUE;
    if (needMoreOut)
        *needMoreOut = more;
    needMore = more;
    return 1;
}
