// foundation/FixedText.h
#pragma once

// Numeric id of a text the user sees.
typedef int LangTextId;

// The current text of a fixed-text id; empty until the first language selection.
const char* GetFixedText(LangTextId id);
