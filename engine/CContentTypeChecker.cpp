// engine/CContentTypeChecker.cpp
#include "engine/CContentTypeChecker.h"

namespace {

const ContentCheckScript* g_script = nullptr;

} // namespace

void SetContentCheckScriptForTests(const ContentCheckScript* script)
{
    g_script = script;
}

int CContentTypeChecker::Check(const char*, const char* fileName, CString& description, BYTE& isUtf8, __int64,
                               int)
{
    if (g_script && g_script->check)
        return g_script->check(fileName, description, isUtf8);
    return 1;
}

int CContentTypeChecker::CheckEnd(const char*, const char* fileName, CString& description)
{
    description.Empty();
    if (g_script && g_script->checkEnd)
        return g_script->checkEnd(fileName, description);
    return 0;
}

int CFormatParsing::FillZipFormatStruct(void**, __int64, const char* partFileName, ChunksListItem*)
{
    if (g_script && g_script->zip)
        return g_script->zip(partFileName);
    return 1;
}
