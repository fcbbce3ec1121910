// tests/foundation/OnDemandBytesTest.cpp
#include "foundation/OnDemandBytes.h"
#include <gtest/gtest.h>
#include <cstring>

namespace {

TEST(OnDemandBytesTest, ReadsAsZerosUntilUsedThenAsTheArrayItStandsFor)
{
    OnDemandBytes<2048> bytes;
    const OnDemandBytes<2048>& reader = bytes;
    EXPECT_FALSE(bytes.IsTaken());
    for (size_t i = 0; i < 2048; ++i)
        ASSERT_EQ(0, reader[i]) << i;
    EXPECT_FALSE(bytes.IsTaken());
    std::memcpy(bytes + 2040, "01234567", 8);
    EXPECT_TRUE(bytes.IsTaken());
    EXPECT_EQ(0, std::memcmp(reader + 2040, "01234567", 8));
    EXPECT_EQ(0, reader[0]);
    EXPECT_EQ('7', bytes[2047]);
    EXPECT_EQ(2048u, OnDemandBytes<2048>::Size());
}

} // namespace
