// tests/scripts/WinePrefixFontsTest.cpp
// The prefix that set-up makes has Wine's own fonts: the title-bar buttons are Marlett glyphs
// (without it they read "0 1 r"), and the dialogs' "MS Shell Dlg" is Tahoma.
#include <windows.h>
#include <gtest/gtest.h>
#include <string>

namespace {

std::string FaceOf(const char* face, BYTE charset)
{
    HDC dc = GetDC(NULL);
    HFONT font = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, charset, 0, 0, 0, 0, face);
    HGDIOBJ old = SelectObject(dc, font);
    char got[LF_FACESIZE] = "";
    GetTextFaceA(dc, sizeof(got), got);
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(NULL, dc);
    return got;
}

TEST(WinePrefixFontsTest, TheCaptionButtonsAndDialogFontsAreThere)
{
    EXPECT_EQ("Marlett", FaceOf("Marlett", SYMBOL_CHARSET));
    EXPECT_EQ("Tahoma", FaceOf("Tahoma", DEFAULT_CHARSET));
}

} // namespace
