// tests/app/OptionsSheetMenuTest.cpp
// The options sheet opened from the real main window's Downloads menu with the real mouse and
// keyboard (xdotool): its pages changed, OK, and the settings compared byte for byte as Wine's
// own "reg export" writes them; which pages OK writes over opened and unopened tabs.
#include "app/CDownloaderDlg.h"
#include "app/COrxFoldersTree.h"
#include "app/ProgramIntakeDialogs.h"
#include "dialogs/StartImmediatelySetting.h"
#include "engine/CSessionsArray.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "integration/CBrowsersIntegrator.h"
#include "options/COptSounds.h"
#include "platform/MessageBoxSeam.h"
#include "resources/OrxApp/COptDialUpRes.h"
#include "resources/OrxApp/COptFileTypesRes.h"
#include "resources/OrxApp/COptGeneralRes.h"
#include "resources/OrxApp/COptProxyRes.h"
#include "resources/OrxApp/COptSave2Res.h"
#include "resources/OrxApp/COptSaveRes.h"
#include "resources/OrxApp/COptSoundsRes.h"
#include "tests/options/OptionValueBytes.h"
#include "tests/options/OptionsPageHost.h"
#include "tests/options/PhoneBookStandIn.h"
#include "tests/options/RegExportValues.h"
#include "tests/options/SheetInput.h"
#include "tests/support/InputScript.h"
#include "tests/support/MainWindowTest.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/UpdateHost.h"
#include <gtest/gtest.h>
#include <commctrl.h>
#include <shlwapi.h>
#include <functional>
#include <string>
#include <vector>

namespace {

using orxtest::ExportBytes;
using orxtest::ExportDword;
using orxtest::ExportText;
using orxtest::InputScript;
using orxtest::RegExportMap;

const char kSettingsSection[] = "HKEY_CURRENT_USER\\Software\\OrvexData";
const char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const UINT kOptionsCommand = 32781;
const int kDownloadsMenu = 2;

std::string g_chosenSound;
bool ChooseSound(HWND, CString& path)
{
    if (g_chosenSound.empty())
        return false;
    path = g_chosenSound.c_str();
    return true;
}

// A record of the Sounds page as stored: 325 bytes.
std::string SoundRecord(const std::string& name, const std::string& path, BYTE enabled)
{
    std::string r(325, '\0');
    r.replace(0, name.size(), name);
    r.replace(64, path.size(), path);
    r[324] = static_cast<char>(enabled);
    return r;
}

std::string Utf16WithTerminator(const std::string& ascii)
{
    std::string bytes;
    for (char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes + std::string(2, '\0');
}

void DeleteSetting(const char* name)
{
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\OrvexData", 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueA(key, name);
    RegCloseKey(key);
}

int TabIndex(HWND sheet, const char* text)
{
    HWND tabs = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETTABCONTROL, 0, 0));
    for (int i = 0; i < TabCtrl_GetItemCount(tabs); ++i) {
        char got[64] = "";
        TCITEMA item = {};
        item.mask = TCIF_TEXT;
        item.pszText = got;
        item.cchTextMax = sizeof(got);
        if (SendMessageA(tabs, TCM_GETITEMA, i, reinterpret_cast<LPARAM>(&item)) && strcmp(got, text) == 0)
            return i;
    }
    return -1;
}

// Clicks the tab of that text once it shows on top; the page of the tab, null when it failed.
HWND OpenTab(InputScript& s, HWND sheet, const char* text)
{
    const int index = TabIndex(sheet, text);
    HWND tabs = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETTABCONTROL, 0, 0));
    RECT r = {};
    if (index < 0 || !TabCtrl_GetItemRect(tabs, index, &r)) {
        s.Fail(std::string("no tab ") + text);
        return NULL;
    }
    MapWindowPoints(tabs, NULL, reinterpret_cast<POINT*>(&r), 2);
    const POINT at = orxtest::Centre(r);
    if (!s.WaitFor([&] { return orxtest::ShowsAt(tabs, at); }, "the tabs on top") || !s.Click(at) ||
        !s.WaitFor([&] { return TabCtrl_GetCurSel(tabs) == index; }, text))
        return NULL;
    return reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

bool Click(InputScript& s, HWND page, int id)
{
    return orxtest::ClickSheetControl(s, page, id);
}

// The control of the last step that typed, for the failure's message.
std::string g_typing;

bool Type(InputScript& s, HWND page, int id, const char* text)
{
    g_typing = std::to_string(id) + " got \"" + orxtest::ControlText(page, id) + "\"";
    bool typed = orxtest::TypeInSheet(s, page, id, text);
    g_typing = std::to_string(id) + " got \"" + orxtest::ControlText(page, id) + "\"";
    return typed;
}

class OptionsSheetMenuTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        ASSERT_NO_FATAL_FAILURE(orxtest::QuietMainWindowStart());
        ASSERT_NO_FATAL_FAILURE(orxtest::OpenMainWindowForTest(dlg, array, folder.Path(), &dialogs, &ui));
        orxtest::ShowMainWindowForInput(dlg);

        // The phone book and the manager the Dial Up page is lent.
        orxtest::g_book = orxtest::PhoneBook();
        orxtest::g_book.entries = {"Home", "Work"};
        orxtest::g_book.params["Home"] = {"hu", "hp", false};
        orxtest::g_book.params["Work"] = {"wu", "wp", true};
        orxtest::UseStandIns(dialUp);
        dialUp.entry = "Work";
        dialUp.useDialUp = 1;
        dialUp.attempts = 3;
        dialUp.redialTime = 45;
        m_oldDialUp = GetDialUpManager();
        SetDialUpManager(&dialUp);
        // Chosen sounds are copied into the Sounds folder of the scratch data folder.
        m_oldChooser = COptSounds::SetSoundFileChooser(&ChooseSound);
        m_dataFolder = g_userDataFolder;
        m_programFolder = g_programFolder;
        g_userDataFolder = folder.Path().c_str();
        g_programFolder = folder.Path().c_str();
        g_chosenSound = source.File("bell.wav");
        ASSERT_TRUE(orxtest::WriteWholeFile(g_chosenSound, "RIFF-bell"));
        g_startImmediatelySetting.startImmediately = 1;
    }
    void TearDown() override
    {
        if (HWND sheet = orxtest::ShownDialog(GetFixedText(134), dlg.m_hWnd))
            PostMessageA(sheet, WM_SYSCOMMAND, SC_CLOSE, 0);
        orxtest::CloseMainWindowForTest(dlg, array);
        SetDialUpManager(m_oldDialUp);
        COptSounds::SetSoundFileChooser(m_oldChooser);
        g_userDataFolder = m_dataFolder;
        g_programFolder = m_programFolder;
    }

    // Opens Options from the Downloads menu, runs the steps on the shown sheet and waits until the
    // sheet is gone; the script's failure, empty when it ran through.
    std::string RunSheet(const std::function<void(InputScript&, HWND sheet)>& steps)
    {
        const HWND main = dlg.m_hWnd;
        const HMENU bar = dlg.mainMenu;
        HWND sheet = NULL;
        InputScript script([&](InputScript& s) {
            RECT item = {};
            if (!GetMenuItemRect(main, bar, kDownloadsMenu, &item)) {
                s.Fail("no Downloads menu on the bar");
                return;
            }
            if (!s.Click(orxtest::Centre(item)) || !s.WaitFor([] { return orxtest::ShownMenu() != NULL; }, "Downloads") ||
                !orxtest::ClickMenuItem(s, GetSubMenu(bar, kDownloadsMenu), kOptionsCommand) ||
                !s.WaitFor([&] { return (sheet = orxtest::ShownDialog(GetFixedText(134), main)) != NULL; }, "the sheet"))
                return;
            steps(s, sheet);
            // The sheet is modal in this thread's command: whatever went wrong, it must end here.
            if (!s.WaitFor([&] { return !IsWindow(sheet); }, "the sheet closed"))
                PostMessageA(sheet, WM_SYSCOMMAND, SC_CLOSE, 0);
        });
        bool finished = orxtest::PumpUntil([&] { return script.Done(); }, 120000);
        EXPECT_TRUE(finished) << "the script did not end";
        if (sheet && IsWindow(sheet))
            PostMessageA(sheet, WM_SYSCOMMAND, SC_CLOSE, 0);
        if (orxtest::ShownMenu())
            SendMessageA(dlg.m_hWnd, WM_CANCELMODE, 0, 0);
        orxtest::PumpUntil([&] { return script.Done(); }, 10000);
        return script.Failure();
    }

    RegExportMap Export()
    {
        RegExportMap exported;
        std::string error;
        EXPECT_TRUE(orxtest::ExportUserKey("Software\\OrvexData", folder.File("settings.reg"), exported, error))
            << error;
        return exported;
    }

    orxtest::ScratchFolder folder{"optsheetmenu"};
    orxtest::ScratchFolder source{"optsheetsrc"};
    ProgramIntakeDialogs dialogs;
    orxtest::QuietDownloadUi ui;
    CSessionsArray array;
    CDownloaderDlg dlg;
    CDUP dialUp;
    CDUP* m_oldDialUp = nullptr;
    SoundFileChooser m_oldChooser = nullptr;
    CString m_dataFolder, m_programFolder;
};

// Every page but Proxy changed by real input: what writes at once is there before OK, the rest
// after it, each value as the export shows it.
TEST_F(OptionsSheetMenuTest, EveryPageChangedThenOkStoresTheValueTable)
{
    const std::string shownFolder = folder.Path() + "saved";
    DeleteSetting("LocalPathW");
    WriteSettingString("LocalPath", shownFolder.c_str());
    for (const char* name : {"RememberLastSave", "PrgrDlgVisiblity", "ComplDlgShowing", "RememberDuplLinksA",
                             "DuplLinksA", "VScannerProgram", "VScannerParameters", "evDownloadComplete",
                             "LaunchOnStart", "MonitorUrlClipboard", "RunClickAgent"})
        DeleteSetting(name);
    SHDeleteValueA(HKEY_CURRENT_USER, kRunKey, "OrxApp");
    // A category of the main window's, its file types changed on the Save to page.
    CategoryRecord clips;
    clips.ID = dlg.categories.GetNewID();
    clips.displayName = "Clips";
    clips.mask = "avi";
    dlg.categories.Add(clips);
    dlg.categories.Save();
    std::string category;
    std::string localPathBeforeOk, startImmediatelyBeforeOk, attemptsBeforeOk, launchBeforeOk;
    std::string failure = RunSheet([&](InputScript& s, HWND sheet) {
        // General: its three switches, each written at once.
        HWND page = OpenTab(s, sheet, "General");
        if (!page || !orxtest::ClickBoxTo(s, page, IDC_OGN_LAUNCH, BST_CHECKED) ||
            !orxtest::ClickBoxTo(s, page, IDC_OGN_CLIPBOARD, BST_CHECKED) ||
            !orxtest::ClickBoxTo(s, page, IDC_OGN_CLICK_AGENT, BST_UNCHECKED) ||
            !s.WaitFor([] { return orxtest::Stored("RunClickAgent") != "missing"; }, "the click agent's switch"))
            return;
        launchBeforeOk = orxtest::Stored("LaunchOnStart");
        page = OpenTab(s, sheet, "File types");
        if (!page || !Type(s, page, IDC_OFT_TYPES, "ZIP RAR") || !orxtest::TypeIntoAll(s, page, IDC_OFT_SITES, "a.example *.b.example"))
            return;
        // Save to: the General folder's box and the first category's file types, both at once.
        if (!(page = OpenTab(s, sheet, "Save to")) || !Click(s, page, IDC_OSV_REMEMBER) ||
            !orxtest::PickListEntry(s, page, IDC_OSV_CATEGORY, 1))
            return;
        char name[100] = "";
        SendDlgItemMessageA(page, IDC_OSV_CATEGORY, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(name));
        category = name;
        // Its text comes before the edit stops being read-only.
        HWND types = GetDlgItem(page, IDC_OSV_TYPES);
        if (!s.WaitFor([&] { return (GetWindowLongA(types, GWL_STYLE) & ES_READONLY) == 0; }, "an editable mask") ||
            !Type(s, page, IDC_OSV_TYPES, "exe msi"))
            return;
        // Downloads: the losing focus stores the mask.
        if (!(page = OpenTab(s, sheet, "Downloads")) || !orxtest::PickListEntry(s, page, IDC_OS2_PROGRESS, 2) ||
            !Click(s, page, IDC_OS2_COMPLETE_DLG) || !Click(s, page, IDC_OS2_START_IMMEDIATELY) ||
            !Type(s, page, IDC_OS2_SCANNER, "C:\\av\\AVGSCANX.EXE") ||
            !s.WaitFor([&] { return orxtest::ControlText(page, IDC_OS2_SCANNER_PARAMS) == "/scan=[File] /clean"; },
                       "the scanner's parameters") ||
            !orxtest::PickListEntry(s, page, IDC_OS2_DUPLICATES, 2))
            return;
        if (!(page = OpenTab(s, sheet, "Dial Up")) || !Type(s, page, IDC_ODU_ATTEMPTS, "4") ||
            !Type(s, page, IDC_ODU_SECONDS, "0"))
            return;
        if (!(page = OpenTab(s, sheet, "Sounds")))
            return;
        HWND list = GetDlgItem(page, IDC_OSN_LIST);
        RECT row = {};
        ListView_GetItemRect(list, 0, &row, LVIR_LABEL);
        MapWindowPoints(list, NULL, reinterpret_cast<POINT*>(&row), 2);
        if (!s.Click(orxtest::Centre(row)) || !s.Key("space") ||
            !s.WaitFor([&] { return ListView_GetCheckState(list, 0) != FALSE; }, "the sound checked"))
            return;
        localPathBeforeOk = orxtest::StoredValue("Software\\OrvexData", "LocalPathW");
        startImmediatelyBeforeOk = orxtest::StoredValue("Software\\OrvexData", "startImmediately");
        attemptsBeforeOk = orxtest::StoredValue("Software\\OrvexData", "mAttempts");
        orxtest::ClickOkAndWaitClosed(s, sheet);
    });
    ASSERT_EQ("", failure) << g_typing;
    EXPECT_EQ(std::to_string(REG_NONE) + ":" + Utf16WithTerminator(shownFolder), localPathBeforeOk) << "at once";
    EXPECT_EQ(orxtest::DwordBytes(0), startImmediatelyBeforeOk) << "at once";
    EXPECT_NE(orxtest::DwordBytes(4), attemptsBeforeOk) << "only at OK";
    EXPECT_EQ(orxtest::DwordBytes(1), launchBeforeOk) << "at once";

    RegExportMap exported = Export();
    const auto& settings = exported[kSettingsSection];
    const struct {
        const char* name;
        std::string value;
    } table[] = {
        {"LaunchOnStart", ExportDword(1)},
        {"MonitorUrlClipboard", ExportDword(1)},
        {"RunClickAgent", ExportDword(0)},
        {"Extensions", ExportText("ZIP RAR")},
        {"ExceptionServers", ExportText("a.example *.b.example")},
        {"RememberLastSave", ExportDword(1)},
        {"LocalPathW", ExportBytes(REG_NONE, Utf16WithTerminator(shownFolder))},
        {"PrgrDlgVisiblity", ExportDword(2)},
        {"ComplDlgShowing", ExportDword(0)},
        {"StartDlgShowing", ExportDword(1)},
        {"bQueueSelPnlOnDlLt", ExportDword(1)},
        {"bQueueSelPnlOnGAL", ExportDword(1)},
        {"bIgnMTCh", ExportDword(0)},
        {"startImmediately", ExportDword(0)},
        {"VScannerProgram", ExportText("C:\\av\\AVGSCANX.EXE")},
        {"VScannerParameters", ExportText("/scan=[File] /clean")},
        {"RememberDuplLinksA", ExportDword(1)},
        {"DuplLinksA", ExportDword(2)},
        {"isUseWinDialUp", ExportDword(1)},
        {"mAttempts", ExportDword(4)},
        {"mRedialTime", ExportDword(30)},
        {"evDownloadComplete",
         ExportBytes(REG_NONE, SoundRecord("Download complete", folder.Path() + "Sounds\\bell.wav", 1))},
        {"evDownloadFailed", ExportBytes(REG_NONE, SoundRecord("Download failed", "", 0))},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        auto found = settings.find(row.name);
        ASSERT_TRUE(found != settings.end());
        EXPECT_EQ(row.value, found->second);
    }
    ASSERT_FALSE(category.empty());
    EXPECT_EQ(ExportText("exe msi"), exported[std::string(kSettingsSection) + "\\FoldersTree\\" + category]["mask"]);
    EXPECT_EQ(0, exported[std::string(kSettingsSection) + "\\ConfigTime"]["@"].find("dword:"));
    // The Run value starts the program by its quoted path.
    RegExportMap run;
    std::string error;
    ASSERT_TRUE(orxtest::ExportUserKey(kRunKey, folder.File("run.reg"), run, error)) << error;
    EXPECT_EQ(ExportText("\"" + std::string(g_exePath) + "\" /onboot"),
              run[std::string("HKEY_CURRENT_USER\\") + kRunKey]["OrxApp"]);
    std::string copy;
    EXPECT_TRUE(orxtest::ReadWholeFile(folder.Path() + "Sounds\\bell.wav", &copy));
    EXPECT_EQ("RIFF-bell", copy);
    // Nothing was pending on the phone-book entry.
    EXPECT_TRUE(orxtest::g_book.sets.empty());
}

// OK writes the pages whose tab was opened (the first, General, is always; the basic one has
// nothing to write), and only those; the configuration time every time.  The exception servers'
// default is stored as the sheet opens.
TEST_F(OptionsSheetMenuTest, OkWritesOnlyTheOpenedTabs)
{
    const char* const probes[] = {"ExceptionServers", "PrgrDlgVisiblity", "mAttempts", "evDownloadComplete"};
    const struct {
        const char* what;
        std::vector<const char*> tabs;
        std::vector<bool> written;  // per probe
    } cases[] = {
        {"no tab but the first", {}, {true, false, false, false}},
        {"Downloads and Sounds", {"Downloads", "Sounds"}, {true, true, false, true}},
        {"Dial Up, then File types", {"Dial Up", "File types"}, {true, false, true, false}},
        {"Save to alone", {"Save to"}, {true, false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : probes)
            DeleteSetting(name);
        RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\OrvexData\\ConfigTime");
        std::string failure = RunSheet([&](InputScript& s, HWND sheet) {
            for (const char* tab : c.tabs)
                if (!OpenTab(s, sheet, tab))
                    return;
            orxtest::ClickOkAndWaitClosed(s, sheet);
        });
        ASSERT_EQ("", failure);
        RegExportMap exported = Export();
        const auto& settings = exported[kSettingsSection];
        for (size_t i = 0; i < c.written.size(); ++i)
            EXPECT_EQ(c.written[i], settings.count(probes[i]) != 0) << probes[i];
        EXPECT_EQ(1u, exported[std::string(kSettingsSection) + "\\ConfigTime"].count("@"));
    }
}

// Under Wine no driver loads: the program's integration under the basic General page, whose
// advanced box is told that the installer is missing (20904) and then why the integration cannot
// be engaged (20929); the box stays unchecked, the integration off, the sheet open.
TEST_F(OptionsSheetMenuTest, UnderWineTheAdvancedBoxEndsUnchecked)
{
    CBrowsersIntegrator integrator;
    dlg.browsersIntegrator = &integrator;
    DeleteSetting("EnableDriver");
    DeleteSetting("lastintres");
    std::vector<std::string> told;
    ScopedMessageBoxHandler boxes([&](HWND, const char* text, const char*, UINT) {
        told.push_back(text);
        return IDOK;
    });
    bool advancedShown = true, boxAfter = true, openAfter = false;
    std::string failure = RunSheet([&](InputScript& s, HWND sheet) {
        HWND page = OpenTab(s, sheet, "General");
        if (!page)
            return;
        advancedShown = IsDlgButtonChecked(page, IDC_OGN_ADVANCED) == BST_CHECKED;
        if (!Click(s, page, IDC_OGN_ADVANCED) ||
            !s.WaitFor([&] { return told.size() == 2 && IsDlgButtonChecked(page, IDC_OGN_ADVANCED) == BST_UNCHECKED; },
                       "the two messages"))
            return;
        boxAfter = IsDlgButtonChecked(page, IDC_OGN_ADVANCED) == BST_CHECKED;
        openAfter = IsWindow(sheet) != FALSE;
        PostMessageA(sheet, WM_SYSCOMMAND, SC_CLOSE, 0);
    });
    dlg.browsersIntegrator = nullptr;
    ASSERT_EQ("", failure);
    EXPECT_FALSE(advancedShown);
    EXPECT_EQ((std::vector<std::string>{GetFixedText(20904), GetFixedText(20929)}), told);
    EXPECT_FALSE(boxAfter);
    EXPECT_TRUE(openAfter);
    EXPECT_EQ(0, integrator.IsAdvancedIntegration());
    EXPECT_EQ(orxtest::DwordBytes(0), orxtest::Stored("EnableDriver"));
    EXPECT_EQ(orxtest::DwordBytes(0), orxtest::Stored("lastintres"));
}

// With the advanced integration on and a driver that loads (a test build's device), the General
// page is the advanced one: a browser unchecked in its list, OK stores the user's browser list
// and the configuration time, nothing of a tab never opened.
TEST_F(OptionsSheetMenuTest, TheAdvancedGeneralPageStoresTheBrowserListAtOk)
{
    const std::string device = folder.File("driver.dev");
    ASSERT_TRUE(orxtest::WriteWholeFile(device, "loaded"));
    SetDriverDeviceForTests(device.c_str());
    SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\OrvexData\\OrxBI");
    CBrowsersIntegrator integrator;
    dlg.browsersIntegrator = &integrator;
    DeleteSetting("PrgrDlgVisiblity");
    bool advancedShown = false, storedBeforeOk = true;
    std::vector<std::string> names;
    std::vector<bool> checks;
    std::string failure = RunSheet([&](InputScript& s, HWND sheet) {
        HWND page = OpenTab(s, sheet, "General");
        if (!page)
            return;
        advancedShown = IsDlgButtonChecked(page, IDC_OGN_ADVANCED) == BST_CHECKED;
        HWND list = GetDlgItem(page, IDC_OGN_BROWSERS);
        if (ListView_GetItemCount(list) < 2) {
            s.Fail("fewer than two browsers listed");
            return;
        }
        const BOOL was = ListView_GetCheckState(list, 1);
        RECT row = {};
        ListView_GetItemRect(list, 1, &row, LVIR_LABEL);
        MapWindowPoints(list, NULL, reinterpret_cast<POINT*>(&row), 2);
        if (!s.Click(orxtest::Centre(row)) ||
            !s.WaitFor([&] { return ListView_GetItemState(list, 1, LVIS_FOCUSED) != 0; }, "the row focused") ||
            !s.Key("space") || !s.WaitFor([&] { return ListView_GetCheckState(list, 1) != was; }, "the row's box"))
            return;
        for (int i = 0; i < ListView_GetItemCount(list); ++i) {
            char text[100] = "";
            ListView_GetItemText(list, i, 0, text, sizeof(text));
            names.push_back(text);
            checks.push_back(ListView_GetCheckState(list, i) != FALSE);
        }
        // The list was stored as it was read; the changed row's flag is not yet.
        const std::string key = "Software\\OrvexData\\OrxBI\\" + std::string(integrator.BrowserList()[1].key);
        storedBeforeOk = orxtest::StoredValue(key.c_str(), "int") == orxtest::DwordBytes(checks[1] ? 1 : 0);
        orxtest::ClickOkAndWaitClosed(s, sheet);
    });
    dlg.browsersIntegrator = nullptr;
    SetDriverDeviceForTests(nullptr);
    ASSERT_EQ("", failure);
    EXPECT_TRUE(advancedShown);
    EXPECT_FALSE(storedBeforeOk) << "only at OK";
    RegExportMap exported = Export();
    const CBrowsersIntegration& list = integrator.BrowserList();
    ASSERT_EQ(names.size(), static_cast<size_t>(list.GetSize()));
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const auto& record = exported[std::string(kSettingsSection) + "\\OrxBI\\" + std::string(list[i].key)];
        EXPECT_EQ(ExportText(names[i]), record.at("name"));
        EXPECT_EQ(ExportDword(checks[i] ? 1 : 0), record.at("int"));
    }
    EXPECT_EQ(1u, exported[std::string(kSettingsSection) + "\\ConfigTime"].count("@"));
    EXPECT_EQ(0u, exported[kSettingsSection].count("PrgrDlgVisiblity"));
}

// Every page draws its header in the pages' grey on the dialog's face.
TEST_F(OptionsSheetMenuTest, EveryPageDrawsItsHeaderGrey)
{
    const struct {
        const char* tab;
        int header;
    } pages[] = {
        {"General", 1527}, {"File types", 1630}, {"Save to", 1626},     {"Downloads", 1529}, {"Connection", 1525},
        {"Proxy", 1528},   {"Sites Logins", 1530}, {"Dial Up", 1526}, {"Sounds", 1531},
    };
    std::vector<std::string> colours;
    std::string failure = RunSheet([&](InputScript& s, HWND sheet) {
        HDC dc = CreateCompatibleDC(NULL);
        for (const auto& p : pages) {
            HWND page = OpenTab(s, sheet, p.tab);
            if (!page)
                break;
            SetTextColor(dc, RGB(0, 0, 0));
            SendMessageA(page, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                         reinterpret_cast<LPARAM>(GetDlgItem(page, p.header)));
            const COLORREF got = GetTextColor(dc);
            colours.push_back(std::string(p.tab) + " " + std::to_string(GetRValue(got)) + "," +
                              std::to_string(GetGValue(got)) + "," + std::to_string(GetBValue(got)));
        }
        DeleteDC(dc);
        PostMessageA(sheet, WM_SYSCOMMAND, SC_CLOSE, 0);
    });
    ASSERT_EQ("", failure);
    std::vector<std::string> expected;
    for (const auto& p : pages)
        expected.push_back(std::string(p.tab) + " 105,105,105");
    EXPECT_EQ(expected, colours);
}

} // namespace

namespace {

// A proxy password that differs from its confirmation: told, the sheet stays at the Proxy page
// and nothing of a later step is written (the Downloads page, the configuration time); once they
// match, OK writes everything and closes.
TEST_F(OptionsSheetMenuTest, ARefusedCheckKeepsTheSheetAtItsPage)
{
    DeleteSetting("PrgrDlgVisiblity");
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\OrvexData\\ConfigTime");
    std::vector<std::string> told;
    ScopedMessageBoxHandler boxes([&](HWND, const char* text, const char*, UINT) {
        told.push_back(text);
        return IDOK;
    });
    bool openAfterRefusal = false;
    int shownAfterRefusal = -1, proxyTab = -2;
    std::string downloadsAfterRefusal, timeAfterRefusal;
    std::string failure = RunSheet([&](InputScript& s, HWND sheet) {
        HWND page = NULL;
        if (!OpenTab(s, sheet, "Downloads") || !(page = OpenTab(s, sheet, "Proxy")) ||
            !Click(s, page, IDC_OP_HTTPS_USE) || !Type(s, page, IDC_OP_HTTPS_PROXY, "h") ||
            !Type(s, page, IDC_OP_HTTPS_PASSWORD, "one") || !Type(s, page, IDC_OP_HTTPS_CONFIRM, "One"))
            return;
        std::string error;
        if (!orxtest::ClickControl(sheet, IDOK, &error)) {
            s.Fail(error);
            return;
        }
        if (!s.WaitFor([&] { return !told.empty(); }, "the message"))
            return;
        openAfterRefusal = IsWindowVisible(sheet) != FALSE;
        HWND tabs = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETTABCONTROL, 0, 0));
        shownAfterRefusal = TabCtrl_GetCurSel(tabs);
        proxyTab = TabIndex(sheet, "Proxy");
        downloadsAfterRefusal = orxtest::Stored("PrgrDlgVisiblity");
        timeAfterRefusal = orxtest::StoredValue("Software\\OrvexData\\ConfigTime", "");
        if (Type(s, page, IDC_OP_HTTPS_CONFIRM, "one"))
            orxtest::ClickOkAndWaitClosed(s, sheet);
    });
    ASSERT_EQ("", failure) << g_typing;
    ASSERT_EQ(1u, told.size()) << told[0] << " | " << told.back();
    EXPECT_TRUE(openAfterRefusal);
    EXPECT_EQ(proxyTab, shownAfterRefusal);
    EXPECT_EQ("missing", downloadsAfterRefusal);
    EXPECT_EQ("missing", timeAfterRefusal);
    EXPECT_EQ(orxtest::DwordBytes(0), orxtest::Stored("PrgrDlgVisiblity"));
    const std::string stamped = orxtest::StoredValue("Software\\OrvexData\\ConfigTime", "");
    EXPECT_EQ(6u, stamped.size());
    EXPECT_EQ(0u, stamped.find(std::to_string(REG_DWORD) + ":"));
}

} // namespace
