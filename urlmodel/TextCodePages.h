// urlmodel/TextCodePages.h
#pragma once
#include <windows.h>

// False for pure ASCII; otherwise true only when the whole text is well-formed UTF-8 lead and
// continuation bytes (1 to 4 byte sequences) that do not end inside a sequence.
bool IsUtf8Text(const char* text);

// Replaces the UTF-8 text in place by its form in the code page, only when the conversion round-trips
// to the same wide text and the result is not longer than the text (its buffer may be no larger).
void ConvertUtf8ToCodePage(char* text, UINT codePage);
