// app/COrxFoldersTree.h
#pragma once
#include <windows.h>
#include "engine/DownloadUi.h"
#include "foundation/WideString.h"
#include "platform/mfc/CArray.h"
#include "platform/mfc/CString.h"

// One download category.
struct CategoryRecord {
    INT32 ID = 0;
    CString displayName;
    CString keyName;  // the registry subkey; empty: the display name
    CString mask;     // extensions without dots, one blank between them; a word may end in "*"
    WideString folder;
    BYTE rememberLastPath = 0;
};

// Built-in category ids.
enum BuiltInCategory {
    kCategoryPrograms = 1,
    kCategoryMusic = 2,
    kCategoryVideo = 3,
    kCategoryDocuments = 5,
    kCategoryCompressed = 7,
};

// The store of all categories under HKCU\Software\OrvexData\FoldersTree, in load or creation
// order.  User-interface thread only.
class COrxFoldersTree : public CArray<CategoryRecord>, public CategoryFolders {
public:
    // Loads the store; creates the built-in categories on a first start.
    COrxFoldersTree();
    ~COrxFoldersTree() override;

    bool FindByExtension(const char* extension, WideString& folder, int& categoryId) override;
    bool FindByFileName(const wchar_t* fileName, CString& displayName, int& categoryId);
    int GetNewID() const;
    bool GetNameByID(int id, CString& displayName) const;
    // The index of the category, -1 when none has the id.
    int FindIndexByID(int id) const;
    void Save();
    void DeleteItem(int id);
    void SetVisiblity(int flag);
    bool CheckQAU();
    void DeleteQAU();
    void MakeDefaultFolder(const char* displayName, WideString& folder);

    // Whether a mask word matches the extension (ANSI text, ASCII letters without case).
    static bool MaskWordMatches(const char* word, size_t wordLength, const char* extension);
    static bool MaskMatches(const char* mask, const char* extension);
    // Whether the name may name a category beside the others: no "\" (it would nest as a key)
    // and none of the other categories (skipIndex aside) has it as display or key name, ignoring
    // case (two would share one key).
    bool IsNameUsable(const char* name, int skipIndex) const;

    int Visiblity;
    bool upgradeOffer;

private:
    void Load();
    void LoadSubkey(HKEY store, const char* name);
    void CreateBuiltIns(HKEY store);
};

extern const char kFoldersTreeKey[];  // "Software\\OrvexData\\FoldersTree"
