// tests/resources/ProgramIconsTest.cpp
// The program's own icons load from OrxApp.exe at the sizes its windows ask for: the title-bar
// icon and the caption button's small mark.
#include "tests/support/ProgramProcess.h"
#include <gtest/gtest.h>

namespace {

TEST(ProgramIconsTest, IconsLoadAtTheSizesTheWindowsUse)
{
    HMODULE program = LoadLibraryExA(orxtest::ProgramPath().c_str(), NULL, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(program != NULL) << orxtest::ProgramPath();
    const struct {
        int id;
        int size;
    } cases[] = {{128, 16}, {128, 32}, {287, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " at " << c.size);
        HICON icon = static_cast<HICON>(
            LoadImageA(program, MAKEINTRESOURCEA(c.id), IMAGE_ICON, c.size, c.size, LR_DEFAULTCOLOR));
        ASSERT_TRUE(icon != NULL);
        ICONINFO info = {};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP bitmap = {};
        GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap);
        EXPECT_EQ(c.size, bitmap.bmWidth);
        if (info.hbmColor)
            DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
    // The could-not-take-over notice's template is in the program too.
    EXPECT_TRUE(FindResourceA(program, MAKEINTRESOURCEA(305), MAKEINTRESOURCEA(5)) != NULL);
    FreeLibrary(program);
}

} // namespace
