// foundation/LanguageManagerFiles.cpp
// The language files: listing, header, body, and the context-menu texts written for the add-ons.
#include "foundation/LanguageManager.h"
#include "foundation/FixedText.h"
#include "platform/TextHelpers.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <utility>

namespace {

const int kHeaderLineChars = 63;
const int kBodyLineChars = 2047;

class TextFile {
public:
    explicit TextFile(const char* path) : m_file(std::fopen(path, "rt")) {}
    ~TextFile()
    {
        if (m_file)
            std::fclose(m_file);
    }
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    FILE* Get() const { return m_file; }

private:
    FILE* m_file;
};

// A plain file name of the Languages folder: a downloaded language file must not point the help
// viewer at another folder, a stream or a device ("NUL.chm", "COM1").
bool IsPlainFileName(const char* name)
{
    size_t length = std::strlen(name);
    if (length == 0 || name[length - 1] == '.' || name[length - 1] == ' ')  // also "." and ".."
        return false;
    for (const char* p = name; *p; ++p)
        if (static_cast<unsigned char>(*p) < 0x20 || std::strchr("\\/:*?\"<>|", *p))
            return false;
    return !IsDeviceName(name, length);
}

// The row path of one help-file header line, or empty.
CString HelpFilePath(const char* line, const char* drive, const char* folder)
{
    const char* eq = std::strchr(line, '=');
    if (!eq || !drive || !folder)
        return CString();
    char name[kHeaderLineChars + 1];
    if (std::sscanf(eq + 1, "%63s", name) != 1 || !IsPlainFileName(name))
        return CString();
    CString path;
    path.Format("%s%sLanguages\\%s", drive, folder, name);
    return path;
}

// Kind and id of a body line; false for lines that carry no text (header, comments, blanks).
bool ParseLineKey(const char* line, int* kind, int* id)
{
    if (std::sscanf(line, "%d", id) == 1) {
        *kind = kFixedTextPlainLine;
        return true;
    }
    if (line[0] == 'm' && std::sscanf(line + 1, "%d", id) == 1) {
        *kind = kFixedTextPopupLine;
        return true;
    }
    if (line[0] == 't' && std::sscanf(line + 1, "%d", id) == 1) {
        *kind = kFixedTextTooltipLine;
        return true;
    }
    return false;
}

// Each escape over the whole text before the next one: "\\\\n" ends as a backslash and a line feed.
void DecodeEscapes(CString& text)
{
    text.Replace("\\r", "\r");
    text.Replace("\\n", "\n");
    text.Replace("\\\"", "\"");
    text.Replace("\\'", "'");
    text.Replace("\\\\", "\\");
}

// Lookups take the first entry of an id, so a repeated id adds nothing: a file of many repeated
// lines costs one entry per id.
void AddEntry(CArray<LangTableEntry>& table, std::set<int>& ids, int id, const CString& text)
{
    if (!ids.insert(id).second)
        return;
    LangTableEntry entry;
    entry.text = text;
    entry.id = id;
    table.Add(entry);
}

// The header's language id: hexadecimal, 1 to 0xFFFF (a LANGID); the text after it in *rest.
bool ParseLanguageId(const char* text, DWORD* langId, const char** rest)
{
    char* end = NULL;
    unsigned long value = std::strtoul(text, &end, 16);
    if (end == text || value == 0 || value > 0xFFFF)
        return false;
    *langId = static_cast<DWORD>(value);
    *rest = end;
    return true;
}

} // namespace

void LanguageManager::EnumLanguageFiles()
{
    languageList.RemoveAll();
    CString drive;
    CString folder;
    if (!GetProgramDriveAndFolder(drive, folder))
        return;
    CString pattern;
    pattern.Format("%s%sLanguages\\orx_*.lng", (LPCSTR)drive, (LPCSTR)folder);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        CString path;
        path.Format("%s%sLanguages\\%s", (LPCSTR)drive, (LPCSTR)folder, found.cFileName);
        AddLanguageFile(path, drive, folder);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

void LanguageManager::AddLanguageFile(const char* path, const char* drive, const char* folder)
{
    if (!IsFullPath(path))
        return;
    TextFile file(path);
    if (!file.Get())
        return;
    char line[kHeaderLineChars + 1];
    if (!std::fgets(line, sizeof(line), file.Get()) || std::strncmp(line, "lang", 4) != 0)
        return;
    const char* eq = std::strchr(line + 4, '=');
    DWORD langId = 0;
    const char* rest = NULL;
    char name[kHeaderLineChars + 1];
    if (!eq || !ParseLanguageId(eq + 1, &langId, &rest) || std::sscanf(rest, "%63s", name) != 1 ||
        langId == LanguageManager::kEnglish)
        return;
    // Help paths only below a full program folder.
    CString base = CString(drive ? drive : "") + (folder ? folder : "");
    if (!IsFullPath(base))
        drive = folder = NULL;

    LanguageRow row;
    row.filePath = path;
    row.displayName = name;
    row.langId = langId;
    for (int i = 0; i < 5 && std::fgets(line, sizeof(line), file.Get()); ++i) {
        if (std::strncmp(line, "tips", 4) == 0)
            row.tipsFile = HelpFilePath(line, drive, folder);
        else if (std::strncmp(line, "help", 4) == 0)
            row.helpFile = HelpFilePath(line, drive, folder);
        else if (std::strncmp(line, "tutor", 5) == 0)
            row.tutorialFile = HelpFilePath(line, drive, folder);
        else if (std::strncmp(line, "grabberhelp", 11) == 0)
            row.grabberHelpFile = HelpFilePath(line, drive, folder);
        else if (std::strncmp(line, "schedulerhelp", 13) == 0)
            row.schedulerHelpFile = HelpFilePath(line, drive, folder);
    }
    languageList.Add(row);
}

void LanguageManager::LoadLanguageFile()
{
    if (!languageFileInUse)
        return;
    TextFile file(languageFile);
    if (!file.Get())
        return;
    controlTable.RemoveAll();
    popupTable.RemoveAll();
    tooltipTable.RemoveAll();
    std::set<int> controlIds, popupIds, tooltipIds;
    // The last good line of each fixed text, applied once the file is read: a file that repeats an
    // id must not make a stored copy per line.  Keyed by id and by whether it is the popup twin of 34033.
    std::map<std::pair<int, bool>, std::pair<int, CString>> fixedTexts;

    char line[kBodyLineChars + 1];
    while (std::fgets(line, sizeof(line), file.Get())) {
        int kind = 0;
        int id = 0;
        if (!ParseLineKey(line, &kind, &id))
            continue;
        const char* eq = std::strchr(line, '=');
        if (!eq)
            continue;
        CString text(eq + 1);
        int length = text.GetLength();
        if (length > 0 && text[length - 1] == '\n') {
            --length;
            if (length > 0 && text[length - 1] == '\r')
                --length;
            text = text.Left(length);
        }
        DecodeEscapes(text);
        if (IsFixedTextId(id) && CheckFixedTextLine(kind, id, text))
            fixedTexts[std::make_pair(id, id == 34033 && kind == kFixedTextPopupLine)] = std::make_pair(kind, text);
        if (!LanguageLineEntersTable(id))
            continue;
        if (kind == kFixedTextPopupLine)
            AddEntry(popupTable, popupIds, id, text);
        else if (kind == kFixedTextTooltipLine)
            AddEntry(tooltipTable, tooltipIds, id, text);
        else
            AddEntry(controlTable, controlIds, id, text);
    }
    for (const auto& fixed : fixedTexts)
        ApplyFixedText(fixed.second.first, fixed.first.first, fixed.second.second);
    RebuildTellFriendLink();
    WriteMenuExtTexts();
}

void LanguageManager::WriteMenuExtTexts()
{
    static const struct {
        const char* name;
        LangTextId id;
    } kValues[] = {
        {"ffdownl1_str", 20810},     {"ffdownlAll_str", 20816},    {"ffdownlFLV_str", 20812},
        {"ffdownl10FLV_str", 20813}, {"ffdownlppFLV_str", 20811},  {"ffdownlFLVa_str", 20814},
        {"ffdownl10FLVa_str", 20815},
    };
    HKEY key = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\OrvexData\\menuExt", 0, NULL, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE, NULL, &key, NULL) != ERROR_SUCCESS)
        return;
    for (size_t i = 0; i < sizeof(kValues) / sizeof(kValues[0]); ++i) {
        const char* text = GetFixedText(kValues[i].id);
        RegSetValueExA(key, kValues[i].name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                       static_cast<DWORD>(std::strlen(text) + 1));
    }
    RegCloseKey(key);
}
