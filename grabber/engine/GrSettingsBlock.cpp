// grabber/engine/GrSettingsBlock.cpp
// The settings block of project and template files: one key=value line per setting.
#include "grabber/engine/Gr.h"
#include "foundation/GlobalErrorLog.h"
#include "grabber/links/UrlToolkit.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string Line(const char* key, long value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%s=%ld\r\n", key, value);
    return text;
}

// A text on one line: a line end inside it would start a key of its own.
std::string TextLine(const char* key, const char* value)
{
    std::string text = value ? value : "";
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return std::string(key) + "=" + text + "\r\n";
}

// The number of a "key=" line; false when the line is another key's or holds no number.
bool NumberOf(const char* line, const char* key, long& value)
{
    const size_t length = std::strlen(key);
    if (std::strncmp(line, key, length) != 0)
        return false;
    char* end = NULL;
    const long number = std::strtol(line + length, &end, 10);
    if (end == line + length)
        return false;
    value = number;
    return true;
}

bool FlagOf(const char* line, const char* key, BYTE& flag)
{
    long value = 0;
    if (!NumberOf(line, key, value))
        return false;
    flag = value ? 1 : 0;
    return true;
}

// A count taken only within its range: a file that lies keeps the old value.
void BoundedOf(const char* line, const char* key, long low, long high, long& out)
{
    long value = 0;
    if (NumberOf(line, key, value) && value >= low && value <= high)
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

std::string Gr::SettingsText()
{
    const GrabberSettings& s = settings;
    std::string out;
    out += Line("nEATSTF", s.nEATSTF) + Line("nDATSTF", s.nDATSTF) + Line("wholeSite", s.wholeSite ? 1 : 0);
    out += Line("nLevel", s.nLevel) + Line("nLevelOS", s.nLevelOS) + Line("allSOMD", s.allSOMD ? 1 : 0);
    out += Line("igPp", s.igPp ? 1 : 0) + Line("dwnlAO", s.dwnlAO ? 1 : 0) + Line("dntAddMrrs", s.dntAddMrrs ? 1 : 0);
    out += Line("dnp", s.dnp ? 1 : 0) + Line("prJava", s.prJava ? 1 : 0) + Line("goTSF", s.goTSF ? 1 : 0);
    out += Line("includeFilter", s.includeFilter) + Line("excludeFilter", s.excludeFilter);
    out += Line("autoAdd", s.autoAdd ? 1 : 0) + Line("useDescr", s.useDescr ? 1 : 0) + Line("useIEC", s.useIEC ? 1 : 0);
    out += Line("saveMode", s.saveMode);
    if (s.saveMode == 1)
        out += Line("category", s.category);
    if (s.saveMode == 2) {
        // The key holds UTF-8 whatever the system's code page.
        WideString wide(s.wsaveto);
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide.GetText(), -1, NULL, 0, NULL, NULL);
        std::string utf8(size > 0 ? size : 1, '\0');
        if (size > 0)
            WideCharToMultiByte(CP_UTF8, 0, wide.GetText(), -1, &utf8[0], size, NULL, NULL);
        utf8.resize(std::strlen(utf8.c_str()));
        if (!utf8.empty())
            out += TextLine("wsaveto", utf8.c_str());
        out += Line("usesubf", s.usesubf ? 1 : 0);
    }
    out += Line("replHtmlLnk", s.replHtmlLnk ? 1 : 0) + Line("overwrEx", s.overwrEx ? 1 : 0);
    out += Line("useMinSz", s.useMinSz ? 1 : 0);
    if (s.useMinSz)
        out += Line("minSzA", s.minSzA) + Line("minSzU", s.minSzU);
    out += Line("useMaxSz", s.useMaxSz ? 1 : 0);
    if (s.useMaxSz)
        out += Line("maxSzA", s.maxSzA) + Line("maxSzU", s.maxSzU);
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
        out += Line(list.useKey, list.use ? 1 : 0);
        if (list.use)
            out += TextLine(list.key, list.masks.sourceText);
    }
    return out;
}

void Gr::SaveSTF(FILE* file)
{
    try {
        const std::string text = SettingsText();
        std::fwrite(text.data(), 1, text.size(), file);
    } catch (...) {
        GlobalErrorLog().Write("Unk err in Gr SaveSTF\n", 1);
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
    if (NumberOf(line, "includeFilter=", id) && s.TakeIncludeFilter(id))
        s.UpdateIncludeInForce();
    if (NumberOf(line, "excludeFilter=", id))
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
        GlobalErrorLog().Write("Unk err in Gr ReadSFF\n", 1);
    }
}
