// foundation/FixedText.cpp
#include "foundation/FixedText.h"

const char* GetFixedText(LangTextId)
{
    return "";
}
