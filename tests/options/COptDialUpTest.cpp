// tests/options/COptDialUpTest.cpp
// Real input: xdotool moves the one pointer (orxtest::ClickControl and the clicks of
// tests/options/OptionsPageHost.h), so this program takes the pointer's turn with the others.
#include "options/COptDialUp.h"
#include "options/CAllControlsSheet.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "platform/MessageBoxSeam.h"
#include "resources/OrxApp/COptDialUpRes.h"
#include "scheduler/CDUP.h"
#include "tests/options/OptionValueBytes.h"
#include "tests/options/OptionsPageHost.h"
#include "tests/options/PhoneBookStandIn.h"
#include "tests/urlmodel/SiteStoreTestSupport.h"
#include <gtest/gtest.h>
#include <shlwapi.h>
#include <map>
#include <string>
#include <vector>

namespace {

using orxtest::DialParams;
using orxtest::DwordBytes;
using orxtest::PhoneBook;
using orxtest::UseStandIns;
using orxtest::g_book;
using orxtest::InputScript;
using orxtest::Stored;
using orxtest::TextBytes;

const char kKey[] = "Software\\OrvexData";

struct Shown {
    std::string entry, user, password;
    int savePassword, useDialUp;
    std::string attempts, seconds;
    BOOL useEnabled, entryEnabled, applyEnabled;
};

Shown ReadShown(HWND p)
{
    return {orxtest::ControlText(p, IDC_ODU_ENTRY),
            orxtest::ControlText(p, IDC_ODU_USER),
            orxtest::ControlText(p, IDC_ODU_PASSWORD),
            static_cast<int>(IsDlgButtonChecked(p, IDC_ODU_SAVE_PASSWORD)),
            static_cast<int>(IsDlgButtonChecked(p, IDC_ODU_USE)),
            orxtest::ControlText(p, IDC_ODU_ATTEMPTS),
            orxtest::ControlText(p, IDC_ODU_SECONDS),
            IsWindowEnabled(GetDlgItem(p, IDC_ODU_USE)),
            IsWindowEnabled(GetDlgItem(p, IDC_ODU_ENTRY)),
            IsWindowEnabled(GetDlgItem(p, IDC_ODU_APPLY))};
}

class COptDialUpTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        orxtest::FreshSettingsKey();
        g_book = PhoneBook();
        g_book.entries = {"Home", "Work", "Office"};
        g_book.params["Home"] = {"hu", "hp", false};
        g_book.params["Work"] = {"wu", "wp", true};
        g_book.params["Office"] = {"ou", "op", false};
    }
};

} // namespace

// What the page shows at its start from the manager and the phone book; the enumeration grows its
// buffer once when the book answers 603.
TEST_F(COptDialUpTest, TheStartShowsTheChosenEntry)
{
    const struct {
        const char* why;
        bool ras;
        DWORD enumError;
        const char* entry;
        const char* storedPassword;
        int useDialUp;
        Shown expected;
        std::vector<DWORD> enumSizes;
    } cases[] = {
        {"the manager's entry", true, 0, "Work", "", 1,
         {"Work", "wu", "wp", 1, 1, "3", "45", TRUE, TRUE, FALSE}, {264, 792}},
        {"an entry that is gone", true, 0, "Gone", "kept", 1,
         {"Home", "hu", "kept", 0, 1, "3", "45", TRUE, TRUE, FALSE}, {264, 792}},
        {"an entry of another case", true, 0, "work", "", 1,
         {"Home", "hu", "", 0, 1, "3", "45", TRUE, TRUE, FALSE}, {264, 792}},
        {"dial-up off", true, 0, "Work", "", 0,
         {"Work", "wu", "wp", 1, 0, "3", "45", TRUE, FALSE, FALSE}, {264, 792}},
        {"an enumeration error", true, 5, "Work", "", 1, {"", "", "", 0, 0, "", "", TRUE, TRUE, FALSE}, {264}},
        {"no remote access", false, 0, "Work", "", 1, {"", "", "", 0, 0, "", "", FALSE, FALSE, FALSE}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        g_book.enumSizes.clear();
        g_book.enumError = c.enumError;
        CDUP dup;
        dup.rasLoaded = 0;
        if (c.ras)
            UseStandIns(dup);
        dup.entry = c.entry;
        dup.password = c.storedPassword;
        dup.useDialUp = c.useDialUp;
        dup.attempts = 3;
        dup.redialTime = 45;
        COptDialUp page;
        page.SetDialUpManager(&dup);
        Shown shown = {};
        std::string failure = orxtest::RunPageHost({&page}, [&](InputScript& s, HWND sheet) {
            shown = ReadShown(page.m_hWnd);
            PostMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
            s.WaitFor([&] { return !IsWindow(sheet); }, "the sheet closed");
        });
        ASSERT_EQ("", failure);
        EXPECT_EQ(c.expected.entry, shown.entry);
        EXPECT_EQ(c.expected.user, shown.user);
        EXPECT_EQ(c.expected.password, shown.password);
        EXPECT_EQ(c.expected.savePassword, shown.savePassword);
        EXPECT_EQ(c.expected.useDialUp, shown.useDialUp);
        EXPECT_EQ(c.expected.attempts, shown.attempts);
        EXPECT_EQ(c.expected.seconds, shown.seconds);
        EXPECT_EQ(c.expected.useEnabled, shown.useEnabled);
        EXPECT_EQ(c.expected.entryEnabled, shown.entryEnabled);
        EXPECT_EQ(c.expected.applyEnabled, shown.applyEnabled);
        EXPECT_EQ(c.enumSizes, g_book.enumSizes);
    }
}

// Another entry chosen and edited by real input, its Apply button, then OK: the phone book gets the
// login, DialUpEntry and the redial values are stored; a time of 0 is stored as 30 seconds.
TEST_F(COptDialUpTest, ApplyAndOkStoreTheEntryAndTheRedialValues)
{
    CDUP dup;
    UseStandIns(dup);
    dup.entry = "Work";
    dup.useDialUp = 1;
    COptDialUp page;
    page.SetDialUpManager(&dup);
    std::vector<std::string> setsAfterApply;
    std::string entryAfterApply;
    std::string failure = orxtest::RunPageHost({&page}, [&](InputScript& s, HWND sheet) {
        HWND p = page.m_hWnd;
        if (!orxtest::PickListEntry(s, p, IDC_ODU_ENTRY, 2) ||
            !s.WaitFor([&] { return orxtest::ControlText(p, IDC_ODU_USER) == "ou"; }, "the entry's login") ||
            !orxtest::TypeInto(s, p, IDC_ODU_USER, "bob") || !orxtest::TypeInto(s, p, IDC_ODU_PASSWORD, "pw9") ||
            !orxtest::ClickItem(s, p, IDC_ODU_SAVE_PASSWORD) ||
            !s.WaitFor([&] { return IsDlgButtonChecked(p, IDC_ODU_SAVE_PASSWORD) == BST_CHECKED; }, "the box") ||
            !orxtest::ClickItem(s, p, IDC_ODU_APPLY) || !s.WaitFor([&] { return !g_book.sets.empty(); }, "Apply"))
            return;
        setsAfterApply = g_book.sets;
        entryAfterApply = Stored("DialUpEntry");
        if (!orxtest::TypeInto(s, p, IDC_ODU_ATTEMPTS, "5") || !orxtest::TypeInto(s, p, IDC_ODU_SECONDS, "0"))
            return;
        orxtest::ClickOkAndWaitClosed(s, sheet);
    });
    ASSERT_EQ("", failure);
    EXPECT_EQ(std::vector<std::string>{"Office|bob|pw9|keep"}, setsAfterApply);
    EXPECT_EQ(TextBytes("Office"), entryAfterApply);
    // Nothing pending at OK: the entry is not written twice.
    EXPECT_EQ(std::vector<std::string>{"Office|bob|pw9|keep"}, g_book.sets);
    EXPECT_STREQ("pw9", dup.password);
    EXPECT_EQ(DwordBytes(1), Stored("isUseWinDialUp"));
    EXPECT_EQ(DwordBytes(5), Stored("mAttempts"));
    EXPECT_EQ(DwordBytes(30), Stored("mRedialTime"));
}

// A pending change goes to the phone book at OK; a phone book that cannot be read shows its
// message and stores nothing of the entry.
TEST_F(COptDialUpTest, OkAppliesAPendingChangeUnlessTheBookCannotBeRead)
{
    for (bool readFails : {false, true}) {
        SCOPED_TRACE(readFails ? "read fails" : "read works");
        orxtest::FreshSettingsKey();
        g_book.sets.clear();
        g_book.readFails = false;
        std::vector<std::string> boxes;
        ScopedMessageBoxHandler answer([&](HWND, const char* text, const char*, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
        CDUP dup;
        UseStandIns(dup);
        dup.entry = "Home";
        dup.useDialUp = 1;
        COptDialUp page;
        page.SetDialUpManager(&dup);
        std::string failure = orxtest::RunPageHost({&page}, [&](InputScript& s, HWND sheet) {
            HWND p = page.m_hWnd;
            if (!orxtest::ClickItem(s, p, IDC_ODU_SAVE_PASSWORD) ||
                !s.WaitFor([&] { return IsWindowEnabled(GetDlgItem(p, IDC_ODU_APPLY)) != FALSE; }, "pending"))
                return;
            g_book.readFails = readFails;
            orxtest::ClickOkAndWaitClosed(s, sheet);
        });
        ASSERT_EQ("", failure);
        if (readFails) {
            EXPECT_EQ(std::vector<std::string>{"An error occured while reading the phone book."}, boxes);
            EXPECT_TRUE(g_book.sets.empty());
            EXPECT_EQ("missing", Stored("DialUpEntry"));
        } else {
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(std::vector<std::string>{"Home|hu||keep"}, g_book.sets);
            EXPECT_EQ(TextBytes("Home"), Stored("DialUpEntry"));
        }
        EXPECT_EQ(DwordBytes(0), Stored("mAttempts"));
    }
}

// OK without touching the page stores no entry but the redial values; without remote access they
// are dial-up off, endless attempts and 30 seconds.
TEST_F(COptDialUpTest, OkWithoutChangesStoresOnlyTheRedialValues)
{
    for (bool ras : {true, false}) {
        SCOPED_TRACE(ras ? "remote access" : "none");
        orxtest::FreshSettingsKey();
        g_book.sets.clear();
        CDUP dup;
        dup.rasLoaded = 0;
        if (ras)
            UseStandIns(dup);
        dup.entry = "Gone";
        dup.useDialUp = 1;
        dup.useDialUpPresent = 1;
        dup.attempts = 7;
        dup.redialTime = 12;
        COptDialUp page;
        page.SetDialUpManager(&dup);
        std::string failure =
            orxtest::RunPageHost({&page}, [&](InputScript& s, HWND sheet) { orxtest::ClickOkAndWaitClosed(s, sheet); });
        ASSERT_EQ("", failure);
        EXPECT_TRUE(g_book.sets.empty());
        EXPECT_EQ("missing", Stored("DialUpEntry"));
        EXPECT_EQ(DwordBytes(ras ? 1 : 0), Stored("isUseWinDialUp"));
        EXPECT_EQ(DwordBytes(ras ? 7 : 0), Stored("mAttempts"));
        EXPECT_EQ(DwordBytes(ras ? 12 : 30), Stored("mRedialTime"));
    }
}

// The first-run prompt's sheet of the one Dial Up page: the page works on the manager it was
// given, its OK stores the redial values and no configuration time.
TEST_F(COptDialUpTest, TheSinglePageSheetWorksOnTheLentManager)
{
    SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\OrvexData\\ConfigTime");
    CDUP dup;
    UseStandIns(dup);
    dup.entry = "Work";
    dup.useDialUp = 1;
    dup.attempts = 2;
    dup.redialTime = 20;
    const char caption[] = "Dial Up sheet";
    std::string shownEntry;
    InputScript script([&](InputScript& s) {
        HWND sheet = NULL;
        if (!s.WaitFor([&] { return (sheet = orxtest::ShownDialog(caption, NULL)) != NULL; }, "the sheet"))
            return;
        HWND page = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        s.WaitFor([&] { return orxtest::ControlText(page, IDC_ODU_USER) == "wu"; }, "the entry's login");
        shownEntry = orxtest::ControlText(page, IDC_ODU_ENTRY);
        if (!s.Failure().empty() || !orxtest::TypeInto(s, page, IDC_ODU_ATTEMPTS, "6") || !orxtest::ClickOkAndWaitClosed(s, sheet))
            PostMessageA(sheet, WM_SYSCOMMAND, SC_CLOSE, 0);
    });
    RunSingleOptionsPage(caption, CAllControlsSheet::kDialUpPage, NULL, &dup);
    while (!script.Done()) {
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        MsgWaitForMultipleObjects(0, NULL, FALSE, 50, QS_ALLINPUT);
    }
    EXPECT_EQ("", script.Failure());
    EXPECT_EQ("Work", shownEntry);
    EXPECT_EQ(DwordBytes(6), Stored("mAttempts"));
    EXPECT_EQ(DwordBytes(20), Stored("mRedialTime"));
    EXPECT_EQ("missing", orxtest::StoredValue("Software\\OrvexData\\ConfigTime", ""));
}
