// tests/platform/mfc/CExceptionTest.cpp
#include "platform/mfc/CException.h"
#include <gtest/gtest.h>
#include <cstring>

namespace {

int g_destroyed = 0;

class CountedException : public CException {
public:
    explicit CountedException(BOOL bAutoDelete = TRUE) : CException(bAutoDelete) {}
    ~CountedException() override { ++g_destroyed; }
};

TEST(CExceptionDelete, FreesOnlyHeapObjectsThatAutoDelete)
{
    g_destroyed = 0;
    CException* heap = new CountedException;
    heap->Delete();
    EXPECT_EQ(1, g_destroyed);

    {
        CountedException onStack;
        onStack.Delete();
        EXPECT_EQ(1, g_destroyed);
    }
    EXPECT_EQ(2, g_destroyed);  // its own scope end

    CountedException* kept = new CountedException(FALSE);
    kept->Delete();
    EXPECT_EQ(2, g_destroyed);
    delete kept;
    EXPECT_EQ(3, g_destroyed);
}

TEST(CExceptionThrow, MemoryExceptionIsCaughtAsBasePointer)
{
    bool caught = false;
    try {
        AfxThrowMemoryException();
    } catch (CException* e) {
        caught = true;
        EXPECT_NE(nullptr, dynamic_cast<CMemoryException*>(e));
        e->Delete();
    }
    EXPECT_TRUE(caught);
}

TEST(CExceptionMessage, TextIsCutToTheBuffer)
{
    CMemoryException e(FALSE);
    struct Case {
        UINT size;
        BOOL result;
        const char* expected;
    } cases[] = {{64, TRUE, "Out of memory."}, {15, TRUE, "Out of memory."}, {4, TRUE, "Out"}, {1, TRUE, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        char buffer[64];
        std::memset(buffer, 'x', sizeof(buffer));
        UINT help = 77;
        EXPECT_EQ(c.result, e.GetErrorMessage(buffer, c.size, &help));
        EXPECT_STREQ(c.expected, buffer);
        EXPECT_EQ(0u, help);
    }
    char none[4] = "abc";
    EXPECT_FALSE(e.GetErrorMessage(none, 0));
    EXPECT_STREQ("abc", none);

    CException base(FALSE);
    char text[8] = "abc";
    EXPECT_FALSE(base.GetErrorMessage(text, sizeof(text)));
    EXPECT_STREQ("", text);
}

} // namespace
