// engine/ServerCertificate.cpp
#include "engine/ServerCertificate.h"
#include "foundation/SettingsKey.h"
#include <cstring>
#include <string>

namespace {

const char kAcceptedValue[] = "AcceptedCertificates";

const char* ReasonOf(DWORD error)
{
    switch (error) {
    case (DWORD)CERT_E_UNTRUSTEDROOT: return "untrusted root";
    case (DWORD)CERT_E_CHAINING: return "incomplete chain";
    case (DWORD)CERT_E_CN_NO_MATCH: return "name mismatch";
    case (DWORD)CERT_E_EXPIRED: return "expired";
    case (DWORD)CERT_E_WRONG_USAGE: return "not for servers";
    case (DWORD)CERT_E_REVOKED: return "revoked";
    default: return NULL;
    }
}

// Host names are compared without case, and a host may not smuggle a separator into the list.
bool UsableHost(const char* host)
{
    if (!host || !*host)
        return false;
    for (const char* p = host; *p; ++p) {
        if (*p == ' ' || *p == '=' || (unsigned char)*p < 0x20)
            return false;
    }
    return true;
}

std::string Entry(const char* host, PCCERT_CONTEXT certificate)
{
    BYTE hash[20];
    DWORD size = sizeof(hash);
    if (!certificate || !CertGetCertificateContextProperty(certificate, CERT_SHA1_HASH_PROP_ID, hash, &size))
        return std::string();
    std::string entry;
    for (const char* p = host; *p; ++p)
        entry += (char)(*p >= 'A' && *p <= 'Z' ? *p + 32 : *p);
    entry += '=';
    static const char kHex[] = "0123456789ABCDEF";
    for (DWORD i = 0; i < size; ++i) {
        entry += kHex[hash[i] >> 4];
        entry += kHex[hash[i] & 15];
    }
    return entry;
}

bool ListHolds(const std::string& list, const std::string& entry)
{
    size_t at = 0;
    while ((at = list.find(entry, at)) != std::string::npos) {
        bool starts = at == 0 || list[at - 1] == ' ';
        size_t end = at + entry.size();
        if (starts && (end == list.size() || list[end] == ' '))
            return true;
        at = end;
    }
    return false;
}

} // namespace

DWORD VerifyServerCertificate(PCCERT_CONTEXT certificate, const char* host, CString& reason)
{
    reason.Empty();
    if (!certificate || !host || !*host) {
        reason = "no certificate";
        return (DWORD)SEC_E_CERT_UNKNOWN;
    }
    static LPSTR usages[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
    CERT_CHAIN_PARA chainPara;
    std::memset(&chainPara, 0, sizeof(chainPara));
    chainPara.cbSize = sizeof(chainPara);
    chainPara.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
    chainPara.RequestedUsage.Usage.cUsageIdentifier = 1;
    chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    PCCERT_CHAIN_CONTEXT chain = NULL;
    if (!CertGetCertificateChain(NULL, certificate, NULL, certificate->hCertStore, &chainPara, 0, NULL, &chain)) {
        DWORD error = GetLastError();
        reason.Format("chain error 0x%x", (unsigned)error);
        return error ? error : (DWORD)CERT_E_CHAINING;
    }
    int wideLength = MultiByteToWideChar(CP_ACP, 0, host, -1, NULL, 0);
    std::wstring wideHost(wideLength > 0 ? wideLength : 1, L'\0');
    MultiByteToWideChar(CP_ACP, 0, host, -1, &wideHost[0], wideLength);
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl;
    std::memset(&ssl, 0, sizeof(ssl));
    ssl.cbSize = sizeof(ssl);
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.pwszServerName = &wideHost[0];
    CERT_CHAIN_POLICY_PARA policy;
    std::memset(&policy, 0, sizeof(policy));
    policy.cbSize = sizeof(policy);
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status;
    std::memset(&status, 0, sizeof(status));
    status.cbSize = sizeof(status);
    DWORD error = 0;
    if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status))
        error = GetLastError() ? GetLastError() : (DWORD)CERT_E_CHAINING;
    else
        error = status.dwError;
    CertFreeCertificateChain(chain);
    if (error) {
        const char* text = ReasonOf(error);
        if (text)
            reason = text;
        else
            reason.Format("error 0x%x", (unsigned)error);
    }
    return error;
}

bool IsServerCertificateAccepted(const char* host, PCCERT_CONTEXT certificate)
{
    if (!UsableHost(host))
        return false;
    std::string entry = Entry(host, certificate);
    if (entry.empty())
        return false;
    CString list = ReadSettingString(kAcceptedValue, "");
    return ListHolds(std::string(list), entry);
}

bool AcceptServerCertificate(const char* host, PCCERT_CONTEXT certificate)
{
    if (!UsableHost(host))
        return false;
    std::string entry = Entry(host, certificate);
    if (entry.empty())
        return false;
    std::string list(ReadSettingString(kAcceptedValue, ""));
    if (ListHolds(list, entry))
        return true;
    if (!list.empty())
        list += ' ';
    list += entry;
    return WriteSettingString(kAcceptedValue, list.c_str());
}
