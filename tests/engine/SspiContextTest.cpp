// tests/engine/SspiContextTest.cpp
// The authorisation object: base64, the domain split, Basic, and NTLM through Wine's provider
// (Samba's ntlm_auth) checked by a server side of our own: no Debian package accepts NTLM without
// a domain, so the test verifies the client's NTLMv2 proof with the password it knows.
#include "engine/ByteBuffer.h"
#include "engine/SspiContext.h"
#include "foundation/SettingsKey.h"
#include "urlmodel/URL.h"
#include <windows.h>
#include <wincrypt.h>
#include <gtest/gtest.h>
#include <cstring>
#include <string>

namespace {

std::string Encode(const std::string& bytes)
{
    ByteBuffer buffer;
    EXPECT_EQ(1, EncodeBase64((const BYTE*)bytes.data(), (int)bytes.size(), buffer));
    return (const char*)buffer.Data();
}

std::string Decode(const std::string& text, int* length = NULL)
{
    ByteBuffer buffer;
    int n = -1;
    EXPECT_EQ(1, DecodeBase64(text.c_str(), buffer, &n));
    if (length)
        *length = n;
    EXPECT_EQ(0, buffer.Data()[n]);  // the NUL after the bytes
    return std::string((const char*)buffer.Data(), n);
}

TEST(Base64Test, EncodingAndDecodingFollowRfc4648)
{
    struct Case {
        std::string bytes;
        const char* code;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"user:pass", "dXNlcjpwYXNz"},
        {std::string("\xff\xfe\x80\x00\x7f", 5), "//6AAH8="},  // unsigned byte values
        {"\xe4rger:\xfc", "5HJnZXI6/A=="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(c.code, Encode(c.bytes));
        EXPECT_EQ(c.bytes, Decode(c.code));
    }
}

TEST(Base64Test, DecodingStopsAtTheFirstOtherCharacter)
{
    struct Case {
        const char* text;
        std::string bytes;
    } cases[] = {
        {" \t Zg==", "f"},         // two "=" after two characters: 1 byte, not 3
        {"Zm8=", "fo"},
        {"Zm9v Zm9v", "foo"},      // a blank ends the code
        {"Zm9v\r\nxx", "foo"},
        {"Zm9vYg", "foob"},        // no padding
        {"Zm9v\x80Zg", "foo"},     // a byte from 0x80 up ends it
        {"", ""},
        {"====", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.bytes, Decode(c.text));
    }
    // A code of a multiple of four characters fills its room: the NUL still has a byte.
    int n = 0;
    EXPECT_EQ(std::string(300, '\xff'), Decode(Encode(std::string(300, '\xff')), &n));
    EXPECT_EQ(300, n);
}

TEST(SplitLoginDomainTest, DomainUserAndTheBadForms)
{
    struct Case {
        const char* login;
        int ok;
        const char* domain;  // NULL: the computer name
        const char* user;
    } cases[] = {
        {"CORP\\alice", 1, "CORP", "alice"},
        {"CORP/alice", 1, "CORP", "alice"},
        {"CORP\\alice\\x", 1, "CORP", "alice\\x"},
        {"alice", 1, NULL, "alice"},
        {"\\alice", 1, "", "alice"},
        {"CORP\\", 0, "", ""},
        {"CORP\\\\alice", 0, "", ""},
        {"CORP/\\alice", 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.login);
        CString domain = "unchanged", user = "unchanged";
        SetLastError(0);
        EXPECT_EQ(c.ok, SplitLoginDomain(c.login, domain, user));
        if (!c.ok) {
            EXPECT_EQ((DWORD)ERROR_INVALID_PARAMETER, GetLastError());
            continue;
        }
        EXPECT_EQ(std::string(c.domain ? c.domain : LocalComputerName()), (const char*)domain);
        EXPECT_EQ(std::string(c.user), (const char*)user);
    }
    EXPECT_NE('\0', LocalComputerName()[0]);
}

TEST(EncodedWordTest, OnlyAClosedUtf8BWordIsConverted)
{
    struct Case {
        const char* name;
        const char* result;
    } cases[] = {
        {"=?UTF-8?B?0YTQsNC50LsudHh0?=", "utf-8''\xd1\x84\xd0\xb0\xd0\xb9\xd0\xbb.txt"},
        {"=?utf-8?b?YS50eHQ=?=", "utf-8''a.txt"},
        {"=?UTF-8?Q?a.txt?=", "kept"},
        {"=?UTF-8?B?YS50eHQ=", "kept"},
        {"=?UTF-8?B?YS50eHQ=?x", "kept"},
        {"=?UTF-8?", "kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CString result = "kept";
        EncodedWordToRfc2231(c.name, result);
        EXPECT_EQ(std::string(c.result), (const char*)result);
    }
}

class SspiContextTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(url.LoadSecurityFunctions());
        ASSERT_TRUE(OpenGlobalOrxRegKey());
        RegDeleteValueA(g_orxRegKey, "IntegratedAuthServers");
    }
    void TearDown() override { RegDeleteValueA(g_orxRegKey, "IntegratedAuthServers"); }
    URL url;
};

TEST_F(SspiContextTest, BasicIsBuiltOncePerContext)
{
    SspiContext context(&url);
    CString header;
    int more = -1;
    ASSERT_EQ(1, context.BuildAuthHeader("basic", NULL, "Aladdin", "open sesame", &more, header, NULL));
    EXPECT_EQ("Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n", std::string(header));
    context.Release();  // Basic sent outlives the release
    CString second = "untouched";
    SetLastError(0);
    EXPECT_EQ(0, context.BuildAuthHeader("Basic", NULL, "Aladdin", "open sesame", &more, second, NULL));
    EXPECT_EQ((DWORD)ERROR_ACCESS_DENIED, GetLastError());
    EXPECT_EQ("untouched", std::string(second));
    // An empty scheme builds nothing and succeeds.
    EXPECT_EQ(1, context.BuildAuthHeader("", NULL, "a", "b", &more, second, NULL));
    EXPECT_EQ("untouched", std::string(second));
}

TEST_F(SspiContextTest, LongLoginsAreRefusedNotOverflowed)
{
    struct Case {
        const char* scheme;
        size_t user;
        size_t password;
        int ok;
    } cases[] = {
        {"Basic", 127, 127, 1}, {"Basic", 128, 127, 0}, {"Basic", 4000, 0, 0},
        {"NTLM", 276, 1, 0},    {"NTLM", 10000, 10000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scheme) + " " + std::to_string(c.user) + "+" + std::to_string(c.password));
        SspiContext context(&url);
        CString header;
        int more = 0;
        std::string user(c.user, 'u'), password(c.password, 'p');
        SetLastError(0);
        EXPECT_EQ(c.ok, context.BuildAuthHeader(c.scheme, NULL, user.c_str(), password.c_str(), &more, header,
                                                NULL));
        if (!c.ok)
            EXPECT_EQ((DWORD)ERROR_INVALID_PARAMETER, GetLastError());
    }
}

TEST_F(SspiContextTest, LogonCredentialsOnlyForTheProxyAndNamedHosts)
{
    WriteSettingString("IntegratedAuthServers", "intranet.test *.corp.test");
    struct Case {
        const char* host;
        bool proxy;
        bool allowed;
    } cases[] = {
        {"files.example", false, false}, {"intranet.test", false, true}, {"a.corp.test", false, true},
        {"corp.test.evil", false, false}, {"proxy.example", true, true},  {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        SspiContext context(&url);
        context.AllowLogonCredentials(c.host, c.proxy);
        EXPECT_EQ(c.allowed, context.logonCredentialsAllowed != 0);
        if (c.allowed)
            continue;
        CString header = "untouched";
        int more = 0;
        SetLastError(0);
        EXPECT_EQ(0, context.BuildAuthHeader("NTLM", NULL, "", "", &more, header, NULL));
        EXPECT_EQ((DWORD)ERROR_ACCESS_DENIED, GetLastError());
        EXPECT_EQ("untouched", std::string(header));
        EXPECT_EQ(0, context.conversation.hasCredentials);  // the package was never asked
    }
}

TEST_F(SspiContextTest, ContinuationWithoutATokenIsRefused)
{
    SspiContext context(&url);
    context.BeginConversation(context.conversation);
    CString header;
    int more = 0;
    SetLastError(0);
    EXPECT_EQ(0, context.BuildAuthHeader("NTLM", "", "CORP\\alice", "pw", &more, header, NULL));
    EXPECT_EQ((DWORD)ERROR_ACCESS_DENIED, GetLastError());
}

// ---- NTLM against our server side ----

std::string Utf16(const std::string& text)
{
    std::string out;
    for (char c : text) {
        out += c;
        out += '\0';
    }
    return out;
}

std::string Upper(std::string text)
{
    for (char& c : text)
        c = (char)toupper((unsigned char)c);
    return text;
}

class Crypto {
public:
    Crypto() { CryptAcquireContextA(&m_prov, NULL, NULL, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT); }
    ~Crypto()
    {
        if (m_prov)
            CryptReleaseContext(m_prov, 0);
    }
    std::string Md4(const std::string& data)
    {
        HCRYPTHASH hash = 0;
        std::string out(16, '\0');
        DWORD size = 16;
        if (CryptCreateHash(m_prov, CALG_MD4, 0, 0, &hash)) {
            CryptHashData(hash, (const BYTE*)data.data(), (DWORD)data.size(), 0);
            CryptGetHashParam(hash, HP_HASHVAL, (BYTE*)&out[0], &size, 0);
            CryptDestroyHash(hash);
        }
        return out;
    }
    std::string HmacMd5(const std::string& key, const std::string& data)
    {
        struct {
            BLOBHEADER header;
            DWORD length;
            BYTE key[64];
        } blob = {};
        blob.header.bType = PLAINTEXTKEYBLOB;
        blob.header.bVersion = CUR_BLOB_VERSION;
        blob.header.aiKeyAlg = CALG_RC2;
        blob.length = (DWORD)key.size();
        std::memcpy(blob.key, key.data(), key.size());
        HCRYPTKEY hkey = 0;
        HCRYPTHASH hash = 0;
        std::string out(16, '\0');
        DWORD size = 16;
        HMAC_INFO info = {};
        info.HashAlgid = CALG_MD5;
        if (CryptImportKey(m_prov, (const BYTE*)&blob, sizeof(BLOBHEADER) + sizeof(DWORD) + (DWORD)key.size(), 0,
                           CRYPT_IPSEC_HMAC_KEY, &hkey) &&
            CryptCreateHash(m_prov, CALG_HMAC, hkey, 0, &hash)) {
            CryptSetHashParam(hash, HP_HMAC_INFO, (const BYTE*)&info, 0);
            CryptHashData(hash, (const BYTE*)data.data(), (DWORD)data.size(), 0);
            CryptGetHashParam(hash, HP_HASHVAL, (BYTE*)&out[0], &size, 0);
        }
        if (hash)
            CryptDestroyHash(hash);
        if (hkey)
            CryptDestroyKey(hkey);
        return out;
    }

private:
    HCRYPTPROV m_prov = 0;
};

std::string Le16(unsigned v)
{
    return std::string(1, (char)(v & 0xff)) + (char)(v >> 8);
}
std::string Le32(unsigned v)
{
    return Le16(v & 0xffff) + Le16(v >> 16);
}
unsigned ReadLe16(const std::string& s, size_t at)
{
    return (BYTE)s[at] | ((BYTE)s[at + 1] << 8);
}
unsigned ReadLe32(const std::string& s, size_t at)
{
    return ReadLe16(s, at) | (ReadLe16(s, at + 2) << 16);
}
// A security buffer field (length, room, offset) of an NTLM message.
std::string Field(const std::string& message, size_t at)
{
    unsigned length = ReadLe16(message, at), offset = ReadLe32(message, at + 4);
    return offset + length <= message.size() ? message.substr(offset, length) : std::string();
}

// Type 2 message of a server of domain TESTDOM with the given challenge.
std::string Challenge(const std::string& serverChallenge)
{
    std::string targetName = Utf16("TESTDOM");
    std::string info = Le16(2) + Le16(14) + Utf16("TESTDOM") + Le16(1) + Le16(10) + Utf16("SERVR") + Le16(0) + Le16(0);
    unsigned flags = 0x00000001 | 0x00000004 | 0x00000200 | 0x00010000 | 0x00080000 | 0x00800000 | 0x02000000 |
                     0x20000000 | 0x80000000;
    size_t offset = 56;
    std::string m = std::string("NTLMSSP\0", 8) + Le32(2);
    m += Le16((unsigned)targetName.size()) + Le16((unsigned)targetName.size()) + Le32((unsigned)offset);
    m += Le32(flags) + serverChallenge + std::string(8, '\0');
    m += Le16((unsigned)info.size()) + Le16((unsigned)info.size()) + Le32((unsigned)(offset + targetName.size()));
    m += std::string("\x06\x01\xb1\x1d\x00\x00\x00\x0f", 8);  // version
    return m + targetName + info;
}

TEST_F(SspiContextTest, NtlmConversationProvesThePasswordToTheServer)
{
    SspiContext context(&url);
    CString header;
    int more = 0;
    const char* format = "Authorization: %s %s\r\n";
    ASSERT_EQ(1, context.BuildAuthHeader("NTLM", NULL, "TESTDOM\\alice", "Secret-1", &more, header, format))
        << "last error " << GetLastError();
    EXPECT_EQ(1, more);
    std::string first(header);
    ASSERT_EQ(0u, first.find("Authorization: NTLM "));
    ASSERT_EQ("\r\n", first.substr(first.size() - 2));
    std::string negotiate = Decode(first.substr(20, first.size() - 22));
    ASSERT_GE(negotiate.size(), 16u);
    EXPECT_EQ(std::string("NTLMSSP\0\1\0\0\0", 12), negotiate.substr(0, 12));

    const std::string serverChallenge("\x01\x23\x45\x67\x89\xab\xcd\xef", 8);
    std::string challengeText = Encode(Challenge(serverChallenge));
    ASSERT_EQ(1, context.BuildAuthHeader("NTLM", challengeText.c_str(), "TESTDOM\\alice", "Secret-1", &more, header,
                                         format))
        << "last error " << GetLastError();
    EXPECT_EQ(0, more);
    std::string second(header);
    ASSERT_EQ(0u, second.find("Authorization: NTLM "));
    std::string authenticate = Decode(second.substr(20, second.size() - 22));
    ASSERT_GE(authenticate.size(), 64u);
    EXPECT_EQ(std::string("NTLMSSP\0\3\0\0\0", 12), authenticate.substr(0, 12));
    std::string domain = Field(authenticate, 28), user = Field(authenticate, 36);
    EXPECT_TRUE(domain == Utf16("TESTDOM") || domain == "TESTDOM");
    EXPECT_TRUE(user == Utf16("alice") || user == "alice");

    // The server's check of an NTLMv2 response.
    std::string nt = Field(authenticate, 20);
    ASSERT_GT(nt.size(), 24u) << "not an NTLMv2 response";
    Crypto crypto;
    std::string ntHash = crypto.Md4(Utf16("Secret-1"));
    std::string v2Hash = crypto.HmacMd5(ntHash, Utf16(Upper("alice") + "TESTDOM"));
    std::string blob = nt.substr(16);
    EXPECT_EQ(nt.substr(0, 16), crypto.HmacMd5(v2Hash, serverChallenge + blob));
    // The same proof fails for another password: the check is a real one.
    std::string wrong = crypto.HmacMd5(crypto.HmacMd5(crypto.Md4(Utf16("Secret-2")), Utf16("ALICETESTDOM")),
                                       serverChallenge + blob);
    EXPECT_NE(nt.substr(0, 16), wrong);

    context.Release();
    EXPECT_EQ(0, context.conversationStarted);
    EXPECT_EQ(0, context.conversation.hasCredentials);
    EXPECT_EQ(0, context.conversation.hasContext);
}

} // namespace
