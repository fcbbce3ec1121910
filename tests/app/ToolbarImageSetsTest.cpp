// tests/app/ToolbarImageSetsTest.cpp
#include "app/ToolbarImageSets.h"
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

class ToolbarImageSetsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_registry.IsActive());
        CloseGlobalOrxRegKeyForTests();
        HKEY key = NULL;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\OrvexData", 0, NULL, 0,
                                                 KEY_ALL_ACCESS, NULL, &key, NULL));
        RegSetValueExA(key, "orxvers", 0, REG_SZ, reinterpret_cast<const BYTE*>("6.05"), 5);
        RegCloseKey(key);
        ASSERT_TRUE(OpenGlobalOrxRegKey());
        CreateDirectoryA((m_program.Path() + "Toolbar").c_str(), NULL);
        for (const char* strip : {"l.bmp", "lh.bmp", "s.bmp", "sh.bmp"})
            Strip(strip);
    }
    void TearDown() override { CloseGlobalOrxRegKeyForTests(); }

    void Strip(const char* name) { orxtest::WriteWholeFile(m_program.Path() + "Toolbar\\" + name, "BM"); }
    void Tbi(const char* name, const std::string& text)
    {
        orxtest::WriteWholeFile(m_program.Path() + "Toolbar\\" + name, text);
    }
    static std::string Good(const char* setName)
    {
        return std::string("v=3\r\nname=") + setName + "\r\nlarge=l.bmp\r\nlargeHot=lh.bmp\r\nsmall=s.bmp\r\nsmallHot=sh.bmp\r\n";
    }
    std::vector<std::string> Names(const ToolbarImageSets& t)
    {
        std::vector<std::string> names;
        for (INT_PTR i = 0; i < t.sets.GetSize(); ++i)
            names.push_back(t.sets[i].name.GetString());
        return names;
    }
    std::string Style()
    {
        std::string data;
        if (!orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData", "ToolbarStyle", nullptr, &data))
            return "<absent>";
        return data;
    }

    orxtest::ScratchRegistry m_registry;
    orxtest::ScratchFolder m_program{"prog"};
};

TEST_F(ToolbarImageSetsTest, OnlyWholeVersion3SetsWithTheirFourStripsAreTaken)
{
    const struct {
        const char* file;
        std::string text;
        bool taken;
    } cases[] = {
        {"a_good.tbi", Good("Good"), true},
        {"b_v2.tbi", "v=2\r\nname=V2\r\nlarge=l.bmp\r\nlargeHot=lh.bmp\r\nsmall=s.bmp\r\nsmallHot=sh.bmp\r\n", false},
        {"c_nohot.tbi", "v=3\nname=NoHot\nlarge=l.bmp\nlargeHot=lh.bmp\nsmall=s.bmp\nsmallHot=missing.bmp\n", false},
        {"d_lf.tbi", "v=3\nsmallHot=sh.bmp\nsmall=s.bmp\nname=Unix\nlargeHot=lh.bmp\nlarge=l.bmp", true},
        // Up to seven key lines after the version: a key on the ninth line is not read.
        {"e_ninth.tbi", "v=3\nname=Late\n\n\n\nlarge=l.bmp\nlargeHot=lh.bmp\nsmall=s.bmp\nsmallHot=sh.bmp\n", false},
        {"f_eighth.tbi", "v=3\nname=Eighth\n\n\nlarge=l.bmp\nlargeHot=lh.bmp\nsmall=s.bmp\nsmallHot=sh.bmp\n", true},
        {"g_case.tbi", "v=3\nName=Case\nname=Case\nlarge=l.bmp\nlargehot=lh.bmp\nsmall=s.bmp\nsmallHot=sh.bmp\n",
         false},
        {"h_noversion.tbi", "name=None\nlarge=l.bmp\nlargeHot=lh.bmp\nsmall=s.bmp\nsmallHot=sh.bmp\n", false},
        {"i_v30.tbi", "v=30\nname=V30\nlarge=l.bmp\nlargeHot=lh.bmp\nsmall=s.bmp\nsmallHot=sh.bmp\n", false},
        // Strips outside the Toolbar folder are refused.
        {"j_escape.tbi", "v=3\nname=Out\nlarge=..\\Toolbar\\l.bmp\nlargeHot=lh.bmp\nsmall=s.bmp\nsmallHot=sh.bmp\n",
         false},
        {"k_empty.tbi", "", false},
        // A long line is one line: its rest does not count as the next.
        {"l_long.tbi", "v=3\nname=Long" + std::string(100, 'x') + "large=l.bmp\nlarge=l.bmp\nlargeHot=lh.bmp\n"
                       "small=s.bmp\nsmallHot=sh.bmp\n", true},
    };
    for (const auto& c : cases)
        Tbi(c.file, c.text);
    orxtest::WriteWholeFile(m_program.Path() + "Toolbar\\notes.txt", Good("Text"));
    ToolbarImageSets sets(Wide(m_program.Path()).c_str());
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        if (!c.taken)
            continue;
        ToolbarImageSet set;
        ASSERT_TRUE(ToolbarImageSets::ReadSetFile(Wide(m_program.Path() + "Toolbar\\").c_str(), Wide(c.file).c_str(), set))
            << c.file;
        expected.push_back(set.name.GetString());
    }
    EXPECT_EQ(expected, Names(sets));
    ASSERT_GE(sets.sets.GetSize(), 1);
    EXPECT_STREQ(Wide(m_program.Path() + "Toolbar\\lh.bmp").c_str(), sets.sets[0].largeHot.GetText());
    EXPECT_STREQ(Wide(m_program.Path() + "Toolbar\\sh.bmp").c_str(), sets.sets[0].smallHot.GetText());
    EXPECT_EQ(std::string("Long") + std::string(54, 'x'), Names(sets).back());
}

TEST_F(ToolbarImageSetsTest, ThreeDStyleIsTheDefaultAndClassicButtonsDeleteTheChoice)
{
    Tbi("blue.tbi", Good("Blue"));
    Tbi("three.tbi", Good("3D Style"));
    {
        ToolbarImageSets sets(Wide(m_program.Path()).c_str());
        ASSERT_EQ(2, sets.sets.GetSize());
        ASSERT_GT(sets.selected, 0);
        EXPECT_STREQ("3D Style", sets.sets[sets.selected - 1].name);
        EXPECT_EQ(1, sets.largeButtons);
        for (int k = 1; k <= 2; ++k)
            if (sets.sets[k - 1].name == "Blue")
                sets.selected = k;
        sets.largeButtons = 0;
    }
    EXPECT_EQ(std::string("Blue", 5), Style());
    {
        ToolbarImageSets sets(Wide(m_program.Path()).c_str());
        EXPECT_STREQ("Blue", sets.sets[sets.selected - 1].name);
        EXPECT_EQ(0, sets.largeButtons);
        sets.selected = 0;
    }
    EXPECT_EQ("<absent>", Style());
    ToolbarImageSets again(Wide(m_program.Path()).c_str());
    EXPECT_STREQ("3D Style", again.sets[again.selected - 1].name);
}

TEST_F(ToolbarImageSetsTest, AnEmptyOrVanishedStyleSelectsTheBuiltInImages)
{
    Tbi("three.tbi", Good("3D Style"));
    WriteSettingString("ToolbarStyle", "");
    EXPECT_EQ(0, ToolbarImageSets(Wide(m_program.Path()).c_str()).selected);
    WriteSettingString("ToolbarStyle", "Gone");
    EXPECT_EQ(0, ToolbarImageSets(Wide(m_program.Path()).c_str()).selected);
    // No Toolbar folder at all.
    orxtest::ScratchFolder empty("noTb");
    ToolbarImageSets none(Wide(empty.Path()).c_str());
    EXPECT_EQ(0, none.sets.GetSize());
    EXPECT_EQ(0, none.selected);
}

TEST_F(ToolbarImageSetsTest, MenusThatHoldClassicButtonsListTheSets)
{
    Tbi("blue.tbi", Good("Blue"));
    Tbi("red.tbi", Good("Red"));
    ToolbarImageSets sets(Wide(m_program.Path()).c_str());
    HMENU bar = CreateMenu(), view = CreatePopupMenu(), toolbar = CreatePopupMenu(), other = CreatePopupMenu();
    AppendMenuA(toolbar, MF_STRING, 34010, "&Small Buttons");
    AppendMenuA(toolbar, MF_STRING, ID_TOOLBAR_CLASSIC, "Classic Buttons");
    AppendMenuA(view, MF_POPUP, reinterpret_cast<UINT_PTR>(toolbar), "Toolbar");
    AppendMenuA(other, MF_STRING, 100, "x");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(view), "View");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(other), "Other");
    sets.AddToMenu(bar);
    EXPECT_EQ(toolbar, sets.setsMenu);
    ASSERT_EQ(4, GetMenuItemCount(toolbar));
    EXPECT_EQ(1, GetMenuItemCount(other));
    char text[64];
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(static_cast<UINT>(ID_TOOLBAR_CLASSIC + 1 + k), GetMenuItemID(toolbar, 2 + k));
        GetMenuStringA(toolbar, 2 + k, text, sizeof(text), MF_BYPOSITION);
        EXPECT_STREQ(sets.sets[k].name, text);
    }
    EXPECT_TRUE(GetMenuState(toolbar, ID_TOOLBAR_CLASSIC, MF_BYCOMMAND) & MF_CHECKED);
    DestroyMenu(bar);
}

} // namespace

namespace {

// A program folder outside the ANSI code page still finds its sets and their strips.
TEST_F(ToolbarImageSetsTest, SetsOfAProgramFolderOutsideTheCodePage)
{
    const std::wstring program = Wide(m_program.Path()) + L"\x041F\x0440\x043E\x0433\\";
    const std::wstring toolbar = program + L"Toolbar\\";
    ASSERT_TRUE(CreateDirectoryW(program.c_str(), NULL));
    ASSERT_TRUE(CreateDirectoryW(toolbar.c_str(), NULL));
    const std::string text = Good("Wide");
    for (const wchar_t* name : {L"l.bmp", L"lh.bmp", L"s.bmp", L"sh.bmp", L"wide.tbi"}) {
        HANDLE file = CreateFileW((toolbar + name).c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        DWORD written = 0;
        const std::string data = std::wstring(name) == L"wide.tbi" ? text : std::string("BM");
        WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, NULL);
        CloseHandle(file);
    }
    ToolbarImageSets sets(program.c_str());
    ASSERT_EQ(1, sets.sets.GetSize());
    EXPECT_STREQ("Wide", sets.sets[0].name);
    EXPECT_STREQ((toolbar + L"sh.bmp").c_str(), sets.sets[0].smallHot.GetText());
}

} // namespace
