// tests/dialogs/MainWndPayloadsTest.cpp
#include "dialogs/MainWndPayloads.h"
#include <gtest/gtest.h>

namespace {

TEST(MainWndPayloadsTest, KeysNameRecordsOfTheirKindOnce)
{
    int record = 7, other = 8;
    int before = PayloadTable::GetCount();
    LPARAM key = PayloadTable::Put(kPayloadNewAddress, &record);
    LPARAM key2 = PayloadTable::Put(kPayloadLinksArray, &other);
    ASSERT_NE(0, key);
    EXPECT_NE(key, key2);
    // A key is no address of the record.
    EXPECT_NE((LPARAM)&record, key);
    EXPECT_EQ(nullptr, PayloadTable::Take(kPayloadLinksArray, key));
    EXPECT_EQ(&record, PayloadTable::Peek(kPayloadNewAddress, key));
    EXPECT_EQ(&record, PayloadTable::Take(kPayloadNewAddress, key));
    EXPECT_EQ(nullptr, PayloadTable::Take(kPayloadNewAddress, key));
    // Raw pointers and small numbers name nothing.
    EXPECT_EQ(nullptr, PayloadTable::Take(kPayloadLinksArray, (LPARAM)&other));
    EXPECT_EQ(nullptr, PayloadTable::Take(kPayloadLinksArray, 0));
    EXPECT_EQ(&other, PayloadTable::Take(kPayloadLinksArray, key2));
    {
        ScopedPayload scoped(kPayloadDroppedLink, &record);
        EXPECT_EQ(&record, PayloadTable::Peek(kPayloadDroppedLink, scoped.Key()));
    }
    EXPECT_EQ(before, PayloadTable::GetCount());
    EXPECT_EQ(0, PayloadTable::Put(kPayloadNewAddress, nullptr));
}

} // namespace
