// tests/grabber/ui/GrStDlgTest.cpp
// The wizard's filters page in a small host, driven by real clicks and keys (xdotool).
#include "grabber/ui/GrStDlg.h"
#include "grabber/ui/GrbFsDlg.h"
#include "tests/grabber/engine/GrTestSupport.h"
#include "tests/grabber/ui/GrPageHost.h"
#include "tests/grabber/ui/GrPageSettings.h"
#include <commctrl.h>

namespace {

// Positions in the lists of the default filters.
enum { kAllFiles = 0, kImages = 1, kWebContent = 2 };

BOOL CALLBACK NoteShownList(HWND window, LPARAM found)
{
    char name[32] = "";
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId() && GetClassNameA(window, name, sizeof name) && strcmp(name, "ComboLBox") == 0 &&
        IsWindowVisible(window))
        *reinterpret_cast<bool*>(found) = true;
    return TRUE;
}

// Whether a drop-down list's popup of this process shows.
bool ListShown()
{
    bool shown = false;
    EnumWindows(NoteShownList, reinterpret_cast<LPARAM>(&shown));
    return shown;
}

HWND CaptureOf(HWND window)
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(GetWindowThreadProcessId(window, NULL), &info) ? info.hwndCapture : NULL;
}

class GrStDlgTest : public grtest::GrFixture {
protected:
    void SetUp() override
    {
        grtest::GrFixture::SetUp();
        page.reset(new GrStDlg(gr.get()));
        ASSERT_TRUE(host.Show(*page, GrStDlg::IDD));
        p = page->m_hWnd;
    }
    void TearDown() override
    {
        page->DestroyWindow();
        page.reset();
        grtest::GrFixture::TearDown();
    }
    // Under Wine a drop-down list did not open on the first press of the host, nor on the press
    // after another list closed; a press beside the page first makes the next one count.
    bool PressBeside(orxtest::InputScript& s)
    {
        RECT r = {};
        GetWindowRect(host.window, &r);
        return s.Click({r.right - 20, r.bottom - 20}) && s.WaitFor([&] { return CaptureOf(p) == NULL; }, "no capture");
    }
    bool Enabled(int id) { return IsWindowEnabled(GetDlgItem(p, id)) != FALSE; }
    std::string Selected(int id)
    {
        char text[256] = "";
        const LRESULT at = SendDlgItemMessageA(p, id, CB_GETCURSEL, 0, 0);
        if (at != CB_ERR)
            SendDlgItemMessageA(p, id, CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(text));
        return text;
    }
    std::string Choice()
    {
        const GrabberSettings& s = gr->settings;
        return std::string(s.includeDescription) + "|" + std::string(s.includeMask) + "|" +
               std::to_string(s.includeFilter) + (s.includeInForce ? "|narrows" : "|all") + " / " +
               std::string(s.excludeDescription) + "|" + std::to_string(s.excludeFilter) +
               (s.excludeInForce ? "|active" : "|off");
    }

    orxtest::GrPageHost host;
    std::unique_ptr<GrStDlg> page;
    HWND p = NULL;
};

TEST_F(GrStDlgTest, IncludeAndExcludeChoicesFollowTheListsPickedByKeys)
{
    EXPECT_EQ("All Files  ( *.* )", Selected(IDC_GRST_INCLUDE));
    EXPECT_EQ("Don't use exclude filter", Selected(IDC_GRST_EXCLUDE));
    std::vector<std::string> seen;
    std::vector<bool> excludeEnabled;
    const std::string failure = orxtest::GrPageHost::Run([&](orxtest::InputScript& s) {
        const auto step = [&](int list, int index) {
            if (!s.WaitFor([&] { return !ListShown(); }, "the last list gone") || !PressBeside(s) ||
                !orxtest::PickInSheet(s, p, list, index))
                return false;
            seen.push_back(Choice());
            excludeEnabled.push_back(Enabled(IDC_GRST_EXCLUDE) && Enabled(IDC_GRST_ADD_EXCLUDE));
            return true;
        };
        step(IDC_GRST_EXCLUDE, kWebContent) && step(IDC_GRST_INCLUDE, kImages) && step(IDC_GRST_INCLUDE, kAllFiles);
    });
    ASSERT_EQ("", failure);
    EXPECT_EQ((std::vector<std::string>{
                  "All Files|*.*|1|all / Web content|12|active",
                  "Images Files|*.gif,*.jpg,*.jpeg,*.jpe,*.bmp,*.png,*.tif|2|narrows / Web content|12|off",
                  "All Files|*.*|1|all / Web content|12|active",
              }),
              seen);
    EXPECT_EQ((std::vector<bool>{true, false, true}), excludeEnabled);
}

TEST_F(GrStDlgTest, ATypedMaximumOfThreeGigabytesIsItsByteLimit)
{
    const std::string failure = orxtest::GrPageHost::Run([&](orxtest::InputScript& s) {
        orxtest::ClickSheetControl(s, p, IDC_GRST_ADVANCED) &&
            s.WaitFor([&] { return IsWindowVisible(GetDlgItem(p, IDC_GRST_USE_MAX)) && orxtest::ControlText(p, IDC_GRST_ADVANCED) == "Advanced <<"; },
                      "the advanced part") &&
            orxtest::ClickBoxTo(s, p, IDC_GRST_USE_MAX, BST_CHECKED) && orxtest::TypeInSheet(s, p, IDC_GRST_MAX_AMOUNT, "3") &&
            orxtest::PickInSheet(s, p, IDC_GRST_MAX_UNIT, 3);
    });
    ASSERT_EQ("", failure);
    page->AMTS();
    const GrabberSettings& s = gr->settings;
    EXPECT_EQ(1, s.useMaxSz);
    EXPECT_EQ(3, s.maxSzA);
    EXPECT_EQ(3, s.maxSzU);
    EXPECT_EQ(3221225472LL, s.maxSize);
    EXPECT_EQ(0, s.useMinSz);
}

TEST_F(GrStDlgTest, ByteLimitsOfEachUnit)
{
    struct Case {
        const char* amount;
        int unit;  // the entry's position
        long storedUnit;
        long storedAmount;
        __int64 bytes;
    };
    const Case cases[] = {
        {"7", 0, 0, 7, 7},
        {"3", 1, 1, 3, 3072},
        {"3", 2, 2, 3, 3145728},
        {"3", 3, 3, 3, 3221225472LL},
        {"2147483647", 3, 3, 2147483647, 2147483647LL * 1073741824LL},
        {"12x", 2, 2, 0, 0},
        {"-4", 1, 1, 0, 0},
    };
    CheckDlgButton(p, IDC_GRST_USE_MIN, BST_CHECKED);
    CheckDlgButton(p, IDC_GRST_USE_MAX, BST_CHECKED);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.amount) + " unit " + std::to_string(c.unit));
        SetDlgItemTextA(p, IDC_GRST_MIN_AMOUNT, c.amount);
        SendDlgItemMessageA(p, IDC_GRST_MIN_UNIT, CB_SETCURSEL, c.unit, 0);
        SetDlgItemTextA(p, IDC_GRST_MAX_AMOUNT, c.amount);
        SendDlgItemMessageA(p, IDC_GRST_MAX_UNIT, CB_SETCURSEL, c.unit, 0);
        page->AMTS();
        const GrabberSettings& s = gr->settings;
        EXPECT_EQ(c.storedAmount, s.minSzA);
        EXPECT_EQ(c.storedUnit, s.minSzU);
        EXPECT_EQ(c.bytes, s.minSize);
        EXPECT_EQ(c.storedAmount, s.maxSzA);
        EXPECT_EQ(c.storedUnit, s.maxSzU);
        EXPECT_EQ(c.bytes, s.maxSize);
    }
    // An option that is off keeps its old limit.
    CheckDlgButton(p, IDC_GRST_USE_MIN, BST_UNCHECKED);
    SetDlgItemTextA(p, IDC_GRST_MIN_AMOUNT, "5");
    SetDlgItemTextA(p, IDC_GRST_MAX_AMOUNT, "5");
    page->AMTS();
    EXPECT_EQ(0, gr->settings.minSize);
    EXPECT_EQ(5LL * 1024, gr->settings.maxSize);
}

TEST_F(GrStDlgTest, SettingsComeBackFromThePageByteForByte)
{
    GrabberSettings& s = gr->settings;
    s.dwnlAO = 1;
    s.goTSF = 1;
    s.dntAddMrrs = 0;
    s.useIncFP = 1;
    s.incFP.Parse("a.example/files;b.example");
    s.useExcFP = 1;
    s.excFP.Parse("c.example/private");
    s.useMinSz = 1;
    s.minSzA = 12;
    s.minSzU = 0;
    s.useMaxSz = 1;
    s.maxSzA = 9;
    s.maxSzU = 3;
    ASSERT_TRUE(s.TakeExcludeFilter(11));
    s.UpdateExcludeInForce();
    const std::string before = orxtest::SettingsBytes(*gr, folder.File("before"));
    page->ASTM();
    EXPECT_EQ("Images Files  ( *.gif,*.jpg,*.jpeg,*.jpe,*.bmp,*.png,*.tif )", Selected(IDC_GRST_EXCLUDE));
    EXPECT_EQ("9", orxtest::ControlText(p, IDC_GRST_MAX_AMOUNT));
    EXPECT_EQ("GB", Selected(IDC_GRST_MAX_UNIT));
    EXPECT_TRUE(Enabled(IDC_GRST_PATHS_EXCLUDE));
    // Whatever the settings held, the page writes back what it shows.
    s.dwnlAO = s.goTSF = 0;
    s.dntAddMrrs = 1;
    s.useIncFP = s.useExcFP = s.useMinSz = s.useMaxSz = 0;
    s.incFP.Parse("");
    s.excFP.Parse("x");
    s.minSzA = s.maxSzA = 1;
    s.minSzU = s.maxSzU = 1;
    page->AMTS();
    EXPECT_EQ(before, orxtest::SettingsBytes(*gr, folder.File("after")));
    EXPECT_EQ(12, s.minSize);
    EXPECT_EQ(9LL * 1073741824LL, s.maxSize);
}

TEST_F(GrStDlgTest, DeletingTheCurrentIncludeFilterFallsBackToAllFiles)
{
    SendDlgItemMessageA(p, IDC_GRST_INCLUDE, CB_SETCURSEL, kImages, 0);
    page->IncludeChosen();
    ASSERT_FALSE(Enabled(IDC_GRST_EXCLUDE));
    size_t ran = 0;
    orxtest::RunModalDialogs(
        [&] { return SendMessageA(p, WM_COMMAND, MAKEWPARAM(IDC_GRST_ADD_INCLUDE, BN_CLICKED), 0); },
        {[](HWND dialog) {
            char caption[64] = "";
            GetWindowTextA(dialog, caption, sizeof caption);
            HWND list = GetDlgItem(dialog, IDC_GRF_LIST);
            LVFINDINFOA find = {};
            find.flags = LVFI_STRING;
            find.psz = "Images Files";
            const int row = strcmp(caption, "Include filters") == 0 ? (int)SendMessageA(list, LVM_FINDITEMA, -1, (LPARAM)&find) : -1;
            if (row >= 0) {
                LVITEMA item = {};
                item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
                SendMessageA(list, LVM_SETITEMSTATE, row, (LPARAM)&item);
                SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_GRF_DELETE, BN_CLICKED), 0);
            }
            PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        }},
        &ran, 5000, host.window);
    ASSERT_EQ(1u, ran);
    EXPECT_EQ("All Files|*.*|1|all / Don't use exclude filter|10|off", Choice());
    EXPECT_EQ("All Files  ( *.* )", Selected(IDC_GRST_INCLUDE));
    EXPECT_TRUE(Enabled(IDC_GRST_EXCLUDE));
    EXPECT_TRUE(Enabled(IDC_GRST_ADD_EXCLUDE));
    // The list was written: another engine's settings read it without the deleted filter.
    GrabberSettings again;
    std::vector<std::string> names;
    for (const GrFilter& f : again.includeFilters)
        names.push_back(std::string(f.description));
    EXPECT_EQ((std::vector<std::string>{"All Files", "Video Files", "Audio Files", "PDF Document Files",
                                        "Executable Files", "Compressed Files", "Complete start page"}),
              names);
}

TEST_F(GrStDlgTest, ResetToDefaultsTakesTheFirstFiltersAndTheDefaultBoxes)
{
    SendDlgItemMessageA(p, IDC_GRST_EXCLUDE, CB_SETCURSEL, kWebContent, 0);
    page->ExcludeChosen();
    SendDlgItemMessageA(p, IDC_GRST_INCLUDE, CB_SETCURSEL, kImages, 0);
    page->IncludeChosen();
    CheckDlgButton(p, IDC_GRST_THIS_SITE, BST_CHECKED);
    CheckDlgButton(p, IDC_GRST_AT_ONCE, BST_CHECKED);
    CheckDlgButton(p, IDC_GRST_HIDE_MIRRORS, BST_UNCHECKED);
    page->ResetToDefaults();
    EXPECT_EQ("All Files|*.*|1|all / Don't use exclude filter|10|off", Choice());
    EXPECT_TRUE(Enabled(IDC_GRST_EXCLUDE));
    EXPECT_EQ((UINT)BST_UNCHECKED, IsDlgButtonChecked(p, IDC_GRST_THIS_SITE));
    EXPECT_EQ((UINT)BST_UNCHECKED, IsDlgButtonChecked(p, IDC_GRST_AT_ONCE));
    EXPECT_EQ((UINT)BST_CHECKED, IsDlgButtonChecked(p, IDC_GRST_HIDE_MIRRORS));
}

TEST_F(GrStDlgTest, AdvancedGrowsAndShrinksThePageAndTellsTheWizardWhileEnterAndEscapeDoNothing)
{
    RECT closed = {};
    GetWindowRect(p, &closed);
    const std::string failure = orxtest::GrPageHost::Run([&](orxtest::InputScript& s) {
        orxtest::ClickSheetControl(s, p, IDC_GRST_ADVANCED) &&
            s.WaitFor([&] { return host.commands.size() == 1; }, "the grow") &&
            orxtest::ClickSheetControl(s, p, IDC_GRST_ADVANCED) &&
            s.WaitFor([&] { return host.commands.size() == 2; }, "the shrink");
    });
    ASSERT_EQ("", failure);
    EXPECT_EQ((std::vector<std::pair<WPARAM, LPARAM>>{{5133, 1}, {5133, 0}}), host.commands);
    RECT after = {}, button = {};
    GetWindowRect(p, &after);
    GetWindowRect(GetDlgItem(p, IDC_GRST_ADVANCED), &button);
    EXPECT_EQ(button.bottom + 3, after.bottom);
    EXPECT_EQ(closed.bottom, after.bottom);
    EXPECT_EQ("Advanced >>", orxtest::ControlText(p, IDC_GRST_ADVANCED));
    SendMessageA(p, WM_COMMAND, IDOK, 0);
    SendMessageA(p, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(IsWindowVisible(p));
}

TEST(GrStDlgTextTest, EntriesNameTheFilterAndItsMask)
{
    GrFilter all = {"*.*", "All Files", 1, false};
    GrFilter none = {"", "Don't use exclude filter", 10, false};
    EXPECT_EQ(std::string("All Files  ( *.* )"), std::string(GrStDlg::EntryText(all, true)));
    EXPECT_EQ(std::string("All Files  ( *.* )"), std::string(GrStDlg::EntryText(all, false)));
    EXPECT_EQ(std::string("Don't use exclude filter"), std::string(GrStDlg::EntryText(none, false)));
    GrFilter odd = {"", "Odd", 5, true};
    EXPECT_EQ(std::string("Odd  (  )"), std::string(GrStDlg::EntryText(odd, true)));
}

} // namespace
