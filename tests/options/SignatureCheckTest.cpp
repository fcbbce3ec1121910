// tests/options/SignatureCheckTest.cpp
// A downloaded file is taken only with the vendor's signature of its very bytes.
#include "options/SignatureCheck.h"
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include "foundation/WideString.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include "tests/support/SigningKey.h"
#include <gtest/gtest.h>
#include <string>

namespace {

class SignatureCheckTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(vendor.Ready()) << vendor.Error();
        ASSERT_TRUE(other.Ready()) << other.Error();
        // Ten "012345678\n" lines and one byte more: 101 bytes.
        for (int i = 0; i < 10; ++i)
            content += "012345678\n";
        content += "!";
        ASSERT_TRUE(orxtest::WriteWholeFile(folder.File("file.bin"), content));
        std::string error;
        ASSERT_TRUE(vendor.SignBytes(content, &signature, &error)) << error;
        ASSERT_EQ(256u, signature.size());
    }
    bool Verify(const std::string& bytes, const std::string& sig, const std::string& key)
    {
        orxtest::WriteWholeFile(folder.File("file.bin"), bytes);
        WideString path(folder.File("file.bin").c_str());
        return VerifyFileSignature(path.GetText(), sig, key.c_str());
    }

    orxtest::SigningKey& vendor = orxtest::SigningKey::Get("vendor");
    orxtest::SigningKey& other = orxtest::SigningKey::Get("other");
    orxtest::ScratchFolder folder{"signature"};
    std::string content, signature;
};

TEST_F(SignatureCheckTest, OnlyTheVendorsSignatureOfTheseBytesHolds)
{
    std::string flippedFile = content, flippedSignature = signature, otherSignature, error;
    flippedFile[50] ^= 0x01;
    flippedSignature[128] ^= 0x80;
    ASSERT_TRUE(other.SignBytes(content, &otherSignature, &error)) << error;
    const struct {
        const char* why;
        std::string bytes, sig, key;
        bool holds;
    } cases[] = {
        {"the file as signed", content, signature, vendor.PublicPem(), true},
        {"one bit of the file changed", flippedFile, signature, vendor.PublicPem(), false},
        {"one byte more", content + "x", signature, vendor.PublicPem(), false},
        {"the last byte missing", content.substr(0, content.size() - 1), signature, vendor.PublicPem(), false},
        {"one bit of the signature changed", content, flippedSignature, vendor.PublicPem(), false},
        {"a signature cut short", content, signature.substr(0, 255), vendor.PublicPem(), false},
        {"no signature", content, "", vendor.PublicPem(), false},
        {"a signature of a larger key than any", content, std::string(2048, 'A'), vendor.PublicPem(), false},
        {"another key's signature", content, otherSignature, vendor.PublicPem(), false},
        {"the other key itself", content, otherSignature, other.PublicPem(), true},
        {"a key that is no key", content, signature, "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n",
         false},
        {"no key", content, signature, "", false},
        {"the vendor's built-in key", content, signature, kVendorUpdateKey, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(c.holds, Verify(c.bytes, c.sig, c.key));
    }
    WideString missing(folder.File("missing.bin").c_str());
    EXPECT_FALSE(VerifyFileSignature(missing.GetText(), signature, vendor.PublicPem().c_str()));
}

// Files of more than one read block are hashed whole.
TEST_F(SignatureCheckTest, ALargeFileIsHashedToItsEnd)
{
    std::string large(3 * 65536 + 17, '\0');
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 7 + i / 251);
    std::string sig, error;
    ASSERT_TRUE(vendor.SignBytes(large, &sig, &error)) << error;
    EXPECT_TRUE(Verify(large, sig, vendor.PublicPem()));
    large[large.size() - 1] ^= 0x40;
    EXPECT_FALSE(Verify(large, sig, vendor.PublicPem()));
}

TEST_F(SignatureCheckTest, TheKeyIsASettingWhoseDefaultIsTheVendors)
{
    orxtest::ScratchRegistry registry;
    CloseGlobalOrxRegKeyForTests();
    ASSERT_TRUE(OpenGlobalOrxRegKey());
    EXPECT_STREQ(kVendorUpdateKey, UpdateKeyText());
    WriteSettingString("UpdateKey", vendor.PublicPem().c_str());
    EXPECT_STREQ(vendor.PublicPem().c_str(), UpdateKeyText());
    EXPECT_TRUE(Verify(content, signature, std::string(UpdateKeyText())));
    CloseGlobalOrxRegKeyForTests();
}

} // namespace
