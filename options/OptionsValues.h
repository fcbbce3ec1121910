// options/OptionsValues.h
#pragma once
#include <windows.h>
#include "platform/mfc/CString.h"

// Values of the settings key as the options pages read and write them: bounded reads of outside
// data, DWORDs kept apart from "missing".

// A REG_SZ of at most maxBytes (its terminator included); false when missing or of another type.
// An unterminated value is cut at the bound.
bool ReadOptionText(const char* name, DWORD maxBytes, CString& text);
// A REG_DWORD of four bytes; false when missing or of another form.
bool ReadOptionDword(const char* name, DWORD& value);
// Writes the text as REG_SZ; an empty text deletes the value.
void WriteOrDeleteOptionText(const char* name, const char* text);
