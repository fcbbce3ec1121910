// dialogs/DownloadNameRules.h
#pragma once
#include <functional>
#include <string>
#include <vector>

// A download category as the Download File Info dialog needs it.
struct CategoryInfo {
    int id = 0;
    std::wstring name;
    std::wstring folder;  // the category's save folder
    bool remember = false;
};

// The categories of the main window (COrxFoldersTree) as the dialog reads them.
class DownloadCategories {
public:
    virtual ~DownloadCategories() {}
    // The extension without its dot.
    virtual bool FindByExtension(const std::wstring& extension, CategoryInfo& out) = 0;
    virtual bool FindByName(const std::wstring& name, CategoryInfo& out) = 0;
    virtual bool FindById(int id, CategoryInfo& out) = 0;
    virtual std::vector<std::wstring> Names() = 0;
    // The remember flag and, with it set, the save folder of a category, then the categories saved.
    virtual void UpdateSavePath(int id, bool remember, const std::wstring& folder) = 0;
};

// Splits "C:\dir\name.ext" into "C:\dir\", "name", ".ext" (empty parts when absent).
void SplitLocalPath(const std::wstring& path, std::wstring& folder, std::wstring& name, std::wstring& extension);
// The extension with its dot of a file name or path, "" when none.
std::wstring ExtensionOf(const std::wstring& path);
bool SameTextNoCase(const std::wstring& a, const std::wstring& b);

// How the Download File Info dialog derives the category, the folder and the name of a new
// download from what was handed over, what the server says and what the user did.
class DownloadNameRules {
public:
    DownloadNameRules(DownloadCategories* categories, const std::wstring& generalName,
                      const std::wstring& defaultFolder);

    // The first path from the default local name with folder (already unique).  makeUniqueAgain:
    // the request flags ask for a unique name after the given name or folder was applied.
    void Initialise(const std::wstring& defaultPath, int categoryOfDownload, bool makeUniqueAgain);

    // The user typed in the path edit.
    void TypedPath(const std::wstring& text);
    // The user picked a category in the list.
    void ChooseCategory(const std::wstring& name);
    // A redirect: the server's file name taken from the new address, and the local name made
    // from it.  False when nothing but the address changes.
    bool AddressChanged(const std::wstring& serverFileName, const std::wstring& newName);
    // A file name from the server (Content-Disposition).  requestFlags 0x40: a name with the
    // same extension as the path is ignored.
    bool FileNameFromServer(const std::wstring& name, unsigned long requestFlags);
    // A name derived from the content type.
    void NameFromContentType(const std::wstring& name) { TakeServerName(name); }

    void ApplyCategoryByExtension(const std::wstring& extension, const std::wstring& fileName, bool rebuild);
    void SelectCategory(const std::wstring& name, bool rebuild);

    // The text of the path edit: the "Personal" folder shown as its last component.
    std::wstring ShownPath() const;
    // The path from the edit's text, the last component of "Personal" turned back into the folder.
    std::wstring PathFromShown(const std::wstring& text) const;
    bool ShowsPreview() const;

    // Inputs
    std::wstring givenName;
    std::wstring givenFolder;
    std::wstring personalFolder;  // the user's "Personal" shell folder, empty when not known
    bool rememberLastSave = false;
    // Makes a path unique against the downloads and the files on disk.
    std::function<void(std::wstring& path)> makeUnique;

    // State
    std::wstring localPath;
    int categoryId = 0;
    std::wstring selectedCategory;  // the list's selection
    bool rememberBox = false;
    bool userEditedName = false;
    bool userChoseCategory = false;
    int generation = 0;  // grows with every name change

private:
    void TakeServerName(const std::wstring& name);
    void UniqueNameStep();
    static std::wstring Join(const std::wstring& folder, const std::wstring& name);

    DownloadCategories* m_categories;
    std::wstring m_generalName;
    std::wstring m_defaultFolder;
};
