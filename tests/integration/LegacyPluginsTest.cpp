// tests/integration/LegacyPluginsTest.cpp
#include "integration/CBrowsersIntegrator.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

void SetText(HKEY root, const std::string& subKey, const char* name, const std::string& value)
{
    HKEY key;
    RegCreateKeyExA(root, subKey.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL);
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
}

void SetDword(HKEY root, const std::string& subKey, const char* name, DWORD value)
{
    HKEY key;
    RegCreateKeyExA(root, subKey.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL);
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
}

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class LegacyPluginsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "MachineStandIn", 0, NULL, 0, KEY_ALL_ACCESS, NULL,
                                                 &machine, NULL));
        SetIntegrationMachineRootForTests(machine);
    }
    void TearDown() override
    {
        SetIntegrationMachineRootForTests(NULL);
        RegCloseKey(machine);
    }
    // A browser folder with its plug-in folder (one or two levels) and the files named in it.
    std::string Browser(const char* name, const std::string& pluginsPart, std::vector<const char*> files)
    {
        std::string browser = folder.Path() + name + "\\";
        CreateDirectoryA(browser.c_str(), NULL);
        for (size_t at = pluginsPart.find('\\'); at != std::string::npos; at = pluginsPart.find('\\', at + 1))
            CreateDirectoryA((browser + pluginsPart.substr(0, at)).c_str(), NULL);
        for (const char* file : files)
            orxtest::WriteWholeFile(browser + pluginsPart + file, "plug-in");
        return browser;
    }

    orxtest::ScratchRegistry registry;
    orxtest::ScratchFolder folder{"plug"};
    HKEY machine = NULL;
};

TEST_F(LegacyPluginsTest, NetscapeStylePluginPairIsRemovedFromTheInstalledFolder)
{
    struct {
        const char* product;
        bool (CBrowsersIntegrator::*remove)();
    } const cases[] = {{"SOFTWARE\\Netscape\\Netscape 6", &CBrowsersIntegrator::RemoveNN6Plugin},
                       {"SOFTWARE\\Netscape\\Netscape", &CBrowsersIntegrator::RemoveNN7Plugin}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.product);
        RegDeleteTreeA(machine, "SOFTWARE");
        std::string browser = Browser("nn", "Plugins\\", {"NPOrxApp1.dll", "NPOrxApp2.dll", "other.dll"});
        CBrowsersIntegrator integrator;
        // Without the browser's keys nothing is found and nothing changes.
        EXPECT_FALSE((integrator.*c.remove)());
        EXPECT_TRUE(Exists(browser + "Plugins\\NPOrxApp1.dll"));
        SetText(machine, c.product, "CurrentVersion", "7.1 (en)");
        // The folder without its backslash, as installers wrote it.
        SetText(machine, std::string(c.product) + "\\7.1 (en)\\Main", "Install Directory", browser.substr(0, browser.size() - 1));
        EXPECT_TRUE((integrator.*c.remove)());
        EXPECT_FALSE(Exists(browser + "Plugins\\NPOrxApp1.dll"));
        EXPECT_FALSE(Exists(browser + "Plugins\\NPOrxApp2.dll"));
        EXPECT_TRUE(Exists(browser + "Plugins\\other.dll"));
        // Both gone already: still true.
        EXPECT_TRUE((integrator.*c.remove)());
    }
}

TEST_F(LegacyPluginsTest, PluginInUseStaysAndItsPartnerIsNotTried)
{
    std::string browser = Browser("moz", "Plugins\\", {"NPOrxApp1.dll", "NPOrxApp2.dll"});
    SetText(machine, "SOFTWARE\\mozilla.org\\Mozilla", "CurrentVersion", "1.7");
    SetText(machine, "SOFTWARE\\mozilla.org\\Mozilla\\1.7\\Main", "Install Directory", browser);
    HANDLE inUse = CreateFileA((browser + "Plugins\\NPOrxApp1.dll").c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, inUse);
    CBrowsersIntegrator integrator;
    EXPECT_FALSE(integrator.DeIntegratePlugin(4));
    EXPECT_TRUE(Exists(browser + "Plugins\\NPOrxApp2.dll"));
    CloseHandle(inUse);
    EXPECT_TRUE(integrator.DeIntegratePlugin(4));
    EXPECT_FALSE(Exists(browser + "Plugins\\NPOrxApp2.dll"));
}

TEST_F(LegacyPluginsTest, MozillaRemovalCoversTalkBackFoldersAndIsAlwaysTrue)
{
    CBrowsersIntegrator integrator;
    EXPECT_TRUE(integrator.RemoveMozillaPlugins());
    std::string first = Browser("tb1", "Plugins\\", {"NPOrxApp1.dll", "NPOrxApp2.dll"});
    std::string second = Browser("tb2", "Plugins\\", {"NPOrxApp2.dll"});
    SetText(machine, "SOFTWARE\\FullCircle\\TalkBack\\A", "Mozilla.exe", first + "mozilla.exe");
    SetText(machine, "SOFTWARE\\FullCircle\\TalkBack\\B", "Other", "x");
    SetText(machine, "SOFTWARE\\FullCircle\\TalkBack\\C", "MozillaFirebird.exe", second + "MozillaFirebird.exe");
    EXPECT_TRUE(integrator.RemoveMozillaPlugins());
    EXPECT_FALSE(Exists(first + "Plugins\\NPOrxApp1.dll"));
    EXPECT_FALSE(Exists(first + "Plugins\\NPOrxApp2.dll"));
    EXPECT_FALSE(Exists(second + "Plugins\\NPOrxApp2.dll"));
    EXPECT_FALSE(integrator.DeIntegratePlugin(2, true));
}

TEST_F(LegacyPluginsTest, OperaFolderComesFromItsLastDirectory)
{
    std::string browser = Browser("opera", "Program\\Plugins\\", {"NPOrxApp1.dll"});
    CBrowsersIntegrator integrator;
    EXPECT_FALSE(integrator.RemoveOperaPlugin());
    SetText(HKEY_CURRENT_USER, "Software\\Opera Software", "Last CommandLine", browser + "Opera.exe");
    EXPECT_TRUE(integrator.RemoveOperaPlugin());
    EXPECT_FALSE(Exists(browser + "Program\\Plugins\\NPOrxApp1.dll"));
}

TEST_F(LegacyPluginsTest, NumberedPluginsAreRemovedUpToTheFirstGap)
{
    struct {
        const char* name;
        int type;
        const char* pluginsPart;
    } const cases[] = {{"firefox", kBrowserFirefox, "Plugins\\"}, {"opera", kBrowserOpera, "Program\\Plugins\\"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string browser = Browser(c.name, c.pluginsPart, {"NP_Orx1.dll", "NP_Orx3.dll", "NPOrxApp1.dll", "NPOrxApp2.dll"});
        EXPECT_EQ(1, CBrowsersIntegrator::RemovePluginFiles((browser + "browser.exe").c_str(), c.type));
        std::string plugins = browser + c.pluginsPart;
        EXPECT_FALSE(Exists(plugins + "NP_Orx1.dll"));
        EXPECT_TRUE(Exists(plugins + "NP_Orx3.dll"));
        EXPECT_FALSE(Exists(plugins + "NPOrxApp1.dll"));
        EXPECT_FALSE(Exists(plugins + "NPOrxApp2.dll"));
    }
}

TEST_F(LegacyPluginsTest, ForcedRemovalLeavesCopiesThatTakeTheExtension)
{
    std::string old = Browser("old", "Plugins\\", {"NPOrxApp1.dll"});
    std::string current = Browser("current", "Plugins\\", {"NPOrxApp1.dll"});
    SetText(HKEY_CURRENT_USER, "Software\\OrvexData\\OrxBI\\firefox\\1", "exe", old + "firefox.exe");
    SetDword(HKEY_CURRENT_USER, "Software\\OrvexData\\OrxBI\\firefox\\1", "isExtensionSupported", 0);
    SetText(HKEY_CURRENT_USER, "Software\\OrvexData\\OrxBI\\firefox\\2", "exe", current + "firefox.exe");
    SetDword(HKEY_CURRENT_USER, "Software\\OrvexData\\OrxBI\\firefox\\2", "isExtensionSupported", 1);
    CBrowsersIntegrator integrator;
    integrator.BrowserList().Load();
    integrator.BuildBrowserList();
    integrator.RemoveLegacyPlugins(0);
    EXPECT_TRUE(Exists(old + "Plugins\\NPOrxApp1.dll"));
    integrator.RemoveLegacyPlugins(1);
    EXPECT_FALSE(Exists(old + "Plugins\\NPOrxApp1.dll"));
    EXPECT_TRUE(Exists(current + "Plugins\\NPOrxApp1.dll"));
}

} // namespace
