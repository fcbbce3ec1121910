// tests/integration/CBrowsersIntegrationTest.cpp
#include "integration/CBrowsersIntegration.h"
#include "integration/CBrowsersIntegrator.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "tests/support/ProgramSettings.h"
#include "tests/support/RegExport.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <shlwapi.h>
#include <string>

namespace {

// Wine's registry tool writes a key's values in name order.
const char kHeader[] = "Windows Registry Editor Version 5.00\r\n\r\n";

std::string Key(const std::string& sub)
{
    return "[HKEY_CURRENT_USER\\Software\\OrvexData\\OrxBI" + sub + "]\r\n";
}

std::string ListEntry(const char* key, const char* name, int integrate)
{
    return Key(std::string("\\") + key) + "\"int\"=dword:0000000" + std::to_string(integrate) + "\r\n\"name\"=\"" +
           name + "\"\r\n\r\n";
}

class CBrowsersIntegrationTest : public testing::Test {
protected:
    std::string Export(const std::string& sub = "")
    {
        return orxtest::ExportRegistryKey("HKEY_CURRENT_USER", std::string(kOrxBIKeyPath) + sub,
                                          folder.File("orxbi.reg"));
    }
    HKEY OpenSub(const char* sub)
    {
        HKEY key = NULL;
        std::string path = std::string(kOrxBIKeyPath) + "\\" + sub;
        EXPECT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL));
        return key;
    }

    orxtest::ScratchRegistry registry;
    orxtest::ScratchFolder folder{"bi"};
};

// The first start writes the seven browsers the program knows, each taken.
TEST_F(CBrowsersIntegrationTest, FirstStartWritesTheDefaultList)
{
    CBrowsersIntegration list;
    ASSERT_EQ(7, list.GetSize());
    EXPECT_EQ(std::string(kHeader) + Key("") + "\r\n" + ListEntry("chrome", "Google Chrome", 1) +
                  ListEntry("Firefox", "Mozilla firefox", 1) + ListEntry("IEXPLORE", "Internet Explorer", 1) +
                  ListEntry("Mozilla", "Mozilla", 1) + ListEntry("NETSCP", "Netscape 6 and later", 1) +
                  ListEntry("OPERA", "Opera", 1) + ListEntry("Safari", "Apple Safari", 1),
              Export());
}

// A later start puts back a deleted "chrome" (taken), keeps the user's choices, and leaves a deleted
// "NETSCP" deleted.
TEST_F(CBrowsersIntegrationTest, LaterStartRestoresDefaultsButNotNetscape)
{
    { CBrowsersIntegration first; }
    ASSERT_EQ(ERROR_SUCCESS, SHDeleteKeyA(HKEY_CURRENT_USER, (std::string(kOrxBIKeyPath) + "\\chrome").c_str()));
    ASSERT_EQ(ERROR_SUCCESS, SHDeleteKeyA(HKEY_CURRENT_USER, (std::string(kOrxBIKeyPath) + "\\NETSCP").c_str()));
    HKEY firefox = OpenSub("Firefox");
    DWORD off = 0;
    RegSetValueExA(firefox, "int", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&off), sizeof(off));
    RegCloseKey(firefox);

    CBrowsersIntegration list;
    EXPECT_EQ(0, list.GetIntegrateFlag("FIREFOX"));
    EXPECT_EQ(1, list.GetIntegrateFlag("chrome"));
    EXPECT_EQ(1, list.GetIntegrateFlag("NETSCP"));  // not in the list: taken
    EXPECT_EQ(std::string(kHeader) + Key("") + "\r\n" + ListEntry("chrome", "Google Chrome", 1) +
                  ListEntry("Firefox", "Mozilla firefox", 0) + ListEntry("IEXPLORE", "Internet Explorer", 1) +
                  ListEntry("Mozilla", "Mozilla", 1) + ListEntry("OPERA", "Opera", 1) +
                  ListEntry("Safari", "Apple Safari", 1),
              Export());
}

// A subkey enters the list only with a "name" that is a terminated text of sane length.
TEST_F(CBrowsersIntegrationTest, SubkeyEntersTheListOnlyWithAProperName)
{
    const std::string longName(2000, 'n');
    const struct {
        const char* label;
        DWORD type;
        std::string bytes;  // empty: no "name" at all
        bool listed;
    } cases[] = {
        {"text", REG_SZ, std::string("My Browser", 11), true},
        {"missing", REG_SZ, "", false},
        {"number", REG_DWORD, std::string("\x01\0\0\0", 4), false},
        {"zero inside", REG_SZ, std::string("ab\0cd", 6), false},
        {"too long", REG_SZ, longName + '\0', false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SHDeleteKeyA(HKEY_CURRENT_USER, kOrxBIKeyPath);
        HKEY sub = OpenSub("mybrowser");
        if (!c.bytes.empty())
            RegSetValueExA(sub, "name", 0, c.type, reinterpret_cast<const BYTE*>(c.bytes.data()),
                           static_cast<DWORD>(c.bytes.size()));
        DWORD found = 1;
        RegSetValueExA(sub, "found", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&found), sizeof(found));
        RegCloseKey(sub);

        CBrowsersIntegration list;
        bool listed = false;
        for (INT_PTR i = 0; i < list.GetSize(); ++i)
            if (list[i].key.CompareNoCase("mybrowser") == 0) {
                listed = true;
                EXPECT_STREQ("My Browser", list[i].displayName);
            }
        EXPECT_EQ(c.listed, listed);
        EXPECT_EQ(6, list.GetSize() - (listed ? 1 : 0));  // the six restored defaults beside it
        EXPECT_EQ(1, list.IsBrowserFound("MYBROWSER"));
        EXPECT_EQ(0, list.IsBrowserFound("Safari"));
    }
}

BrowserInstall Install(const char* exe, const char* version, int supported, int registryExtension)
{
    BrowserInstall install;
    install.exePath = exe;
    install.version = version;
    install.extensionSupported = supported;
    install.enabled = 1;
    install.registryExtension = registryExtension;
    install.defaultBrowser = 1;  // not stored
    install.selected = 1;        // not stored
    return install;
}

DetectedBrowser* Record(CBrowsersIntegrator& integrator, int type)
{
    for (INT_PTR i = 0; i < integrator.DetectedBrowsers().GetSize(); ++i)
        if (integrator.DetectedBrowsers()[i]->type == type)
            return integrator.DetectedBrowsers()[i];
    return nullptr;
}

// Two copies of Firefox land as "0" and "1" under the subkey named after the first copy's program
// file (the list's "Firefox", names are not case-sensitive); the detected record's name replaces the
// list's.  Records without copies are not written.
TEST_F(CBrowsersIntegrationTest, TwoFirefoxCopiesAreSavedAsTwoInstallSubkeys)
{
    ResetFixedTextsToEnglish();
    CBrowsersIntegrator integrator;
    integrator.BuildBrowserList();
    ASSERT_EQ(12, integrator.DetectedBrowsers().GetSize());
    DetectedBrowser* firefox = Record(integrator, kBrowserFirefox);
    ASSERT_NE(nullptr, firefox);
    firefox->found = 1;
    firefox->installs.Add(Install("C:\\Program Files\\Mozilla Firefox\\firefox.exe", "3.0.1", 1, 1));
    firefox->installs.Add(Install("D:\\ff2\\FIREFOX.EXE", "2.0", 0, 0));
    firefox->installs[1].pluginInstalled = 1;
    integrator.SaveBIA();

    const std::string copy0 = Key("\\Firefox\\0") +
                              "\"bEnabled\"=dword:00000001\r\n"
                              "\"bExtensionInstalled\"=dword:00000000\r\n\"bPluginInstalled\"=dword:00000000\r\n"
                              "\"exe\"=\"C:\\\\Program Files\\\\Mozilla Firefox\\\\firefox.exe\"\r\n"
                              "\"isExtensionSupported\"=dword:00000001\r\n\"isff15\"=dword:00000001\r\n"
                              "\"vers\"=\"3.0.1\"\r\n\r\n";
    const std::string copy1 = Key("\\Firefox\\1") +
                              "\"bEnabled\"=dword:00000001\r\n"
                              "\"bExtensionInstalled\"=dword:00000000\r\n\"bPluginInstalled\"=dword:00000001\r\n"
                              "\"exe\"=\"D:\\\\ff2\\\\FIREFOX.EXE\"\r\n"
                              "\"isExtensionSupported\"=dword:00000000\r\n\"isff15\"=dword:00000000\r\n"
                              "\"vers\"=\"2.0\"\r\n\r\n";
    EXPECT_EQ(std::string(kHeader) + Key("\\Firefox") +
                  "\"found\"=dword:00000001\r\n\"int\"=dword:00000001\r\n\"name\"=\"Mozilla Firefox\"\r\n\r\n" +
                  copy0 + copy1,
              Export("\\Firefox"));
    // No copies: Opera's subkey is the list's alone.
    EXPECT_EQ(std::string(kHeader) + ListEntry("OPERA", "Opera", 1), Export("\\OPERA"));

    // A new start reads the copies back; what is not stored starts cleared.
    CBrowsersIntegrator again;
    again.BuildBrowserList();
    DetectedBrowser* back = Record(again, kBrowserFirefox);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(1, back->found);
    ASSERT_EQ(2, back->installs.GetSize());
    EXPECT_STREQ("D:\\ff2\\FIREFOX.EXE", back->installs[1].exePath);
    EXPECT_STREQ("2.0", back->installs[1].version);
    EXPECT_EQ(1, back->installs[1].pluginInstalled);
    EXPECT_EQ(1, back->installs[0].registryExtension);
    EXPECT_EQ(0, back->installs[0].defaultBrowser);
    EXPECT_EQ(0, back->installs[0].selected);
}

// Stored copies are someone else's bytes too: an over-long or untyped path reads as empty, any
// non-zero flag as 1, and only subkeys named with a leading digit are copies.
TEST_F(CBrowsersIntegrationTest, StoredCopiesAreReadDefensively)
{
    HKEY opera = OpenSub("Opera");
    const struct {
        const char* sub;
        DWORD exeType;
        std::string exe;
        DWORD flag;
    } stored[] = {
        {"0", REG_SZ, std::string("C:\\Opera\\opera.exe", 19), 7},
        {"1x", REG_SZ, std::string(300, 'a') + '\0', 0},
        {"notacopy", REG_SZ, std::string("C:\\x.exe", 9), 1},
        {"2", REG_BINARY, std::string("C:\\y.exe", 9), 0},
    };
    for (const auto& s : stored) {
        HKEY sub = NULL;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(opera, s.sub, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &sub, NULL));
        RegSetValueExA(sub, "exe", 0, s.exeType, reinterpret_cast<const BYTE*>(s.exe.data()),
                       static_cast<DWORD>(s.exe.size()));
        RegSetValueExA(sub, "bEnabled", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&s.flag), sizeof(s.flag));
        RegCloseKey(sub);
    }
    RegCloseKey(opera);

    CBrowsersIntegrator integrator;
    integrator.BuildBrowserList();
    DetectedBrowser* record = Record(integrator, kBrowserOpera);
    ASSERT_NE(nullptr, record);
    ASSERT_EQ(3, record->installs.GetSize());
    EXPECT_STREQ("C:\\Opera\\opera.exe", record->installs[0].exePath);
    EXPECT_EQ(1, record->installs[0].enabled);
    EXPECT_STREQ("", record->installs[1].exePath);
    EXPECT_STREQ("", record->installs[2].exePath);
    EXPECT_STREQ("", record->installs[2].version);
}

TEST_F(CBrowsersIntegrationTest, RecordsCarryTheirNamesAndFoundFlags)
{
    ResetFixedTextsToEnglish();
    HKEY firefox = OpenSub("Firefox"), opera = OpenSub("OPERA");
    DWORD one = 1;
    RegSetValueExA(firefox, "found", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
    RegSetValueExA(opera, "found", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
    RegCloseKey(firefox);
    RegCloseKey(opera);
    CBrowsersIntegrator integrator;
    integrator.BuildBrowserList();
    const struct {
        int type;
        const char* listName;
        const char* shortName;
        int found;
    } cases[] = {
        {kBrowserIE, "Internet Explorer and IE-based browsers (AOL, MSN, Avant, etc)", "Internet Explorer", 1},
        {kBrowserFirefox, "Mozilla Firefox", "Mozilla Firefox", 1},
        {kBrowserOpera, "Opera", "Opera", 0},  // Opera's "found" is not read
        {kBrowserNetscape8, "Netscape 8", "Netscape", 0},
        {kBrowserNetscape6, "Netscape 7.xx and 6.xx", "Netscape", 0},
        {kBrowserOrca, "Orca browser", "orca", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        DetectedBrowser* record = Record(integrator, c.type);
        ASSERT_NE(nullptr, record);
        EXPECT_STREQ(c.listName, record->listName);
        EXPECT_EQ(c.found, record->found);
        CString name;
        ASSERT_TRUE(integrator.GetBrowserName(c.type, name));
        EXPECT_STREQ(c.shortName, name);
    }
    CString name;
    EXPECT_FALSE(integrator.GetBrowserName(kBrowserFlock, name));
}

TEST_F(CBrowsersIntegrationTest, VersionTextsOfAProgramFile)
{
    char self[MAX_PATH] = "";
    ASSERT_NE(0u, GetModuleFileNameA(NULL, self, MAX_PATH));
    CString text;
    ASSERT_TRUE(CBrowsersIntegrator::GetFileVersionText(self, text, true));
    EXPECT_STREQ("3.0.1.2", text);
    ASSERT_TRUE(CBrowsersIntegrator::GetFileVersionText(self, text, false));
    EXPECT_STREQ("3.0", text);
    EXPECT_FALSE(CBrowsersIntegrator::GetFileVersionText(folder.File("none.exe").c_str(), text, true));
}

// A missing setting is created with 1; a present one is read as it is.
TEST_F(CBrowsersIntegrationTest, SettingsDwordsOfTheIntegration)
{
    ASSERT_NO_FATAL_FAILURE(orxtest::OpenProgramSettings(folder.Path()));
    CBrowsersIntegrator integrator;
    RegDeleteValueA(g_orxRegKey, "intAOFRWE");
    EXPECT_EQ(1, integrator.ReadIntFrReg("intAOFRWE"));
    EXPECT_EQ(1u, ReadSettingDword("intAOFRWE", 7));
    EXPECT_TRUE(integrator.SaveIntToReg("intAOFRWE", 0));
    EXPECT_EQ(0, integrator.ReadIntFrReg("intAOFRWE"));
    EXPECT_EQ(0u, ReadSettingDword("intAOFRWE", 7));
}

} // namespace
