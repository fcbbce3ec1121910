// grabber/engine/GrSettingsBlock.cpp
// The settings block of project and template files: one key=value line per setting.
#include "grabber/engine/Gr.h"
#include "grabber/engine/GrMessages.h"
#include "grabber/links/UrlToolkit.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool FlagOf(const char* line, const char* key, BYTE& flag)
{
    long value = 0;
    if (!GrNumberOf(line, key, value))
        return false;
    flag = value ? 1 : 0;
    return true;
}

// A count taken only within its range: a file that lies keeps the old value.
void BoundedOf(const char* line, const char* key, long low, long high, long& out)
{
    long value = 0;
    if (GrNumberOf(line, key, value) && value >= low && value <= high)
        out = value;
}

} // namespace

bool GetLineValue(const char* line, const char* key, CString& out)
{
    const size_t length = std::strlen(key);
    if (!line || std::strncmp(line, key, length) != 0)
        return false;
    const char* value = line + length;
    const size_t end = std::strcspn(value, "\r\n");
    if (end == 0)
        return false;
    out = CString(value, static_cast<int>(end));
    return true;
}

// The block's text of a UTF-8 folder; empty when the conversion yields nothing.
static std::string Utf8Of(const WideString& text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.GetText(), -1, NULL, 0, NULL, NULL);
    if (size <= 1)
        return std::string();
    std::string utf8(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.GetText(), -1, &utf8[0], size, NULL, NULL);
    utf8.resize(size - 1);
    return utf8;
}

std::string Gr::SettingsText()
{
    const GrabberSettings& s = settings;
    const auto flag = [](BYTE value) { return value ? 1L : 0L; };
    const struct {
        const char* key;
        long value;
    } head[] = {{"nEATSTF", s.nEATSTF},     {"nDATSTF", s.nDATSTF},          {"wholeSite", flag(s.wholeSite)},
                {"nLevel", s.nLevel},       {"nLevelOS", s.nLevelOS},        {"allSOMD", flag(s.allSOMD)},
                {"igPp", flag(s.igPp)},     {"dwnlAO", flag(s.dwnlAO)},      {"dntAddMrrs", flag(s.dntAddMrrs)},
                {"dnp", flag(s.dnp)},       {"prJava", flag(s.prJava)},      {"goTSF", flag(s.goTSF)},
                {"includeFilter", s.includeFilter}, {"excludeFilter", s.excludeFilter},
                {"autoAdd", flag(s.autoAdd)}, {"useDescr", flag(s.useDescr)}, {"useIEC", flag(s.useIEC)},
                {"saveMode", s.saveMode}};
    std::string out;
    for (const auto& row : head)
        out += GrNumberLine(row.key, row.value);
    if (s.saveMode == 1)
        out += GrNumberLine("category", s.category);
    if (s.saveMode == 2) {
        // The folder is written as UTF-8 whatever the system's code page.
        const std::string folder = Utf8Of(s.wsaveto);
        if (!folder.empty())
            out += GrTextLine("wsaveto", folder.c_str());
        out += GrNumberLine("usesubf", flag(s.usesubf));
    }
    out += GrNumberLine("replHtmlLnk", flag(s.replHtmlLnk)) + GrNumberLine("overwrEx", flag(s.overwrEx));
    out += GrNumberLine("useMinSz", flag(s.useMinSz));
    if (s.useMinSz)
        out += GrNumberLine("minSzA", s.minSzA) + GrNumberLine("minSzU", s.minSzU);
    out += GrNumberLine("useMaxSz", flag(s.useMaxSz));
    if (s.useMaxSz)
        out += GrNumberLine("maxSzA", s.maxSzA) + GrNumberLine("maxSzU", s.maxSzU);
    const struct {
        const char* useKey;
        BYTE use;
        const char* key;
        const MaskList& masks;
    } lists[] = {{"useIncSP", s.useIncSP, "incSP", s.incSP},
                 {"useExcSP", s.useExcSP, "excSP", s.excSP},
                 {"useIncFP", s.useIncFP, "incFP", s.incFP},
                 {"useExcFP", s.useExcFP, "excFP", s.excFP}};
    for (const auto& list : lists) {
        out += GrNumberLine(list.useKey, flag(list.use));
        if (list.use)
            out += GrTextLine(list.key, list.masks.sourceText);
    }
    return out;
}

void Gr::SaveSTF(FILE* file)
{
    try {
        const std::string text = SettingsText();
        std::fwrite(text.data(), 1, text.size(), file);
    } catch (...) {
        GrLogUnk("SaveSTF");
    }
}

void Gr::ApplySettingsLine(const char* line)
{
    GrabberSettings& s = settings;
    const struct {
        const char* key;
        BYTE* flag;
    } flags[] = {{"igPp=", &s.igPp},         {"allSOMD=", &s.allSOMD},       {"wholeSite=", &s.wholeSite},
                 {"dnp=", &s.dnp},           {"prJava=", &s.prJava},         {"dntAddMrrs=", &s.dntAddMrrs},
                 {"goTSF=", &s.goTSF},       {"autoAdd=", &s.autoAdd},       {"useDescr=", &s.useDescr},
                 {"useIEC=", &s.useIEC},     {"usesubf=", &s.usesubf},       {"dwnlAO=", &s.dwnlAO},
                 {"replHtmlLnk=", &s.replHtmlLnk}, {"overwrEx=", &s.overwrEx}, {"useMinSz=", &s.useMinSz},
                 {"useMaxSz=", &s.useMaxSz}, {"useIncSP=", &s.useIncSP},     {"useExcSP=", &s.useExcSP},
                 {"useIncFP=", &s.useIncFP}, {"useExcFP=", &s.useExcFP}};
    for (const auto& f : flags)
        if (FlagOf(line, f.key, *f.flag))
            return;
    // Counts within what a crawl can run; amounts never negative; units and modes of the table.
    BoundedOf(line, "nEATSTF=", 1, 1000, s.nEATSTF);
    BoundedOf(line, "nDATSTF=", 1, 1000, s.nDATSTF);
    BoundedOf(line, "nLevel=", 0, 0x7FFFFFFF, s.nLevel);
    BoundedOf(line, "nLevelOS=", 0, 0x7FFFFFFF, s.nLevelOS);
    BoundedOf(line, "saveMode=", 0, 2, s.saveMode);
    BoundedOf(line, "category=", 0, 0x7FFFFFFF, s.category);
    BoundedOf(line, "minSzA=", 0, 0x7FFFFFFF, s.minSzA);
    BoundedOf(line, "minSzU=", 0, 3, s.minSzU);
    BoundedOf(line, "maxSzA=", 0, 0x7FFFFFFF, s.maxSzA);
    BoundedOf(line, "maxSzU=", 0, 3, s.maxSzU);
    CString text;
    if (GetLineValue(line, "saveto=", text))
        s.wsaveto.AssignMultiByte(text, CP_ACP);
    if (GetLineValue(line, "wsaveto=", text))
        s.wsaveto.AssignMultiByte(text, CP_UTF8);
    long id = 0;
    if (GrNumberOf(line, "includeFilter=", id) && s.TakeIncludeFilter(id))
        s.UpdateIncludeInForce();
    if (GrNumberOf(line, "excludeFilter=", id))
        s.TakeExcludeFilter(id);
    const struct {
        const char* key;
        MaskList& masks;
    } lists[] = {{"incSP=", s.incSP}, {"excSP=", s.excSP}, {"incFP=", s.incFP}, {"excFP=", s.excFP}};
    for (const auto& list : lists)
        if (GetLineValue(line, list.key, text))
            list.masks.Parse(text);
}

void Gr::EndSettings()
{
    settings.UpdateExcludeInForce();
    settings.UpdateSizeLimits();
}

void Gr::ReadSFF(FILE* file, int bufferLength, char* buffer)
{
    try {
        // The rest of a line longer than the buffer is no line of its own.
        bool lineStart = true;
        while (bufferLength > 1 && std::fgets(buffer, bufferLength, file)) {
            const bool whole = std::strchr(buffer, '\n') != NULL;
            const bool take = lineStart;
            lineStart = whole;
            if (!take)
                continue;
            if (std::strncmp(buffer, "<data>", 6) == 0)
                break;
            ApplySettingsLine(buffer);
        }
        EndSettings();
    } catch (...) {
        GrLogUnk("ReadSFF");
    }
}
