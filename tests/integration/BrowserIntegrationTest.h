// tests/integration/BrowserIntegrationTest.h
#pragma once
// What the tests of the Mozilla-family integration share: the program and data folders of a
// scratch tree, the machine keys below a scratch key, an integrator with its records, the boxes
// shown (Yes to every question), the extension package and a stand-in browser.
#include "integration/CBrowsersIntegrator.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include "platform/MessageBoxSeam.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include "tests/support/ZipFixture.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace orxtest {

// A package with the four parts of the extension and a folder entry.
inline const std::vector<ZipEntry>& GoodPackage()
{
    static const std::vector<ZipEntry> entries = {
        {"chrome.manifest", "content orxmzcc jar:chrome/orxmzcc.jar!/content/\n"},
        {"chrome/", ""},
        {"chrome/orxmzcc.jar", std::string("PK\x05\x06jar", 7)},
        {"components/orxmzcc.dll", std::string("MZ\x90\0dll", 7)},
        {"components/iOrxMzCC.xpt", "XPCOM\nTypeLib\r\n"},
    };
    return entries;
}

// The stand-in browser (tests/integration/BrowserStandIn.cpp) beside the test programs.
inline std::string StandInBrowser()
{
    char self[MAX_PATH] = "";
    GetModuleFileNameA(NULL, self, MAX_PATH);
    std::string path(self);
    path.resize(path.rfind('\\') + 1);
    return path + "integration\\browser_fixture\\BrowserStandIn.exe";
}

class BrowserIntegrationTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        savedFolder = g_programFolder;
        savedKnown = g_programFolderKnown;
        savedData = g_userDataFolder;
        CreateDirectoryA(root.File("program").c_str(), NULL);
        CreateDirectoryA(root.File("data").c_str(), NULL);
        g_programFolder = (root.Path() + "program\\").c_str();
        g_programFolderKnown = true;
        g_userDataFolder = (root.Path() + "data\\").c_str();
        ASSERT_TRUE(OpenGlobalOrxRegKey());
        ASSERT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExA(HKEY_CURRENT_USER, "MachineStandIn", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &machine, NULL));
        SetIntegrationMachineRootForTests(machine);
        integrator.BuildBrowserList();
    }
    void TearDown() override
    {
        SetIntegrationMachineRootForTests(NULL);
        RegCloseKey(machine);
        CloseGlobalOrxRegKeyForTests();
        g_programFolder = savedFolder;
        g_programFolderKnown = savedKnown;
        g_userDataFolder = savedData;
    }
    void SetText(HKEY root, const std::string& key, const char* name, const std::string& text)
    {
        HKEY k = NULL;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(root, key.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &k, NULL));
        RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>(text.size() + 1));
        RegCloseKey(k);
    }
    // A Mozilla-style detection key: "CurrentVersion" and "PathToExe" in "<version>\Main".
    void SetMozillaKey(const char* key, const std::string& currentVersion, const std::string& exe,
                       const char* exeValue = "PathToExe")
    {
        SetText(machine, key, "CurrentVersion", currentVersion);
        SetText(machine, std::string(key) + "\\" + currentVersion + "\\Main", exeValue, exe);
    }
    void PutPackage(const std::vector<ZipEntry>& entries)
    {
        ASSERT_TRUE(WriteWholeFile(root.File("program\\orxmzcc.xpi"), MakeStoredZip(entries)));
    }
    std::string Data(const char* name) const { return root.Path() + "data\\" + name; }
    std::vector<std::string> Installs()
    {
        std::vector<std::string> out;
        for (INT_PTR i = 0; i < integrator.DetectedBrowsers().GetSize(); ++i) {
            const DetectedBrowser& record = *integrator.DetectedBrowsers()[i];
            for (INT_PTR j = 0; j < record.installs.GetSize(); ++j) {
                const BrowserInstall& install = record.installs[j];
                out.push_back(std::to_string(record.type) + " " + static_cast<const char*>(install.exePath) + " " +
                              static_cast<const char*>(install.version) + " supported " +
                              std::to_string(install.extensionSupported) + " registry " +
                              std::to_string(install.registryExtension));
            }
        }
        return out;
    }
    BrowserInstall* Add(int type, const std::string& exe, const char* version, int registryExtension)
    {
        BrowserInstall* entry = nullptr;
        integrator.AddDetectedBrowser(type, exe.c_str(), version, registryExtension, &entry);
        return entry;
    }
    // The stand-in browser copied to a folder of the scratch tree under the browser's name.
    std::string CopyBrowser(const char* folder, const char* name)
    {
        CreateDirectoryA(root.File(folder).c_str(), NULL);
        std::string exe = root.Path() + folder + "\\" + name;
        EXPECT_TRUE(CopyFileA(StandInBrowser().c_str(), exe.c_str(), FALSE)) << StandInBrowser();
        return exe;
    }

    ScratchRegistry registry;
    ScratchFolder root{"mz"};
    HKEY machine = NULL;
    CString savedFolder, savedData;
    bool savedKnown = false;
    CBrowsersIntegrator integrator;
    std::vector<std::string> boxes;
    ScopedMessageBoxHandler handler{[this](HWND, const char* text, const char*, UINT flags) {
        boxes.push_back(text);
        return (flags & 0xf) == MB_YESNO ? IDYES : IDOK;
    }};
};


} // namespace orxtest
