// tests/support/SigningKey.h
#pragma once
#include <string>
#include "tests/support/ScratchFolder.h"

namespace orxtest {

// An RSA key made with openssl for the test program, signing files as the vendor signs what the
// update service fetches ("openssl dgst -sha256 -sign"); made once per name.
class SigningKey {
public:
    // "vendor": the key the tests set as `UpdateKey`; any other name: a key of someone else.
    static SigningKey& Get(const char* name = "vendor");
    bool Ready() const { return m_error.empty(); }
    const std::string& Error() const { return m_error; }
    const std::string& PublicPem() const { return m_public; }
    // Writes the signature of the file (Windows paths) to signaturePath.
    bool Sign(const std::string& file, const std::string& signaturePath, std::string* error) const;
    // The signature of the bytes, made through a file of the key's folder.
    bool SignBytes(const std::string& bytes, std::string* signature, std::string* error) const;

private:
    explicit SigningKey(const char* name);
    ScratchFolder m_folder;
    std::string m_public;
    std::string m_error;
};

} // namespace orxtest
