// grabber/engine/GrMessages.cpp
#include "grabber/engine/GrMessages.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/WideString.h"
#include "platform/OrxMessageBox.h"
#include "platform/mfc/CString.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

void GrLogUnk(const char* place)
{
    const std::string line = std::string("Unk err in Gr ") + place + "\n";
    GlobalErrorLog().Write(line.c_str(), 1);
}

std::wstring GrWide(const char* text)
{
    WideString wide;
    wide.AssignMultiByte(text, CP_ACP);
    return wide.GetText();
}

std::string GrSystemText(DWORD error)
{
    char text[512] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, error, 0, text, sizeof(text),
                   NULL);
    return text;
}

void GrFileBox(const char* path, DWORD error, int captionId)
{
    CString text;
    text.Format(GetFixedText(20621), path, GrSystemText(error).c_str());
    OrxMessageBox(NULL, text, GetFixedText(captionId), MB_OK | MB_ICONWARNING);
}

std::string GrNumberLine(const char* key, long value)
{
    char text[96];
    std::snprintf(text, sizeof(text), "%s=%ld\r\n", key, value);
    return text;
}

std::string GrTextLine(const char* key, const char* value)
{
    std::string text = value ? value : "";
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return std::string(key) + "=" + text + "\r\n";
}

bool GrNumberOf(const char* line, const char* key, long& value)
{
    const size_t length = std::strlen(key);
    if (!line || std::strncmp(line, key, length) != 0)
        return false;
    char* end = NULL;
    const long number = std::strtol(line + length, &end, 10);
    if (end == line + length)
        return false;
    value = number;
    return true;
}
