// urlmodel/ContentTypeTable.cpp
#include "urlmodel/ContentTypeTable.h"
#include "platform/mfc/CException.h"
#include <cstdio>
#include <cstring>

const char kCheckedTypePrefix[] = "orxcheckedtype/";

namespace {

const size_t kMaxCheckedExtension = 16;

// Each line gives one row for every pair of its types ('|'-separated) and extensions
// (blank-separated, type by type); '*' marks a primary row.  "#A02-A19" stands for a numbered run.
struct BuiltInLine {
    const char* types;
    const char* extensions;
};

const BuiltInLine kBuiltInLines[] = {
    {"application/octet-stream", "EXE"},
    {"application/zip", "ZIP*"},
    {"application/x-zip-compressed", "ZIP*"},
    {"application/x-rar-compressed", "RAR*"},
    {"application/x-rar", "RAR*"},
    {"application/x-rar-compressed", "#R00-R19"},
    {"application/x-gtar", "TAR*"},
    {"application/x-tar", "TAR*"},
    {"application/x-compressed", "ARJ* LHZ A01 A00 #A02-A19"},
    {"application/x-compress", "Z*"},
    {"application/x-gzip", "GZ* GZIP*"},
    {"application/msword", "DOC*"},
    {"application/gzip", "GZ*"},
    {"application/x-aim", "PLJ*"},
    {"video/avi|video/msvideo|video/x-msvideo|application/x-troff-msvideo", "AVI*"},
    {"audio/mp3|audio/mpeg|audio/x-mpeg", "MP3*"},
    {"video/mpeg", "MPG* MPEG*"},
    {"video/x-mpeg", "MPG* MPEG"},
    {"video/mpg", "MPG* MPEG*"},
    {"video/x-mpg", "MPG* MPEG"},
    {"video/quicktime", "MOV* QT"},
    {"video/x-ms-asf", "ASF*"},
    {"video/x-ms-wmv", "WMV*"},
    {"image/tiff", "TIF* TIFF"},
    {"application/pdf", "PDF*"},
    {"audio/wav|audio/x-wav", "WAV*"},
    {"audio/x-ms-wma", "WMA*"},
    {"application/x-msdownload", "EXE* MSI"},
    {"video/x-flv|video/flv", "flv*"},
    {"image/bmp|image/x-bmp|image/x-windows-bmp", "bmp*"},
    {"image/gif", "gif*"},
    {"image/jpg|image/x-jpg", "jpg*"},
    {"image/jpeg", "jpg* jpeg jpe jfif"},
    {"image/pjpeg", "jpg* jpeg jpe jfif"},
    {"image/png|image/x-png", "png*"},
    {"image/x-icon", "ico*"},
    {"application/x-shockwave-flash", "swf*"},
    {"application/x-msdownload", "BIN"},
    {"video/mpeg|video/x-mpeg|video/x-mpg|video/mpg", "VOB"},
    {"audio/x-pn-realaudio", "RAM* RM* RA RMVB"},
    {"application/x-zip-compressed|application/zip-compressed|application/zip", "IPA XPI DOCX XLSX IPSW EPUB"},
    {"video/m4v", "M4V*"},
    {"application/x-quicktimeplayer", "MOV M4V"},
    {"video/mp4|video/mpg4|video/x-mpg4|video/x-mp4", "MP4*"},
    {"video/x-ms-asf", "AVI WMV WMA"},
    {"application/x-javascript|text/javascript", "JS*"},
    {"text/css", "CSS*"},
};

void AddRow(CArray<ContentTypeEntry>& list, const char* contentType, const char* extension, int primary)
{
    ContentTypeEntry entry;
    entry.contentType = contentType;
    entry.extension = extension;
    entry.primary = primary;
    list.Add(entry);
}

// One extension word of a line: "EXT", "EXT*" or a run "#R00-R19" (prefix letter, two digits).
void AddWord(CArray<ContentTypeEntry>& list, const CString& type, const CString& word)
{
    if (word[0] == '#') {
        char letter = word[1];
        int first = (word[2] - '0') * 10 + (word[3] - '0');
        int last = (word[6] - '0') * 10 + (word[7] - '0');
        for (int n = first; n <= last; ++n) {
            char extension[4];
            std::snprintf(extension, sizeof(extension), "%c%02d", letter, n);
            AddRow(list, type, extension, 0);
        }
        return;
    }
    if (word[word.GetLength() - 1] == '*')
        AddRow(list, type, word.Left(word.GetLength() - 1), 1);
    else
        AddRow(list, type, word, 0);
}

void AddLine(CArray<ContentTypeEntry>& list, const BuiltInLine& line)
{
    CString types(line.types);
    int typeStart = 0;
    while (typeStart <= types.GetLength()) {
        int typeEnd = types.Find('|', typeStart);
        if (typeEnd < 0)
            typeEnd = types.GetLength();
        CString type = types.Mid(typeStart, typeEnd - typeStart);
        CString words(line.extensions);
        int wordStart = 0;
        while (wordStart < words.GetLength()) {
            int wordEnd = words.Find(' ', wordStart);
            if (wordEnd < 0)
                wordEnd = words.GetLength();
            AddWord(list, type, words.Mid(wordStart, wordEnd - wordStart));
            wordStart = wordEnd + 1;
        }
        typeStart = typeEnd + 1;
    }
}

// An extension the system's lists give must stay an extension once it ends a local name.
bool IsPlainExtension(const char* extension)
{
    if (!*extension)
        return false;
    for (const char* p = extension; *p; ++p) {
        if (static_cast<unsigned char>(*p) < ' ' || std::strchr("\\/:*?\"<>|.", *p))
            return false;
    }
    return true;
}

bool IsRarVolumeExtension(const char* extension)
{
    return (extension[0] == 'r' || extension[0] == 'R') && extension[1] >= '0' && extension[1] <= '9' &&
           extension[2] >= '0' && extension[2] <= '9' && extension[3] == 0;
}

// Enumerates the subkeys of root\path by index until the enumeration fails; each one that has
// the value gives a row (primary 1).  extensionKeys: the subkey is ".ext" and the value a type;
// otherwise the subkey is the type and the value ".ext".
void ReadRegistryList(HKEY root, const char* path, const char* valueName, bool extensionKeys,
                      CArray<ContentTypeEntry>& list)
{
    if (!root)
        return;
    HKEY key = NULL;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    DWORD subKeys = 0;
    if (RegQueryInfoKeyA(key, NULL, NULL, NULL, &subKeys, NULL, NULL, NULL, NULL, NULL, NULL, NULL) !=
            ERROR_SUCCESS ||
        subKeys == 0) {
        RegCloseKey(key);
        return;
    }
    char name[261];
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = sizeof(name);
        if (RegEnumKeyExA(key, index, name, &nameLength, NULL, NULL, NULL, NULL) != ERROR_SUCCESS)
            break;
        if (extensionKeys && name[0] != '.')
            continue;
        HKEY sub = NULL;
        if (RegOpenKeyExA(key, name, 0, KEY_QUERY_VALUE, &sub) != ERROR_SUCCESS)
            continue;
        char value[261] = "";
        DWORD size = sizeof(value) - 1;
        DWORD type = 0;
        LONG rc = RegQueryValueExA(sub, valueName, NULL, &type, reinterpret_cast<BYTE*>(value), &size);
        RegCloseKey(sub);
        if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
            continue;
        value[size < sizeof(value) ? size : sizeof(value) - 1] = 0;
        if (extensionKeys && IsPlainExtension(name + 1))
            AddRow(list, value, name + 1, 1);
        else if (!extensionKeys && value[0] == '.' && IsPlainExtension(value + 1))
            AddRow(list, name, value + 1, 1);
    }
    RegCloseKey(key);
}

} // namespace

ContentTypeTable::ContentTypeTable() : m_rarVolumesAdded(0)
{
    Build(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes", HKEY_CLASSES_ROOT, "MIME\\Database\\Content Type");
}

ContentTypeTable::~ContentTypeTable()
{
    m_builtIn.RemoveAll();
    m_classes.RemoveAll();
    m_mimeDatabase.RemoveAll();
}

void ContentTypeTable::Build(HKEY classesRoot, const char* classesPath, HKEY mimeRoot, const char* mimePath)
{
    try {
        AddBuiltInRows();
        ReadRegistryList(classesRoot, classesPath, "Content Type", true, m_classes);
        ReadRegistryList(mimeRoot, mimePath, "Extension", false, m_mimeDatabase);
    } catch (CException* e) {
        e->Delete();
    }
}

void ContentTypeTable::AddBuiltInRows()
{
    for (size_t i = 0; i < sizeof(kBuiltInLines) / sizeof(kBuiltInLines[0]); ++i)
        AddLine(m_builtIn, kBuiltInLines[i]);
}

void ContentTypeTable::AddRarVolumeRows()
{
    for (int n = 20; n <= 99; ++n) {
        char extension[4];
        std::snprintf(extension, sizeof(extension), "R%02d", n);
        AddRow(m_builtIn, "application/x-rar-compressed", extension, 0);
    }
    m_rarVolumesAdded = 1;
}

bool ContentTypeTable::HasRow(const CArray<ContentTypeEntry>& list, const char* contentType, const char* extension)
{
    for (INT_PTR i = 0; i < list.GetSize(); ++i) {
        if (list[i].contentType.CompareNoCase(contentType) == 0 && list[i].extension.CompareNoCase(extension) == 0)
            return true;
    }
    return false;
}

const ContentTypeEntry* ContentTypeTable::FirstRow(const CArray<ContentTypeEntry>& list, const char* contentType,
                                                   bool primaryOnly)
{
    for (INT_PTR i = 0; i < list.GetSize(); ++i) {
        if ((!primaryOnly || list[i].primary) && list[i].contentType.CompareNoCase(contentType) == 0)
            return &list[i];
    }
    return NULL;
}

bool ContentTypeTable::SplitCheckedType(const char* contentType, CString& extension)
{
    const size_t prefixLength = sizeof(kCheckedTypePrefix) - 1;
    if (!contentType || std::strncmp(contentType, kCheckedTypePrefix, prefixLength) != 0)
        return false;
    const char* text = contentType + prefixLength;
    size_t length = 0;
    for (; text[length]; ++length) {
        const char c = text[length];
        const bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (length >= kMaxCheckedExtension || !alphanumeric)
            return false;
    }
    if (length == 0)
        return false;
    extension = text;
    return true;
}

bool ContentTypeTable::HasCheckedTypePrefix(const char* contentType)
{
    return contentType && _strnicmp(contentType, kCheckedTypePrefix, sizeof(kCheckedTypePrefix) - 1) == 0;
}

bool ContentTypeTable::MatchesExtension(const char* contentType, const char* extension, TypeOrigin origin)
{
    if (!contentType || !extension)
        return true;
    CSingleLock lock(&m_matchLock, TRUE);
    try {
        if (!m_rarVolumesAdded && IsRarVolumeExtension(extension)) {
            // Extension lookups read the built-in list while it may move.
            CSingleLock extensionLock(&m_extensionLock, TRUE);
            AddRarVolumeRows();
        }
        CString checked;
        const bool isChecked = origin == kFromSniffing && SplitCheckedType(contentType, checked);
        // A pseudo type from outside, or one not in the sniffing's own form, is no type.
        if (!isChecked && HasCheckedTypePrefix(contentType))
            return true;
        if (isChecked) {
            if (checked.CompareNoCase(extension) == 0)
                return true;
            for (INT_PTR i = 0; i < m_builtIn.GetSize(); ++i) {
                const ContentTypeEntry& row = m_builtIn[i];
                if (row.primary && row.extension.CompareNoCase(checked) == 0 &&
                    HasRow(m_builtIn, row.contentType, extension))
                    return true;
            }
            return false;
        }
        if (HasRow(m_builtIn, contentType, extension) || HasRow(m_mimeDatabase, contentType, extension) ||
            HasRow(m_classes, contentType, extension))
            return true;
        return _stricmp(contentType, "application/octet-stream") == 0 || _stricmp(contentType, "text/plain") == 0;
    } catch (CException* e) {
        e->Delete();
        return true;
    }
}

bool ContentTypeTable::GetExtension(const char* contentType, CString& extension, TypeOrigin origin)
{
    if (!contentType)
        return false;
    CSingleLock lock(&m_extensionLock, TRUE);
    try {
        CString checked;
        if (origin == kFromSniffing && SplitCheckedType(contentType, checked)) {
            extension = checked;
            return true;
        }
        if (HasCheckedTypePrefix(contentType))
            return false;
        if (_stricmp(contentType, "application/octet-stream") == 0 || _stricmp(contentType, "text/plain") == 0)
            return false;
        if (_stricmp(contentType, "text/html") == 0) {
            extension = "htm";
            return true;
        }
        const ContentTypeEntry* row = FirstRow(m_mimeDatabase, contentType, false);
        if (!row)
            row = FirstRow(m_builtIn, contentType, true);
        if (!row)
            row = FirstRow(m_classes, contentType, false);
        if (!row)
            return false;
        extension = row->extension;
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

ContentTypeTable& GetContentTypeTable()
{
    static ContentTypeTable table;
    return table;
}
