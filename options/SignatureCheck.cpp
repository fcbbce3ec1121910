// options/SignatureCheck.cpp
#include "options/SignatureCheck.h"
#include "foundation/SettingsKey.h"
#include "platform/OrxMessageBox.h"
#include <cstdio>
#include <windows.h>
#include <wincrypt.h>
#include <cstring>
#include <vector>

const char kSignatureSuffix[] = ".sig";

const char kVendorUpdateKey[] =
    "-----BEGIN PUBLIC KEY-----\n"
    "MIIBojANBgkqhkiG9w0BAQEFAAOCAY8AMIIBigKCAYEAwcVIei9a7Ry9eilzaWDp\n"
    "cBnUHrlBQtBXyE1T7lVbWmW56Pc+AmWv4mpKqHo99TT+rLhwRw2jDl/p5/0/048x\n"
    "cVFoi3nSGuTk3YOqNz9F6dwkKRmSzaCDWz8DgKs9LN7GVHDdPMIjRs37OwfKlTpi\n"
    "J4ilr3ScvDh6qw9miiOaaQWzKYFV5N1ynDcm9zBk5WSrUrro7B7lWkZqmapMRM+e\n"
    "dqC8Jv9c5AuV+5iGJwa+QxVH4R+5UG3WHimZzvVJUUNM+2Nrw//SDbFPu+XBbBXR\n"
    "McaYjQMUkze8LT6FanqlHqAef4y7oD1KyaP9jMZdwgJf9TwQ8RmAD+zLYP2O8ptH\n"
    "c6ZIZ9QbToPw+FevlblT6HtzgqUT0ps6cWYtbt5Gf/VEtouScGMxb4OaMkBcZzLt\n"
    "hUQ8avnU9UFYY4wLz1oE3mQd59EKgFHc/74nbApCTdZFefO3rnCC0eUhLqLqqtpw\n"
    "2JDuyItQg8p+f6aH8Z7Ixt6Dan8IcMyXckGC12L6tFnVAgMBAAE=\n"
    "-----END PUBLIC KEY-----\n";

namespace {

// A key text longer than this is no key of ours.
const size_t kLongestKeyText = 16384;
const int kShortestSignature = 64;

class CryptoContext {
public:
    CryptoContext() { CryptAcquireContextA(&m_provider, NULL, NULL, PROV_RSA_AES, CRYPT_VERIFYCONTEXT); }
    ~CryptoContext()
    {
        if (m_hash)
            CryptDestroyHash(m_hash);
        if (m_key)
            CryptDestroyKey(m_key);
        if (m_provider)
            CryptReleaseContext(m_provider, 0);
    }
    CryptoContext(const CryptoContext&) = delete;
    CryptoContext& operator=(const CryptoContext&) = delete;

    bool ImportKey(const char* pem)
    {
        if (!m_provider || !pem || std::strlen(pem) > kLongestKeyText)
            return false;
        DWORD length = (DWORD)std::strlen(pem), size = 0;
        if (!CryptStringToBinaryA(pem, length, CRYPT_STRING_BASE64HEADER, NULL, &size, NULL, NULL) || !size)
            return false;
        std::vector<BYTE> der(size);
        if (!CryptStringToBinaryA(pem, length, CRYPT_STRING_BASE64HEADER, der.data(), &size, NULL, NULL))
            return false;
        CERT_PUBLIC_KEY_INFO* info = NULL;
        DWORD infoSize = 0;
        if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, der.data(), size, CRYPT_DECODE_ALLOC_FLAG,
                                 NULL, &info, &infoSize))
            return false;
        bool rsa = info->Algorithm.pszObjId && std::strcmp(info->Algorithm.pszObjId, szOID_RSA_RSA) == 0;
        bool imported = rsa && CryptImportPublicKeyInfo(m_provider, X509_ASN_ENCODING, info, &m_key);
        LocalFree(info);
        return imported;
    }

    bool HashFile(const wchar_t* path)
    {
        if (!CryptCreateHash(m_provider, CALG_SHA_256, 0, 0, &m_hash))
            return false;
        HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        std::vector<BYTE> block(65536);
        bool ok = true;
        for (;;) {
            DWORD read = 0;
            if (!ReadFile(file, block.data(), (DWORD)block.size(), &read, NULL)) {
                ok = false;
                break;
            }
            if (!read)
                break;
            if (!CryptHashData(m_hash, block.data(), read, 0)) {
                ok = false;
                break;
            }
        }
        CloseHandle(file);
        return ok;
    }

    bool Verify(const std::string& signature)
    {
        // CryptoAPI takes the signature's bytes least significant first.
        std::vector<BYTE> reversed(signature.rbegin(), signature.rend());
        return CryptVerifySignatureA(m_hash, reversed.data(), (DWORD)reversed.size(), m_key, NULL, 0) != FALSE;
    }

private:
    HCRYPTPROV m_provider = 0;
    HCRYPTKEY m_key = 0;
    HCRYPTHASH m_hash = 0;
};

} // namespace

CString UpdateKeyText()
{
    CString key = ReadSettingString("UpdateKey", "");
    return key.IsEmpty() ? CString(kVendorUpdateKey) : key;
}

void TellSignatureRefused(const char* fileName)
{
    char text[512];
    std::snprintf(text, sizeof(text),
                  "The downloaded file %.200s is not signed by the maker of Orvex and has been deleted.",
                  fileName ? fileName : "");
    OrxMessageBox(NULL, text, "Orvex", MB_OK | MB_ICONWARNING | MB_TOPMOST | MB_SETFOREGROUND);
}

bool VerifyFileSignature(const wchar_t* path, const std::string& signature, const char* publicKeyPem)
{
    if (!path || signature.size() < (size_t)kShortestSignature || signature.size() > (size_t)kLongestSignature)
        return false;
    CryptoContext crypto;
    return crypto.ImportKey(publicKeyPem) && crypto.HashFile(path) && crypto.Verify(signature);
}
