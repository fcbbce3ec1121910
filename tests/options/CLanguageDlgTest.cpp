// tests/options/CLanguageDlgTest.cpp
#include "options/CLanguageDlg.h"
#include "foundation/AppGlobals.h"
#include "foundation/TestHooks.h"
#include "foundation/LanguageManager.h"
#include "foundation/SettingsKey.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <shlwapi.h>
#include <string>
#include <vector>

namespace {

// What the scripted user saw in the dialog, and what to do in it.
struct Script {
    const char* choose = nullptr;  // text of the combo item to pick ("" for none, then OK), null for Cancel
    std::string caption;
    std::vector<std::string> items;
    std::vector<LRESULT> langIds;  // the item data of each entry
    std::string selectedAtStart;
    int ticks = 0;
};
Script* g_script = nullptr;

BOOL CALLBACK FindDialog(HWND window, LPARAM result)
{
    char className[16] = "";
    GetClassNameA(window, className, sizeof(className));
    if (lstrcmpA(className, "#32770") != 0 || !IsWindowVisible(window))
        return TRUE;
    *reinterpret_cast<HWND*>(result) = window;
    return FALSE;
}

std::string ComboText(HWND combo, LRESULT index)
{
    char text[128] = "";
    if (index >= 0)
        SendMessageA(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text));
    return text;
}

// Runs inside the dialog's modal loop: reads the dialog, picks an item and closes it.  After two
// seconds without success it cancels, so a broken dialog cannot hang the test.
void CALLBACK AnswerDialog(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND dialog = NULL;
    EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog) {
        if (++g_script->ticks > 100)
            KillTimer(NULL, timer);
        return;
    }
    KillTimer(NULL, timer);
    char caption[128] = "";
    GetWindowTextA(dialog, caption, sizeof(caption));
    g_script->caption = caption;
    HWND combo = GetDlgItem(dialog, CLanguageDlg::IDC_LANGUAGE_COMBO);
    LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        g_script->items.push_back(ComboText(combo, i));
        g_script->langIds.push_back(SendMessageA(combo, CB_GETITEMDATA, i, 0));
    }
    g_script->selectedAtStart = ComboText(combo, SendMessageA(combo, CB_GETCURSEL, 0, 0));
    if (g_script->choose) {
        LRESULT item = -1;
        if (*g_script->choose)
            item = SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                reinterpret_cast<LPARAM>(g_script->choose));
        SendMessageA(combo, CB_SETCURSEL, item, 0);
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    } else {
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    }
}

class CLanguageDlgTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_programFolder = m_program.Path().c_str();
        g_userDataFolder = m_program.Path().c_str();
        CreateDirectoryA(m_program.File("Languages").c_str(), NULL);
        ASSERT_TRUE(orxtest::WriteWholeFile(m_program.File("Languages\\orx_de.lng"),
                                            "lang=7 Deutsch\n208=Sprache\n"));
        ASSERT_TRUE(orxtest::WriteWholeFile(m_program.File("Languages\\orx_it.lng"), "lang=10 Italiano\n"));
        CloseGlobalOrxRegKeyForTests();
        SHDeleteKeyA(HKEY_CURRENT_USER, kOrxSettingsKeyPath);
        SetSettingsCacheFolderForTests(m_cache.Path().c_str());
        ASSERT_TRUE(OpenGlobalOrxRegKey());
    }
    void TearDown() override
    {
        g_script = nullptr;
        CloseGlobalOrxRegKeyForTests();
        SetSettingsCacheFolderForTests("");
        g_programFolder.Empty();
        g_userDataFolder.Empty();
    }
    INT_PTR Run(LanguageManager& manager, Script& script)
    {
        g_script = &script;
        SetTimer(NULL, 0, 20, AnswerDialog);
        CLanguageDlg dialog(manager, NULL);
        return dialog.DoModal();
    }

    orxtest::ScratchFolder m_program{"ldlg"};
    orxtest::ScratchFolder m_cache{"ldlgc"};
};

TEST_F(CLanguageDlgTest, OkSelectsAndStoresTheChosenLanguage)
{
    LanguageManager manager;
    manager.SelectLanguage(7, FALSE);
    Script script;
    script.choose = "Italiano";
    EXPECT_EQ(IDOK, Run(manager, script));
    EXPECT_EQ("Sprache", script.caption) << "the dialog is translated while a file is in use";
    ASSERT_EQ(3u, script.items.size());
    EXPECT_EQ("English", script.items[0]);
    EXPECT_EQ(std::string(manager.languageList[0].displayName), script.items[1]);
    EXPECT_EQ(std::string(manager.languageList[1].displayName), script.items[2]);
    const LRESULT langIds[] = {9, static_cast<LRESULT>(manager.languageList[0].langId),
                               static_cast<LRESULT>(manager.languageList[1].langId)};
    EXPECT_EQ(std::vector<LRESULT>(langIds, langIds + 3), script.langIds) << "each entry carries its LANGID";
    EXPECT_EQ("Deutsch", script.selectedAtStart);
    EXPECT_EQ(0x10, manager.selectedLanguage);
    EXPECT_EQ(0x10u, ReadSettingDword("LanguageID", 0));
}

TEST_F(CLanguageDlgTest, CancelChangesNothing)
{
    LanguageManager manager;
    manager.SelectLanguage(9, FALSE);
    Script script;
    EXPECT_EQ(IDCANCEL, Run(manager, script));
    EXPECT_EQ("Orx language", script.caption);
    EXPECT_EQ("English", script.selectedAtStart);
    EXPECT_EQ(9, manager.selectedLanguage);
    EXPECT_EQ(0xFFFFu, ReadSettingDword("LanguageID", 0xFFFF));
}

TEST_F(CLanguageDlgTest, OkWithoutAnEntrySelectsNothing)
{
    LanguageManager manager;
    manager.SelectLanguage(7, FALSE);
    Script script;
    script.choose = "";
    EXPECT_EQ(IDOK, Run(manager, script));
    EXPECT_EQ("Deutsch", script.selectedAtStart);
    EXPECT_EQ(7, manager.selectedLanguage);
    EXPECT_EQ(0xFFFFu, ReadSettingDword("LanguageID", 0xFFFF)) << "nothing stored";
}

// No language file ships with the program: the list holds English alone, selected, and OK stores it.
TEST_F(CLanguageDlgTest, WithoutLanguageFilesOnlyEnglishIsListed)
{
    orxtest::ScratchFolder bare("ldlgn");
    g_programFolder = bare.Path().c_str();
    LanguageManager manager;
    manager.SelectLanguage(7, FALSE);
    Script script;
    script.choose = "English";
    EXPECT_EQ(IDOK, Run(manager, script));
    EXPECT_EQ(std::vector<std::string>{"English"}, script.items);
    EXPECT_EQ(std::vector<LRESULT>{9}, script.langIds);
    EXPECT_EQ("English", script.selectedAtStart);
    EXPECT_EQ(9u, ReadSettingDword("LanguageID", 0));
}

} // namespace
