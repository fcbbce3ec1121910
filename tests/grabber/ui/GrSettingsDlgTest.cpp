// tests/grabber/ui/GrSettingsDlgTest.cpp
#include "grabber/ui/GrSettingsDlg.h"
#include "foundation/FixedText.h"
#include "grabber/engine/GrabberSettings.h"
#include "platform/MessageBoxSeam.h"
#include "tests/support/ModalDialogDriver.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kStsKey[] = "Software\\OrvexData\\GrabberSts";

long StoredDword(const char* name)
{
    DWORD type = 0;
    std::string data;
    if (!orxtest::RawReadValue(HKEY_CURRENT_USER, kStsKey, name, &type, &data) || type != REG_DWORD || data.size() != 4)
        return -1;
    DWORD value;
    memcpy(&value, data.data(), 4);
    return (long)value;
}

class GrSettingsDlgTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        settings.nEATSTF = 4;
        settings.nDATSTF = 2;
        settings.useDescr = 1;
        settings.useIEC = 0;
    }
    // Types the counts and presses OK; true when the dialog closed with OK.
    bool Run(const char* explore, const char* download, bool checkBoth = false)
    {
        GrSettingsDlg dialog(&settings);
        INT_PTR result = orxtest::RunModalDialog([&] { return dialog.DoModal(); },
                                                 [&](HWND window) {
                                                     shownExplore = orxtest::ControlText(window, IDC_GRS_EXPLORE_COUNT);
                                                     shownDownload = orxtest::ControlText(window, IDC_GRS_DOWNLOAD_COUNT);
                                                     shownChecks = IsDlgButtonChecked(window, IDC_GRS_USE_LINK_TEXTS) * 10 +
                                                                   IsDlgButtonChecked(window, IDC_GRS_USE_IE_CACHE);
                                                     SetDlgItemTextA(window, IDC_GRS_EXPLORE_COUNT, explore);
                                                     SetDlgItemTextA(window, IDC_GRS_DOWNLOAD_COUNT, download);
                                                     if (checkBoth) {
                                                         CheckDlgButton(window, IDC_GRS_USE_IE_CACHE, BST_CHECKED);
                                                         CheckDlgButton(window, IDC_GRS_USE_LINK_TEXTS, BST_UNCHECKED);
                                                     }
                                                     SendMessageA(window, WM_COMMAND, IDOK, 0);
                                                     if (IsWindowVisible(window))
                                                         PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
                                                 });
        return result == IDOK;
    }

    orxtest::ScratchRegistry registry;
    GrabberSettings settings;
    std::string shownExplore, shownDownload;
    UINT shownChecks = 0;
    std::vector<std::string> boxes;
    ScopedMessageBoxHandler handler{[this](HWND, const char* text, const char* caption, UINT flags) {
        boxes.push_back(std::string(caption) + ": " + text + ((flags & MB_ICONWARNING) ? " (warning)" : ""));
        return IDOK;
    }};
};

TEST_F(GrSettingsDlgTest, CountsOutsideTheirRangesAreRefused)
{
    const std::string exploreBox =
        "Orx Grabber: Invalid number of files explored at the same time. Please set a correct number. (warning)";
    const std::string downloadBox =
        "Orx Grabber: Invalid number of files downloaded at the same time. Please set a correct number. (warning)";
    struct Case {
        const char* explore;
        const char* download;
        const char* box;  // null: accepted
    };
    const Case cases[] = {
        {"15", "3", nullptr},   {"20", "10", nullptr}, {"1", "1", nullptr},   {" 7 ", "2", nullptr},
        {"21", "3", "e"},       {"0", "3", "e"},       {"", "3", "e"},        {"-5", "3", "e"},
        {"5x", "3", "e"},       {"4294967301", "3", "e"}, {"15", "15", "d"},  {"5", "0", "d"},
        {"5", "11", "d"},       {"5", "", "d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.explore) + " / " + c.download);
        boxes.clear();
        const bool closed = Run(c.explore, c.download);
        EXPECT_EQ(c.box == nullptr, closed);
        if (c.box)
            EXPECT_EQ((std::vector<std::string>{c.box[0] == 'e' ? exploreBox : downloadBox}), boxes);
        else
            EXPECT_TRUE(boxes.empty());
    }
}

TEST_F(GrSettingsDlgTest, AcceptedValuesGoToTheSettingsAndTheRegistry)
{
    ASSERT_TRUE(Run("15", "3", true));
    EXPECT_EQ("4", shownExplore);
    EXPECT_EQ("2", shownDownload);
    EXPECT_EQ(10u, shownChecks);
    EXPECT_EQ(15, settings.nEATSTF);
    EXPECT_EQ(3, settings.nDATSTF);
    EXPECT_EQ(0, settings.useDescr);
    EXPECT_EQ(1, settings.useIEC);
    EXPECT_EQ(15, StoredDword("nATSTFiles"));
    EXPECT_EQ(3, StoredDword("nDwnlATSTFiles"));
    EXPECT_EQ(0, StoredDword("bUseTL"));
    EXPECT_EQ(1, StoredDword("bUseIEC"));
}

TEST_F(GrSettingsDlgTest, ARefusedCountChangesNothing)
{
    EXPECT_FALSE(Run("15", "15", true));
    EXPECT_EQ(4, settings.nEATSTF);
    EXPECT_EQ(2, settings.nDATSTF);
    EXPECT_EQ(1, settings.useDescr);
    EXPECT_EQ(-1, StoredDword("nATSTFiles"));
}

} // namespace
