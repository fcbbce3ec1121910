// grabber/engine/GrProtectedText.cpp
#include "grabber/engine/GrProtectedText.h"
#include "foundation/GlobalErrorLog.h"
#include <windows.h>
#include <wincrypt.h>
#include <cstring>

namespace {

const char kTextMark[] = "\x01P:";
const size_t kTextMarkLength = 3;

// Version 1 and the provider GUID df9d8cd0-1501-11d1-8c7a-00c04fc297eb, as a blob begins.
const BYTE kBlobHeader[20] = {0x01, 0x00, 0x00, 0x00, 0xd0, 0x8c, 0x9d, 0xdf, 0x01, 0x15,
                              0xd1, 0x11, 0x8c, 0x7a, 0x00, 0xc0, 0x4f, 0xc2, 0x97, 0xeb};

// One provider held for the run keeps the data-protection calls from loading it each time.
void HoldProvider()
{
    static const HCRYPTPROV held = [] {
        HCRYPTPROV provider = 0;
        if (!CryptAcquireContextW(&provider, NULL, NULL, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
            provider = 0;
        return provider;
    }();
    (void)held;
}

bool Protect(const std::string& plain, std::string& blob)
{
    HoldProvider();
    DATA_BLOB in = {static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
    DATA_BLOB out = {0, NULL};
    if (!CryptProtectData(&in, L"", NULL, NULL, NULL, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        GlobalErrorLog().Write("Grabber: a secret could not be protected and is not stored\n", 1);
        return false;
    }
    blob.assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    return true;
}

bool Unprotect(const std::string& blob, std::string& plain)
{
    HoldProvider();
    DATA_BLOB in = {static_cast<DWORD>(blob.size()), reinterpret_cast<BYTE*>(const_cast<char*>(blob.data()))};
    DATA_BLOB out = {0, NULL};
    if (!CryptUnprotectData(&in, NULL, NULL, NULL, NULL, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return false;
    plain.assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return true;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool FromHex(const char* text, size_t length, std::string& bytes)
{
    if (length % 2)
        return false;
    bytes.resize(length / 2);
    for (size_t i = 0; i < length; i += 2) {
        const int hi = HexValue(text[i]), lo = HexValue(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes[i / 2] = static_cast<char>(hi * 16 + lo);
    }
    return true;
}

} // namespace

bool IsProtectedBytes(const std::string& stored)
{
    return stored.size() > sizeof(kBlobHeader) && std::memcmp(stored.data(), kBlobHeader, sizeof(kBlobHeader)) == 0;
}

bool IsProtectedText(const std::string& stored)
{
    return stored.compare(0, kTextMarkLength, kTextMark) == 0;
}

std::string ProtectBytes(const std::string& plain)
{
    std::string blob;
    if (plain.empty() || !Protect(plain, blob))
        return std::string();
    return blob;
}

// Any stored bytes may be a blob (the system's header differs between implementations): what opens
// is one; what does not is plain, unless it begins as the system's blobs do.
std::string UnprotectBytes(const std::string& stored)
{
    std::string plain;
    if (stored.empty() || Unprotect(stored, plain))
        return plain;
    return IsProtectedBytes(stored) ? std::string() : stored;
}

std::string ProtectText(const std::string& plain)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string blob;
    if (plain.empty() || !Protect(plain, blob))
        return std::string();
    std::string text(kTextMark);
    for (unsigned char c : blob) {
        text += hex[c >> 4];
        text += hex[c & 15];
    }
    return text;
}

std::string UnprotectText(const std::string& stored)
{
    if (!IsProtectedText(stored))
        return stored;
    std::string blob, plain;
    if (!FromHex(stored.data() + kTextMarkLength, stored.size() - kTextMarkLength, blob) || blob.empty())
        return stored;  // a plain text that only begins like the stored form
    if (!Unprotect(blob, plain))
        return std::string();
    // A text ends at its first zero byte, as it did before it was stored.
    return plain.substr(0, std::strlen(plain.c_str()));
}
