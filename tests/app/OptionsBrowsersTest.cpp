// tests/app/OptionsBrowsersTest.cpp
// The program's browser integration as the General pages reach it: which detected browsers the
// basic page lists, how a browser is switched, and a browser added to the user's list.
#include "app/OptionsBrowsers.h"
#include "foundation/FixedText.h"
#include "integration/CBrowsersIntegrator.h"
#include "platform/MessageBoxSeam.h"
#include "tests/support/ScratchFolder.h"
#include "tests/urlmodel/SiteStoreTestSupport.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

void SetFound(const char* key, DWORD found)
{
    orxtest::SetDwordValue((std::string("Software\\OrvexData\\OrxBI\\") + key).c_str(), "found", found);
}

std::vector<int> Types(const std::vector<GeneralBrowserRow>& rows)
{
    std::vector<int> types;
    for (const GeneralBrowserRow& row : rows)
        types.push_back(row.data);
    return types;
}

bool Has(const std::vector<int>& types, int type)
{
    for (int t : types)
        if (t == type)
            return true;
    return false;
}

class OptionsBrowsersTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        orxtest::FreshSettingsKey();
    }
    void TearDown() override { SetBrowserFileChooserForTests(nullptr); }

    orxtest::ScratchFolder folder{"optbrowsers"};
};

// A Mozilla-family browser is listed only while the browser list says it was found; a row is
// checked when its record is both integrated and found.
TEST_F(OptionsBrowsersTest, TheBasicRowsLeaveOutAFamilyNotFound)
{
    SetFound("Mozilla", 0);
    SetFound("NETSCP", 1);
    SetFound("NETSCAPE", 1);
    SetFound("Firefox", 1);
    CBrowsersIntegrator integrator;
    integrator.BrowserList().Load();
    integrator.BuildBrowserList();
    BrowsersForOptions browsers(integrator);
    const std::vector<GeneralBrowserRow> rows = browsers.DetectedBrowsers();
    const std::vector<int> types = Types(rows);
    EXPECT_FALSE(Has(types, kBrowserMozilla));
    EXPECT_FALSE(Has(types, kBrowserFirebird));
    EXPECT_TRUE(Has(types, kBrowserNetscape6));
    EXPECT_TRUE(Has(types, kBrowserNetscape8));
    EXPECT_TRUE(Has(types, kBrowserIE));
    for (const GeneralBrowserRow& row : rows) {
        SCOPED_TRACE(row.data);
        const DetectedBrowser* record = integrator.FindRecord(row.data);
        ASSERT_TRUE(record != nullptr);
        EXPECT_EQ(record->integrate && record->found, row.checked);
        EXPECT_EQ(std::string(record->listName), std::string(row.name));
    }
}

// Switching one browser: the browsers that need the advanced integration refuse to be switched
// on (told once); a found browser takes the flag; one not found and not located stays off, told
// by its name.
TEST_F(OptionsBrowsersTest, SwitchingOneBrowser)
{
    SetFound("Firefox", 1);
    std::string chosen;
    SetBrowserFileChooserForTests([&](HWND, const char*, const char*, CString&) { return false; });
    std::string navigatorText = GetFixedText(20712);
    navigatorText.replace(navigatorText.find("%s"), 2, "Netscape");
    const struct {
        const char* why;
        int type;
        bool on;
        bool shown;
        std::vector<std::string> told;
    } cases[] = {
        {"Opera on", kBrowserOpera, true, false, {GetFixedText(20864)}},
        {"Opera off", kBrowserOpera, false, false, {}},
        {"Chrome on", kBrowserChrome, true, false, {GetFixedText(20864)}},
        {"Firefox found, off", kBrowserFirefox, false, false, {}},
        {"Firefox found, on", kBrowserFirefox, true, true, {}},
        {"Netscape 9 not found, off", kBrowserNetscape9, false, false, {}},
        {"Netscape 9 not found and not located", kBrowserNetscape9, true, false, {navigatorText}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        CBrowsersIntegrator integrator;
        integrator.BrowserList().Load();
        integrator.BuildBrowserList();
        BrowsersForOptions browsers(integrator);
        std::vector<std::string> told;
        ScopedMessageBoxHandler boxes([&](HWND, const char* text, const char*, UINT) {
            told.push_back(text);
            return IDOK;
        });
        EXPECT_EQ(c.shown, browsers.SwitchBrowser(NULL, c.type, c.on));
        EXPECT_EQ(c.told, told);
        if (c.type == kBrowserFirefox)
            EXPECT_EQ(c.on ? 1 : 0, integrator.FindRecord(kBrowserFirefox)->integrate);
    }
}

// A program the user locates that is no known browser and has no version resource is added to
// the list under its base name; the same name again adds nothing.
TEST_F(OptionsBrowsersTest, ABrowserWithoutVersionIsListedUnderItsBaseName)
{
    const std::string program = folder.File("MyBrowser.exe");
    ASSERT_TRUE(orxtest::WriteWholeFile(program, "MZ"));
    SetBrowserFileChooserForTests([&](HWND, const char*, const char*, CString& path) {
        path = program.c_str();
        return true;
    });
    CBrowsersIntegrator integrator;
    integrator.BrowserList().Load();
    BrowsersForOptions browsers(integrator);
    const int before = static_cast<int>(integrator.BrowserList().GetSize());
    std::vector<std::string> told;
    ScopedMessageBoxHandler boxes([&](HWND, const char* text, const char*, UINT) {
        told.push_back(text);
        return IDOK;
    });
    GeneralBrowserRow added;
    ASSERT_TRUE(browsers.AddListedBrowser(NULL, added));
    EXPECT_EQ("MyBrowser", std::string(added.name));
    EXPECT_EQ(before, added.data);
    ASSERT_EQ(before + 1, static_cast<int>(integrator.BrowserList().GetSize()));
    EXPECT_EQ("MyBrowser", std::string(integrator.BrowserList()[before].key));
    GeneralBrowserRow again;
    EXPECT_FALSE(browsers.AddListedBrowser(NULL, again));
    EXPECT_EQ(before + 1, static_cast<int>(integrator.BrowserList().GetSize()));
    EXPECT_TRUE(told.empty()) << told[0];
}

} // namespace
