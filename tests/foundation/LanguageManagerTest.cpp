// tests/foundation/LanguageManagerTest.cpp
#include "foundation/LanguageManager.h"
#include "foundation/TestHooks.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "options/CLanguageDlg.h"
#include "platform/MessageBoxSeam.h"
#include "platform/mfc/CMenu.h"
#include "platform/mfc/CWnd.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <commctrl.h>
#include <cstdio>
#include <memory>
#include <shlwapi.h>
#include <string>
#include <vector>

namespace {

LANGID g_userLanguage = 0x0409;
LANGID WINAPI FakeUserLanguage()
{
    return g_userLanguage;
}

struct DialogCall {
    HWND parent;
    std::vector<LANGID> ids;
    std::vector<std::string> names;
    int current;
};

// Each test gets an empty settings key, a program folder of its own with an empty "Languages"
// folder, the user language 0x0409, and a language dialog that records its calls.
class LanguageManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_programFolder = m_program.Path().c_str();
        g_userDataFolder = m_program.Path().c_str();
        CreateDirectoryA(m_program.File("Languages").c_str(), NULL);
        CloseGlobalOrxRegKeyForTests();
        SHDeleteKeyA(HKEY_CURRENT_USER, kOrxSettingsKeyPath);
        SetSettingsCacheFolderForTests(m_cache.Path().c_str());
        SetMessageBoxHandler([this](HWND, const char* text, const char*, UINT) {
            m_boxes.push_back(text ? text : "");
            return IDOK;
        });
        ASSERT_TRUE(OpenGlobalOrxRegKey());
        m_previousChooser = SetLanguageChooser(&m_chooser);
        g_userLanguage = 0x0409;
        SetUserLanguageFunctionForTests(FakeUserLanguage);
        SetLanguageDialogHandler([this](HWND parent, const std::vector<LanguageChoice>& choices, int* chosen) {
            DialogCall call = {parent, {}, {}, *chosen};
            for (size_t i = 0; i < choices.size(); ++i) {
                call.ids.push_back(choices[i].langId);
                call.names.push_back((LPCSTR)choices[i].name);
            }
            m_dialogs.push_back(call);
            *chosen = m_dialogChoice;
            return m_dialogAnswer;
        });
    }
    void TearDown() override
    {
        SetLanguageDialogHandler(nullptr);
        SetLanguageChooser(m_previousChooser);
        SetUserLanguageFunctionForTests(nullptr);
        SetMessageBoxHandler(nullptr);
        CloseGlobalOrxRegKeyForTests();
        SetSettingsCacheFolderForTests("");
        g_programFolder.Empty();
        g_userDataFolder.Empty();
    }

    std::string LanguagePath(const char* name) const { return m_program.Path() + "Languages\\" + name; }
    void WriteLanguage(const char* name, const std::string& content)
    {
        ASSERT_TRUE(orxtest::WriteWholeFile(LanguagePath(name), content));
    }
    bool ReadDword(const char* name, DWORD* value)
    {
        DWORD type = 0;
        std::string data;
        if (!orxtest::RawReadValue(HKEY_CURRENT_USER, kOrxSettingsKeyPath, name, &type, &data))
            return false;
        EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
        EXPECT_EQ(4u, data.size());
        memcpy(value, data.data(), 4);
        return true;
    }

    CLanguageDlgChooser m_chooser;
    LanguageChooser* m_previousChooser = NULL;
    orxtest::ScratchFolder m_program{"lng"};
    orxtest::ScratchFolder m_cache{"lngc"};
    std::vector<std::string> m_boxes;
    std::vector<DialogCall> m_dialogs;
    INT_PTR m_dialogAnswer = IDCANCEL;
    int m_dialogChoice = 0;
};

// ---- header, listing and choice ----

TEST_F(LanguageManagerTest, HeaderLinesDecideWhetherAFileIsListed)
{
    const struct {
        const char* header;
        bool listed;
        DWORD langId;
        const char* name;
    } cases[] = {
        {"lang=7 Deutsch\n", true, 0x7, "Deutsch"},
        {"language = 0x407 Deutsch\r\n", true, 0x407, "Deutsch"},
        {"lang=19Nederlands\n", true, 0x19, "Nederlands"},  // no blank needed between number and name
        {"lang=c\tItaliano extra words\n", true, 0xc, "Italiano"},
        {"lang=9 English\n", false, 0, ""},  // English never has a file
        {"lang=7\n", false, 0, ""},          // no name after the number
        {"lang=7 \n", false, 0, ""},
        {"lang 7 Deutsch\n", false, 0, ""},  // no "="
        {"Lang=7 Deutsch\n", false, 0, ""},
        {" lang=7 Deutsch\n", false, 0, ""},
        {"lang=zz Name\n", false, 0, ""},
        // A LANGID has 16 bits; no bits may be cut away to reach another language.
        {"lang=FFFF Max\n", true, 0xFFFF, "Max"},
        {"lang=10007 Wide\n", false, 0, ""},
        {"lang=100000007 Wrapped\n", false, 0, ""},
        {"lang=-7 Negative\n", false, 0, ""},
        {"lang=0 Neutral\n", false, 0, ""},
        {"", false, 0, ""},
        // The first line is read up to 63 characters: the number lies beyond them.
        {"lang=                                                            7 Far\n", false, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        WriteLanguage("orx_case.lng", c.header);
        LanguageManager manager;
        ASSERT_EQ(c.listed ? 1 : 0, manager.languageList.GetSize());
        if (!c.listed)
            continue;
        const LanguageRow& row = manager.languageList[0];
        EXPECT_EQ(c.langId, row.langId);
        EXPECT_STREQ(c.name, row.displayName);
        EXPECT_STREQ(LanguagePath("orx_case.lng").c_str(), row.filePath);
        EXPECT_TRUE(row.tipsFile.IsEmpty());
        EXPECT_TRUE(row.helpFile.IsEmpty());
    }
}

TEST_F(LanguageManagerTest, HelpFileLinesOfTheHeader)
{
    WriteLanguage("orx_it.lng",
                  "lang=10 Italiano\r\n"
                  "tips=tips_it.txt\r\n"
                  "help=first.chm\r\n"
                  "help = orx_it.chm more\r\n"
                  "tutor=tut_it.htm\r\n"
                  "grabberhelp=gr_it.chm\r\n"
                  "schedulerhelp=sch_it.chm\r\n");  // sixth further line: not read
    WriteLanguage("orx_fr.lng",
                  "lang=c Francais\n"
                  "schedulerhelp=sch_fr.chm\n"
                  "tips=..\\..\\evil.exe\n"  // names outside the Languages folder are not taken
                  "help=C:\\windows\\x.chm\n"
                  "tutor=\\\\host\\share\\t.htm\n"
                  "grabberhelp=sub/gr.chm\n");
    LanguageManager manager;
    ASSERT_EQ(2, manager.languageList.GetSize());
    int it = manager.GetLanguageMenuIndex(0x10) - 1;
    int fr = manager.GetLanguageMenuIndex(0xc) - 1;
    ASSERT_GE(it, 0);
    ASSERT_GE(fr, 0);
    const LanguageRow& itRow = manager.languageList[it];
    EXPECT_STREQ(LanguagePath("tips_it.txt").c_str(), itRow.tipsFile);
    EXPECT_STREQ(LanguagePath("orx_it.chm").c_str(), itRow.helpFile) << "the later line wins";
    EXPECT_STREQ(LanguagePath("tut_it.htm").c_str(), itRow.tutorialFile);
    EXPECT_STREQ(LanguagePath("gr_it.chm").c_str(), itRow.grabberHelpFile);
    EXPECT_TRUE(itRow.schedulerHelpFile.IsEmpty()) << "only five lines follow the first";
    const LanguageRow& frRow = manager.languageList[fr];
    EXPECT_STREQ(LanguagePath("sch_fr.chm").c_str(), frRow.schedulerHelpFile);
    EXPECT_TRUE(frRow.tipsFile.IsEmpty());
    EXPECT_TRUE(frRow.helpFile.IsEmpty());
    EXPECT_TRUE(frRow.tutorialFile.IsEmpty());
    EXPECT_TRUE(frRow.grabberHelpFile.IsEmpty());

    manager.SelectLanguage(0x10, FALSE);
    EXPECT_TRUE(manager.languageFileInUse);
    EXPECT_STREQ(LanguagePath("orx_it.lng").c_str(), manager.languageFile);
    EXPECT_STREQ(itRow.tipsFile, manager.tipsFile);
    EXPECT_STREQ(itRow.helpFile, manager.helpFile);
    EXPECT_STREQ(itRow.tutorialFile, manager.tutorialFile);
    EXPECT_STREQ(itRow.grabberHelpFile, manager.grabberHelpFile);
}

TEST_F(LanguageManagerTest, HelpFileNamesNeverNameADevice)
{
    WriteLanguage("orx_es.lng",
                  "lang=a Espanol\n"
                  "tips=NUL.txt\n"
                  "help=com1.chm\n"
                  "tutor=CON\n"
                  "grabberhelp=bad|name.chm\n"
                  "schedulerhelp=trailing.\n");
    WriteLanguage("orx_pt.lng", "lang=16 Portugues\nhelp=CONSOLE.chm\ntips=com0.txt\n");
    LanguageManager manager;
    ASSERT_EQ(2, manager.languageList.GetSize());
    const LanguageRow& es = manager.languageList[manager.GetLanguageMenuIndex(0xa) - 1];
    EXPECT_TRUE(es.tipsFile.IsEmpty());
    EXPECT_TRUE(es.helpFile.IsEmpty());
    EXPECT_TRUE(es.tutorialFile.IsEmpty());
    EXPECT_TRUE(es.grabberHelpFile.IsEmpty());
    EXPECT_TRUE(es.schedulerHelpFile.IsEmpty());
    const LanguageRow& pt = manager.languageList[manager.GetLanguageMenuIndex(0x16) - 1];
    EXPECT_STREQ(LanguagePath("CONSOLE.chm").c_str(), pt.helpFile);
    EXPECT_STREQ(LanguagePath("com0.txt").c_str(), pt.tipsFile);
}

// A program folder that is not a full path (never expected, but then nothing may be completed by
// the current directory): no language file and no distributor file is read.
TEST_F(LanguageManagerTest, NothingIsReadFromTheCurrentDirectory)
{
    orxtest::ScratchFolder current{"lngcwd"};
    CreateDirectoryA(current.File("Orx").c_str(), NULL);
    CreateDirectoryA(current.File("Orx\\Languages").c_str(), NULL);
    ASSERT_TRUE(orxtest::WriteWholeFile(current.File("Orx\\Languages\\orx_de.lng"), "lang=7 Deutsch\n"));
    ASSERT_TRUE(orxtest::WriteWholeFile(current.File("Orx\\distributor.txt"), "50\n"));
    char saved[MAX_PATH] = "";
    ASSERT_NE(0u, GetCurrentDirectoryA(MAX_PATH, saved));
    ASSERT_TRUE(SetCurrentDirectoryA(current.Path().c_str()));
    g_programFolder = "Orx\\";
    LanguageManager manager;
    manager.BuildWebLinks();
    manager.AddLanguageFile("Orx\\Languages\\orx_de.lng", "", "Orx\\");
    SetCurrentDirectoryA(saved);
    EXPECT_EQ(0, manager.languageList.GetSize());
    EXPECT_STREQ("https://www.orvex.com/?v=605b8", g_homePageLink);
}

TEST_F(LanguageManagerTest, OnlyOrxLngFilesOfTheLanguagesFolderAreListed)
{
    WriteLanguage("orx_de.lng", "lang=7 Deutsch\n");
    WriteLanguage("orx_en.lng", "lang=9 English\n");
    WriteLanguage("de.lng", "lang=c Italiano\n");
    WriteLanguage("orx_nl.txt", "lang=13 Nederlands\n");
    ASSERT_TRUE(orxtest::WriteWholeFile(m_program.File("orx_fr.lng"), "lang=c Francais\n"));
    LanguageManager manager;
    ASSERT_EQ(1, manager.languageList.GetSize());
    EXPECT_EQ(7u, manager.languageList[0].langId);

    // A file that arrives later is added by AddLanguageFile.
    WriteLanguage("orx_pl.lng", "lang=15 Polski\n");
    manager.AddLanguageFile(LanguagePath("orx_pl.lng").c_str(), "", m_program.Path().c_str());
    ASSERT_EQ(2, manager.languageList.GetSize());
    EXPECT_EQ(2, manager.GetLanguageMenuIndex(0x15));
}

TEST_F(LanguageManagerTest, UserLanguageMapping)
{
    const struct {
        LANGID user;
        LANGID mapped;
    } cases[] = {
        {0x0403, 0x0403}, {0x0416, 0x0416}, {0x0C1A, 0x0C1A}, {0x0804, 0x0804}, {0x1004, 0x0804},
        {0x0404, 0x0004}, {0x0407, 0x0007}, {0x0C07, 0x0007}, {0x0409, 0x0009}, {0x0816, 0x0016},
        {0x081A, 0x001A},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        EXPECT_EQ(c.mapped, MapUserLanguageId(c.user));
    }
}

TEST_F(LanguageManagerTest, FirstStartTakesTheUserLanguageAndAsksOnce)
{
    WriteLanguage("orx_de.lng", "lang=7 Deutsch\n20003=Kennwort falsch!\n");
    WriteLanguage("orx_it.lng", "lang=10 Italiano\n");
    g_userLanguage = 0x0C07;
    {
        LanguageManager manager;
        manager.Init();
        EXPECT_EQ(7, manager.selectedLanguage);
        EXPECT_TRUE(manager.languageFileInUse);
        EXPECT_STREQ("Kennwort falsch!", GetFixedText(20003));
        ASSERT_EQ(1u, m_dialogs.size());
        EXPECT_EQ(NULL, m_dialogs[0].parent);
        ASSERT_EQ(3u, m_dialogs[0].ids.size());
        EXPECT_EQ(9, m_dialogs[0].ids[0]);
        EXPECT_EQ("English", m_dialogs[0].names[0]);
        EXPECT_EQ(manager.GetLanguageMenuIndex(7), m_dialogs[0].current) << "the combo starts on the language in use";
        DWORD value = 0;
        ASSERT_TRUE(ReadDword("LIDwa", &value));
        EXPECT_EQ(1u, value);
        EXPECT_FALSE(ReadDword("LanguageID", &value)) << "Cancel stores no choice";
    }
    {
        LanguageManager manager;
        manager.Init();
        EXPECT_EQ(7, manager.selectedLanguage);
        EXPECT_EQ(1u, m_dialogs.size()) << "asked only once";
    }
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(LanguageManagerTest, WithoutAChooserTheQuestionWaitsForALaterStart)
{
    WriteLanguage("orx_de.lng", "lang=7 Deutsch\n");
    g_userLanguage = 0x0407;
    SetLanguageChooser(nullptr);
    LanguageManager manager;
    manager.Init();
    EXPECT_EQ(7, manager.selectedLanguage);
    EXPECT_TRUE(m_dialogs.empty());
    DWORD value = 0;
    EXPECT_FALSE(ReadDword("LIDwa", &value));
}

TEST_F(LanguageManagerTest, TheDialogsChoiceIsSelectedAndStored)
{
    WriteLanguage("orx_de.lng", "lang=7 Deutsch\n20003=Kennwort falsch!\n");
    g_userLanguage = 0x0407;
    m_dialogAnswer = IDOK;
    m_dialogChoice = 0;  // English
    LanguageManager manager;
    manager.Init();
    ASSERT_EQ(1u, m_dialogs.size());
    EXPECT_EQ(9, manager.selectedLanguage);
    EXPECT_FALSE(manager.languageFileInUse);
    EXPECT_STREQ("Password verification failed! Please try again.", GetFixedText(20003));
    DWORD value = 0;
    ASSERT_TRUE(ReadDword("LanguageID", &value));
    EXPECT_EQ(9u, value);
    ASSERT_TRUE(ReadDword("LIDwa", &value));
    EXPECT_EQ(1u, value);
}

TEST_F(LanguageManagerTest, StoredChoiceWinsOverTheUserLanguage)
{
    WriteLanguage("orx_de.lng", "lang=7 Deutsch\n");
    WriteLanguage("orx_it.lng", "lang=10 Italiano\n");
    g_userLanguage = 0x0407;
    ASSERT_TRUE(WriteSettingDword("LanguageID", 0x10));
    LanguageManager manager;
    manager.Init();
    EXPECT_EQ(0x10, manager.selectedLanguage);
    EXPECT_TRUE(manager.languageFileInUse);
    EXPECT_TRUE(m_dialogs.empty());

    // A stored language without a file gives English and keeps the stored value.
    ASSERT_TRUE(WriteSettingDword("LanguageID", 0x19));
    LanguageManager other;
    other.Init();
    EXPECT_EQ(9, other.selectedLanguage);
    EXPECT_FALSE(other.languageFileInUse);
    DWORD value = 0;
    ASSERT_TRUE(ReadDword("LanguageID", &value));
    EXPECT_EQ(0x19u, value);
    EXPECT_TRUE(m_dialogs.empty());
}

TEST_F(LanguageManagerTest, EnglishOrUnlistedUserLanguagesDoNotAsk)
{
    WriteLanguage("orx_pt.lng", "lang=16 Portugues\n");
    const LANGID users[] = {0x0409, 0x0416, 0x0410};  // 0x0416 keeps its sublanguage and finds no 0x16
    for (LANGID user : users) {
        SCOPED_TRACE(user);
        g_userLanguage = user;
        LanguageManager manager;
        manager.Init();
        EXPECT_EQ(9, manager.selectedLanguage);
        EXPECT_FALSE(manager.languageFileInUse);
    }
    EXPECT_TRUE(m_dialogs.empty());
    DWORD value = 0;
    EXPECT_FALSE(ReadDword("LIDwa", &value));
}

TEST_F(LanguageManagerTest, SelectLanguageStoresAlsoWithoutAFile)
{
    WriteLanguage("orx_de.lng", "lang=7 Deutsch\n");
    LanguageManager manager;
    manager.SelectLanguage(0x19, TRUE);
    EXPECT_EQ(0x19, manager.selectedLanguage) << "stored choices keep their id";
    EXPECT_FALSE(manager.languageFileInUse);
    DWORD value = 0;
    ASSERT_TRUE(ReadDword("LanguageID", &value));
    EXPECT_EQ(0x19u, value);

    manager.SelectLanguage(0x19, FALSE);
    EXPECT_EQ(9, manager.selectedLanguage);
    manager.SelectLanguage(7, TRUE);
    EXPECT_EQ(7, manager.selectedLanguage);
    EXPECT_TRUE(manager.languageFileInUse);
    ASSERT_TRUE(ReadDword("LanguageID", &value));
    EXPECT_EQ(7u, value);
}

TEST_F(LanguageManagerTest, MissingUserLanguage)
{
    WriteLanguage("orx_de.lng", "lang=7 Deutsch\n");
    LanguageManager manager;
    const struct {
        LANGID user;
        LANGID missing;
    } cases[] = {{0x0C07, 0}, {0x0409, 0}, {0x0410, 0x10}, {0x0804, 0x0804}, {0x0416, 0x0416}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        g_userLanguage = c.user;
        EXPECT_EQ(c.missing, manager.GetMissingUserLanguage());
    }
}

TEST_F(LanguageManagerTest, MenuIndexes)
{
    WriteLanguage("orx_a.lng", "lang=7 Deutsch\n");
    WriteLanguage("orx_b.lng", "lang=c Francais\n");
    WriteLanguage("orx_c.lng", "lang=10 Italiano\n");
    LanguageManager manager;
    ASSERT_EQ(3, manager.languageList.GetSize());
    for (int n = 1; n <= 3; ++n) {
        LANGID id = manager.GetLanguageIdOfMenuIndex(n);
        EXPECT_EQ(manager.languageList[n - 1].langId, id);
        EXPECT_EQ(n, manager.GetLanguageMenuIndex(id));
    }
    EXPECT_EQ(9, manager.GetLanguageIdOfMenuIndex(0));
    EXPECT_EQ(9, manager.GetLanguageIdOfMenuIndex(4));
    EXPECT_EQ(9, manager.GetLanguageIdOfMenuIndex(-1));
    EXPECT_EQ(0, manager.GetLanguageMenuIndex(9));
    EXPECT_EQ(0, manager.GetLanguageMenuIndex(0x19));
}

// ---- the body of a language file ----

// Lines of one file, with the text each id ends up with in the control table (plain ids outside
// the fixed-text list, so the format check of fixed texts does not interfere).
const struct {
    const char* line;  // as stored in the file, line end included
    int id;
    const char* text;  // null: no control entry for the id
} kBodyLines[] = {
    // escapes, each replaced over the whole text before the next
    {"5001=a\\nb\n", 5001, "a\nb"},
    {"5002=a\\rb\n", 5002, "a\rb"},
    {"5003=say \\\"hi\\\"\n", 5003, "say \"hi\""},
    {"5004=it\\'s\n", 5004, "it's"},
    {"5005=x\\\\y\n", 5005, "x\\y"},
    {"5006=\\\\n\n", 5006, "\\\n"},            // the second backslash goes with the n first
    {"5007=\\\\\\\\n\n", 5007, "\\\\\n"},      // four backslashes, n: two become one, one goes with n
    {"5008=\\\\'\n", 5008, "\\'"},
    {"5009=tab\\t stays\n", 5009, "tab\\t stays"},
    {"5010=ends with \\\n", 5010, "ends with \\"},
    // line ends
    {"5101=crlf\r\n", 5101, "crlf"},
    {"5102=lf\n", 5102, "lf"},
    {"5103=cr inside\rtext\n", 5103, "cr inside\rtext"},
    {"5104=x\n", 5104, "x"},
    {"5105=\n", 5105, ""},
    // keys
    {" 5201=leading blank\n", 5201, "leading blank"},
    {"+5202=plus sign\n", 5202, "plus sign"},
    {"5203 =blank before equals\n", 5203, "blank before equals"},
    {"5204 no equals sign\n", 5204, nullptr},
    {"m5205=popup title\n", 5205, nullptr},
    {"t5206=tooltip\n", 5206, nullptr},
    {"x5207=unknown kind\n", 5207, nullptr},
    {"5208=a=b\n", 5208, "a=b"},
    {"5209=first\n", 5209, "first"},
    {"5209=second\n", 5209, "first"},           // the first line of an id counts
    {"; 5210=comment\n", 5210, nullptr},
    {"0=zero\n", 0, "zero"},
};

std::string LongText(char c, size_t n)
{
    return std::string(n, c);
}

TEST_F(LanguageManagerTest, BodyLinesFillTheTables)
{
    std::string file = "lang=7 Deutsch\nhelp=de.chm\n";
    for (const auto& l : kBodyLines)
        file += l.line;
    // Lines are read 2047 characters at a time: the rest of a longer line is a line of its own.
    file += "5301=" + LongText('x', 3000) + "\n";
    file += "5302=" + LongText('y', 2042) + "5303=tail\n";
    file += "5401=no line end at the end";
    WriteLanguage("orx_de.lng", file);
    LanguageManager manager;
    manager.SelectLanguage(7, FALSE);
    ASSERT_TRUE(manager.languageFileInUse);

    for (const auto& l : kBodyLines) {
        SCOPED_TRACE(l.line);
        CString text("unchanged");
        if (l.text) {
            EXPECT_EQ(1, manager.LookupControlText(l.id, text));
            EXPECT_STREQ(l.text, text);
            EXPECT_STREQ(l.text, manager.GetControlText(l.id));
        } else {
            EXPECT_EQ(0, manager.LookupControlText(l.id, text));
            EXPECT_STREQ("unchanged", text);
            EXPECT_STREQ("", manager.GetControlText(l.id));
        }
    }
    EXPECT_STREQ(LongText('x', 2042).c_str(), manager.GetControlText(5301));
    EXPECT_STREQ(LongText('y', 2042).c_str(), manager.GetControlText(5302));
    EXPECT_STREQ("tail", manager.GetControlText(5303));
    EXPECT_STREQ("no line end at the end", manager.GetControlText(5401));
    EXPECT_STREQ("popup title", manager.popupTable[0].text);
    EXPECT_EQ(5205, manager.popupTable[0].id);
    EXPECT_STREQ("tooltip", manager.GetTooltipText(5206));
    EXPECT_STREQ("", manager.GetTooltipText(5205));
    EXPECT_EQ(1, manager.popupTable.GetSize());
    EXPECT_EQ(1, manager.tooltipTable.GetSize());
}

TEST_F(LanguageManagerTest, FixedTextLinesReplaceTheBuiltInTexts)
{
    WriteLanguage("orx_de.lng",
                  "lang=7 Deutsch\n"
                  "20010=Neu\\nZeile\n"
                  "20010=Zweite Fassung\n"          // later lines of a fixed text win
                  "t20036=Keine Verbindung zu %s:%ld\n"
                  "m34033=Tempo\n"
                  "34034=Aus\n"
                  "134=Konfiguration\n"
                  "334=IE und verwandte\n"
                  "20018=Geht nicht.\n"
                  "20005=\n"
                  "20034=Server %s%n\n");           // a hostile format is refused
    LanguageManager manager;
    manager.SelectLanguage(7, FALSE);
    EXPECT_STREQ("Zweite Fassung", GetFixedText(20010));
    EXPECT_STREQ("Keine Verbindung zu %s:%ld", GetFixedText(20036));
    EXPECT_STREQ("", manager.GetTooltipText(20036)) << "a fixed text enters no table";
    EXPECT_STREQ("Tempo", GetFixedPopupText(34033));
    EXPECT_STREQ("Turn on", GetFixedText(34033));
    ASSERT_EQ(1, manager.popupTable.GetSize());
    EXPECT_EQ(34033, manager.popupTable[0].id);
    EXPECT_STREQ("Aus", GetFixedText(34034));
    EXPECT_STREQ("Aus", manager.GetControlText(34034));
    EXPECT_STREQ("Konfiguration", GetFixedText(134));
    CString text;
    EXPECT_EQ(0, manager.LookupControlText(134, text));
    EXPECT_STREQ("IE und verwandte", GetFixedText(334));
    EXPECT_STREQ("IE und verwandte", manager.GetControlText(334));
    EXPECT_EQ(0, manager.LookupControlText(20010, text));
    EXPECT_STREQ("Geht nicht.", GetFixedText(20018));
    EXPECT_STREQ("Cannot download this file.", GetFixedText(20019));
    EXPECT_STREQ("", GetFixedText(20005));
    EXPECT_STREQ("Cannot find server %s", GetFixedText(20034));
}

// A downloaded file is outside input: a text whose conversions would read other arguments than
// the English format's callers pass keeps the English text, whatever the line's kind and however
// its escapes spell it; the lines around it still count.
TEST_F(LanguageManagerTest, HostileFileLeavesTheEnglishFormats)
{
    WriteLanguage("orx_de.lng",
                  "lang=7 Deutsch\n"
                  "20034=%s%s%s%s%s%s%s%s\n"                    // more strings than the caller passes
                  "20034=Server %s nicht gefunden\n"            // a later good line still wins
                  "20036=%ld:%s\n"                              // order
                  "20038=%s:%ld%n\n"                            // writes memory
                  "20401=MPEG: %*dx%d, %.1f, %d\n"              // width from the arguments
                  "t20142=Fertig: %s Bytes\n"                   // type, in a tooltip line
                  "m20039=%n\n"                                 // in a popup line of a fixed text
                  "20035=Proxy %s\\n%n\n"                       // after an escaped line break
                  "20053=Zeit um %s\n"                          // English takes no argument
                  "20142=Fertig: %I64d Bytes\n"                 // good
                  "20156=Datei %s - %s (%ld Bytes)\\nals %s\n"  // size as %ld: its user formats it as text
                  "1101=%n%s\n");                               // no fixed text: enters the table as it is
    LanguageManager manager;
    manager.SelectLanguage(7, FALSE);
    const struct {
        int id;
        const char* text;
    } expected[] = {
        {20034, "Server %s nicht gefunden"},
        {20036, "Cannot connect to %s:%ld"},
        {20038, "Cannot connect to %s:%ld\nConnection timed out"},
        {20401, "MPEG: Res. %dx%d, %.1f samp per sec, %d bits per samp"},
        {20039, "Cannot connect to proxy server %s:%ld\nConnection timed out"},
        {20035, "Cannot find proxy server %s"},
        {20053, "Connection timed out, restarting..."},
        {20142, "Fertig: %I64d Bytes"},
        {20156, "Datei %s - %s (%ld Bytes)\nals %s"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        EXPECT_STREQ(e.text, GetFixedText(e.id));
    }
    EXPECT_EQ(0, manager.popupTable.GetSize());
    EXPECT_EQ(0, manager.tooltipTable.GetSize());
    ASSERT_EQ(1, manager.controlTable.GetSize());
    EXPECT_STREQ("%n%s", manager.GetControlText(1101));
    std::string log;
    ASSERT_TRUE(orxtest::ReadWholeFile(m_program.File("GlobalErrors.log"), &log));
    const char* refused[] = {"20034", "20036", "20038", "20401", "20142", "20039", "20035", "20053"};
    for (const char* id : refused) {
        SCOPED_TRACE(id);
        std::string line =
            std::string("Language text ") + id + " refused: its format conversions differ from the English text\n";
        EXPECT_NE(std::string::npos, log.find(line));
    }
}

// Repeated ids cost one table entry and one stored text each, however often a file repeats them.
TEST_F(LanguageManagerTest, RepeatedLinesAreKeptOnce)
{
    std::string file = "lang=7 Deutsch\n20034=Server %s nicht gefunden\n";
    for (int i = 0; i < 20000; ++i) {
        std::string n = std::to_string(i);
        file += "1101=Datei " + n + "\nm1101=Menue " + n + "\nt1101=Tipp " + n + "\n20010=Neu " + n + "\n";
    }
    file += "20034=%n\n";  // refused: the earlier good line stays
    WriteLanguage("orx_de.lng", file);
    LanguageManager manager;
    manager.SelectLanguage(7, FALSE);
    EXPECT_EQ(1, manager.controlTable.GetSize());
    EXPECT_EQ(1, manager.popupTable.GetSize());
    EXPECT_EQ(1, manager.tooltipTable.GetSize());
    EXPECT_STREQ("Datei 0", manager.GetControlText(1101)) << "the first line of a table id counts";
    EXPECT_STREQ("Menue 0", manager.popupTable[0].text);
    EXPECT_STREQ("Tipp 0", manager.GetTooltipText(1101));
    EXPECT_STREQ("Neu 19999", GetFixedText(20010)) << "the last line of a fixed text counts";
    EXPECT_STREQ("Server %s nicht gefunden", GetFixedText(20034));
}

TEST_F(LanguageManagerTest, ReselectingRebuildsTablesAndEnglishKeepsThem)
{
    WriteLanguage("orx_de.lng", "lang=7 Deutsch\n1001=Datei\n20010=Neu\n20442=Hallo\n");
    WriteLanguage("orx_it.lng", "lang=10 Italiano\n1002=Archivio\n");
    LanguageManager manager;
    manager.BuildWebLinks();
    manager.SelectLanguage(7, FALSE);
    manager.SelectLanguage(7, FALSE);
    EXPECT_EQ(1, manager.controlTable.GetSize()) << "a second reading starts from empty tables";
    manager.SelectLanguage(0x10, FALSE);
    EXPECT_STREQ("", manager.GetControlText(1001));
    EXPECT_STREQ("Archivio", manager.GetControlText(1002));
    EXPECT_STREQ(".\nChange username and password of this download to \"anonymous\" ?", GetFixedText(20010));
    EXPECT_STREQ("Hallo", GetFixedText(20442)) << "the mail texts keep the last translation";

    manager.SelectLanguage(9, FALSE);
    EXPECT_FALSE(manager.languageFileInUse);
    EXPECT_STREQ("Archivio", manager.GetControlText(1002)) << "English keeps the tables until restart";
    EXPECT_STREQ("Hallo", GetFixedText(20442));
}

TEST_F(LanguageManagerTest, AFileThatCannotBeOpenedChangesNothing)
{
    WriteLanguage("orx_de.lng", "lang=7 Deutsch\n1001=Datei\n20010=Neu\n");
    WriteLanguage("orx_it.lng", "lang=10 Italiano\n1002=Archivio\n20010=Nuovo\n");
    LanguageManager manager;
    manager.SelectLanguage(7, FALSE);
    ASSERT_TRUE(DeleteFileA(LanguagePath("orx_it.lng").c_str()));
    manager.SelectLanguage(0x10, FALSE);
    EXPECT_TRUE(manager.languageFileInUse);
    EXPECT_EQ(0x10, manager.selectedLanguage);
    EXPECT_STREQ(".\nChange username and password of this download to \"anonymous\" ?", GetFixedText(20010));
    EXPECT_STREQ("Datei", manager.GetControlText(1001)) << "the previous tables stay";
}

// ---- registry texts for the browser add-ons ----

TEST_F(LanguageManagerTest, MenuExtTextsFollowTheLanguage)
{
    const struct {
        const char* name;
        const char* english;
    } values[] = {
        {"ffdownl1_str", "Download with Orx"},
        {"ffdownlAll_str", "Download all links with Orx"},
        {"ffdownlFLV_str", "Download last requested FLV video"},
        {"ffdownl10FLV_str", "Choose from 10 last requested FLV videos"},
        {"ffdownlppFLV_str", "Download FLV video with Orx"},
        {"ffdownlFLVa_str", "Download last requested FLV video with Orx"},
        {"ffdownl10FLVa_str", "Download FLV videos with Orx from 10 last requested"},
    };
    WriteLanguage("orx_de.lng", "lang=7 Deutsch\n20810=Mit Orx laden\n20816=Alle Links laden\n");
    LanguageManager manager;
    manager.SelectLanguage(9, FALSE);
    for (const auto& v : values) {
        SCOPED_TRACE(v.name);
        DWORD type = 0;
        std::string data;
        ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData\\menuExt", v.name, &type, &data));
        EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
        EXPECT_EQ(std::string(v.english) + '\0', data) << "stored with the terminator";
    }
    manager.SelectLanguage(7, FALSE);
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData\\menuExt", "ffdownl1_str", &type, &data));
    EXPECT_EQ(std::string("Mit Orx laden") + '\0', data);
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData\\menuExt", "ffdownlAll_str", &type, &data));
    EXPECT_EQ(std::string("Alle Links laden") + '\0', data);
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData\\menuExt", "ffdownlFLV_str", &type, &data));
    EXPECT_EQ(std::string("Download last requested FLV video") + '\0', data);
}

// ---- the maker's links ----

TEST_F(LanguageManagerTest, WebLinksWithAndWithoutDistributor)
{
    const struct {
        const char* distributorFile;  // null: no file
        const char* suffix;
    } cases[] = {
        {nullptr, ""}, {"50\r\n", "&c=50"}, {"  7 extra", "&c=7"}, {"abc\n", ""}, {"0\n", ""}, {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distributorFile ? c.distributorFile : "(none)");
        DeleteFileA(m_program.File("distributor.txt").c_str());
        if (c.distributorFile) {
            ASSERT_TRUE(orxtest::WriteWholeFile(m_program.File("distributor.txt"), c.distributorFile));
        }
        LanguageManager manager;
        manager.BuildWebLinks();
        std::string suffix = std::string("?v=605b8") + c.suffix;
        EXPECT_EQ("https://www.orvex.com/" + suffix, std::string(g_homePageLink));
        EXPECT_EQ("https://www.orvex.com/welcome.html" + suffix, std::string(g_welcomePageLink));
        EXPECT_EQ("https://www.orvex.com/welcome2.html" + suffix, std::string(g_welcome2PageLink));
        EXPECT_STREQ("mailto:support@orvex.com", g_supportMailLink);
        EXPECT_STREQ("mailto:?subject=Orvex%20-%20very%20cool%20application!!!&body=download%20from%20"
                     "https://www.orvex.com/",
                     g_tellFriendLink);
        EXPECT_STREQ("Orvex%20-%20very%20cool%20application!!!", GetFixedText(20442));
        EXPECT_STREQ("download%20from%20", GetFixedText(20443));
    }
}

TEST_F(LanguageManagerTest, MailLinksAreRebuiltFromTheLanguageTexts)
{
    const struct {
        const char* lines;
        const char* support;
        const char* tellFriend;
    } cases[] = {
        // Without mail texts the support link keeps no body and the friend link gets a second blank.
        {"", "mailto:support@orvex.com",
         "mailto:?subject=Orvex%20-%20very%20cool%20application!!!&body=download%20from%20%20https://www.orvex.com/"},
        {"20444=Bitte Englisch\n20442=Hallo%20Welt\n20443=lade%20von\n",
         "mailto:support@orvex.com?body=Bitte%20Englisch",
         "mailto:?subject=Hallo%20Welt&body=lade%20von%20https://www.orvex.com/"},
        // Texts from a file cannot add header fields or parameters to the mail.
        {"20444=x&cc=a@b.example&attach=C:\\boot.ini #100%\n",
         "mailto:support@orvex.com?body=x%26cc%3Da@b.example%26attach%3DC:%5Cboot.ini%20%23100%25",
         "mailto:?subject=Orvex%20-%20very%20cool%20application!!!&body=download%20from%20%20https://www.orvex.com/"},
        {"20442=Hi&bcc=evil@x.example\n20443=a%zzb%2\n", "mailto:support@orvex.com",
         "mailto:?subject=Hi%26bcc%3Devil@x.example&body=a%25zzb%252%20https://www.orvex.com/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        WriteLanguage("orx_de.lng", std::string("lang=7 Deutsch\n") + c.lines);
        LanguageManager manager;
        manager.BuildWebLinks();
        manager.SelectLanguage(7, FALSE);
        EXPECT_STREQ(c.support, g_supportMailLink);
        EXPECT_STREQ(c.tellFriend, g_tellFriendLink);
    }
}

TEST_F(LanguageManagerTest, MailBodyIsSentAsUtf8)
{
    if (GetACP() != 1252)
        GTEST_SKIP() << "the sample text is in code page 1252";
    WriteLanguage("orx_de.lng", "lang=7 Deutsch\n20444=Gr\xFC\xDF" "e\n");
    LanguageManager manager;
    manager.BuildWebLinks();
    manager.SelectLanguage(7, FALSE);
    EXPECT_STREQ("mailto:support@orvex.com?body=Gr%C3%BC%C3%9Fe", g_supportMailLink);
}

TEST_F(LanguageManagerTest, InitBuildsTheLinksBeforeTheLanguage)
{
    WriteLanguage("orx_de.lng", "lang=7 Deutsch\n20442=Hallo\n");
    ASSERT_TRUE(WriteSettingDword("LanguageID", 7));
    LanguageManager manager;
    manager.Init();
    EXPECT_STREQ("Hallo", GetFixedText(20442));
    EXPECT_STREQ("mailto:?subject=Hallo&body=download%20from%20%20https://www.orvex.com/", g_tellFriendLink);
    EXPECT_STREQ("https://www.orvex.com/?v=605b8", g_homePageLink);
}

// ---- menus, dialogs and tooltips under real windows ----

const UINT kTestMenu = 300;
const UINT kTestDialog = 400;

std::string MenuText(HMENU menu, UINT pos)
{
    char text[256] = "";
    GetMenuStringA(menu, pos, text, sizeof(text), MF_BYPOSITION);
    return text;
}

std::string WindowText(HWND window)
{
    char text[256] = "";
    GetWindowTextA(window, text, sizeof(text));
    return text;
}

UINT ItemState(HMENU menu, UINT command, UINT* type)
{
    MENUITEMINFOA info = {};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STATE | MIIM_FTYPE;
    EXPECT_TRUE(GetMenuItemInfoA(menu, command, FALSE, &info));
    if (type)
        *type = info.fType;
    return info.fState;
}

// The dialog answers the tooltip's text requests the way the program's dialogs do.
INT_PTR CALLBACK TestDialogProc(HWND dialog, UINT message, WPARAM, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        return TRUE;
    }
    if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == TTN_GETDISPINFOA) {
        NMTTDISPINFOA* info = reinterpret_cast<NMTTDISPINFOA*>(lParam);
        LanguageManager* manager = reinterpret_cast<LanguageManager*>(GetWindowLongPtrA(dialog, DWLP_USER));
        UINT_PTR id = info->hdr.idFrom;
        if (info->uFlags & TTF_IDISHWND)
            id = GetDlgCtrlID(reinterpret_cast<HWND>(id));
        info->lpszText = const_cast<LPSTR>(manager->GetTooltipText(static_cast<int>(id)));
        return TRUE;
    }
    return FALSE;
}

class LocalizeTest : public LanguageManagerTest {
protected:
    void TearDown() override
    {
        for (HWND window : m_windows)
            DestroyWindow(window);
        CWnd::DeleteTempMap();
        LanguageManagerTest::TearDown();
    }
    LanguageManager& German(const std::string& body)
    {
        WriteLanguage("orx_de.lng", "lang=7 Deutsch\n" + body);
        m_manager.reset(new LanguageManager);
        m_manager->SelectLanguage(7, FALSE);
        EXPECT_TRUE(m_manager->languageFileInUse);
        return *m_manager;
    }
    HMENU LoadTestMenu()
    {
        HMENU menu = LoadMenuA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(kTestMenu));
        EXPECT_TRUE(menu != NULL);
        HWND frame = CreateWindowA("STATIC", "frame", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, NULL, menu,
                                   GetModuleHandleA(NULL), NULL);
        EXPECT_TRUE(frame != NULL);
        m_windows.push_back(frame);
        return menu;
    }
    HWND CreateTestDialog()
    {
        HWND dialog = CreateDialogParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(kTestDialog), NULL, TestDialogProc,
                                         reinterpret_cast<LPARAM>(m_manager.get()));
        EXPECT_TRUE(dialog != NULL);
        m_windows.push_back(dialog);
        // A child window with a child of its own: the grandchild is not visited.
        HWND child = CreateWindowA("STATIC", "child", WS_CHILD | WS_VISIBLE, 200, 10, 80, 40, dialog,
                                   reinterpret_cast<HMENU>(3004), GetModuleHandleA(NULL), NULL);
        CreateWindowA("STATIC", "grandchild", WS_CHILD | WS_VISIBLE, 0, 0, 80, 20, child,
                      reinterpret_cast<HMENU>(3005), GetModuleHandleA(NULL), NULL);
        return dialog;
    }

    std::unique_ptr<LanguageManager> m_manager;
    std::vector<HWND> m_windows;
};

TEST_F(LocalizeTest, MenuItemsAndPopupsAreTranslatedInPlace)
{
    LanguageManager& manager = German("1101=&Oeffnen\n"
                                      "1102=&Beenden\n"
                                      "m1101=&Datei\n"
                                      "m1201=&Ansicht\n"  // the View popup opens with a separator
                                      "1201=Werkzeugleiste\n"
                                      "m1103=Zuletzt\n"
                                      "1301=Einstellungen\n"
                                      "m1301=Optionen\n"
                                      "m32841=Sprache\n"
                                      "32841=Englisch\n"
                                      "0=Trenner\n"
                                      "m0=Trenner\n"
                                      "m1401=Innen\n"
                                      "m-1=Verschachtelt\n");  // the id of a first item that opens a popup
    HMENU menu = LoadTestMenu();
    HMENU file = GetSubMenu(menu, 0);
    HMENU recent = GetSubMenu(file, 2);
    HMENU view = GetSubMenu(menu, 1);
    HMENU options = GetSubMenu(menu, 2);
    HMENU language = GetSubMenu(options, 1);
    manager.LocalizeMenu(CMenu::FromHandle(menu));

    EXPECT_EQ("&Datei", MenuText(menu, 0));
    EXPECT_EQ("&View", MenuText(menu, 1));
    EXPECT_EQ("Optionen", MenuText(menu, 2));
    EXPECT_EQ("&Datei", MenuText(menu, 3)) << "popups whose first commands match get the same title";
    EXPECT_EQ(file, GetSubMenu(menu, 0));
    EXPECT_EQ(view, GetSubMenu(menu, 1));
    EXPECT_EQ(options, GetSubMenu(menu, 2));

    EXPECT_EQ("&Oeffnen", MenuText(file, 0));
    EXPECT_EQ(1101u, GetMenuItemID(file, 0));
    EXPECT_NE(0u, GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_EQ("Zuletzt", MenuText(file, 2));
    EXPECT_EQ(recent, GetSubMenu(file, 2));
    EXPECT_EQ("First", MenuText(recent, 0));
    EXPECT_EQ("&Beenden", MenuText(file, 3));
    EXPECT_EQ(1102u, GetMenuItemID(file, 3));
    EXPECT_NE(0u, ItemState(file, 1102, nullptr) & MFS_CHECKED) << "the item keeps its check mark";

    EXPECT_NE(0u, GetMenuState(view, 0, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_EQ("Werkzeugleiste", MenuText(view, 1));
    EXPECT_EQ("Einstellungen", MenuText(options, 0));
    EXPECT_EQ("Sprache", MenuText(options, 1));
    EXPECT_EQ(language, GetSubMenu(options, 1));
    EXPECT_EQ("Englisch", MenuText(language, 0));
    EXPECT_EQ("&Oeffnen", MenuText(GetSubMenu(menu, 3), 0));
    HMENU nested = GetSubMenu(menu, 4);
    EXPECT_EQ("Verschachtelt", MenuText(menu, 4));
    EXPECT_EQ("Innen", MenuText(nested, 0));
    EXPECT_EQ("Deep", MenuText(GetSubMenu(nested, 0), 0));
}

TEST_F(LocalizeTest, LanguagesSubmenuGetsOneRadioItemPerLanguage)
{
    WriteLanguage("orx_fr.lng", "lang=c Francais\n");
    WriteLanguage("orx_it.lng", "lang=10 Italiano\n");
    LanguageManager& manager = German("");
    ASSERT_EQ(3, manager.languageList.GetSize());
    HMENU menu = LoadTestMenu();
    HMENU language = GetSubMenu(GetSubMenu(menu, 2), 1);
    manager.BuildLanguagesMenu(CMenu::FromHandle(menu));

    ASSERT_EQ(4, GetMenuItemCount(language));
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(32841u + n, GetMenuItemID(language, n));
        EXPECT_EQ(std::string(manager.languageList[n - 1].displayName), MenuText(language, n));
    }
    EXPECT_EQ(3, manager.lastLanguagesCommand);
    ASSERT_TRUE(manager.languagesSubmenu != NULL);
    EXPECT_EQ(language, manager.languagesSubmenu->GetSafeHmenu());
    UINT checked = 32841 + manager.GetLanguageMenuIndex(7);
    for (UINT command = 32841; command <= 32844; ++command) {
        SCOPED_TRACE(command);
        UINT type = 0;
        UINT state = ItemState(language, command, &type);
        EXPECT_EQ(command == checked, (type & MFT_RADIOCHECK) != 0);
        EXPECT_EQ(command == checked, (state & MFS_CHECKED) != 0);
    }

    // A language file that arrives later adds its item.
    WriteLanguage("orx_pl.lng", "lang=15 Polski\n");
    manager.AddLanguageFile(LanguagePath("orx_pl.lng").c_str(), "", m_program.Path().c_str());
    manager.AppendLanguageMenuItems(CMenu::FromHandle(menu), 0x19);
    EXPECT_EQ(4, GetMenuItemCount(language));
    manager.AppendLanguageMenuItems(CMenu::FromHandle(menu), 0x15);
    ASSERT_EQ(5, GetMenuItemCount(language));
    EXPECT_EQ(32845u, GetMenuItemID(language, 4));
    EXPECT_EQ("Polski", MenuText(language, 4));
    EXPECT_EQ(4, manager.lastLanguagesCommand);
}

// The main window takes the language commands 32841 to 32990 only; later rows get no item, so no
// language command can reach another command range.
TEST_F(LocalizeTest, LanguagesSubmenuEndsAtTheLastLanguageCommand)
{
    for (int i = 1; i <= 160; ++i) {
        char name[32], header[48];
        std::snprintf(name, sizeof(name), "orx_%03d.lng", i);
        std::snprintf(header, sizeof(header), "lang=%x L%03d\n", 0x400 + i, i);
        WriteLanguage(name, header);
    }
    LanguageManager& manager = German("");
    ASSERT_EQ(161, manager.languageList.GetSize());
    HMENU menu = LoadTestMenu();
    HMENU language = GetSubMenu(GetSubMenu(menu, 2), 1);
    manager.BuildLanguagesMenu(CMenu::FromHandle(menu));
    ASSERT_EQ(150, GetMenuItemCount(language));
    EXPECT_EQ(32990u, GetMenuItemID(language, 149));
    EXPECT_EQ(149, manager.lastLanguagesCommand);
    manager.AppendLanguageMenuItems(CMenu::FromHandle(menu), manager.languageList[155].langId);
    EXPECT_EQ(150, GetMenuItemCount(language));
    EXPECT_EQ(149, manager.lastLanguagesCommand);
}

TEST_F(LocalizeTest, LanguagesSubmenuChecksEnglishOrStaysAlone)
{
    LanguageManager& manager = German("");
    manager.SelectLanguage(9, FALSE);
    HMENU menu = LoadTestMenu();
    HMENU language = GetSubMenu(GetSubMenu(menu, 2), 1);
    manager.BuildLanguagesMenu(CMenu::FromHandle(menu));
    ASSERT_EQ(2, GetMenuItemCount(language));
    EXPECT_NE(0u, ItemState(language, 32841, nullptr) & MFS_CHECKED);
    EXPECT_EQ(0u, ItemState(language, 32842, nullptr) & MFS_CHECKED);

    ASSERT_TRUE(DeleteFileA(LanguagePath("orx_de.lng").c_str()));
    LanguageManager empty;
    HMENU other = LoadTestMenu();
    empty.BuildLanguagesMenu(CMenu::FromHandle(other));
    empty.AppendLanguageMenuItems(CMenu::FromHandle(other), 7);
    empty.BuildLanguagesMenu(NULL);
    EXPECT_EQ(1, GetMenuItemCount(GetSubMenu(GetSubMenu(other, 2), 1)));
    EXPECT_TRUE(empty.languagesSubmenu == NULL);
    EXPECT_EQ(0, empty.lastLanguagesCommand);
}

TEST_F(LocalizeTest, DialogCaptionAndDirectChildrenAreTranslated)
{
    LanguageManager& manager = German("400=Uebersetzter Titel\n"
                                      "1101=&Oeffnen\n"
                                      "3001=Eingabe\n"
                                      "3002=Gruppe\n"
                                      "3004=Kind\n"
                                      "3005=Enkel\n"
                                      "0=Nie\n");
    HWND dialog = CreateTestDialog();
    manager.LocalizeDialog(CWnd::FromHandle(dialog), kTestDialog);
    EXPECT_EQ("Uebersetzter Titel", WindowText(dialog));
    HWND label = GetWindow(dialog, GW_CHILD);
    ASSERT_EQ(0, GetDlgCtrlID(label));
    EXPECT_EQ("Unnamed label", WindowText(label)) << "controls with id 0 are never translated";
    EXPECT_EQ("&Oeffnen", WindowText(GetDlgItem(dialog, 1101)));
    EXPECT_EQ("Eingabe", WindowText(GetDlgItem(dialog, 3001)));
    EXPECT_EQ("Gruppe", WindowText(GetDlgItem(dialog, 3002)));
    HWND child = GetDlgItem(dialog, 3004);
    EXPECT_EQ("Kind", WindowText(child));
    EXPECT_EQ("grandchild", WindowText(GetDlgItem(child, 3005)));

    // A dialog id without an entry keeps its caption; a raw window's children only.
    HWND second = CreateTestDialog();
    manager.LocalizeDialog(CWnd::FromHandle(second), 401);
    EXPECT_EQ("Template caption", WindowText(second));
    EXPECT_EQ("Eingabe", WindowText(GetDlgItem(second, 3001)));
    HWND third = CreateTestDialog();
    manager.LocalizeChildWindows(third);
    EXPECT_EQ("Template caption", WindowText(third));
    EXPECT_EQ("&Oeffnen", WindowText(GetDlgItem(third, 1101)));
    EXPECT_EQ("Kind", WindowText(GetDlgItem(third, 3004)));
    EXPECT_EQ("grandchild", WindowText(GetDlgItem(GetDlgItem(third, 3004), 3005)));
}

// Labels with the resource scripts' unnamed id 0xFFFF, such as the language dialog's prompt, are
// not translated either: one line would rename every unnamed label of every dialog.
TEST_F(LocalizeTest, LabelsWithTheUnnamedIdKeepTheirText)
{
    LanguageManager& manager = German("65535=Uebersetzt\n-1=Uebersetzt\n3001=Eingabe\n");
    HWND dialog = CreateTestDialog();
    HWND unnamed = CreateWindowA("STATIC", "Please select the language", WS_CHILD, 0, 90, 80, 8, dialog,
                                 reinterpret_cast<HMENU>(0xFFFF), GetModuleHandleA(NULL), NULL);
    ASSERT_TRUE(unnamed != NULL);
    manager.LocalizeDialog(CWnd::FromHandle(dialog), kTestDialog);
    EXPECT_EQ("Please select the language", WindowText(unnamed));
    EXPECT_EQ("Eingabe", WindowText(GetDlgItem(dialog, 3001)));
}

TEST_F(LocalizeTest, TooltipAsksForItsTextOnDemand)
{
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    LanguageManager& manager = German("t1101=Datei oeffnen\nt1101=zweite Zeile\n1101=&Oeffnen\n");
    HWND dialog = CreateTestDialog();
    HWND button = GetDlgItem(dialog, 1101);
    HWND edit = GetDlgItem(dialog, 3001);
    HWND tooltip = CreateWindowExA(0, TOOLTIPS_CLASSA, NULL, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, dialog, NULL,
                                   GetModuleHandleA(NULL), NULL);
    ASSERT_TRUE(tooltip != NULL);
    m_windows.push_back(tooltip);
    HWND tools[] = {button, edit};
    for (HWND tool : tools) {
        TOOLINFOA info = {};
        info.cbSize = sizeof(info);
        info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        info.hwnd = dialog;
        info.uId = reinterpret_cast<UINT_PTR>(tool);
        info.lpszText = LPSTR_TEXTCALLBACKA;
        ASSERT_TRUE(SendMessageA(tooltip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info)));
    }
    const struct {
        HWND tool;
        const char* text;
    } cases[] = {{button, "Datei oeffnen"}, {edit, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        char text[256] = "unchanged";
        TOOLINFOA info = {};
        info.cbSize = sizeof(info);
        info.hwnd = dialog;
        info.uId = reinterpret_cast<UINT_PTR>(c.tool);
        info.lpszText = text;
        SendMessageA(tooltip, TTM_GETTEXTA, sizeof(text), reinterpret_cast<LPARAM>(&info));
        EXPECT_STREQ(c.text, text);
    }
    EXPECT_STREQ("&Oeffnen", manager.GetControlText(1101)) << "tooltips have a table of their own";
}

} // namespace
