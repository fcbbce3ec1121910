// options/DialogFields.h
#pragma once
#include <windows.h>
#include <string>
#include "platform/mfc/CString.h"

// A server field that takes any script: the template's edit is hidden and a Unicode edit of the
// new id stands in its place and tab order.  Only on NT; where it cannot be made the template's
// edit is shown again.  The Unicode edit, or null.
HWND ReplaceWithUnicodeEdit(HWND dialog, int ansiId, int newId);

// The text of the field (the Unicode edit, else the template's edit read in the system code
// page), at most maxChars characters.
std::wstring ReadFieldText(HWND unicodeEdit, HWND dialog, int ansiId, int maxChars);

// The narrow form of a typed address, as addresses are narrowed everywhere (WideUrlToAnsi, 2000
// bytes); empty when it does not fit.
CString NarrowAddress(const std::wstring& text);

// Drop-down lists of fixed texts.
void FillComboBox(HWND list, const char* const* items, size_t count);
// Selects the entry of exactly the text, the first entry when none has it.
void SelectComboText(HWND list, const char* text);
// The selected entry's text (at most 31 bytes), empty when none.
CString ComboText(HWND list);

// The language file's text of the id when one is in use and has it, else the English text.
CString LanguageTextOr(int id, const char* english);

// Rows of a list view found by their item data: the row with the data (-1 when it is gone), and
// the data of the row of the selection mark (0 without one).
int ListRowOfData(HWND list, LPARAM data);
LPARAM ListMarkedData(HWND list);
