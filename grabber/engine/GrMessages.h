// grabber/engine/GrMessages.h
#pragma once
#include <windows.h>
#include <string>

// The engine's shared lines and boxes.

// "Unk err in Gr <place>\n" to the global error log.
void GrLogUnk(const char* place);
// Text of the system code page as wide text (paths go through the wide calls).
std::wstring GrWide(const char* text);
// The system's message for an error number.
std::string GrSystemText(DWORD error);
// "Cannot open the file ..." with the system's message, under the caption of the text id.
void GrFileBox(const char* path, DWORD error, int captionId);

// The key=value lines of project and template files.
std::string GrNumberLine(const char* key, long value);
// A line end inside the text becomes a blank: it would start a key of its own.
std::string GrTextLine(const char* key, const char* value);
// The number after "key" (the key with its '='); false when the line is another's or holds none.
bool GrNumberOf(const char* line, const char* key, long& value);
