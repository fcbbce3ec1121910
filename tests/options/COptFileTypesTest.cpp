// tests/options/COptFileTypesTest.cpp
// Real input: xdotool moves the one pointer (orxtest::ClickControl and the clicks of
// tests/options/OptionsPageHost.h), so this program takes the pointer's turn with the others.
#include "options/COptFileTypes.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "resources/OrxApp/COptFileTypesRes.h"
#include "tests/options/OptionValueBytes.h"
#include "tests/options/OptionsPageHost.h"
#include "tests/urlmodel/SiteStoreTestSupport.h"
#include "urlmodel/HostPatternList.h"
#include "urlmodel/HostingServices.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using orxtest::DwordBytes;
using orxtest::InputScript;
using orxtest::Stored;
using orxtest::TextBytes;

const char kKey[] = "Software\\OrvexData";

void CloseByCancel(InputScript& s, HWND sheet)
{
    PostMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
    s.WaitFor([&] { return !IsWindow(sheet); }, "the sheet closed");
}

std::vector<HWND> g_editorOwners;
void EditorStandIn(HWND owner)
{
    g_editorOwners.push_back(owner);
}

class COptFileTypesTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        orxtest::FreshSettingsKey();
        g_editorOwners.clear();
    }
};

} // namespace

// A missing, over-long or mistyped Extensions shows the built-in list; leaving the edit writes
// what it shows at once.
TEST_F(COptFileTypesTest, TheExtensionEditShowsTheBuiltInListAndLeavingItWritesIt)
{
    const struct {
        const char* why;
        DWORD type;  // REG_NONE: not stored
        std::string data;
        std::string shown;
    } cases[] = {
        {"missing", REG_NONE, "", COptFileTypes::kBuiltInExtensions},
        {"stored", REG_SZ, std::string("ZIP RAR", 8), "ZIP RAR"},
        {"longer than the bound", REG_SZ, std::string(1200, 'A') + '\0', COptFileTypes::kBuiltInExtensions},
        {"another type", REG_BINARY, std::string("ZIP", 3), COptFileTypes::kBuiltInExtensions},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        orxtest::FreshSettingsKey();
        if (c.type != REG_NONE) {
            HKEY key = NULL;
            ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_SET_VALUE, &key));
            RegSetValueExA(key, "Extensions", 0, c.type, reinterpret_cast<const BYTE*>(c.data.data()),
                           static_cast<DWORD>(c.data.size()));
            RegCloseKey(key);
        }
        COptFileTypes page;
        std::string shown;
        std::string failure = orxtest::RunPageHost({&page}, [&](InputScript& s, HWND sheet) {
            HWND p = page.m_hWnd;
            shown = orxtest::ControlText(p, IDC_OFT_TYPES);
            if (!orxtest::ClickItem(s, p, IDC_OFT_TYPES) || !orxtest::ClickItem(s, p, IDC_OFT_SITES) ||
                !s.WaitFor([&] { return Stored("Extensions") == TextBytes(shown); }, "Extensions written"))
                return;
            CloseByCancel(s, sheet);
        });
        ASSERT_EQ("", failure);
        EXPECT_EQ(c.shown, shown);
        EXPECT_EQ(TextBytes(c.shown), Stored("Extensions"));
    }
}

// OK stores the typed extensions and sites; the changed flag ignores case.
TEST_F(COptFileTypesTest, OkStoresBothListsAndTellsWhetherTheExtensionsChanged)
{
    const struct {
        const char* why;
        const char* typed;
        bool changed;
    } cases[] = {
        {"case only", "zip rar", false},
        {"other types", "ZIP RAR TS", true},
        {"the same", "ZIP RAR", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        orxtest::FreshSettingsKey();
        orxtest::SetStringValue(kKey, "Extensions", "ZIP RAR");
        HostPatternList servers("ExceptionServers");
        COptFileTypes page;
        page.SetExceptionServers(&servers);
        std::string failure = orxtest::RunPageHost({&page}, [&](InputScript& s, HWND sheet) {
            HWND p = page.m_hWnd;
            if (!orxtest::TypeIntoAll(s, p, IDC_OFT_TYPES, c.typed) ||
                !orxtest::TypeIntoAll(s, p, IDC_OFT_SITES, "*.example.com mirror.test"))
                return;
            orxtest::ClickOkAndWaitClosed(s, sheet);
        });
        ASSERT_EQ("", failure);
        EXPECT_EQ(TextBytes(c.typed), Stored("Extensions"));
        EXPECT_EQ(TextBytes("*.example.com mirror.test"), Stored("ExceptionServers"));
        EXPECT_STREQ("*.example.com mirror.test", servers.GetText());
        EXPECT_NE("missing", orxtest::StoredValue("Software\\OrvexData\\ConfigTime", ""));
        EXPECT_EQ(c.changed, page.ExtensionsChanged());
    }
}

// Both Default buttons put the built-in lists back; OK stores them.
TEST_F(COptFileTypesTest, DefaultButtonsRestoreTheBuiltInLists)
{
    orxtest::SetStringValue(kKey, "Extensions", "ZIP");
    orxtest::SetStringValue(kKey, "ExceptionServers", "only.example.com");
    HostPatternList servers("ExceptionServers");
    COptFileTypes page;
    page.SetExceptionServers(&servers);
    std::string failure = orxtest::RunPageHost({&page}, [&](InputScript& s, HWND sheet) {
        HWND p = page.m_hWnd;
        if (!orxtest::ClickItem(s, p, IDC_OFT_TYPES_DEFAULT) || !orxtest::ClickItem(s, p, IDC_OFT_SITES_DEFAULT) ||
            !s.WaitFor([&] { return orxtest::ControlText(p, IDC_OFT_SITES) == kDefaultExceptionServers; }, "sites"))
            return;
        orxtest::ClickOkAndWaitClosed(s, sheet);
    });
    ASSERT_EQ("", failure);
    EXPECT_EQ(TextBytes(COptFileTypes::kBuiltInExtensions), Stored("Extensions"));
    EXPECT_EQ(TextBytes(kDefaultExceptionServers), Stored("ExceptionServers"));
    EXPECT_TRUE(page.ExtensionsChanged());
}

// "Edit list ..." runs the lent editor over the page; without one the button is disabled.
TEST_F(COptFileTypesTest, EditListRunsTheLentEditor)
{
    for (bool lent : {true, false}) {
        SCOPED_TRACE(lent ? "lent" : "none");
        g_editorOwners.clear();
        COptFileTypes page;
        if (lent)
            page.SetAddressExceptionsEditor(&EditorStandIn);
        HWND pageWindow = NULL;
        BOOL enabled = -1;
        std::string failure = orxtest::RunPageHost({&page}, [&](InputScript& s, HWND sheet) {
            pageWindow = page.m_hWnd;
            enabled = IsWindowEnabled(GetDlgItem(pageWindow, IDC_OFT_ADDRESSES));
            if (!orxtest::ClickItem(s, pageWindow, IDC_OFT_ADDRESSES))
                return;
            if (lent && !s.WaitFor([&] { return !g_editorOwners.empty(); }, "the editor"))
                return;
            CloseByCancel(s, sheet);
        });
        ASSERT_EQ("", failure);
        EXPECT_EQ(lent ? TRUE : FALSE, enabled);
        EXPECT_EQ(lent ? std::vector<HWND>{pageWindow} : std::vector<HWND>{}, g_editorOwners);
    }
}
