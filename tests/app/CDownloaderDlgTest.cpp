// tests/app/CDownloaderDlgTest.cpp
#include "app/CDownloaderDlg.h"
#include <gtest/gtest.h>

namespace {

TEST(CDownloaderDlgTest, OnlyDecimalKeyNamesAreDownloads)
{
    const struct {
        const char* name;
        long id;
    } cases[] = {
        {"12", 12}, {"1", 1}, {"2147483647", 2147483647}, {"0", 0}, {"abc", 0}, {"-3", 0}, {"12abc", 0},
        {"", 0}, {"2147483648", 0}, {"99999999999", 0}, {"ListSettings", 0}, {" 5", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.id, CDownloaderDlg::DownloadIdOfKeyName(c.name));
    }
}

TEST(CDownloaderDlgTest, StoredPlacementIsUsedOnlyWhenOnTheDesktop)
{
    const RECT desktop = {0, 0, 1280, 1024};
    const struct {
        RECT normal;
        UINT length;
        DWORD storedSize;
        bool usable;
    } cases[] = {
        {{100, 100, 700, 500}, sizeof(WINDOWPLACEMENT), sizeof(WINDOWPLACEMENT), true},
        // Left edge 5 pixels inside the right edge: off the screen.
        {{1275, 100, 1900, 500}, sizeof(WINDOWPLACEMENT), sizeof(WINDOWPLACEMENT), false},
        {{1270, 100, 1900, 500}, sizeof(WINDOWPLACEMENT), sizeof(WINDOWPLACEMENT), true},
        {{100, -1, 700, 500}, sizeof(WINDOWPLACEMENT), sizeof(WINDOWPLACEMENT), false},
        {{-500, 100, 9, 500}, sizeof(WINDOWPLACEMENT), sizeof(WINDOWPLACEMENT), false},
        {{-500, 100, 10, 500}, sizeof(WINDOWPLACEMENT), sizeof(WINDOWPLACEMENT), true},
        {{100, 1005, 700, 1400}, sizeof(WINDOWPLACEMENT), sizeof(WINDOWPLACEMENT), false},
        {{100, 1004, 700, 1400}, sizeof(WINDOWPLACEMENT), sizeof(WINDOWPLACEMENT), true},
        // Damaged values: empty rectangle, wrong length field, a short value.
        {{700, 100, 100, 500}, sizeof(WINDOWPLACEMENT), sizeof(WINDOWPLACEMENT), false},
        {{100, 100, 700, 500}, 0, sizeof(WINDOWPLACEMENT), false},
        {{100, 100, 700, 500}, sizeof(WINDOWPLACEMENT), 40, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.normal.left << "," << c.normal.top << "," << c.normal.right << ","
                                        << c.normal.bottom << " length " << c.length << " size " << c.storedSize);
        WINDOWPLACEMENT placement = {};
        placement.length = c.length;
        placement.showCmd = SW_SHOWNORMAL;
        placement.rcNormalPosition = c.normal;
        EXPECT_EQ(c.usable, CDownloaderDlg::IsPlacementUsable(placement, c.storedSize, desktop));
    }
}

} // namespace
