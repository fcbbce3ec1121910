// tests/platform/MessageBoxSeamTest.cpp
#include "platform/MessageBoxSeam.h"
#include <gtest/gtest.h>
#include <string>

namespace {

struct Seen {
    HWND owner = NULL;
    std::string text, caption;
    UINT flags = 0;
    int calls = 0;
};

TEST(MessageBoxSeamTest, HandlerAnswersNarrowAndWideBoxes)
{
    Seen seen;
    HWND owner = reinterpret_cast<HWND>(0x4321);
    {
        ScopedMessageBoxHandler handler([&](HWND o, const char* text, const char* caption, UINT flags) {
            seen.owner = o;
            seen.text = text;
            seen.caption = caption;
            seen.flags = flags;
            ++seen.calls;
            return IDNO;
        });
        EXPECT_EQ(IDNO, OrxMessageBox(owner, "Question?", "Orvex", MB_YESNO | MB_ICONQUESTION));
        EXPECT_EQ(owner, seen.owner);
        EXPECT_EQ("Question?", seen.text);
        EXPECT_EQ("Orvex", seen.caption);
        EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONQUESTION), seen.flags);

        // Without a wide handler the wide box reaches the narrow one in the ANSI code page.
        EXPECT_EQ(IDNO, OrxMessageBoxW(NULL, L"caf\x00e9", L"Orvex", MB_OK));
        EXPECT_EQ("caf\xe9", seen.text);
        EXPECT_EQ(2, seen.calls);

        MessageBoxHandlerW previous = SetMessageBoxHandlerW(
            [&](HWND, const wchar_t* text, const wchar_t*, UINT) { return text[0] == L'\x4e2d' ? IDRETRY : IDABORT; });
        EXPECT_FALSE(previous);
        EXPECT_EQ(IDRETRY, OrxMessageBoxW(NULL, L"\x4e2d", L"Orvex", MB_OK));
        EXPECT_EQ(2, seen.calls) << "the wide handler answers wide boxes";
        SetMessageBoxHandlerW(nullptr);
    }
    // The scope restored the handler it replaced (none).
    MessageBoxHandler restored = SetMessageBoxHandler(nullptr);
    EXPECT_FALSE(restored);
}

} // namespace
