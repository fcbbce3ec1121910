// tests/urlmodel/PublicSuffixTest.cpp
#include "urlmodel/PublicSuffix.h"
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(PublicSuffixTest, NamesUnderWhichOthersRegister)
{
    const struct {
        const char* name;
        bool publicSuffix;
        bool address;
    } cases[] = {
        {"com", true, false},
        {"co.uk", true, false},
        {"CO.UK", true, false},
        {"com.au:8080", true, false},
        {"uk.com", true, false},
        {"example.com", false, false},
        {"example.de", false, false},
        {"co.example", false, false},
        {"example.co.uk", false, false},
        {"co.u1", false, false},
        {"10.0.0.1", false, true},
        {"0.0.1:80", false, true},
        {"[::1]:80", false, true},
        {"host1.example", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.publicSuffix, IsPublicSuffix(c.name));
        EXPECT_EQ(c.address, IsAddressLiteral(c.name));
    }
    EXPECT_FALSE(IsPublicSuffix(NULL));
    EXPECT_FALSE(IsAddressLiteral(NULL));
}

} // namespace
