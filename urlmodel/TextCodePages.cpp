// urlmodel/TextCodePages.cpp
#include "urlmodel/TextCodePages.h"
#include <cstring>
#include <cwchar>

namespace {
const int kMaxUnits = 2000;
}

bool IsUtf8Text(const char* text)
{
    if (!text)
        return false;
    const unsigned char* p = (const unsigned char*)text;
    bool high = false;
    while (*p) {
        unsigned char c = *p++;
        if (c < 0x80)
            continue;
        high = true;
        int follow;
        if ((c & 0xE0) == 0xC0)
            follow = 1;
        else if ((c & 0xF0) == 0xE0)
            follow = 2;
        else if ((c & 0xF8) == 0xF0)
            follow = 3;
        else
            return false;
        for (; follow > 0; --follow, ++p) {
            if ((*p & 0xC0) != 0x80)
                return false;  // also the terminator inside a sequence
        }
    }
    return high;
}

void ConvertUtf8ToCodePage(char* text, UINT codePage)
{
    if (!text || !*text)
        return;
    wchar_t wide[kMaxUnits + 1];
    int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide, kMaxUnits);
    if (units <= 0)
        return;
    char converted[kMaxUnits + 1];
    int bytes = WideCharToMultiByte(codePage, 0, wide, -1, converted, kMaxUnits, NULL, NULL);
    if (bytes <= 0)
        return;
    wchar_t back[kMaxUnits + 1];
    int backUnits = MultiByteToWideChar(codePage, 0, converted, -1, back, kMaxUnits);
    if (backUnits != units || std::wmemcmp(wide, back, units) != 0)
        return;
    // The caller's buffer is known to hold the text itself, no more.
    if (std::strlen(converted) > std::strlen(text))
        return;
    std::strcpy(text, converted);
}
