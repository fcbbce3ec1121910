// tests/dialogs/FileThumbnailMakerTest.cpp
// Pictures of files: a thumbnail smaller than asked is centred on the window colour and framed, a
// large enough one comes back as it is, and a file type without a thumbnail gives its icon in the
// middle of a framed bitmap of the requested size.
#include "dialogs/FileThumbnailMaker.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <objbase.h>
#include <string>

namespace {

// A bitmap of one colour, compatible with the screen.
HBITMAP Solid(int width, int height, COLORREF colour)
{
    HDC screen = GetDC(NULL);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    HBRUSH brush = CreateSolidBrush(colour);
    RECT all = {0, 0, width, height};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(NULL, screen);
    return bitmap;
}

SIZE SizeOf(HBITMAP bitmap)
{
    BITMAP info = {};
    GetObjectA(bitmap, sizeof(info), &info);
    return {info.bmWidth, info.bmHeight};
}

// Reads pixels of a bitmap through a screen-compatible context.
class Pixels {
public:
    explicit Pixels(HBITMAP bitmap) : m_screen(GetDC(NULL)), m_dc(CreateCompatibleDC(m_screen))
    {
        m_old = SelectObject(m_dc, bitmap);
    }
    ~Pixels()
    {
        SelectObject(m_dc, m_old);
        DeleteDC(m_dc);
        ReleaseDC(NULL, m_screen);
    }
    COLORREF At(int x, int y) const { return GetPixel(m_dc, x, y); }

private:
    HDC m_screen;
    HDC m_dc;
    HGDIOBJ m_old;
};

// What the screen makes of a system colour.
COLORREF Shown(int index)
{
    HBITMAP probe = Solid(1, 1, GetSysColor(index));
    COLORREF colour = Pixels(probe).At(0, 0);
    DeleteObject(probe);
    return colour;
}

const COLORREF kThumbnailColour = RGB(200, 30, 40);

TEST(FileThumbnailMakerTest, ASmallThumbnailIsCentredOnTheWindowColourAndFramed)
{
    HBITMAP fitted = FileThumbnailMaker::FitThumbnail(NULL, Solid(96, 72, kThumbnailColour), {120, 90});
    ASSERT_TRUE(fitted != NULL);
    EXPECT_EQ(120, SizeOf(fitted).cx);
    EXPECT_EQ(90, SizeOf(fitted).cy);
    {
        Pixels p(fitted);
        const COLORREF frame = Shown(COLOR_BTNSHADOW), window = Shown(COLOR_WINDOW), picture = p.At(60, 45);
        EXPECT_EQ(Pixels(Solid(1, 1, kThumbnailColour)).At(0, 0), picture);
        for (POINT at : {POINT{0, 0}, POINT{119, 89}, POINT{60, 0}, POINT{0, 45}})
            EXPECT_EQ(frame, p.At(at.x, at.y)) << at.x << "," << at.y;
        // The thumbnail fills 12..107 and 9..80.
        const struct {
            int x, y;
            bool inside;
        } edges[] = {{11, 45, false}, {12, 45, true}, {107, 45, true}, {108, 45, false},
                     {60, 8, false},  {60, 9, true},  {60, 80, true},  {60, 81, false}};
        for (const auto& e : edges)
            EXPECT_EQ(e.inside ? picture : window, p.At(e.x, e.y)) << e.x << "," << e.y;
    }
    DeleteObject(fitted);

    HBITMAP large = Solid(160, 120, kThumbnailColour);
    EXPECT_EQ(large, FileThumbnailMaker::FitThumbnail(NULL, large, {120, 90})) << "returned unchanged";
    EXPECT_EQ(160, SizeOf(large).cx);
    DeleteObject(large);
    // Wider but not as high: centred and cut at the sides.
    HBITMAP wide = FileThumbnailMaker::FitThumbnail(NULL, Solid(200, 50, kThumbnailColour), {120, 90});
    ASSERT_TRUE(wide != NULL);
    EXPECT_EQ(120, SizeOf(wide).cx);
    {
        Pixels p(wide);
        EXPECT_EQ(p.At(60, 45), p.At(1, 45)) << "the picture reaches the frame";
        EXPECT_EQ(Shown(COLOR_WINDOW), p.At(60, 5));
    }
    DeleteObject(wide);
}

TEST(FileThumbnailMakerTest, AFileWithoutAThumbnailGivesItsIconInAFramedBitmap)
{
    CoInitialize(NULL);
    orxtest::ScratchFolder folder("thumbs");
    ASSERT_TRUE(orxtest::WriteWholeFile(folder.File("notes.txt"), "some text"));
    std::string narrow = folder.File("notes.txt");
    std::wstring path(narrow.begin(), narrow.end());
    {
        FileThumbnailMaker maker;
        HBITMAP picture = maker.GetFileBitmap(NULL, path.c_str(), {100, 80}, 32);
        ASSERT_TRUE(picture != NULL);
        EXPECT_EQ(100, SizeOf(picture).cx);
        EXPECT_EQ(80, SizeOf(picture).cy);
        {
            Pixels p(picture);
            const COLORREF window = Shown(COLOR_WINDOW);
            EXPECT_EQ(Shown(COLOR_BTNSHADOW), p.At(0, 0));
            EXPECT_EQ(window, p.At(1, 1));
            // The icon lies in 26..73 x 16..63, nothing of it outside.
            int drawn = 0;
            for (int y = 16; y < 64; ++y)
                for (int x = 26; x < 74; ++x)
                    drawn += p.At(x, y) != window;
            EXPECT_GT(drawn, 100);
            for (int x = 1; x < 26; ++x)
                EXPECT_EQ(window, p.At(x, 40)) << x;
            for (int x = 74; x < 99; ++x)
                EXPECT_EQ(window, p.At(x, 40)) << x;
        }
        DeleteObject(picture);
        EXPECT_TRUE(maker.GetFileBitmap(NULL, (path + L"-missing").c_str(), {100, 80}, 32) == NULL)
            << "no file, no picture";
    }
    CoUninitialize();
}

} // namespace
