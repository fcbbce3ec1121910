// tests/app/COrxFoldersTreeTest.cpp
#include "app/COrxFoldersTree.h"
#include "foundation/FixedText.h"
#include "foundation/LanguageManager.h"
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <shlwapi.h>
#include <string>

namespace {

std::string Bytes(const void* data, size_t size)
{
    return std::string(static_cast<const char*>(data), size);
}

std::string WideBytes(const std::wstring& text)
{
    return Bytes(text.c_str(), 2 * (text.size() + 1));
}

std::string Subkey(const char* name)
{
    return std::string(kFoldersTreeKey) + "\\" + name;
}

void SetValue(const std::string& path, const char* name, DWORD type, const std::string& data)
{
    HKEY key = NULL;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key,
                                             NULL));
    RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()));
    RegCloseKey(key);
}

void SetDword(const std::string& path, const char* name, DWORD value)
{
    SetValue(path, name, REG_DWORD, Bytes(&value, sizeof(value)));
}

class COrxFoldersTreeTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_registry.IsActive());
        ResetFixedTextsToEnglish();
        CloseGlobalOrxRegKeyForTests();
        SetValue("Software\\OrvexData", "orxvers", REG_SZ, std::string("6.05", 5));
        std::wstring folder = Wide(m_downloads.Path());
        SetValue("Software\\OrvexData", "LocalPathW", REG_NONE, WideBytes(folder));
        ASSERT_TRUE(OpenGlobalOrxRegKey());
    }
    void TearDown() override
    {
        g_languageManager.languageFileInUse = FALSE;
        ResetFixedTextsToEnglish();
        CloseGlobalOrxRegKeyForTests();
    }
    static std::wstring Wide(const std::string& text)
    {
        return std::wstring(text.begin(), text.end());
    }
    std::wstring Folder(const char* sub) const { return Wide(m_downloads.Path() + sub); }

    orxtest::ScratchRegistry m_registry;
    orxtest::ScratchFolder m_downloads{"dl"};
};

TEST_F(COrxFoldersTreeTest, FirstStartCreatesTheFiveBuiltInsWithTheirSubfolders)
{
    COrxFoldersTree store;
    const struct {
        INT32 id;
        const char* name;
        const char* mask;
    } expected[] = {
        {7, "Compressed", "zip rar r0* r1* arj gz sit sitx sea ace bz2 7z"},
        {5, "Documents", "doc pdf ppt pps"},
        {2, "Music", "mp3 wav wma mpa ram ra aac aif m4a"},
        {1, "Programs", "exe msi"},
        {3, "Video", "avi mpg mpe mpeg asf wmv mov qt rm mp4 flv m4v webm ogv ogg"},
    };
    ASSERT_EQ(5, store.GetSize());
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(expected[i].name);
        const CategoryRecord& r = store[i];
        EXPECT_EQ(expected[i].id, r.ID);
        EXPECT_STREQ(expected[i].name, r.displayName);
        EXPECT_STREQ(expected[i].name, r.keyName);
        EXPECT_STREQ(expected[i].mask, r.mask);
        EXPECT_EQ(Folder(expected[i].name), r.folder.GetText());
        EXPECT_EQ(0, r.rememberLastPath);
        EXPECT_TRUE(PathIsDirectoryW(r.folder.GetText()));
        // The registry record byte for byte.
        DWORD type = 0;
        std::string data;
        ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, Subkey(expected[i].name).c_str(), "ID", &type, &data));
        EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
        EXPECT_EQ(Bytes(&expected[i].id, 4), data);
        ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, Subkey(expected[i].name).c_str(), "mask", &type, &data));
        EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
        EXPECT_EQ(std::string(expected[i].mask) + '\0', data);
        ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, Subkey(expected[i].name).c_str(), "pathW", &type, &data));
        EXPECT_EQ(static_cast<DWORD>(REG_NONE), type);
        EXPECT_EQ(WideBytes(Folder(expected[i].name)), data);
        ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, Subkey(expected[i].name).c_str(), "rememberLastPath",
                                          &type, &data));
        EXPECT_EQ(std::string(4, '\0'), data);
        EXPECT_FALSE(orxtest::RawReadValue(HKEY_CURRENT_USER, Subkey(expected[i].name).c_str(), "path", &type, &data));
    }
    EXPECT_FALSE(store.upgradeOffer);
    EXPECT_FALSE(orxtest::RawReadValue(HKEY_CURRENT_USER, kFoldersTreeKey, "QAUWA", nullptr, nullptr));
    EXPECT_EQ(1, store.Visiblity);

    // A second start loads the same store.
    COrxFoldersTree again;
    ASSERT_EQ(5, again.GetSize());
    for (int i = 0; i < 5; ++i) {
        int index = again.FindIndexByID(expected[i].id);
        ASSERT_GE(index, 0);
        EXPECT_STREQ(expected[i].mask, again[index].mask);
        EXPECT_EQ(Folder(expected[i].name), again[index].folder.GetText());
    }
}

TEST_F(COrxFoldersTreeTest, AnUpgradePutsEveryBuiltInIntoTheDownloadFolderAndOffersToSort)
{
    SetDword("Software\\OrvexData\\maxID", "maxID", 5);
    {
        COrxFoldersTree store;
        ASSERT_EQ(5, store.GetSize());
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(Folder(""), store[i].folder.GetText()) << i;
        EXPECT_TRUE(store.upgradeOffer);
    }
    std::string data;
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, kFoldersTreeKey, "QAUWA", nullptr, &data));
    DWORD ten = 10;
    EXPECT_EQ(Bytes(&ten, 4), data);
    COrxFoldersTree reloaded;
    EXPECT_TRUE(reloaded.upgradeOffer);
    reloaded.DeleteQAU();
    EXPECT_FALSE(reloaded.upgradeOffer);
    EXPECT_FALSE(orxtest::RawReadValue(HKEY_CURRENT_USER, kFoldersTreeKey, "QAUWA", nullptr, nullptr));
    EXPECT_FALSE(COrxFoldersTree().upgradeOffer);
}

TEST_F(COrxFoldersTreeTest, ExtensionsMatchTheFirstCategoryWhoseMaskHoldsThem)
{
    COrxFoldersTree store;
    const struct {
        const char* extension;
        int id;  // 0: no category
    } cases[] = {
        {"R01", 7}, {"r00", 7}, {"r0", 0}, {"r1", 0}, {"r15", 7}, {"mp3", 2}, {"MP3", 2}, {"7z", 7}, {"exe", 1},
        {"msi", 1}, {"zipx", 0}, {"zi", 0}, {"webm", 3}, {"pps", 5}, {"", 0}, {"doc ", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        WideString folder;
        int id = 0;
        bool found = store.FindByExtension(c.extension, folder, id);
        EXPECT_EQ(c.id != 0, found);
        if (found) {
            EXPECT_EQ(c.id, id);
            EXPECT_EQ(store[store.FindIndexByID(c.id)].folder.GetText(), std::wstring(folder.GetText()));
        }
    }
    WideString folder;
    int id = 0;
    EXPECT_FALSE(store.FindByExtension(nullptr, folder, id));

    CString name;
    EXPECT_TRUE(store.FindByFileName(L"setup.v2.EXE", name, id));
    EXPECT_STREQ("Programs", name);
    EXPECT_EQ(1, id);
    EXPECT_FALSE(store.FindByFileName(L"README", name, id));
    EXPECT_FALSE(store.FindByFileName(L"", name, id));
    EXPECT_FALSE(store.FindByFileName(L"archive.", name, id));

    // A user category with the mask "*" placed first takes every extension.
    CategoryRecord all;
    all.ID = store.GetNewID();
    all.displayName = "Everything";
    all.mask = "*";
    all.folder = L"C:\\All\\";
    store.InsertAt(0, all);
    for (const char* e : {"mp3", "exe", "x", "r0"}) {
        SCOPED_TRACE(e);
        ASSERT_TRUE(store.FindByExtension(e, folder, id));
        EXPECT_EQ(100, id);
    }
}

TEST_F(COrxFoldersTreeTest, MaskWordsWithAStarNeedMoreThanTheirPrefix)
{
    const struct {
        const char* mask;
        const char* extension;
        bool matches;
    } cases[] = {
        {"r0*", "r0", false},   {"r0*", "r01", true},  {"r0*", "R0X", true}, {"r0*", "r1", false},
        {"*", "a", true},       {"a*b", "ax", true},   {"a*b", "a", false},  {"  mp3   wav ", "wav", true},
        {"mp3wav", "mp3", false}, {"", "mp3", false},  {"mp3", "mp", false}, {"mp", "mp3", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.mask << "' '" << c.extension << "'");
        EXPECT_EQ(c.matches, COrxFoldersTree::MaskMatches(c.mask, c.extension));
    }
}

TEST_F(COrxFoldersTreeTest, NewIdsStartAt100AndReuseTheLargestGap)
{
    COrxFoldersTree store;
    EXPECT_EQ(100, store.GetNewID());
    for (int i = 0; i < 2; ++i) {
        CategoryRecord r;
        r.ID = store.GetNewID();
        r.displayName.Format("User %d", i);
        r.mask = "iso";
        r.folder = L"C:\\Images\\";
        store.Add(r);
    }
    EXPECT_EQ(100, store[5].ID);
    EXPECT_EQ(101, store[6].ID);
    EXPECT_EQ(102, store.GetNewID());
    store.Save();
    store.DeleteItem(101);
    EXPECT_EQ(101, store.GetNewID());
    EXPECT_FALSE(orxtest::KeyExists(HKEY_CURRENT_USER, Subkey("User 1").c_str()));
    EXPECT_TRUE(orxtest::KeyExists(HKEY_CURRENT_USER, Subkey("User 0").c_str()));
    CString name;
    EXPECT_TRUE(store.GetNameByID(100, name));
    EXPECT_STREQ("User 0", name);
    EXPECT_FALSE(store.GetNameByID(101, name));
}

TEST_F(COrxFoldersTreeTest, RemovingEveryCategoryKeepsTheStoreEmptyAcrossStarts)
{
    {
        COrxFoldersTree store;
        for (int id : {7, 5, 2, 1, 3})
            store.DeleteItem(id);
        EXPECT_EQ(0, store.GetSize());
    }
    std::string data;
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, kFoldersTreeKey, "AFD", nullptr, &data));
    DWORD one = 1;
    EXPECT_EQ(Bytes(&one, 4), data);
    COrxFoldersTree reloaded;
    EXPECT_EQ(0, reloaded.GetSize());
}

TEST_F(COrxFoldersTreeTest, OlderAndDamagedEntriesLoadOrAreSkippedAndKept)
{
    SetDword(Subkey("Old"), "ID", 120);
    SetValue(Subkey("Old"), "mask", REG_SZ, std::string("iso img", 8));
    SetValue(Subkey("Old"), "path", REG_SZ, std::string("C:\\Old downloads\\", 18));
    SetDword(Subkey("Old"), "rememberLastPath", 7);
    // No mask: skipped.
    SetDword(Subkey("NoMask"), "ID", 121);
    // No ID, and id 0 which marks no category: skipped.
    SetValue(Subkey("NoId"), "mask", REG_SZ, std::string("a", 2));
    SetDword(Subkey("Zero"), "ID", 0);
    SetValue(Subkey("Zero"), "mask", REG_SZ, std::string("b", 2));
    // A mask stored without its NUL, and an odd-length wide path cut to whole characters.
    SetDword(Subkey("Raw"), "ID", 122);
    SetValue(Subkey("Raw"), "mask", REG_SZ, std::string("raw"));
    SetValue(Subkey("Raw"), "pathW", REG_NONE, std::string("C\0:\0\\\0X", 7));
    // An empty folder takes the default folder of its name.
    SetDword(Subkey("Music"), "ID", 2);
    SetValue(Subkey("Music"), "mask", REG_SZ, std::string("mp3", 4));

    COrxFoldersTree store;
    ASSERT_EQ(3, store.GetSize());
    int old = store.FindIndexByID(120);
    ASSERT_GE(old, 0);
    EXPECT_EQ(std::wstring(L"C:\\Old downloads\\"), store[old].folder.GetText());
    EXPECT_STREQ("iso img", store[old].mask);
    EXPECT_EQ(1, store[old].rememberLastPath);
    int raw = store.FindIndexByID(122);
    ASSERT_GE(raw, 0);
    EXPECT_STREQ("raw", store[raw].mask);
    EXPECT_EQ(std::wstring(L"C:\\"), store[raw].folder.GetText());
    int music = store.FindIndexByID(2);
    ASSERT_GE(music, 0);
    EXPECT_EQ(Folder("Music"), store[music].folder.GetText());
    // The built-ins are not created beside existing entries, and skipped entries stay.
    EXPECT_LT(store.FindIndexByID(7), 0);
    store.Save();
    EXPECT_TRUE(orxtest::KeyExists(HKEY_CURRENT_USER, Subkey("NoMask").c_str()));
    EXPECT_TRUE(orxtest::KeyExists(HKEY_CURRENT_USER, Subkey("Zero").c_str()));
    EXPECT_FALSE(orxtest::RawReadValue(HKEY_CURRENT_USER, Subkey("NoMask").c_str(), "mask", nullptr, nullptr));
}

TEST_F(COrxFoldersTreeTest, WideFoldersAndFlagsRoundTrip)
{
    const std::wstring folder = L"C:\\\x0417\x0430\x0433\x0440\x0443\x0437\x043a\x0438\\\x4e0b\x8f7d\\";
    {
        COrxFoldersTree store;
        CategoryRecord r;
        r.ID = store.GetNewID();
        r.displayName = "Images";
        r.mask = "iso img nrg";
        r.folder = folder.c_str();
        r.rememberLastPath = 1;
        store.Add(r);
        store.Save();
        store.SetVisiblity(0);
        EXPECT_STREQ("Images", store[5].keyName);
    }
    std::string data;
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, Subkey("Images").c_str(), "pathW", nullptr, &data));
    EXPECT_EQ(WideBytes(folder), data);
    COrxFoldersTree reloaded;
    int index = reloaded.FindIndexByID(100);
    ASSERT_GE(index, 0);
    EXPECT_EQ(folder, reloaded[index].folder.GetText());
    EXPECT_EQ(1, reloaded[index].rememberLastPath);
    EXPECT_STREQ("iso img nrg", reloaded[index].mask);
    EXPECT_EQ(0, reloaded.Visiblity);
}

TEST_F(COrxFoldersTreeTest, ATranslationRenamesTheBuiltInsButNotTheirKeys)
{
    { COrxFoldersTree first; }
    g_languageManager.languageFileInUse = TRUE;
    SetFixedText(20508, "Archive");
    SetFixedText(20262, "Musik");
    COrxFoldersTree store;
    int compressed = store.FindIndexByID(7), music = store.FindIndexByID(2);
    ASSERT_GE(compressed, 0);
    ASSERT_GE(music, 0);
    EXPECT_STREQ("Archive", store[compressed].displayName);
    EXPECT_STREQ("Compressed", store[compressed].keyName);
    EXPECT_STREQ("Musik", store[music].displayName);
    store.Save();
    EXPECT_FALSE(orxtest::KeyExists(HKEY_CURRENT_USER, Subkey("Archive").c_str()));
    // The default folder of a translated built-in keeps the English subfolder.
    WideString made;
    store.MakeDefaultFolder("Musik", made);
    EXPECT_EQ(Folder("Music"), made.GetText());
    store.MakeDefaultFolder("Mine", made);
    EXPECT_EQ(Folder(""), made.GetText());
}

TEST_F(COrxFoldersTreeTest, NamesThatWouldNestOrShareAKeyAreRefused)
{
    COrxFoldersTree store;
    int music = store.FindIndexByID(2);
    const struct {
        const char* name;
        int skip;
        bool usable;
    } cases[] = {
        {"Books", -1, true}, {"a\\b", -1, false}, {"music", -1, false}, {"MUSIC", music, true},
        {"Video", music, false}, {"", -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.usable, store.IsNameUsable(c.name, c.skip));
    }
}

} // namespace
