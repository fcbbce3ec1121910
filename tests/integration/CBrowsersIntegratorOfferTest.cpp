// tests/integration/CBrowsersIntegratorOfferTest.cpp
// The extension offer over every detected browser and the reinstall offer after an update: the
// default browser first, then the further copies (one asked, several through the selection),
// with stand-in browsers that record their start.
#include "integration/CBrowsersIntegrator.h"
#include "integration/BrowserAddOnContract.h"
#include "integration/BrowserRegistryText.h"
#include "tests/integration/BrowserIntegrationTest.h"
#include "tests/support/UpdateHost.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

class CBrowsersIntegratorOfferTest : public orxtest::BrowserIntegrationTest {
protected:
    void TearDown() override
    {
        SetHttpAssociationForTests(nullptr);
        SetBrowserSelectionForTests(nullptr);
        BrowserIntegrationTest::TearDown();
    }
    void SetDefaultBrowser(const std::string& path)
    {
        defaultPath = path;
        SetHttpAssociationForTests([this](char* out, DWORD size) {
            lstrcpynA(out, defaultPath.c_str(), static_cast<int>(size));
            return true;
        });
    }
    // A stand-in browser in its own folder, detected from a Mozilla-style key.
    std::string Detected(const char* key, const char* folder, const char* file, const char* version)
    {
        const std::string exe = CopyBrowser(folder, file);
        SetMozillaKey(key, version, exe);
        return exe;
    }
    bool Started(const char* folder)
    {
        std::string ran;
        return orxtest::WaitUntil([&] { return orxtest::ReadWholeFile(root.Path() + folder + "\\browser-ran.txt", &ran); },
                                  10000);
    }
    bool NotStarted(const char* folder)
    {
        return GetFileAttributesA((root.Path() + folder + "\\browser-ran.txt").c_str()) == INVALID_FILE_ATTRIBUTES;
    }
    DWORD Setting(const char* name) { return ReadRegDword(g_orxRegKey, name, 0); }
    std::string Text(LangTextId id, const char* first, const char* second)
    {
        char text[1024];
        std::snprintf(text, sizeof(text), GetFixedText(id), first, second);
        return text;
    }

    std::string defaultPath;
};

// The default Firefox 3.0 gets the registered copy; of the two further copies the selection
// keeps Mozilla, which alone is started with the package.
TEST_F(CBrowsersIntegratorOfferTest, DefaultFirefoxThenTheSelectedCopies)
{
    PutPackage(orxtest::GoodPackage());
    const std::string firefox = Detected("Software\\Mozilla\\Mozilla Firefox", "FF3", "firefox.exe", "3.0");
    Detected("SOFTWARE\\mozilla.org\\Mozilla", "Moz", "mozilla.exe", "1.7.13");
    Detected("SOFTWARE\\Mozilla\\Netscape Navigator", "NS9", "navigator.exe", "9.0");
    SetDefaultBrowser(firefox);
    std::vector<std::string> listed;
    SetBrowserSelectionForTests([&](CBrowsersIntegrator& shown, int& supported, int& unsupported) {
        for (int type : {kBrowserMozilla, kBrowserNetscape9}) {
            BrowserInstall& copy = shown.FindRecord(type)->installs[0];
            listed.push_back(std::string(copy.exePath));
            copy.selected = type == kBrowserMozilla;
        }
        supported = 1;
        unsupported = 0;
        return static_cast<INT_PTR>(IDOK);
    });

    integrator.InstallExtensionsInBrowsers();
    EXPECT_EQ((std::vector<std::string>{GetFixedText(20721), GetFixedText(20728)}), boxes);
    EXPECT_EQ(2u, listed.size());
    EXPECT_TRUE(Started("Moz"));
    EXPECT_TRUE(NotStarted("NS9"));
    EXPECT_TRUE(NotStarted("FF3"));
    EXPECT_EQ(727u, Setting("mzcc_ext_vers"));
    EXPECT_TRUE(integrator.IsExtensionOfferDone());
    const DetectedBrowser& mozilla = *integrator.FindRecord(kBrowserMozilla);
    EXPECT_EQ(1, mozilla.found);
    EXPECT_EQ(1, mozilla.installs[0].extensionInstalled);
    EXPECT_EQ(0, integrator.FindRecord(kBrowserNetscape9)->installs[0].extensionInstalled);
    std::string stored;
    DWORD type = 0;
    EXPECT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData\\OrxBI\\mozilla\\0",
                                      "bExtensionInstalled", &type, &stored));
    EXPECT_EQ(std::string("\x01\0\0\0", 4), stored);
    EXPECT_TRUE(orxtest::KeyExists(HKEY_CURRENT_USER, "Software\\Mozilla\\Firefox\\Extensions"));
}

// Internet Explorer as the default browser is told; the Firefox 3.0 beside it gets the
// registered copy on its own; the one further copy is asked about.
TEST_F(CBrowsersIntegratorOfferTest, DefaultInternetExplorerAndOneFurtherCopy)
{
    PutPackage(orxtest::GoodPackage());
    Detected("Software\\Mozilla\\Mozilla Firefox", "FF3", "firefox.exe", "3.0");
    Detected("SOFTWARE\\Mozilla\\Netscape Navigator", "NS9", "navigator.exe", "9.0");
    SetDefaultBrowser("C:\\Program Files\\Internet Explorer\\iexplore.exe");
    bool selectionShown = false;
    SetBrowserSelectionForTests([&](CBrowsersIntegrator&, int&, int&) {
        selectionShown = true;
        return static_cast<INT_PTR>(IDCANCEL);
    });

    integrator.InstallExtensionsInBrowsers();
    EXPECT_EQ((std::vector<std::string>{GetFixedText(20726), GetFixedText(20721), Text(20727, "Netscape", "9.0"),
                                        Text(20724, "Netscape", "9.0")}),
              boxes);
    EXPECT_FALSE(selectionShown);
    EXPECT_TRUE(Started("NS9"));
    EXPECT_TRUE(NotStarted("FF3"));
}

// After an update the copies that took the package through the browser are offered it again:
// the default one by name, the others together.
TEST_F(CBrowsersIntegratorOfferTest, ReinstallAfterAnUpdate)
{
    PutPackage(orxtest::GoodPackage());
    const std::string firefox = Detected("Software\\mozilla.org\\Mozilla Firefox", "FF1", "firefox.exe", "1.0");
    Detected("SOFTWARE\\mozilla.org\\Mozilla", "Moz", "mozilla.exe", "1.7.13");
    Detected("SOFTWARE\\Mozilla\\Netscape Navigator", "NS9", "navigator.exe", "9.0");
    integrator.DetectBrowsers();
    for (int type : {kBrowserFirefox, kBrowserMozilla, kBrowserNetscape9})
        integrator.FindRecord(type)->installs[0].extensionInstalled = 1;
    SetDefaultBrowser(firefox);

    integrator.SaveIntToReg("mzcc_ext_vers", 727);
    integrator.CheckExtensionVersion();
    EXPECT_TRUE(boxes.empty());

    integrator.SaveIntToReg("mzcc_ext_vers", 726);
    integrator.CheckExtensionVersion();
    EXPECT_EQ((std::vector<std::string>{Text(20784, "Mozilla Firefox", "1.0"), Text(20724, "Mozilla Firefox", "1.0"),
                                        GetFixedText(20785), GetFixedText(20728)}),
              boxes);
    EXPECT_EQ(727u, Setting("mzcc_ext_vers"));
    for (const char* folder : {"FF1", "Moz", "NS9"}) {
        SCOPED_TRACE(folder);
        EXPECT_TRUE(Started(folder));
    }
}

// The program the shell opens addresses with, in its long form; the test page of the fallback
// does not stay.
TEST_F(CBrowsersIntegratorOfferTest, DefaultBrowserInItsLongForm)
{
    const std::string firefox = CopyBrowser("Mozilla Firefox", "firefox.exe");
    char shortPath[MAX_PATH] = "";
    ASSERT_NE(0u, GetShortPathNameA(firefox.c_str(), shortPath, MAX_PATH));
    ASSERT_NE(nullptr, std::strchr(shortPath, '~')) << shortPath;
    SetDefaultBrowser(shortPath);
    CString path;
    int type = -1;
    EXPECT_TRUE(integrator.GetDefaultBrowser(path, type));
    EXPECT_EQ(firefox, std::string(path));
    EXPECT_EQ(kBrowserFirefox, type);
    // A copy added under its short form is kept under the long one.
    BrowserInstall* added = Add(kBrowserFirefox, shortPath, "1.0", 0);
    ASSERT_NE(nullptr, added);
    EXPECT_EQ(firefox, std::string(added->exePath));

    SetHttpAssociationForTests([](char*, DWORD) { return false; });
    integrator.GetDefaultBrowser(path, type);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(Data("tmp_test.html").c_str()));
}

} // namespace
