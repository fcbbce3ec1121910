// tests/options/COptSoundsTest.cpp
// Real input: xdotool moves the one pointer (orxtest::ClickControl and the clicks of
// tests/options/OptionsPageHost.h), so this program takes the pointer's turn with the others.
#include "options/COptSounds.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "platform/MessageBoxSeam.h"
#include "resources/OrxApp/COptSoundsRes.h"
#include "tests/options/OptionValueBytes.h"
#include "tests/options/OptionsPageHost.h"
#include "tests/support/ScratchFolder.h"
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
const char* const kValues[] = {"evDownloadComplete", "evDownloadFailed", "evQueueStarted", "evQueueFinished"};

// A record as stored: 325 bytes, the texts in their fields.
std::string Record(const std::string& name, const std::string& path, BYTE enabled)
{
    std::string r(325, '\0');
    r.replace(0, name.size() < 64 ? name.size() : 64, name.substr(0, 64));
    r.replace(64, path.size() < 260 ? path.size() : 260, path.substr(0, 260));
    r[324] = static_cast<char>(enabled);
    return r;
}

std::string g_chosen;
int g_chooserCalls = 0;
bool ChooseStandIn(HWND, CString& path)
{
    ++g_chooserCalls;
    if (g_chosen.empty())
        return false;
    path = g_chosen.c_str();
    return true;
}

std::vector<std::pair<std::string, DWORD>> g_played;
BOOL WINAPI PlayStandIn(LPCSTR sound, HMODULE, DWORD flags)
{
    g_played.push_back({sound ? sound : "", flags});
    return TRUE;
}

std::string RowText(HWND list, int row, int column)
{
    char text[300] = "";
    ListView_GetItemText(list, row, column, text, sizeof(text));
    return text;
}

bool RowChecked(HWND list, int row)
{
    return ListView_GetCheckState(list, row) != FALSE;
}

// Selects the row by a click on its text.
bool ClickRow(InputScript& s, HWND list, int row)
{
    RECT r = {};
    if (!ListView_GetItemRect(list, row, &r, LVIR_LABEL)) {
        s.Fail("no row " + std::to_string(row));
        return false;
    }
    MapWindowPoints(list, NULL, reinterpret_cast<POINT*>(&r), 2);
    return s.Click(orxtest::Centre(r)) &&
           s.WaitFor([&] { return (ListView_GetItemState(list, row, LVIS_SELECTED) & LVIS_SELECTED) != 0; }, "row");
}

// The row's box turned by the space key on the selected row.
bool ToggleRow(InputScript& s, HWND list, int row)
{
    bool before = RowChecked(list, row);
    return ClickRow(s, list, row) && s.Key("space") &&
           s.WaitFor([&] { return RowChecked(list, row) != before || g_chooserCalls > 0; }, "the box");
}

class COptSoundsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        orxtest::FreshSettingsKey();
        m_oldChooser = COptSounds::SetSoundFileChooser(&ChooseStandIn);
        EventSounds::SetPlayFunctionForTests(&PlayStandIn);
        g_chosen.clear();
        g_chooserCalls = 0;
        g_played.clear();
        m_dataFolder = g_userDataFolder;
        m_programFolder = g_programFolder;
        g_userDataFolder = m_base.Path().c_str();
        g_programFolder = m_base.Path().c_str();
        m_sounds = m_base.Path() + "Sounds\\";
        ASSERT_STREQ(m_sounds.c_str(), COptSounds::SoundsFolder());
    }
    void TearDown() override
    {
        COptSounds::SetSoundFileChooser(m_oldChooser);
        EventSounds::SetPlayFunctionForTests(nullptr);
        g_userDataFolder = m_dataFolder;
        g_programFolder = m_programFolder;
    }

    orxtest::ScratchFolder m_base{"optsnd"};
    orxtest::ScratchFolder m_source{"optsndsrc"};
    std::string m_sounds;
    SoundFileChooser m_oldChooser = nullptr;
    CString m_dataFolder, m_programFolder;
};

} // namespace

// Rows show the current language's names whatever was stored, the file's name and the switch;
// a stored path without its terminator is cut to its field.
TEST_F(COptSoundsTest, RowsShowTheRecords)
{
    ASSERT_TRUE(orxtest::SetRawSetting("evDownloadComplete", REG_NONE, Record("Descarga completa", "C:\\x\\Sounds\\done.wav", 1)));
    ASSERT_TRUE(orxtest::SetRawSetting("evQueueStarted", REG_NONE, std::string(64, 'N') + std::string(260, 'p') + '\x01'));
    ASSERT_TRUE(orxtest::SetRawSetting("evQueueFinished", REG_NONE, Record("Queue", "C:\\x\\Sounds\\end.wav", 0)));
    EventSounds sounds;
    COptSounds page;
    page.SetEventSounds(&sounds);
    std::vector<std::string> rows;
    std::vector<bool> checks;
    BOOL playEnabled = -1;
    std::string failure = orxtest::RunPageHost({&page}, [&](InputScript& s, HWND sheet) {
        HWND list = GetDlgItem(page.m_hWnd, IDC_OSN_LIST);
        for (int i = 0; i < ListView_GetItemCount(list); ++i) {
            rows.push_back(RowText(list, i, 0) + "|" + RowText(list, i, 1));
            checks.push_back(RowChecked(list, i));
        }
        playEnabled = IsWindowEnabled(GetDlgItem(page.m_hWnd, IDC_OSN_PLAY));
        PostMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
        s.WaitFor([&] { return !IsWindow(sheet); }, "the sheet closed");
    });
    ASSERT_EQ("", failure);
    EXPECT_EQ((std::vector<std::string>{"Download complete|done.wav", "Download failed|",
                                        "Queue processing started|" + std::string(259, 'p'),
                                        "Queue processing stopped/finished|end.wav"}),
              rows);
    EXPECT_EQ((std::vector<bool>{true, false, true, false}), checks);
    EXPECT_EQ(FALSE, playEnabled);
    EXPECT_EQ(0, g_chooserCalls);
}

// A box turned on without a file asks for one, copies it to the Sounds folder, and OK stores all
// four records of 325 bytes; a box turned off keeps its file.
TEST_F(COptSoundsTest, OkStoresTheRecordsByteForByte)
{
    ASSERT_TRUE(orxtest::SetRawSetting("evQueueFinished", REG_NONE, Record("Queue", m_sounds + "end.wav", 1)));
    g_chosen = m_source.File("bell.wav");
    ASSERT_TRUE(orxtest::WriteWholeFile(g_chosen, "RIFF-bell"));
    EventSounds sounds;
    COptSounds page;
    page.SetEventSounds(&sounds);
    std::string shownFile;
    std::string failure = orxtest::RunPageHost({&page}, [&](InputScript& s, HWND sheet) {
        HWND list = GetDlgItem(page.m_hWnd, IDC_OSN_LIST);
        if (!ToggleRow(s, list, 1) ||
            !s.WaitFor([&] { return RowText(list, 1, 1) == "bell.wav" && RowChecked(list, 1); }, "the file"))
            return;
        shownFile = RowText(list, 1, 1);
        if (!ToggleRow(s, list, 3) || !s.WaitFor([&] { return !RowChecked(list, 3); }, "unchecked"))
            return;
        orxtest::ClickOkAndWaitClosed(s, sheet);
    });
    ASSERT_EQ("", failure);
    EXPECT_EQ(1, g_chooserCalls);
    std::string copy;
    EXPECT_TRUE(orxtest::ReadWholeFile(m_sounds + "bell.wav", &copy));
    EXPECT_EQ("RIFF-bell", copy);
    const std::string none = std::to_string(REG_NONE) + ":";
    EXPECT_EQ(none + Record("Download complete", "", 0), Stored(kValues[0]));
    EXPECT_EQ(none + Record("Download failed", m_sounds + "bell.wav", 1), Stored(kValues[1]));
    EXPECT_EQ(none + Record("Queue processing started", "", 0), Stored(kValues[2]));
    EXPECT_EQ(none + Record("Queue processing stopped/finished", m_sounds + "end.wav", 0), Stored(kValues[3]));
}

// A cancelled or failed choice unchecks the row again (a failed copy with its message); a file of
// the same name already in the Sounds folder is used and never replaced.
TEST_F(COptSoundsTest, AChoiceThatGivesNoFileUnchecksTheRow)
{
    const struct {
        const char* why;
        std::string chosen;
        bool checked;
        std::string file;
        std::vector<std::string> boxes;
    } cases[] = {
        {"cancelled", "", false, "", {}},
        {"a file that cannot be copied", m_source.File("gone.wav"), false, "",
         {"Orvex options: Cannot copy selected sound file to Orx sounds folder!"}},
        {"a name already in the folder", m_source.File("old.wav"), true, "old.wav", {}},
    };
    CreateDirectoryA(m_sounds.c_str(), NULL);
    ASSERT_TRUE(orxtest::WriteWholeFile(m_sounds + "old.wav", "kept"));
    ASSERT_TRUE(orxtest::WriteWholeFile(m_source.File("old.wav"), "new"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        g_chosen = c.chosen;
        g_chooserCalls = 0;
        std::vector<std::string> boxes;
        ScopedMessageBoxHandler answer([&](HWND, const char* text, const char* caption, UINT flags) {
            boxes.push_back(std::string(caption) + ": " + text);
            EXPECT_EQ(static_cast<UINT>(MB_ICONINFORMATION), flags & MB_ICONMASK);
            return IDOK;
        });
        EventSounds sounds;
        COptSounds page;
        page.SetEventSounds(&sounds);
        bool checked = true;
        std::string file = "unread";
        std::string failure = orxtest::RunPageHost({&page}, [&](InputScript& s, HWND sheet) {
            HWND list = GetDlgItem(page.m_hWnd, IDC_OSN_LIST);
            if (!ToggleRow(s, list, 0) ||
                !s.WaitFor([&] { return g_chooserCalls == 1 && RowChecked(list, 0) == c.checked; }, "the row"))
                return;
            checked = RowChecked(list, 0);
            file = RowText(list, 0, 1);
            PostMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
            s.WaitFor([&] { return !IsWindow(sheet); }, "the sheet closed");
        });
        ASSERT_EQ("", failure);
        EXPECT_EQ(c.checked, checked);
        EXPECT_EQ(c.file, file);
        EXPECT_EQ(c.boxes, boxes);
    }
    std::string kept;
    EXPECT_TRUE(orxtest::ReadWholeFile(m_sounds + "old.wav", &kept));
    EXPECT_EQ("kept", kept);
}

// Play hands the selected row's file in the Sounds folder to the system, asynchronously.
TEST_F(COptSoundsTest, PlayPlaysTheSelectedRowsFile)
{
    CreateDirectoryA(m_sounds.c_str(), NULL);
    ASSERT_TRUE(orxtest::WriteWholeFile(m_sounds + "done.wav", "RIFF"));
    ASSERT_TRUE(orxtest::SetRawSetting("evDownloadComplete", REG_NONE, Record("x", "C:\\elsewhere\\done.wav", 1)));
    EventSounds sounds;
    COptSounds page;
    page.SetEventSounds(&sounds);
    std::string failure = orxtest::RunPageHost({&page}, [&](InputScript& s, HWND sheet) {
        HWND list = GetDlgItem(page.m_hWnd, IDC_OSN_LIST);
        if (!ClickRow(s, list, 0) ||
            !s.WaitFor([&] { return IsWindowEnabled(GetDlgItem(page.m_hWnd, IDC_OSN_PLAY)) != FALSE; }, "Play") ||
            !orxtest::ClickItem(s, page.m_hWnd, IDC_OSN_PLAY) ||
            !s.WaitFor([&] { return !g_played.empty(); }, "the sound"))
            return;
        PostMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
        s.WaitFor([&] { return !IsWindow(sheet); }, "the sheet closed");
    });
    ASSERT_EQ("", failure);
    ASSERT_EQ(1u, g_played.size());
    EXPECT_EQ(m_sounds + "done.wav", g_played[0].first);
    EXPECT_EQ(static_cast<DWORD>(SND_FILENAME | SND_ASYNC), g_played[0].second & (SND_FILENAME | SND_ASYNC));
}
