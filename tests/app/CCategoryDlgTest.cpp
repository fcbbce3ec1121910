// tests/app/CCategoryDlgTest.cpp
#include "app/CCategoryDlg.h"
#include "app/COrxFoldersTree.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include "foundation/WindowsVersion.h"
#include "platform/MessageBoxSeam.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <shlwapi.h>
#include <string>
#include <vector>

namespace {

struct Box {
    std::string text;
    std::string caption;
    UINT flags;
};

class CCategoryDlgTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_registry.IsActive());
        EnsureWindowsVersionFlags();
        ResetFixedTextsToEnglish();
        CloseGlobalOrxRegKeyForTests();
        HKEY key = NULL;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\OrvexData", 0, NULL, 0,
                                                 KEY_ALL_ACCESS, NULL, &key, NULL));
        RegSetValueExA(key, "orxvers", 0, REG_SZ, reinterpret_cast<const BYTE*>("6.05"), 5);
        std::wstring folder = Wide(m_downloads.Path());
        RegSetValueExA(key, "LocalPathW", 0, REG_NONE, reinterpret_cast<const BYTE*>(folder.c_str()),
                       static_cast<DWORD>(2 * (folder.size() + 1)));
        RegCloseKey(key);
        ASSERT_TRUE(OpenGlobalOrxRegKey());
    }
    void TearDown() override { CloseGlobalOrxRegKeyForTests(); }
    static std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }
    static void Set(HWND dialog, int id, const std::string& text) { SetDlgItemTextA(dialog, id, text.c_str()); }
    static void Ok(HWND dialog) { SendMessageA(dialog, WM_COMMAND, IDOK, 0); }
    static std::wstring FolderText(HWND dialog)
    {
        wchar_t text[MAX_PATH + 1] = L"";
        GetWindowTextW(GetDlgItem(dialog, IDC_CATEGORY_FOLDER), text, MAX_PATH + 1);
        return text;
    }
    ScopedMessageBoxHandler Record(int answer)
    {
        return ScopedMessageBoxHandler([this, answer](HWND, const char* text, const char* caption, UINT flags) {
            m_boxes.push_back({text, caption, flags});
            return answer;
        });
    }

    orxtest::ScratchRegistry m_registry;
    orxtest::ScratchFolder m_downloads{"dl"};
    std::vector<Box> m_boxes;
};

TEST_F(CCategoryDlgTest, ANewCategoryNeedsANameAndTakesAnExistingFolder)
{
    auto boxes = Record(IDOK);
    CCategoryDlg dialog;
    std::string caption;
    std::wstring shownFolder;
    bool stayed = false;
    INT_PTR result = orxtest::RunModalDialog([&] { return dialog.DoModal(); }, [&](HWND d) {
        char text[128];
        GetWindowTextA(d, text, sizeof(text));
        caption = text;
        shownFolder = FolderText(d);
        Ok(d);
        stayed = IsWindowVisible(d) != FALSE;
        Set(d, IDC_CATEGORY_NAME, "Books");
        Set(d, IDC_CATEGORY_MASK, "epub  pdf");
        CheckDlgButton(d, IDC_CATEGORY_REMEMBER, BST_CHECKED);
        Ok(d);
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ("Adding a category to Orx categories list", caption);
    EXPECT_EQ(Wide(m_downloads.Path()), shownFolder);
    EXPECT_TRUE(stayed);
    ASSERT_EQ(1u, m_boxes.size());
    EXPECT_EQ("Please fill in the \"Category name\" field.", m_boxes[0].text);
    EXPECT_EQ(caption, m_boxes[0].caption);
    EXPECT_TRUE(m_boxes[0].flags & MB_ICONWARNING);
    EXPECT_STREQ("Books", dialog.name);
    EXPECT_STREQ("epub  pdf", dialog.mask);  // as typed
    EXPECT_EQ(1, dialog.rememberLastPath);
    EXPECT_EQ(Wide(m_downloads.Path()), dialog.folder.GetText());
}

TEST_F(CCategoryDlgTest, NamesThatWouldNestOrShareAKeyAreRefused)
{
    auto boxes = Record(IDOK);
    COrxFoldersTree store;
    CCategoryDlg dialog(store[store.FindIndexByID(2)]);
    dialog.store = &store;
    dialog.editedIndex = store.FindIndexByID(2);
    std::string caption;
    INT_PTR result = orxtest::RunModalDialog([&] { return dialog.DoModal(); }, [&](HWND d) {
        char text[128];
        GetWindowTextA(d, text, sizeof(text));
        caption = text;
        Set(d, IDC_CATEGORY_NAME, "Songs\\Old");
        Ok(d);
        Set(d, IDC_CATEGORY_NAME, "video");
        Ok(d);
        Set(d, IDC_CATEGORY_NAME, "MUSIC");  // its own name in another case
        Ok(d);
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ("Editing category properties", caption);
    ASSERT_EQ(2u, m_boxes.size());
    for (const Box& b : m_boxes)
        EXPECT_NE(std::string::npos, b.text.find("may not contain"));
    EXPECT_STREQ("MUSIC", dialog.name);
    EXPECT_STREQ("mp3 wav wma mpa ram ra aac aif m4a", dialog.mask);
}

TEST_F(CCategoryDlgTest, AMissingFolderIsCreatedLevelByLevelWhenTheUserAgrees)
{
    const std::string missing = m_downloads.Path() + "new\\deeper\\";
    {
        auto boxes = Record(IDNO);
        CCategoryDlg dialog;
        bool stayed = false;
        INT_PTR result = orxtest::RunModalDialog([&] { return dialog.DoModal(); }, [&](HWND d) {
            Set(d, IDC_CATEGORY_NAME, "Deep");
            SetWindowTextW(GetDlgItem(d, IDC_CATEGORY_FOLDER), Wide(missing).c_str());
            Ok(d);
            stayed = IsWindowVisible(d) != FALSE;
            SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
        });
        EXPECT_EQ(IDCANCEL, result);
        EXPECT_TRUE(stayed);
        ASSERT_EQ(1u, m_boxes.size());
        EXPECT_EQ("The folder \"" + missing + "\" doesn't exist.\r\nDo you want to create the folder?", m_boxes[0].text);
        EXPECT_TRUE(m_boxes[0].flags & MB_YESNO);
        EXPECT_FALSE(PathIsDirectoryA((m_downloads.Path() + "new").c_str()));
    }
    m_boxes.clear();
    auto boxes = Record(IDYES);
    CCategoryDlg dialog;
    INT_PTR result = orxtest::RunModalDialog([&] { return dialog.DoModal(); }, [&](HWND d) {
        Set(d, IDC_CATEGORY_NAME, "Deep");
        SetWindowTextW(GetDlgItem(d, IDC_CATEGORY_FOLDER), Wide(m_downloads.Path() + "new\\deeper").c_str());
        Ok(d);
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_TRUE(PathIsDirectoryA(missing.c_str()));
    EXPECT_EQ(Wide(missing), dialog.folder.GetText());
}

TEST(CCategoryDlgLevels, CreationStartsPastTheDriveOrTheShare)
{
    const struct {
        const wchar_t* path;
        size_t first;
    } cases[] = {
        {L"C:\\a\\b\\", 3}, {L"\\\\server\\share\\new\\", 15}, {L"\\\\server\\share", 14}, {L"\\\\server", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.path, c.path + wcslen(c.path)));
        EXPECT_EQ(c.first, CCategoryDlg::FirstCreatableLevel(c.path));
    }
}

} // namespace
