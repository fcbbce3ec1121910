// tests/grabber/ui/GrProjectNameDlgTest.cpp
// The project name, template name and load dialogs.
#include "grabber/ui/GrLoadProjectDlg.h"
#include "grabber/ui/GrProjectNameDlg.h"
#include "grabber/ui/GrTemplateNameDlg.h"
#include "foundation/FixedText.h"
#include "grabber/engine/GrabberProjectCatalog.h"
#include "platform/MessageBoxSeam.h"
#include "tests/support/ModalDialogDriver.h"
#include <commctrl.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class GrProjectNameDlgTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        catalog.Append(21, "Site A", "C:\\p\\21.prj");
        catalog.Append(22, "Docs", "C:\\p\\22.prj");
    }
    GrabberProjectCatalog catalog;
    std::vector<std::string> boxes;
    ScopedMessageBoxHandler handler{[this](HWND, const char* text, const char* caption, UINT) {
        boxes.push_back(std::string(caption) + ": " + text);
        return IDOK;
    }};
};

TEST_F(GrProjectNameDlgTest, TheNameCheckRefusesEmptyAndTakenNames)
{
    struct Case {
        const char* name;
        const char* box;
    };
    const Case cases[] = {
        {"", "Orx Grabber: Please enter project name"},
        {"site a", "Orx Grabber: The project with \"site a\" name already exists. Please select another name."},
        {"DOCS", "Orx Grabber: The project with \"DOCS\" name already exists. Please select another name."},
        {"Docs2", nullptr},
        {"Site", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        EXPECT_EQ(c.box == nullptr, GrProjectNameDlg::CheckName(NULL, catalog, c.name));
        EXPECT_EQ(c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{}, boxes);
    }
}

TEST_F(GrProjectNameDlgTest, OkTakesANewNameAndTheFlag)
{
    GrProjectNameDlg dialog(catalog, "Site A", false);
    std::string shown;
    INT_PTR result = orxtest::RunModalDialog([&] { return dialog.DoModal(); }, [&](HWND window) {
        shown = orxtest::ControlText(window, IDC_GRP_NAME);
        SendMessageA(window, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(IsWindowVisible(window)) << "a taken name keeps the dialog";
        SetDlgItemTextA(window, IDC_GRP_NAME, "Site B");
        CheckDlgButton(window, IDC_GRP_DONT_SHOW, BST_CHECKED);
        PostMessageA(window, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ("Site A", shown);
    EXPECT_STREQ("Site B", dialog.name);
    EXPECT_TRUE(dialog.dontShow);
    EXPECT_EQ(1u, boxes.size());
}

TEST_F(GrProjectNameDlgTest, AnEmptyTemplateNameIsAccepted)
{
    GrTemplateNameDlg dialog("My template");
    std::string shown;
    INT_PTR result = orxtest::RunModalDialog([&] { return dialog.DoModal(); }, [&](HWND window) {
        shown = orxtest::ControlText(window, IDC_GRT_NAME);
        SetDlgItemTextA(window, IDC_GRT_NAME, "");
        PostMessageA(window, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ("My template", shown);
    EXPECT_TRUE(dialog.name.IsEmpty());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(GrProjectNameDlgTest, LoadNeedsASelectedProjectAndGivesItsFile)
{
    GrLoadProjectDlg dialog(catalog);
    std::vector<std::string> rows;
    INT_PTR result = orxtest::RunModalDialog([&] { return dialog.DoModal(); }, [&](HWND window) {
        HWND list = GetDlgItem(window, IDC_GRL_LIST);
        for (int i = 0; i < (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0); ++i) {
            char text[64] = "";
            LVITEMA item = {};
            item.pszText = text;
            item.cchTextMax = sizeof text;
            SendMessageA(list, LVM_GETITEMTEXTA, i, (LPARAM)&item);
            rows.push_back(text);
        }
        SendMessageA(window, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(IsWindowVisible(window));
        LVITEMA select = {};
        select.stateMask = select.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(list, LVM_SETITEMSTATE, 1, (LPARAM)&select);
        PostMessageA(window, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ((std::vector<std::string>{"Site A", "Docs"}), rows);
    EXPECT_STREQ("C:\\p\\22.prj", dialog.path);
    EXPECT_EQ((std::vector<std::string>{"Orx Grabber: Please select the project name!"}), boxes);
}

} // namespace
