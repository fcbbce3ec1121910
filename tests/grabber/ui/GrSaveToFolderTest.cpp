// tests/grabber/ui/GrSaveToFolderTest.cpp
#include "grabber/ui/GrSaveToFolder.h"
#include <gtest/gtest.h>
#include <string>

namespace {

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

TEST(GrSaveToFolderTest, TheFixedFolderIsReadFromTheTypedText)
{
    const std::wstring documents = L"C:\\users\\ann\\My Documents", name = L"My Documents";
    const struct {
        const char* name;
        const wchar_t* typed;
        const wchar_t* defaultFolder;
        const wchar_t* documents;
        const wchar_t* documentsName;
        const char* folder;
    } cases[] = {
        {"an absolute folder", L"D:\\grabbed\\site", L"C:\\dl", documents.c_str(), name.c_str(), "D:\\grabbed\\site"},
        {"the documents folder's name", L"My Documents\\site", L"C:\\dl", documents.c_str(), name.c_str(),
         "C:\\users\\ann\\My Documents\\site"},
        {"the name in other case", L"my documents\\site", L"C:\\dl", documents.c_str(), name.c_str(),
         "C:\\users\\ann\\My Documents\\site"},
        {"the name without the abbreviation on", L"My Documents\\site", L"C:\\dl", L"", L"",
         "C:\\dl\\My Documents\\site"},
        {"a relative folder", L"site\\pages", L"C:\\dl", documents.c_str(), name.c_str(), "C:\\dl\\site\\pages"},
        {"a default folder ending with its backslash", L"site", L"C:\\dl\\", documents.c_str(), name.c_str(),
         "C:\\dl\\site"},
        {"doubled backslashes", L"site\\\\\\pages\\\\", L"C:\\dl\\", documents.c_str(), name.c_str(),
         "C:\\dl\\site\\pages\\"},
        {"a leading backslash", L"\\site", L"C:\\dl", documents.c_str(), name.c_str(), "C:\\dl\\site"},
        {"a share stays absolute", L"\\\\server\\share\\x", L"C:\\dl", documents.c_str(), name.c_str(),
         "\\\\server\\share\\x"},
        {"below a default folder on a share", L"site\\\\a", L"\\\\nas\\dl", documents.c_str(), name.c_str(),
         "\\\\nas\\dl\\site\\a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.folder, Narrow(ReadFixedFolder(c.typed, c.defaultFolder, c.documents, c.documentsName)));
    }
}

TEST(GrSaveToFolderTest, ATextLongerThanTheEditHoldsIsCut)
{
    const std::wstring typed = L"D:\\" + std::wstring(300, L'a');
    EXPECT_EQ(260u, ReadFixedFolder(typed, L"C:\\dl", L"", L"").size());
}

} // namespace
