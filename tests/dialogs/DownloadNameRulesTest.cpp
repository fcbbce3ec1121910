// tests/dialogs/DownloadNameRulesTest.cpp
#include "dialogs/DownloadNameRules.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class FakeCategories : public DownloadCategories {
public:
    FakeCategories()
    {
        m_items.push_back({5, L"Documents", L"C:\\Docs", true});
        m_items.push_back({6, L"Archives", L"C:\\Zips\\", false});
    }
    bool FindByExtension(const std::wstring& extension, CategoryInfo& out) override
    {
        const wchar_t* masks[] = {L"pdf", L"zip"};
        for (size_t i = 0; i < m_items.size(); ++i)
            if (SameTextNoCase(extension, masks[i]))
                return out = m_items[i], true;
        return false;
    }
    bool FindByName(const std::wstring& name, CategoryInfo& out) override
    {
        for (const CategoryInfo& c : m_items)
            if (c.name == name)
                return out = c, true;
        return false;
    }
    bool FindById(int id, CategoryInfo& out) override
    {
        for (const CategoryInfo& c : m_items)
            if (c.id == id)
                return out = c, true;
        return false;
    }
    std::vector<std::wstring> Names() override { return {L"Documents", L"Archives"}; }
    void UpdateSavePath(int, bool, const std::wstring&) override {}

private:
    std::vector<CategoryInfo> m_items;
};

enum Step { kNone, kType, kChoose, kRedirect, kDisposition, kDispositionSameExt };

struct Case {
    const char* what;
    const wchar_t* givenName;
    const wchar_t* givenFolder;
    Step first;
    const wchar_t* firstArg;
    Step then;
    const wchar_t* thenArg;
    const wchar_t* path;
    int category;
};

void Apply(DownloadNameRules& rules, Step step, const wchar_t* arg)
{
    switch (step) {
    case kNone: break;
    case kType: rules.TypedPath(arg); break;
    case kChoose: rules.ChooseCategory(arg); break;
    case kRedirect: rules.AddressChanged(arg, arg); break;
    case kDisposition: rules.FileNameFromServer(arg, 0); break;
    case kDispositionSameExt: rules.FileNameFromServer(arg, 0x40); break;
    }
}

// The default local name of every case is C:\Downloads\get.php, category 0.
TEST(DownloadNameRulesTest, CategoryFolderAndNameRules)
{
    const Case cases[] = {
        {"nothing handed over", L"", L"", kNone, L"", kNone, L"", L"C:\\Downloads\\get.php", 0},
        {"given name by mask", L"report.pdf", L"", kNone, L"", kNone, L"", L"C:\\Docs\\report.pdf", 5},
        {"given folder beats the category's", L"report.pdf", L"D:\\Given", kNone, L"", kNone, L"",
         L"D:\\Given\\report.pdf", 5},
        {"given folder only", L"", L"D:\\Given\\", kNone, L"", kNone, L"", L"D:\\Given\\get.php", 0},
        {"given name without category", L"x.unknown", L"", kNone, L"", kNone, L"", L"C:\\Downloads\\x.unknown", 0},
        {"redirect picks the category", L"", L"", kNone, L"", kRedirect, L"setup.zip", L"C:\\Zips\\setup.zip", 6},
        {"redirect after typing keeps the folder", L"", L"", kType, L"D:\\Mine\\custom.bin", kRedirect, L"setup.zip",
         L"D:\\Mine\\setup.zip", 0},
        {"redirect after choosing keeps the category", L"", L"", kChoose, L"Documents", kRedirect, L"setup.zip",
         L"C:\\Docs\\setup.zip", 5},
        {"redirect with ? changes nothing", L"", L"", kNone, L"", kRedirect, L"download.php?id=1",
         L"C:\\Downloads\\get.php", 0},
        {"redirect without extension", L"", L"", kNone, L"", kRedirect, L"download", L"C:\\Downloads\\get.php", 0},
        {"redirect to the same extension", L"", L"", kNone, L"", kRedirect, L"other.PHP", L"C:\\Downloads\\get.php",
         0},
        {"redirect with a given folder", L"", L"D:\\Given", kNone, L"", kRedirect, L"setup.zip",
         L"D:\\Given\\setup.zip", 6},
        {"server name after typing", L"", L"", kType, L"D:\\Mine\\custom.bin", kDisposition, L"real.pdf",
         L"D:\\Mine\\real.pdf", 0},
        {"server name, flag 0x40, same extension", L"", L"", kNone, L"", kDispositionSameExt, L"other.php",
         L"C:\\Downloads\\get.php", 0},
        {"server name, flag 0x40, other extension", L"", L"", kNone, L"", kDispositionSameExt, L"real.pdf",
         L"C:\\Docs\\real.pdf", 5},
        {"typed relative name, doubled backslash", L"", L"", kType, L"sub\\\\name.zip", kNone, L"",
         L"C:\\Downloads\\sub\\name.zip", 6},
        {"typed full path", L"", L"", kType, L"\\\\server\\share\\a.pdf", kNone, L"", L"\\\\server\\share\\a.pdf", 5},
        {"chosen category moves the file", L"", L"", kChoose, L"Archives", kNone, L"", L"C:\\Zips\\get.php", 6},
        {"General chosen", L"report.pdf", L"", kChoose, L"General", kNone, L"", L"C:\\Downloads\\report.pdf", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeCategories categories;
        DownloadNameRules rules(&categories, L"General", L"C:\\Downloads");
        rules.givenName = c.givenName;
        rules.givenFolder = c.givenFolder;
        rules.Initialise(L"C:\\Downloads\\get.php", 0, false);
        Apply(rules, c.first, c.firstArg);
        Apply(rules, c.then, c.thenArg);
        EXPECT_EQ(std::wstring(c.path), rules.localPath);
        EXPECT_EQ(c.category, rules.categoryId);
    }
}

TEST(DownloadNameRulesTest, ListSelectionAndRememberBoxFollowTheCategory)
{
    FakeCategories categories;
    DownloadNameRules rules(&categories, L"General", L"C:\\Downloads");
    rules.rememberLastSave = false;
    rules.givenName = L"a.pdf";
    rules.Initialise(L"C:\\Downloads\\get.php", 0, false);
    EXPECT_EQ(L"Documents", rules.selectedCategory);
    EXPECT_TRUE(rules.rememberBox);
    rules.TypedPath(L"C:\\x\\b.txt");
    EXPECT_EQ(L"General", rules.selectedCategory);
    EXPECT_FALSE(rules.rememberBox);
    EXPECT_EQ(L"C:\\x\\b.txt", rules.localPath);  // typing never moves the file
    EXPECT_TRUE(rules.userEditedName);
}

TEST(DownloadNameRulesTest, PreviewOnlyForZipNames)
{
    FakeCategories categories;
    DownloadNameRules rules(&categories, L"General", L"C:\\Downloads");
    rules.Initialise(L"C:\\Downloads\\get.php", 0, false);
    const struct {
        const wchar_t* typed;
        bool preview;
    } cases[] = {{L"C:\\a.zip", true}, {L"C:\\a.ZIP", true}, {L"C:\\a.rar", false}, {L"C:\\zip", false}};
    for (const auto& c : cases) {
        rules.TypedPath(c.typed);
        EXPECT_EQ(c.preview, rules.ShowsPreview());
    }
}

TEST(DownloadNameRulesTest, PersonalFolderShownByItsLastComponent)
{
    FakeCategories categories;
    DownloadNameRules rules(&categories, L"General", L"C:\\Downloads");
    rules.personalFolder = L"C:\\Users\\me\\Documents";
    rules.Initialise(L"C:\\Users\\me\\Documents\\a.txt", 0, false);
    EXPECT_EQ(L"Documents\\a.txt", rules.ShownPath());
    rules.TypedPath(L"Documents\\b.txt");
    EXPECT_EQ(L"C:\\Users\\me\\Documents\\b.txt", rules.localPath);
}

// Every change of the name from outside passes the unique-name step and counts a generation, so
// that a late icon of the old name is dropped.
TEST(DownloadNameRulesTest, ServerNamesMadeUniqueAndCounted)
{
    FakeCategories categories;
    DownloadNameRules rules(&categories, L"General", L"C:\\Downloads");
    std::vector<std::wstring> asked;
    rules.makeUnique = [&](std::wstring& path) {
        asked.push_back(path);
        path.insert(path.rfind(L'.'), L"_1");
    };
    rules.Initialise(L"C:\\Downloads\\get.php", 0, false);
    EXPECT_TRUE(rules.AddressChanged(L"setup.zip", L"setup.zip"));
    EXPECT_EQ(L"C:\\Zips\\setup_1.zip", rules.localPath);
    EXPECT_EQ(1, rules.generation);
    EXPECT_FALSE(rules.AddressChanged(L"x.php?y", L"x.php"));
    EXPECT_EQ(1, rules.generation);
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ(L"C:\\Zips\\setup.zip", asked[0]);
}

} // namespace
