// tests/support/TestMain.cpp
// Every test program runs on its own scratch copy of the user's registry.
#include "tests/support/ChildProcess.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <cstdio>

int main(int argc, char** argv)
{
    orxtest::ScratchRegistry registry;
    if (!registry.IsActive()) {
        std::fprintf(stderr, "cannot redirect HKEY_CURRENT_USER to a scratch key\n");
        return 2;
    }
    int rc = 0;
    if (orxtest::RunChildIfRequested(argc, argv, &rc))
        return rc;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
