// platform/DialogTemplate.cpp
#include "platform/DialogTemplate.h"

namespace {
const size_t kCountWord = 4;  // after the style and extended style
}

DialogTemplate::DialogTemplate(DWORD style, short cx, short cy, const char* caption, WORD pointSize, const char* font)
{
    Dword(style | DS_SETFONT);
    Dword(0);
    Word(0);  // controls, counted by AddItem
    Word(0);
    Word(0);
    Word(static_cast<WORD>(cx));
    Word(static_cast<WORD>(cy));
    Word(0);  // no menu
    Word(0);  // the dialog class
    Text(caption);
    Word(pointSize);
    Text(font);
}

void DialogTemplate::AddItem(DWORD style, short x, short y, short cx, short cy, WORD id, WORD classAtom,
                             const char* text)
{
    if (m_words.size() % 2)
        Word(0);
    Dword(style | WS_CHILD | WS_VISIBLE);
    Dword(0);
    Word(static_cast<WORD>(x));
    Word(static_cast<WORD>(y));
    Word(static_cast<WORD>(cx));
    Word(static_cast<WORD>(cy));
    Word(id);
    Word(0xFFFF);
    Word(classAtom);
    Text(text);
    Word(0);  // no creation data
    ++m_words[kCountWord];
}

void DialogTemplate::Dword(DWORD d)
{
    Word(LOWORD(d));
    Word(HIWORD(d));
}

// Template texts are ASCII; wider characters would need a code-page conversion.
void DialogTemplate::Text(const char* text)
{
    for (; *text; ++text)
        Word(static_cast<unsigned char>(*text));
    Word(0);
}
