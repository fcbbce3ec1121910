// tests/grabber/ui/GrLevelsPageTest.cpp
// The wizard's levels page in a small host, driven by real clicks and keys (xdotool).
#include "grabber/ui/GrLevelsPage.h"
#include "tests/grabber/engine/GrTestSupport.h"
#include "tests/grabber/ui/GrPageHost.h"
#include "tests/grabber/ui/GrPageSettings.h"

namespace {

const char kJavaScriptWarning[] =
    "Orx Grabber|The Java-script will not be processed for the web pages which have been already explored/processed. "
    "If you want to process Java-script for these pages you will need to press \"Update all\" toolbar button on the "
    "Grabber Action dialog.";

const int kLevelGroup[] = {IDC_GRL_LEVELS, IDC_GRL_LEVELS_LABEL, IDC_GRL_OTHER_LABEL, IDC_GRL_LEVELS_OTHER,
                           IDC_GRL_LEVELS_LINK};

class GrLevelsPageTest : public grtest::GrFixture {
protected:
    void SetUp() override
    {
        grtest::GrFixture::SetUp();
        page.reset(new GrLevelsPage(gr.get()));
        ASSERT_TRUE(host.Show(*page, GrLevelsPage::IDD));
        p = page->m_hWnd;
    }
    void TearDown() override
    {
        page->DestroyWindow();
        page.reset();
        grtest::GrFixture::TearDown();
    }
    bool Enabled(int id) { return IsWindowEnabled(GetDlgItem(p, id)) != FALSE; }
    std::string GroupState()
    {
        std::string state;
        for (int id : kLevelGroup)
            state += Enabled(id) ? '1' : '0';
        return state + " " + orxtest::ControlText(p, IDC_GRL_LEVELS) + " " + orxtest::ControlText(p, IDC_GRL_LEVELS_OTHER);
    }

    orxtest::GrPageHost host;
    std::unique_ptr<GrLevelsPage> page;
    HWND p = NULL;
};

TEST_F(GrLevelsPageTest, StartsWithTwoLevelsWithinTheSiteAndNoneOutside)
{
    EXPECT_EQ("11111 2 0", GroupState());
    EXPECT_EQ((UINT)BST_CHECKED, IsDlgButtonChecked(p, IDC_GRL_SOME_LEVELS));
    EXPECT_EQ((UINT)BST_CHECKED, IsDlgButtonChecked(p, IDC_GRL_IGNORE_POPUPS)) << "igPp is on by default";
    EXPECT_EQ((UINT)BST_UNCHECKED, IsDlgButtonChecked(p, IDC_GRL_JAVASCRIPT));
    EXPECT_FALSE(Enabled(IDC_GRL_RISK_LINK));
    EXPECT_EQ("Advanced >>", orxtest::ControlText(p, IDC_GRL_ADVANCED));
}

TEST_F(GrLevelsPageTest, WholeSiteDisablesTheLevelsAndKeepsTheirTextAndTypedLevelsAreStored)
{
    std::vector<std::string> states;
    const std::string failure = orxtest::GrPageHost::Run([&](orxtest::InputScript& s) {
        if (!orxtest::ClickBoxTo(s, p, IDC_GRL_WHOLE_SITE, BST_CHECKED) ||
            !s.WaitFor([&] { return !Enabled(IDC_GRL_LEVELS); }, "the levels disabled"))
            return;
        states.push_back(GroupState());
        if (!orxtest::ClickBoxTo(s, p, IDC_GRL_SOME_LEVELS, BST_CHECKED) ||
            !s.WaitFor([&] { return Enabled(IDC_GRL_LEVELS); }, "the levels enabled"))
            return;
        states.push_back(GroupState());
        orxtest::TypeInSheet(s, p, IDC_GRL_LEVELS, "7") && orxtest::TypeInSheet(s, p, IDC_GRL_LEVELS_OTHER, "12");
    });
    ASSERT_EQ("", failure);
    EXPECT_EQ((std::vector<std::string>{"00000 2 0", "11111 2 0"}), states);
    page->PageToSettings();
    EXPECT_EQ(0, gr->settings.wholeSite);
    EXPECT_EQ(7, gr->settings.nLevel);
    EXPECT_EQ(12, gr->settings.nLevelOS);
}

TEST_F(GrLevelsPageTest, TheJavaScriptWarningShowsOnceForAProjectWithExploredPages)
{
    gr->sp = 3;
    page->javaWarningArmed = true;
    std::vector<bool> linkEnabled;
    const std::string failure = orxtest::GrPageHost::Run([&](orxtest::InputScript& s) {
        for (UINT state : {BST_CHECKED, BST_UNCHECKED, BST_CHECKED}) {
            if (!orxtest::ClickBoxTo(s, p, IDC_GRL_JAVASCRIPT, state))
                return;
            linkEnabled.push_back(Enabled(IDC_GRL_RISK_LINK));
        }
    });
    ASSERT_EQ("", failure);
    EXPECT_EQ((std::vector<std::string>{kJavaScriptWarning}), boxes);
    EXPECT_EQ((std::vector<bool>{true, false, true}), linkEnabled);
}

TEST_F(GrLevelsPageTest, TheJavaScriptWarningNeedsExploredPagesAnArmedStepAndARunOfTheUser)
{
    struct Case {
        const char* name;
        long sp;
        bool armed;
        BYTE scheduled;
        size_t boxes;
    };
    const Case cases[] = {
        {"all met", 1, true, 0, 1},
        {"nothing explored yet", 0, true, 0, 0},
        {"not armed", 5, false, 0, 0},
        {"a scheduled run", 5, true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GrLevelsPage fresh(gr.get());
        ASSERT_TRUE(host.Show(fresh, GrLevelsPage::IDD));
        boxes.clear();
        gr->sp = c.sp;
        gr->scheduledRun = c.scheduled;
        fresh.javaWarningArmed = c.armed;
        // Settings shown with the box on run the same check.
        gr->settings.prJava = 1;
        fresh.SettingsToPage();
        EXPECT_EQ(c.boxes, boxes.size());
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(fresh.m_hWnd, IDC_GRL_RISK_LINK)));
        fresh.DestroyWindow();
    }
}

TEST_F(GrLevelsPageTest, SettingsComeBackFromThePageByteForByte)
{
    GrabberSettings& s = gr->settings;
    s.wholeSite = 1;
    s.nLevel = 5;
    s.nLevelOS = 3;
    s.dnp = 1;
    s.prJava = 1;
    s.igPp = 0;
    s.allSOMD = 0;
    s.useIncSP = 1;
    s.incSP.Parse("a.example/docs;b.example");
    s.useExcSP = 1;
    s.excSP.Parse("a.example/docs/old");
    const std::string before = orxtest::SettingsBytes(*gr, folder.File("before"));
    page->SettingsToPage();
    EXPECT_EQ("00000 5 3", GroupState());
    EXPECT_EQ("a.example/docs;b.example", orxtest::ControlText(p, IDC_GRL_PATHS_INCLUDE));
    EXPECT_TRUE(Enabled(IDC_GRL_PATHS_EXCLUDE));
    s.wholeSite = s.dnp = s.prJava = s.useIncSP = s.useExcSP = 0;
    s.igPp = s.allSOMD = 1;
    s.nLevel = s.nLevelOS = 9;
    s.incSP.Parse("x");
    s.excSP.Parse("");
    page->PageToSettings();
    EXPECT_EQ(before, orxtest::SettingsBytes(*gr, folder.File("after")));
    ASSERT_EQ(2, s.incSP.masks.GetSize());
    EXPECT_EQ(std::string("b.example*"), std::string(s.incSP.masks[1]));
}

TEST_F(GrLevelsPageTest, ResetToDefaultsKeepsIgnorePopupWindows)
{
    for (int id : {IDC_GRL_NO_PARENT, IDC_GRL_JAVASCRIPT, IDC_GRL_MAIN_DOMAIN})
        CheckDlgButton(p, id, BST_CHECKED);
    CheckDlgButton(p, IDC_GRL_IGNORE_POPUPS, BST_UNCHECKED);
    CheckRadioButton(p, IDC_GRL_WHOLE_SITE, IDC_GRL_SOME_LEVELS, IDC_GRL_WHOLE_SITE);
    SetDlgItemTextA(p, IDC_GRL_LEVELS, "9");
    page->ResetToDefaults();
    page->PageToSettings();
    const GrabberSettings& s = gr->settings;
    EXPECT_EQ("0 2 0 0 0 0 0", std::to_string(s.wholeSite) + " " + std::to_string(s.nLevel) + " " +
                                   std::to_string(s.nLevelOS) + " " + std::to_string(s.dnp) + " " +
                                   std::to_string(s.prJava) + " " + std::to_string(s.allSOMD) + " " +
                                   std::to_string(s.igPp));
    EXPECT_FALSE(Enabled(IDC_GRL_RISK_LINK));
}

TEST_F(GrLevelsPageTest, TheWizardEnablesDontExploreParentDirectories)
{
    page->EnableParentCheck(false);
    EXPECT_FALSE(Enabled(IDC_GRL_NO_PARENT));
    page->EnableParentCheck(true);
    EXPECT_TRUE(Enabled(IDC_GRL_NO_PARENT));
}

TEST(GrPageNumberTest, ATextThatIsNoNumberGivesZero)
{
    const struct {
        const char* text;
        long value;
    } cases[] = {{"", 0},   {"0", 0},   {"12", 12},   {"12a", 0},         {" 3", 0},
                 {"-4", 0}, {"+4", 0},  {"007", 7},   {"2147483647", 2147483647}, {"2147483648", 0},
                 {"99999999999999999999", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.value, ParsePageNumber(c.text));
    }
}

} // namespace
