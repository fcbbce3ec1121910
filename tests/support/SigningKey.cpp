// tests/support/SigningKey.cpp
#include "tests/support/SigningKey.h"
#include "tests/support/LoopbackPeers.h"
#include <winsock.h>
#include <map>

namespace orxtest {

namespace {

bool RunOpenssl(const std::vector<std::string>& args, const std::string& folder, std::string* error)
{
    int exitCode = -1;
    std::string output;
    if (!RunPeerTool("openssl", args, folder, &exitCode, &output, error))
        return false;
    if (exitCode != 0) {
        *error = "openssl " + args[0] + " ended with " + std::to_string(exitCode) + ": " + output;
        return false;
    }
    return true;
}

} // namespace

SigningKey& SigningKey::Get(const char* name)
{
    static std::map<std::string, SigningKey*> keys;
    SigningKey*& key = keys[name];
    if (!key)
        key = new SigningKey(name);
    return *key;
}

SigningKey::SigningKey(const char* name) : m_folder("signing")
{
    WSADATA wsa;
    WSAStartup(MAKEWORD(1, 1), &wsa);
    const std::string dir = m_folder.Path();
    const std::string key = UnixPathOf(m_folder.File("sign.key"));
    if (!RunOpenssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", key}, dir, &m_error) ||
        !RunOpenssl({"pkey", "-in", key, "-pubout", "-out", UnixPathOf(m_folder.File("sign.pub"))}, dir, &m_error))
        return;
    if (!ReadWholeFile(m_folder.File("sign.pub"), &m_public) || m_public.empty())
        m_error = std::string("no public key for ") + name;
}

bool SigningKey::Sign(const std::string& file, const std::string& signaturePath, std::string* error) const
{
    return RunOpenssl({"dgst", "-sha256", "-sign", UnixPathOf(m_folder.File("sign.key")), "-out",
                       UnixPathOf(signaturePath), UnixPathOf(file)},
                      m_folder.Path(), error);
}

bool SigningKey::SignBytes(const std::string& bytes, std::string* signature, std::string* error) const
{
    const std::string file = m_folder.File("bytes.bin"), sig = m_folder.File("bytes.sig");
    return WriteWholeFile(file, bytes) && Sign(file, sig, error) && ReadWholeFile(sig, signature);
}

} // namespace orxtest
