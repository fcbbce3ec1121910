// tests/app/LanguageOfferTest.cpp
// The offer of a language file for the user's language: the index file's name and lines, the
// only names that may become a file of the Languages folder, and the whole offer against nginx up
// to the switch of the language (a downloaded text that does not fit its English one is not used).
#include "app/CDownloaderDlg.h"
#include "app/LanguageOffer.h"
#include "engine/CSessionsArray.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/LanguageManager.h"
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include "platform/MessageBoxSeam.h"
#include "tests/support/LoopbackPeers.h"
#include "tests/support/MainWindowTest.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace {

TEST(LanguageOfferTest, IndexFileNames)
{
    EXPECT_STREQ("lang0x19.txt", LanguageIndexFileName(0x19));
    EXPECT_STREQ("lang0x07.txt", LanguageIndexFileName(7));
    EXPECT_STREQ("lng0x419.txt", LanguageIndexFileName(0x0419));
}

TEST(LanguageOfferTest, TheIndexsTwoLines)
{
    const struct {
        const char* text;
        bool valid;
        const char* name;
    } cases[] = {
        {"orx_de.lng\r\nDeutsch herunterladen?\r\n", true, "orx_de.lng"},
        {"orx_de.lng\nDeutsch?", true, "orx_de.lng"},
        {"orx_d.lng\nNine?\n", true, "orx_d.lng"},       // 9 characters: taken
        {"orx_a.l\r\nSeven?\r\n", false, ""},            // 7 with CR LF: refused
        {"orx_a.l\nSeven?\n", false, ""},                // 7 with LF alone: refused too
        {"orx_de.lng\n", false, ""},                     // no question
        {"orx_de.lng", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        LanguageOfferText offer;
        bool valid = ParseLanguageIndex(c.text, offer);
        EXPECT_EQ(c.valid, valid);
        if (valid) {
            EXPECT_STREQ(c.name, offer.fileName);
        }
    }
}

// A downloaded name never leaves the Languages folder or names another kind of file.
TEST(LanguageOfferTest, OnlyABareLanguageFileNameIsTaken)
{
    const struct {
        const char* name;
        bool taken;
    } cases[] = {
        {"orx_de.lng", true},          {"orx_pt-br.lng", true},        {"..\\orx_de.lng", false},
        {"orx_..\\..\\x.lng", false},  {"C:\\orx_de.lng", false},       {"orx_de.lng\\x", false},
        {"orx_de.exe", false},         {"sub/orx_de.lng", false},       {"orx_de .lng", false},
        {"orx_de.lng:stream", false},  {"ORX_DE.LNG", true},            {"lang_de.lng", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CString path;
        EXPECT_EQ(c.taken, LanguageFileTarget("C:\\Program\\", c.name, path));
        if (c.taken) {
            EXPECT_EQ(std::string("C:\\Program\\Languages\\") + c.name, (const char*)path);
        }
    }
}

LANGID WINAPI German();
LANGID WINAPI English()
{
    return 0x0409;
}

// The look for a language file is due for a missing language the first time, then after 14 days.
TEST(LanguageOfferTest, WhenTheLookIsDue)
{
    orxtest::ScratchRegistry registry;
    CloseGlobalOrxRegKeyForTests();
    ASSERT_TRUE(OpenGlobalOrxRegKey());
    orxtest::ScratchFolder program("program");
    g_programFolder = program.Path().c_str();
    g_languageManager.EnumLanguageFiles();
    const DWORD now = (DWORD)time(NULL);
    const struct {
        LANGID (WINAPI* user)();
        long daysAgo;  // -1: never looked
        bool due;
    } cases[] = {{English, -1, false}, {German, -1, true}, {German, 13, false}, {German, 14, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.daysAgo);
        SetUserLanguageFunctionForTests(c.user);
        RegDeleteValueA(g_orxRegKey, "LastCheckLNG3");
        if (c.daysAgo >= 0) {
            DWORD last = now - (DWORD)c.daysAgo * 86400 - 60;
            RegSetValueExA(g_orxRegKey, "LastCheckLNG3", 0, REG_NONE, (const BYTE*)&last, sizeof(last));
        }
        EXPECT_EQ(c.due, CDownloaderDlg::NeedCheckLngFile());
    }
    SetUserLanguageFunctionForTests(nullptr);
    g_programFolder.Empty();
    g_languageManager.EnumLanguageFiles();
    CloseGlobalOrxRegKeyForTests();
}

LANGID WINAPI German()
{
    return 0x0407;
}

std::string g_languageFile;
std::vector<std::string> g_fetched;

bool FakeComponentDownload(const char* serverFolder, const char* fileName, const wchar_t* target)
{
    g_fetched.push_back(std::string(serverFolder) + fileName);
    char narrow[MAX_PATH];
    WideCharToMultiByte(CP_ACP, 0, target, -1, narrow, MAX_PATH, NULL, NULL);
    return orxtest::WriteWholeFile(narrow, g_languageFile);
}

// The whole offer: the index from nginx, the user's answer, the file by the component download,
// the new language in the menu and switched to as if chosen from it.
TEST(LanguageOfferTest, TheOfferAgainstNginx)
{
    const struct {
        const char* name;
        const char* index;
        int answer;
        std::string file;
        bool offered, fetched, switched;
    } cases[] = {
        {"accepted", "orx_de.lng\r\nGerman texts?\r\n", IDYES, "lang=7 Deutsch\n20836=Alle loeschen?\n", true, true, true},
        {"declined", "orx_de.lng\r\nGerman texts?\r\n", IDNO, "lang=7 Deutsch\n", true, false, false},
        {"a path", "..\\..\\orx_de.lng\r\nGerman texts?\r\n", IDYES, "lang=7 Deutsch\n", false, false, false},
        {"a bad format", "orx_de.lng\r\nGerman texts?\r\n", IDYES, "lang=7 Deutsch\n20836=%s%n\n", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        orxtest::ScratchRegistry registry;
        orxtest::ScratchFolder folder("offer"), program("program");
        CreateDirectoryA(program.File("Languages").c_str(), NULL);
        g_programFolder = program.Path().c_str();
        g_languageManager.EnumLanguageFiles();
        orxtest::NginxPeer nginx(folder.Path());
        ASSERT_TRUE(nginx.PutFile("languages/lang0x07.txt", c.index));
        std::string error;
        ASSERT_TRUE(nginx.Start(&error)) << error;
        g_languageFile = c.file;
        g_fetched.clear();
        SetComponentDownloader(FakeComponentDownload);
        SetUserLanguageFunctionForTests(German);
        std::vector<std::string> asked;
        ScopedMessageBoxHandler boxes([&](HWND, const char* text, const char*, UINT) {
            asked.push_back(text);
            return std::string(text) == "German texts?" ? c.answer : IDNO;
        });
        orxtest::NoIntakeDialogs dialogs;
        orxtest::QuietDownloadUi ui;
        CSessionsArray array;
        CDownloaderDlg dlg;
        ASSERT_NO_FATAL_FAILURE(orxtest::OpenMainWindowForTest(dlg, array, folder.Path(), &dialogs, &ui));
        WriteSettingString("LanguageServer", ("http://127.0.0.1:" + std::to_string(nginx.Port())).c_str());
        HANDLE thread = CreateThread(NULL, 0, LanguageFileThreadProc, dlg.m_hWnd, 0, NULL);
        ASSERT_TRUE(thread != NULL);
        for (;;) {
            MSG msg;
            while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
            if (WaitForSingleObject(thread, 0) == WAIT_OBJECT_0 &&
                !PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE))
                break;
            MsgWaitForMultipleObjects(1, &thread, FALSE, 100, QS_ALLINPUT);
        }
        CloseHandle(thread);
        EXPECT_EQ(c.offered, !asked.empty() && asked[0] == "German texts?");
        EXPECT_EQ(c.fetched, g_fetched == std::vector<std::string>{"/languages/orx_de.lng"});
        EXPECT_EQ(c.switched, g_languageManager.selectedLanguage == 7);
        EXPECT_EQ(c.switched ? 2 : 1, GetMenuItemCount(GetSubMenu(GetSubMenu(dlg.mainMenu, 3), 6)));
        if (c.switched) {
            // Asked to restart with the new texts; the downloaded text is used only when its
            // conversions are the English one's.
            EXPECT_EQ(GetFixedText(20407), asked.back());
            EXPECT_STREQ(c.file.find("%n") == std::string::npos ? "Alle loeschen?"
                                                                : "Are you sure you want to delete all completed "
                                                                  "downloads from Orx list of downloads?",
                         GetFixedText(20836));
        }
        orxtest::CloseMainWindowForTest(dlg, array);
        g_languageManager.SelectLanguage(LanguageManager::kEnglish, FALSE);
        SetUserLanguageFunctionForTests(nullptr);
        SetComponentDownloader(nullptr);
        g_programFolder.Empty();
        g_languageManager.EnumLanguageFiles();
    }
}

} // namespace
