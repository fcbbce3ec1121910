// tests/support/TestCertificates.cpp
#include "tests/support/TestCertificates.h"
#include "tests/support/LoopbackPeers.h"
#include <winsock.h>

namespace orxtest {

TestCertificates& TestCertificates::Get()
{
    static TestCertificates* instance = new TestCertificates;
    return *instance;
}

TestCertificates::TestCertificates() : m_folder("certs")
{
    WSADATA wsa;
    WSAStartup(MAKEWORD(1, 1), &wsa);
    if (!MakeTestCertificates(m_folder.Path(), &m_error))
        return;
    std::string der;
    HCERTSTORE root = CertOpenSystemStoreA(0, "ROOT");
    if (!ReadWholeFile(m_folder.File("ca.der"), &der) || !root ||
        !CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, (const BYTE*)der.data(), (DWORD)der.size(),
                                          CERT_STORE_ADD_REPLACE_EXISTING, NULL))
        m_error = "cannot trust the test CA";
    if (root)
        CertCloseStore(root, 0);
}

PCCERT_CONTEXT TestCertificates::Load(const char* name) const
{
    std::string pem;
    if (!ReadWholeFile(m_folder.File(name), &pem))
        return NULL;
    DWORD size = 0;
    if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, NULL, &size, NULL, NULL))
        return NULL;
    std::string der(size, '\0');
    CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, (BYTE*)&der[0], &size, NULL, NULL);
    return CertCreateCertificateContext(X509_ASN_ENCODING, (const BYTE*)der.data(), size);
}

} // namespace orxtest
