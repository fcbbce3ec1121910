// tests/options/COptSave2Test.cpp
// Real input: xdotool moves the one pointer (orxtest::ClickControl and the clicks of
// tests/options/OptionsPageHost.h), so this program takes the pointer's turn with the others.
#include "options/COptSave2.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "resources/OrxApp/COptSave2Res.h"
#include "tests/options/OptionValueBytes.h"
#include "tests/options/OptionsPageHost.h"
#include "tests/urlmodel/SiteStoreTestSupport.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using orxtest::DwordBytes;
using orxtest::InputScript;
using orxtest::Stored;
using orxtest::TextBytes;

const char kKey[] = "Software\\OrvexData";

// The switch as a stand-in that keeps every call.
class RecordingSwitch : public StartImmediatelySwitch {
public:
    explicit RecordingSwitch(bool on) : m_on(on) {}
    bool IsOn() const override { return m_on; }
    void Set(BYTE on) override
    {
        m_on = on != 0;
        calls.push_back(on);
    }
    std::vector<int> calls;

private:
    bool m_on;
};

class COptSave2Test : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        orxtest::FreshSettingsKey();
    }
};

// The shown state of the page's controls, read after its start.
struct Shown {
    int progress;
    int startDlg, completeDlg, queueOnLater, queueOnBatch, ignoreTime;
    std::string scanner, parameters;
    int duplicates;
};

Shown ReadShown(HWND page)
{
    auto box = [&](int id) { return static_cast<int>(IsDlgButtonChecked(page, id)); };
    auto text = [&](int id) {
        char buffer[600] = "";
        GetDlgItemTextA(page, id, buffer, sizeof(buffer));
        return std::string(buffer);
    };
    return {static_cast<int>(SendDlgItemMessageA(page, IDC_OS2_PROGRESS, CB_GETCURSEL, 0, 0)),
            box(IDC_OS2_START_DLG),
            box(IDC_OS2_COMPLETE_DLG),
            box(IDC_OS2_QUEUE_ON_LATER),
            box(IDC_OS2_QUEUE_ON_BATCH),
            box(IDC_OS2_IGNORE_TIME),
            text(IDC_OS2_SCANNER),
            text(IDC_OS2_SCANNER_PARAMS),
            static_cast<int>(SendDlgItemMessageA(page, IDC_OS2_DUPLICATES, CB_GETCURSEL, 0, 0))};
}

// Opens the page on what is stored and reads what it shows; the sheet is closed by its caption's
// Cancel, which writes nothing.
Shown OpenAndRead(std::string* failure)
{
    COptSave2 page;
    RecordingSwitch on(true);
    page.SetStartImmediately(&on);
    Shown shown = {};
    *failure = orxtest::RunPageHost({&page}, [&](InputScript& s, HWND sheet) {
        shown = ReadShown(page.m_hWnd);
        PostMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
        s.WaitFor([&] { return !IsWindow(sheet); }, "the sheet closed");
    });
    return shown;
}

} // namespace

// The known scanners by file name; the last matching row wins and only "Avp" may be a .com.
TEST(KnownScannerTest, ParametersFollowTheProgramsBaseName)
{
    const struct {
        const char* path;
        const char* parameters;
    } cases[] = {
        {"C:\\Program Files\\AVG\\avgscanx.exe", "/scan=[File] /clean"},
        {"C:\\Program Files\\AVG\\AVGSCANX.EXE", "/scan=[File] /clean"},
        {"D:/tools/scan.exe", "/nomem /all [File]"},
        {"scan95.exe", "[File] /autoscan /nosplash"},
        {"C:\\nav\\N32SCANW.exe", "[File] /s"},
        {"C:\\f\\f-prot.exe", "/NOBOOT /NOMEM /LIST [File]"},
        {"C:\\k\\avp.com", "SCAN [File]"},
        {"C:\\k\\AVP.EXE", "SCAN [File]"},
        {"C:\\k\\avp32.exe", "[File] /s"},
        {"C:\\k\\avp32.com", ""},
        {"C:\\k\\scan.com", ""},
        {"C:\\k\\avgscanx.bat", ""},
        {"C:\\k\\avgscanx", ""},
        {"C:\\avgscanx.exe\\other.exe", ""},
        {"C:\\k\\my-avgscanx.exe", ""},
        {"C:\\ESET\\ecls.exe", "/files=[File]"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_STREQ(c.parameters, COptSave2::KnownScannerParameters(c.path));
    }
}

// The duplicate list's entry from the two stored values; -1 stands for a missing value.
TEST(DuplicateChoiceTest, StoredValuesSelectTheirEntry)
{
    const struct {
        __int64 remember, dupl;
        int entry;
    } cases[] = {
        {-1, -1, 0}, {-1, 2, 0}, {0, 1, 0}, {2, 1, 0}, {1, -1, 3}, {1, 1, 1},
        {1, 2, 2},   {1, 3, 3},  {1, 0, 3}, {1, 9, 3}, {0xFFFFFFFF, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.remember) + "/" + std::to_string(c.dupl));
        EXPECT_EQ(c.entry, COptSave2::DuplicateChoiceOf(c.remember, c.dupl));
    }
}

// Missing values show the page's defaults; stored values of another form or length count as missing.
TEST_F(COptSave2Test, MissingAndMalformedValuesShowTheDefaults)
{
    const std::string longText(400, 'x');
    const struct {
        const char* why;
        std::vector<std::pair<const char*, std::pair<DWORD, std::string>>> values;
        Shown expected;
    } cases[] = {
        {"nothing stored", {}, {0, 1, 1, 1, 1, 0, "", "", 0}},
        {"stored values",
         {{"PrgrDlgVisiblity", {REG_DWORD, std::string("\x03\0\0\0", 4)}},
          {"StartDlgShowing", {REG_DWORD, std::string(4, '\0')}},
          {"bIgnMTCh", {REG_DWORD, std::string("\x01\0\0\0", 4)}},
          {"VScannerProgram", {REG_SZ, std::string("C:\\s\\scan.exe", 14)}},
          {"VScannerParameters", {REG_SZ, std::string("/own [File]", 12)}},
          {"RememberDuplLinksA", {REG_DWORD, std::string("\x01\0\0\0", 4)}},
          {"DuplLinksA", {REG_DWORD, std::string("\x02\0\0\0", 4)}}},
         {3, 0, 1, 1, 1, 1, "C:\\s\\scan.exe", "/own [File]", 2}},
        {"out of range and malformed",
         {{"PrgrDlgVisiblity", {REG_DWORD, std::string("\x07\0\0\0", 4)}},
          {"ComplDlgShowing", {REG_BINARY, std::string("\0\0", 2)}},
          {"bIgnMTCh", {REG_SZ, std::string("1", 2)}},
          {"VScannerProgram", {REG_SZ, longText + '\0'}},
          {"VScannerParameters", {REG_BINARY, std::string("abc", 3)}},
          {"RememberDuplLinksA", {REG_DWORD, std::string("\x01\0\0\0", 4)}}},
         {0, 1, 1, 1, 1, 0, "", "", 3}},
        {"an unterminated text of the bound",
         {{"VScannerParameters", {REG_SZ, std::string(259, 'p')}}},
         {0, 1, 1, 1, 1, 0, "", std::string(259, 'p'), 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        orxtest::FreshSettingsKey();
        for (const auto& v : c.values)
            ASSERT_TRUE(orxtest::SetRawSetting(v.first, v.second.first, v.second.second));
        std::string failure;
        Shown shown = OpenAndRead(&failure);
        ASSERT_EQ("", failure);
        EXPECT_EQ(c.expected.progress, shown.progress);
        EXPECT_EQ(c.expected.startDlg, shown.startDlg);
        EXPECT_EQ(c.expected.completeDlg, shown.completeDlg);
        EXPECT_EQ(c.expected.queueOnLater, shown.queueOnLater);
        EXPECT_EQ(c.expected.queueOnBatch, shown.queueOnBatch);
        EXPECT_EQ(c.expected.ignoreTime, shown.ignoreTime);
        EXPECT_EQ(c.expected.scanner, shown.scanner);
        EXPECT_EQ(c.expected.parameters, shown.parameters);
        EXPECT_EQ(c.expected.duplicates, shown.duplicates);
    }
}

// Every control changed by real input, then OK: the values as the table stores them; the
// start-immediately switch went at once, before OK.
TEST_F(COptSave2Test, OkStoresEveryChangedControl)
{
    COptSave2 page;
    RecordingSwitch on(true);
    page.SetStartImmediately(&on);
    std::vector<int> callsBeforeOk;
    std::string failure = orxtest::RunPageHost({&page}, [&](InputScript& s, HWND sheet) {
        HWND p = page.m_hWnd;
        if (!orxtest::PickListEntry(s, p, IDC_OS2_PROGRESS, 3))
            return;
        for (int id : {IDC_OS2_START_DLG, IDC_OS2_COMPLETE_DLG, IDC_OS2_QUEUE_ON_BATCH, IDC_OS2_IGNORE_TIME,
                       IDC_OS2_START_IMMEDIATELY})
            if (!orxtest::ClickItem(s, p, id))
                return;
        if (!s.WaitFor([&] { return IsDlgButtonChecked(p, IDC_OS2_IGNORE_TIME) == BST_CHECKED; }, "the boxes"))
            return;
        if (!orxtest::TypeInto(s, p, IDC_OS2_SCANNER, "C:\\AVG\\AvgScanX.exe") ||
            !s.WaitFor([&] { return orxtest::ControlText(p, IDC_OS2_SCANNER_PARAMS) == "/scan=[File] /clean"; },
                       "the scanner's parameters"))
            return;
        if (!orxtest::PickListEntry(s, p, IDC_OS2_DUPLICATES, 2))
            return;
        callsBeforeOk = on.calls;
        orxtest::ClickOkAndWaitClosed(s, sheet);
    });
    ASSERT_EQ("", failure);
    EXPECT_EQ(std::vector<int>{0}, callsBeforeOk);
    EXPECT_EQ(DwordBytes(3), Stored("PrgrDlgVisiblity"));
    EXPECT_EQ(DwordBytes(0), Stored("StartDlgShowing"));
    EXPECT_EQ(DwordBytes(0), Stored("ComplDlgShowing"));
    EXPECT_EQ(DwordBytes(1), Stored("bQueueSelPnlOnDlLt"));
    EXPECT_EQ(DwordBytes(0), Stored("bQueueSelPnlOnGAL"));
    EXPECT_EQ(DwordBytes(1), Stored("bIgnMTCh"));
    EXPECT_EQ(TextBytes("C:\\AVG\\AvgScanX.exe"), Stored("VScannerProgram"));
    EXPECT_EQ(TextBytes("/scan=[File] /clean"), Stored("VScannerParameters"));
    EXPECT_EQ(DwordBytes(1), Stored("RememberDuplLinksA"));
    EXPECT_EQ(DwordBytes(2), Stored("DuplLinksA"));
}

// Emptied scanner texts are deleted at OK; the "ask" entry stores only RememberDuplLinksA = 0 and
// keeps the numbered choice; another program than a known scanner empties the parameters.
TEST_F(COptSave2Test, EmptiedScannerIsDeletedAndAskKeepsTheStoredChoice)
{
    orxtest::SetStringValue(kKey, "VScannerProgram", "C:\\s\\scan.exe");
    orxtest::SetStringValue(kKey, "VScannerParameters", "/own");
    orxtest::SetDwordValue(kKey, "RememberDuplLinksA", 1);
    orxtest::SetDwordValue(kKey, "DuplLinksA", 2);
    COptSave2 page;
    std::string paramsAfterOtherProgram = "unread";
    std::string failure = orxtest::RunPageHost({&page}, [&](InputScript& s, HWND sheet) {
        HWND p = page.m_hWnd;
        if (!orxtest::TypeInto(s, p, IDC_OS2_SCANNER, "C:\\x\\tool.exe") ||
            !s.WaitFor([&] { return orxtest::ControlText(p, IDC_OS2_SCANNER) == "C:\\x\\tool.exe"; }, "typed"))
            return;
        paramsAfterOtherProgram = orxtest::ControlText(p, IDC_OS2_SCANNER_PARAMS);
        if (!orxtest::TypeInto(s, p, IDC_OS2_SCANNER, "") || !orxtest::PickListEntry(s, p, IDC_OS2_DUPLICATES, 0))
            return;
        orxtest::ClickOkAndWaitClosed(s, sheet);
    });
    ASSERT_EQ("", failure);
    EXPECT_EQ("", paramsAfterOtherProgram);
    EXPECT_EQ("missing", Stored("VScannerProgram"));
    EXPECT_EQ("missing", Stored("VScannerParameters"));
    EXPECT_EQ(DwordBytes(0), Stored("RememberDuplLinksA"));
    EXPECT_EQ(DwordBytes(2), Stored("DuplLinksA"));
}

// The caption's close (Cancel) writes nothing of what OK would.
TEST_F(COptSave2Test, CancelWritesNothing)
{
    COptSave2 page;
    std::string failure = orxtest::RunPageHost({&page}, [&](InputScript& s, HWND sheet) {
        if (!orxtest::ClickItem(s, page.m_hWnd, IDC_OS2_IGNORE_TIME) ||
            !s.WaitFor([&] { return IsDlgButtonChecked(page.m_hWnd, IDC_OS2_IGNORE_TIME) == BST_CHECKED; }, "box"))
            return;
        orxtest::ClickItem(s, sheet, IDCANCEL);
        s.WaitFor([&] { return !IsWindow(sheet); }, "the sheet closed");
    });
    ASSERT_EQ("", failure);
    for (const char* name : {"bIgnMTCh", "PrgrDlgVisiblity", "RememberDuplLinksA", "StartDlgShowing"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ("missing", Stored(name));
    }
}
