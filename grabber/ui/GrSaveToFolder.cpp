// grabber/ui/GrSaveToFolder.cpp
#include "grabber/ui/GrSaveToFolder.h"
#include <windows.h>

namespace {

const size_t kMaxFolderText = 260;

bool IsShare(const std::wstring& path)
{
    return path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\';
}

} // namespace

std::wstring FolderFromShown(const std::wstring& shown, const std::wstring& documents, const std::wstring& documentsName)
{
    if (documents.empty() || documentsName.empty() || documents == documentsName || shown.size() < documentsName.size())
        return shown;
    if (CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, shown.c_str(), static_cast<int>(documentsName.size()),
                       documentsName.c_str(), static_cast<int>(documentsName.size())) != CSTR_EQUAL)
        return shown;
    return documents + shown.substr(documentsName.size());
}

std::wstring ReadFixedFolder(const std::wstring& shown, const std::wstring& defaultFolder,
                             const std::wstring& documents, const std::wstring& documentsName)
{
    const std::wstring text = FolderFromShown(shown.substr(0, kMaxFolderText), documents, documentsName);
    // A share is no relative path: it would land below the default folder as "server\share".
    if (text.find(L":\\") != std::wstring::npos || IsShare(text))
        return text;
    std::wstring path = defaultFolder;
    if (path.empty() || path[path.size() - 1] != L'\\')
        path += L'\\';
    path += text;
    const size_t keep = IsShare(path) ? 2 : 0;
    for (size_t doubled; (doubled = path.find(L"\\\\", keep)) != std::wstring::npos;)
        path.erase(doubled, 1);
    return path;
}
