// foundation/FixedText.h
#pragma once

// Numeric id of a text the user sees.
typedef int LangTextId;

// Kinds of language file lines: "<id>=", "m<id>=" (popup title), "t<id>=" (tooltip).
enum FixedTextLineKind { kFixedTextPlainLine = 0, kFixedTextPopupLine = 1, kFixedTextTooltipLine = 2 };

// The current text of a fixed-text id; empty until the first language selection and for ids that
// are no fixed texts.  Any thread may read.  A returned pointer stays valid until the process ends,
// also across language switches, but it may no longer be the current text.
const char* GetFixedText(LangTextId id);

// Id 34033 has a second entry, the title of the tray menu's speed-limiter popup (key m34033,
// English "Speed Limiter"); GetFixedText(34033) is its first command.  Empty for every other id.
const char* GetFixedPopupText(LangTextId id);

// The writers below run on the user-interface thread only.

// Every entry to its English default, except 20442 and 20443, whose defaults the web links code
// sets with SetFixedText.
void ResetFixedTextsToEnglish();

// One line of a language file, already split and unescaped (text null counts as empty).  Sets the
// entry the id and kind name and returns whether the line must still enter the language manager's
// table of its kind.  A text whose printf conversions differ from those of the English default in
// number, order or argument type, or that holds %n, a '*' width or precision or one above 32,
// leaves the entry as it is and writes one line to the global error log; the return value stays the
// same.  The empty text and the mail link texts 20442-20444, which are never used as formats, are
// taken as they are.  In 20156 the size may be "%I64d" or "%ld": its user formats it as text.
bool ApplyFixedTextLine(int kind, int id, const char* text);

// ApplyFixedTextLine's check alone: true when the line may replace the entry of a fixed-text id;
// a refused line writes its log line here.
bool CheckFixedTextLine(int kind, int id, const char* text);
// Whether the id names a fixed text, and whether a language file line with the id enters the
// language manager's table of its kind (what ApplyFixedTextLine returns for it).
bool IsFixedTextId(LangTextId id);
bool LanguageLineEntersTable(int id);

// Sets the entry of a fixed-text id to the text as it is; ids that are no fixed texts are ignored.
void SetFixedText(LangTextId id, const char* text);
