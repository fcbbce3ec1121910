// dialogs/DownloadNameRules.cpp
#include "dialogs/DownloadNameRules.h"
#include <windows.h>

void SplitLocalPath(const std::wstring& path, std::wstring& folder, std::wstring& name, std::wstring& extension)
{
    size_t slash = path.find_last_of(L"\\/:");
    folder = slash == std::wstring::npos ? L"" : path.substr(0, slash + 1);
    std::wstring file = slash == std::wstring::npos ? path : path.substr(slash + 1);
    size_t dot = file.rfind(L'.');
    name = dot == std::wstring::npos ? file : file.substr(0, dot);
    extension = dot == std::wstring::npos ? L"" : file.substr(dot);
}

std::wstring ExtensionOf(const std::wstring& path)
{
    std::wstring folder, name, extension;
    SplitLocalPath(path, folder, name, extension);
    return extension;
}

bool SameTextNoCase(const std::wstring& a, const std::wstring& b)
{
    return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, a.c_str(), static_cast<int>(a.size()), b.c_str(),
                          static_cast<int>(b.size())) == CSTR_EQUAL;
}

DownloadNameRules::DownloadNameRules(DownloadCategories* categories, const std::wstring& generalName,
                                     const std::wstring& defaultFolder)
    : m_categories(categories), m_generalName(generalName), m_defaultFolder(defaultFolder)
{
}

std::wstring DownloadNameRules::Join(const std::wstring& folder, const std::wstring& name)
{
    if (folder.empty() || folder.back() == L'\\')
        return folder + name;
    return folder + L"\\" + name;
}

void DownloadNameRules::Initialise(const std::wstring& defaultPath, int categoryOfDownload, bool makeUniqueAgain)
{
    localPath = defaultPath;
    categoryId = categoryOfDownload;
    if (!givenName.empty() || !givenFolder.empty()) {
        std::wstring folder, name, extension;
        SplitLocalPath(defaultPath, folder, name, extension);
        std::wstring fileName = name + extension;
        std::wstring categoryFolder;
        if (!givenName.empty()) {
            fileName = givenName;
            CategoryInfo found;
            std::wstring ext = ExtensionOf(givenName);
            if (m_categories && !ext.empty() && m_categories->FindByExtension(ext.substr(1), found)) {
                categoryId = found.id;
                categoryFolder = found.folder;
            } else {
                categoryId = 0;
                categoryFolder = m_defaultFolder;
            }
        }
        if (!givenFolder.empty())
            folder = givenFolder;
        else if (!categoryFolder.empty())
            folder = categoryFolder;
        localPath = Join(folder, fileName);
        if (makeUniqueAgain && makeUnique)
            makeUnique(localPath);
    }
    CategoryInfo category;
    std::wstring name = m_generalName;
    if (categoryId != 0 && m_categories && m_categories->FindById(categoryId, category))
        name = category.name;
    selectedCategory = name;
    SelectCategory(name, false);
}

void DownloadNameRules::SelectCategory(const std::wstring& name, bool rebuild)
{
    CategoryInfo found;
    std::wstring folder;
    if (m_categories && m_categories->FindByName(name, found)) {
        categoryId = found.id;
        folder = found.folder;
        rememberBox = found.remember;
    } else {
        categoryId = 0;
        folder = m_defaultFolder;
        rememberBox = rememberLastSave;
    }
    if (rebuild) {
        std::wstring oldFolder, oldName, extension;
        SplitLocalPath(localPath, oldFolder, oldName, extension);
        localPath = Join(folder, oldName + extension);
    }
}

void DownloadNameRules::ApplyCategoryByExtension(const std::wstring& extension, const std::wstring& fileName,
                                                 bool rebuild)
{
    std::wstring bare = !extension.empty() && extension[0] == L'.' ? extension.substr(1) : extension;
    CategoryInfo found;
    std::wstring folder = m_defaultFolder;
    std::wstring name = m_generalName;
    if (m_categories && !bare.empty() && m_categories->FindByExtension(bare, found)) {
        categoryId = found.id;
        folder = found.folder;
        name = found.name;
    } else {
        categoryId = 0;
    }
    if (rebuild)
        localPath = Join(folder, fileName);
    if (name != selectedCategory) {
        selectedCategory = name;
        SelectCategory(name, rebuild);
    }
}

void DownloadNameRules::ChooseCategory(const std::wstring& name)
{
    userChoseCategory = true;
    selectedCategory = name;
    SelectCategory(name, true);
}

std::wstring DownloadNameRules::PathFromShown(const std::wstring& shown) const
{
    std::wstring text = shown;
    size_t slash = personalFolder.find_last_of(L'\\');
    if (!personalFolder.empty() && slash != std::wstring::npos && slash + 1 < personalFolder.size()) {
        std::wstring last = personalFolder.substr(slash + 1);
        if (text.size() >= last.size() && SameTextNoCase(text.substr(0, last.size()), last))
            text = personalFolder + text.substr(last.size());
    }
    return text;
}

void DownloadNameRules::TypedPath(const std::wstring& shown)
{
    std::wstring text = PathFromShown(shown);
    if (text.find(L":\\") != std::wstring::npos || (!text.empty() && text[0] == L'\\')) {
        localPath = text;
    } else {
        std::wstring path = Join(m_defaultFolder, text);
        size_t doubled;
        while ((doubled = path.find(L"\\\\")) != std::wstring::npos)
            path.erase(doubled, 1);
        localPath = path;
    }
    if (!userChoseCategory) {
        std::wstring folder, name, extension;
        SplitLocalPath(localPath, folder, name, extension);
        ApplyCategoryByExtension(extension, name + extension, false);
    }
    userEditedName = true;
}

std::wstring DownloadNameRules::ShownPath() const
{
    size_t slash = personalFolder.find_last_of(L'\\');
    if (personalFolder.empty() || slash == std::wstring::npos || slash + 1 >= personalFolder.size())
        return localPath;
    std::wstring last = personalFolder.substr(slash + 1);
    std::wstring shown = localPath;
    for (size_t at = 0; (at = shown.find(personalFolder, at)) != std::wstring::npos; at += last.size())
        shown.replace(at, personalFolder.size(), last);
    return shown;
}

bool DownloadNameRules::ShowsPreview() const
{
    return SameTextNoCase(ExtensionOf(localPath), L".zip");
}

bool DownloadNameRules::AddressChanged(const std::wstring& serverFileName, const std::wstring& newName)
{
    std::wstring serverExtension = ExtensionOf(serverFileName);
    if (serverExtension.empty() || serverFileName.find(L'?') != std::wstring::npos)
        return false;
    if (SameTextNoCase(ExtensionOf(localPath), serverExtension))
        return false;
    TakeServerName(newName);
    return true;
}

bool DownloadNameRules::FileNameFromServer(const std::wstring& name, unsigned long requestFlags)
{
    std::wstring extension = ExtensionOf(name);
    std::wstring current = ExtensionOf(localPath);
    if ((requestFlags & 0x40) && !extension.empty() && !current.empty() && SameTextNoCase(extension, current))
        return false;
    TakeServerName(name);
    return true;
}

void DownloadNameRules::TakeServerName(const std::wstring& name)
{
    if (!userEditedName && !userChoseCategory) {
        if (givenFolder.empty()) {
            ApplyCategoryByExtension(ExtensionOf(name), name, true);
            UniqueNameStep();
            return;
        }
        ApplyCategoryByExtension(ExtensionOf(name), name, false);
    }
    std::wstring folder, oldName, extension;
    SplitLocalPath(localPath, folder, oldName, extension);
    localPath = folder + name;
    UniqueNameStep();
}

void DownloadNameRules::UniqueNameStep()
{
    if (makeUnique)
        makeUnique(localPath);
    ++generation;
}
