// app/COrxFoldersTree.cpp
#include "app/COrxFoldersTree.h"
#include "foundation/FixedText.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/LanguageManager.h"
#include "foundation/SettingsKey.h"
#include "platform/mfc/CException.h"
#include <cstring>
#include <vector>

const char kFoldersTreeKey[] = "Software\\OrvexData\\FoldersTree";

namespace {

const char kMaxIdKey[] = "Software\\OrvexData\\maxID";
// Longest text value taken from a category key; a folder beyond MAX_PATH is no folder of ours.
const DWORD kMaxValueBytes = 4096;

struct BuiltIn {
    INT32 id;
    LangTextId text;
    const char* keyName;
    const char* mask;
};

// In creation order.
const BuiltIn kBuiltIns[] = {
    {kCategoryCompressed, 20508, "Compressed", "zip rar r0* r1* arj gz sit sitx sea ace bz2 7z"},
    {kCategoryDocuments, 20265, "Documents", "doc pdf ppt pps"},
    {kCategoryMusic, 20262, "Music", "mp3 wav wma mpa ram ra aac aif m4a"},
    {kCategoryPrograms, 20261, "Programs", "exe msi"},
    {kCategoryVideo, 20263, "Video", "avi mpg mpe mpeg asf wmv mov qt rm mp4 flv m4v webm ogv ogg"},
};

char FoldAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(const char* a, size_t length, const char* b)
{
    for (size_t i = 0; i < length; ++i)
        if (!b[i] || FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    return b[length] == '\0';
}

bool StartsNoCase(const char* text, const char* prefix, size_t prefixLength)
{
    for (size_t i = 0; i < prefixLength; ++i)
        if (!text[i] || FoldAscii(text[i]) != FoldAscii(prefix[i]))
            return false;
    return true;
}

HKEY OpenOrCreate(const char* path)
{
    HKEY key = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, NULL, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, NULL, &key,
                        NULL) != ERROR_SUCCESS)
        return NULL;
    return key;
}

bool ReadDword(HKEY key, const char* name, DWORD& value)
{
    DWORD type = 0, size = sizeof(value), read = 0;
    if (RegQueryValueExA(key, name, NULL, &type, reinterpret_cast<BYTE*>(&read), &size) != ERROR_SUCCESS ||
        size != sizeof(read))
        return false;
    value = read;
    return true;
}

// The value's bytes, at most kMaxValueBytes; false when missing or longer.
bool ReadBytes(HKEY key, const char* name, std::vector<BYTE>& data)
{
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, name, NULL, &type, NULL, &size) != ERROR_SUCCESS || size > kMaxValueBytes)
        return false;
    data.assign(size, 0);
    if (size && RegQueryValueExA(key, name, NULL, &type, data.data(), &size) != ERROR_SUCCESS)
        return false;
    data.resize(size);
    return true;
}

// Narrow text up to its first NUL, whether or not the value holds one.
bool ReadText(HKEY key, const char* name, CString& text)
{
    std::vector<BYTE> data;
    if (!ReadBytes(key, name, data))
        return false;
    size_t length = 0;
    while (length < data.size() && data[length])
        ++length;
    text = CString(reinterpret_cast<const char*>(data.data()), static_cast<int>(length));
    return true;
}

void ReadWideText(HKEY key, const char* name, WideString& text)
{
    std::vector<BYTE> data;
    text.Empty();
    if (!ReadBytes(key, name, data))
        return;
    std::vector<wchar_t> chars(data.size() / 2 + 1, L'\0');
    std::memcpy(chars.data(), data.data(), (data.size() / 2) * 2);
    text.Assign(chars.data());
}

void CreateOneLevel(const WideString& folder)
{
    if (!folder.IsEmpty())
        CreateDirectoryW(folder.GetText(), NULL);
}

void AddFinalBackslash(WideString& folder)
{
    int length = folder.GetLength();
    if (length && folder.GetText()[length - 1] != L'\\')
        folder.Append(L"\\");
}

} // namespace

COrxFoldersTree::COrxFoldersTree() : Visiblity(1), upgradeOffer(false)
{
    try {
        Load();
    } catch (CException* e) {
        e->Delete();
        GlobalErrorLog().Write("Unknown error during COrxFoldersTree constructor.\r\n", 1);
    } catch (...) {
        GlobalErrorLog().Write("Unknown error during COrxFoldersTree constructor.\r\n", 1);
    }
}

COrxFoldersTree::~COrxFoldersTree() {}

void COrxFoldersTree::Load()
{
    HKEY store = OpenOrCreate(kFoldersTreeKey);
    if (!store) {
        GlobalErrorLog().Write("Cannot open(/create) registry subkey during COrxFoldersTree constructor.\r\n", 1);
        return;
    }
    DWORD visible = 0;
    if (ReadDword(store, "Visiblity", visible))
        Visiblity = static_cast<int>(visible);
    DWORD subkeys = 0;
    RegQueryInfoKeyA(store, NULL, NULL, NULL, &subkeys, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
    if (subkeys) {
        char name[261];
        for (DWORD index = 0;; ++index) {
            DWORD length = sizeof(name);
            LONG rc = RegEnumKeyExA(store, index, name, &length, NULL, NULL, NULL, NULL);
            if (rc == ERROR_MORE_DATA)
                continue;
            if (rc != ERROR_SUCCESS)
                break;
            LoadSubkey(store, name);
        }
        RegCloseKey(store);
        upgradeOffer = CheckQAU();
        return;
    }
    DWORD allDeleted = 0;
    if (ReadDword(store, "AFD", allDeleted) && allDeleted == 1) {
        RegCloseKey(store);
        return;
    }
    CreateBuiltIns(store);
    RegCloseKey(store);
    Save();
}

void COrxFoldersTree::LoadSubkey(HKEY store, const char* name)
{
    CategoryRecord record;
    record.displayName = name;
    record.keyName = name;
    if (g_languageManager.languageFileInUse) {
        for (const BuiltIn& b : kBuiltIns)
            if (!record.keyName.CompareNoCase(b.keyName))
                record.displayName = GetFixedText(b.text);
    }
    HKEY key = NULL;
    if (RegCreateKeyExA(store, name, 0, NULL, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, NULL, &key, NULL) !=
        ERROR_SUCCESS)
        return;
    DWORD id = 0, remember = 0;
    bool usable = ReadText(key, "mask", record.mask);
    if (usable) {
        ReadWideText(key, "pathW", record.folder);
        CString ansi;
        if (record.folder.IsEmpty() && ReadText(key, "path", ansi))
            record.folder.AssignMultiByte(ansi, CP_ACP);
        if (record.folder.IsEmpty())
            MakeDefaultFolder(record.displayName, record.folder);
        // Id 0 marks the tree's branch nodes and downloads without a category: never a category's.
        usable = !record.folder.IsEmpty() && ReadDword(key, "ID", id) && static_cast<INT32>(id) > 0;
    }
    if (usable) {
        record.ID = static_cast<INT32>(id);
        record.rememberLastPath = ReadDword(key, "rememberLastPath", remember) && remember ? 1 : 0;
        Add(record);
    }
    RegCloseKey(key);
}

void COrxFoldersTree::CreateBuiltIns(HKEY store)
{
    WideString downloads;
    if (!GetDefaultDownloadFolder(downloads) || downloads.IsEmpty())
        return;
    bool upgrade = false;
    if (HKEY maxKey = OpenOrCreate(kMaxIdKey)) {
        DWORD maxId = 0;
        if (ReadDword(maxKey, "maxID", maxId) && static_cast<INT32>(maxId) > 1) {
            upgrade = true;
            upgradeOffer = true;
            DWORD offer = 10;
            RegSetValueExA(store, "QAUWA", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&offer), sizeof(offer));
        }
        RegCloseKey(maxKey);
    }
    AddFinalBackslash(downloads);
    for (const BuiltIn& b : kBuiltIns) {
        CategoryRecord record;
        record.ID = b.id;
        record.displayName = GetFixedText(b.text);
        record.keyName = b.keyName;
        record.mask = b.mask;
        if (upgrade) {
            record.folder = downloads;
        } else {
            WideString sub;
            sub.AssignMultiByte(b.keyName, CP_ACP);
            record.folder.Format("%s%s", downloads.GetText(), sub.GetText());
        }
        CreateOneLevel(record.folder);
        Add(record);
    }
}

bool COrxFoldersTree::MaskWordMatches(const char* word, size_t wordLength, const char* extension)
{
    const char* star = static_cast<const char*>(std::memchr(word, '*', wordLength));
    if (!star)
        return EqualNoCase(word, wordLength, extension);
    size_t prefix = static_cast<size_t>(star - word);
    return std::strlen(extension) > prefix && StartsNoCase(extension, word, prefix);
}

bool COrxFoldersTree::MaskMatches(const char* mask, const char* extension)
{
    if (!mask || !extension || !*extension)
        return false;
    const char* p = mask;
    while (*p) {
        while (*p == ' ')
            ++p;
        const char* end = p;
        while (*end && *end != ' ')
            ++end;
        if (end > p && MaskWordMatches(p, static_cast<size_t>(end - p), extension))
            return true;
        p = end;
    }
    return false;
}

bool COrxFoldersTree::FindByExtension(const char* extension, WideString& folder, int& categoryId)
{
    if (!extension || !*extension)
        return false;
    for (INT_PTR i = 0; i < GetSize(); ++i) {
        const CategoryRecord& r = GetAt(i);
        if (MaskMatches(r.mask, extension)) {
            folder = r.folder;
            categoryId = r.ID;
            return true;
        }
    }
    return false;
}

bool COrxFoldersTree::FindByFileName(const wchar_t* fileName, CString& displayName, int& categoryId)
{
    if (!fileName || !*fileName)
        return false;
    const wchar_t* dot = wcsrchr(fileName, L'.');
    if (!dot)
        return false;
    char extension[MAX_PATH] = "";
    if (!WideCharToMultiByte(CP_ACP, 0, dot + 1, -1, extension, sizeof(extension) - 1, NULL, NULL))
        return false;
    for (INT_PTR i = 0; i < GetSize(); ++i) {
        const CategoryRecord& r = GetAt(i);
        if (MaskMatches(r.mask, extension)) {
            displayName = r.displayName;
            categoryId = r.ID;
            return true;
        }
    }
    return false;
}

int COrxFoldersTree::GetNewID() const
{
    int largest = 0;
    for (INT_PTR i = 0; i < GetSize(); ++i)
        if (GetAt(i).ID > largest)
            largest = GetAt(i).ID;
    return largest + 1 < 100 ? 100 : largest + 1;
}

int COrxFoldersTree::FindIndexByID(int id) const
{
    for (INT_PTR i = 0; i < GetSize(); ++i)
        if (GetAt(i).ID == id)
            return static_cast<int>(i);
    return -1;
}

bool COrxFoldersTree::GetNameByID(int id, CString& displayName) const
{
    int index = FindIndexByID(id);
    if (index < 0)
        return false;
    displayName = GetAt(index).displayName;
    return true;
}

bool COrxFoldersTree::IsNameUsable(const char* name, int skipIndex) const
{
    if (!name || !*name || std::strchr(name, '\\'))
        return false;
    for (INT_PTR i = 0; i < GetSize(); ++i) {
        if (i == skipIndex)
            continue;
        const CategoryRecord& r = GetAt(i);
        if (!r.displayName.CompareNoCase(name) || !r.keyName.CompareNoCase(name))
            return false;
    }
    return true;
}

void COrxFoldersTree::Save()
{
    HKEY store = OpenOrCreate(kFoldersTreeKey);
    if (!store) {
        GlobalErrorLog().Write("Cannot open(/create) registry key during COrxFoldersTree::Save().\r\n", 1);
        return;
    }
    for (INT_PTR i = 0; i < GetSize(); ++i) {
        CategoryRecord& r = ElementAt(i);
        if (r.keyName.IsEmpty())
            r.keyName = r.displayName;
        HKEY key = NULL;
        if (RegCreateKeyExA(store, r.keyName, 0, NULL, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, NULL, &key, NULL) !=
            ERROR_SUCCESS) {
            GlobalErrorLog().Write("Cannot open(/create) registry subkey during COrxFoldersTree::Save().\r\n", 1);
            continue;
        }
        DWORD id = static_cast<DWORD>(r.ID), remember = r.rememberLastPath;
        RegSetValueExA(key, "ID", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&id), sizeof(id));
        RegSetValueExA(key, "mask", 0, REG_SZ, reinterpret_cast<const BYTE*>(r.mask.GetString()),
                       static_cast<DWORD>(r.mask.GetLength() + 1));
        RegSetValueExA(key, "pathW", 0, REG_NONE, reinterpret_cast<const BYTE*>(r.folder.GetText()),
                       static_cast<DWORD>(2 * (r.folder.GetLength() + 1)));
        RegSetValueExA(key, "rememberLastPath", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&remember),
                       sizeof(remember));
        RegCloseKey(key);
    }
    RegCloseKey(store);
}

void COrxFoldersTree::DeleteItem(int id)
{
    HKEY store = OpenOrCreate(kFoldersTreeKey);
    if (!store) {
        GlobalErrorLog().Write("Cannot open(/create) registry key during COrxFoldersTree::DeleteItem().\r\n", 1);
        return;
    }
    int index = FindIndexByID(id);
    if (index < 0) {
        RegCloseKey(store);
        return;
    }
    const CategoryRecord& r = GetAt(index);
    RegDeleteKeyA(store, r.keyName.IsEmpty() ? r.displayName.GetString() : r.keyName.GetString());
    RemoveAt(index);
    if (GetSize() == 0) {
        DWORD one = 1;
        RegSetValueExA(store, "AFD", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
    }
    RegCloseKey(store);
    Save();
}

void COrxFoldersTree::SetVisiblity(int flag)
{
    Visiblity = flag;
    HKEY store = OpenOrCreate(kFoldersTreeKey);
    if (!store) {
        GlobalErrorLog().Write("Cannot open(/create) registry key during COrxFoldersTree::SetVisiblity().\r\n", 1);
        return;
    }
    DWORD value = static_cast<DWORD>(flag);
    RegSetValueExA(store, "Visiblity", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(store);
}

bool COrxFoldersTree::CheckQAU()
{
    HKEY store = OpenOrCreate(kFoldersTreeKey);
    if (!store) {
        GlobalErrorLog().Write("Cannot open(/create) registry key during COrxFoldersTree::CheckQAU().\r\n", 1);
        return false;
    }
    DWORD value = 0;
    bool offer = ReadDword(store, "QAUWA", value) && value == 10;
    RegCloseKey(store);
    return offer;
}

void COrxFoldersTree::DeleteQAU()
{
    upgradeOffer = false;
    HKEY store = OpenOrCreate(kFoldersTreeKey);
    if (!store) {
        GlobalErrorLog().Write("Cannot open(/create) registry key during COrxFoldersTree::DeleteQAU().\r\n", 1);
        return;
    }
    RegDeleteValueA(store, "QAUWA");
    RegCloseKey(store);
}

void COrxFoldersTree::MakeDefaultFolder(const char* displayName, WideString& folder)
{
    WideString downloads;
    if (!GetDefaultDownloadFolder(downloads) || downloads.IsEmpty())
        return;
    AddFinalBackslash(downloads);
    folder = downloads;
    for (const BuiltIn& b : kBuiltIns) {
        if (displayName && !std::strcmp(displayName, GetFixedText(b.text))) {
            WideString sub;
            sub.AssignMultiByte(b.keyName, CP_ACP);
            folder.Format("%s%s", downloads.GetText(), sub.GetText());
            break;
        }
    }
    CreateOneLevel(folder);
}
