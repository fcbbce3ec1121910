// tests/integration/CBrowsersIntegratorIETest.cpp
#include "integration/CBrowsersIntegrator.h"
#include "integration/MenuExtRegistrar.h"
#include "foundation/AppGlobals.h"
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

const char kHeader[] = "Windows Registry Editor Version 5.00\r\n\r\n";
const char kMachine[] = "MachineStandIn";
const char kHelperKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\"
    "{EDB8C8CE-387D-4935-B6C6-21BE2F03578E}";
const char kAgentTitle[] = "Orx agent for click monitoring in IE-based browsers";

std::string Escaped(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out;
}

// The tests' program folder and machine keys are their own: the integration writes the folder's
// paths and its machine-wide keys go below a scratch key of HKEY_CURRENT_USER.
class CBrowsersIntegratorIETest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        savedFolder = g_programFolder;
        savedExe = g_exePath;
        savedKnown = g_programFolderKnown;
        g_programFolder = folder.Path().c_str();
        g_exePath = (folder.Path() + "OrxApp.exe").c_str();
        g_programFolderKnown = true;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExA(HKEY_CURRENT_USER, kMachine, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &machine, NULL));
        SetIntegrationMachineRootForTests(machine);
    }
    void TearDown() override
    {
        SetIntegrationMachineRootForTests(NULL);
        RegCloseKey(machine);
        g_programFolder = savedFolder;
        g_exePath = savedExe;
        g_programFolderKnown = savedKnown;
        ResetFixedTextsToEnglish();
    }
    std::string Export(const char* root, const std::string& sub)
    {
        return orxtest::ExportRegistryKey("HKEY_CURRENT_USER", root ? std::string(root) + "\\" + sub : sub,
                                          folder.File("ie.reg"));
    }
    std::string MenuEntry(const std::string& name, const char* page)
    {
        return "[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\MenuExt\\" + name + "]\r\n@=\"" +
               Escaped(folder.Path() + page) + "\"\r\n\"contexts\"=dword:000000f3\r\n\r\n";
    }
    void SetMenuSetting(const char* name, DWORD type, const std::string& bytes)
    {
        HKEY key = NULL;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kOrxMenuExtKeyPath, 0, NULL, 0, KEY_ALL_ACCESS,
                                                 NULL, &key, NULL));
        RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
        RegCloseKey(key);
    }
    void SetMenuVisibility(const char* name, DWORD value)
    {
        SetMenuSetting(name, REG_DWORD, std::string(reinterpret_cast<const char*>(&value), 4));
    }

    orxtest::ScratchRegistry registry;
    orxtest::ScratchFolder folder{"ie"};
    HKEY machine = NULL;
    CString savedFolder, savedExe;
    bool savedKnown = false;
};

// The start-up's registration: the three shown entries under their language texts, entry 4 hidden
// while its visibility was never set, the texts recorded, and the three protected-mode policies.
TEST_F(CBrowsersIntegratorIETest, StartUpRegistrationWritesMenuEntriesAndPolicies)
{
    CBrowsersIntegrator integrator;
    integrator.AddDAM2();
    EXPECT_EQ(std::string(kHeader) + "[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\MenuExt]\r\n\r\n" +
                  MenuEntry("Download all links with Orx", "IEGetAll.htm") +
                  MenuEntry("Download FLV video content with Orx", "IEGetVL.htm") +
                  MenuEntry("Download with Orx", "IEExt.htm"),
              Export(nullptr, "Software\\Microsoft\\Internet Explorer\\MenuExt"));
    EXPECT_EQ(std::string(kHeader) + "[HKEY_CURRENT_USER\\Software\\OrvexData\\menuExt]\r\n" +
                  "\"iedownl1_str\"=\"Download with Orx\"\r\n\"iedownlAll_str\"=\"Download all links with Orx\"\r\n"
                  "\"iedownlFLV_str\"=\"Download FLV video content with Orx\"\r\n\r\n",
              Export(nullptr, "Software\\OrvexData\\menuExt"));
    std::string folderNoSlash = folder.Path().substr(0, folder.Path().size() - 1);
    const std::string low = "[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\Low Rights";
    auto policy = [&](const std::string& key, const char* name) {
        return low + key + "]\r\n\"AppName\"=\"" + name + "\"\r\n\"AppPath\"=\"" + Escaped(folderNoSlash) +
               "\"\r\n\"Policy\"=dword:00000003\r\n\r\n";
    };
    EXPECT_EQ(std::string(kHeader) + low + "]\r\n\r\n" + low + "\\DragDrop]\r\n\r\n" +
                  policy("\\DragDrop\\{59230E88-275E-4084-936D-80E2710C37E6}", "OrxApp.exe") + low +
                  "\\ElevationPolicy]\r\n\r\n" +
                  policy("\\ElevationPolicy\\{3B12FD11-7A00-41F6-A428-AB0477075B1E}", "ClickAgent.exe") +
                  policy("\\ElevationPolicy\\{D285AABD-678F-4E59-8679-0A1DE37C051E}", "OrxApp.exe"),
              Export(nullptr, "Software\\Microsoft\\Internet Explorer\\Low Rights"));
}

// A language switch renames the entries: those under the old texts (or the built-in ones) go, the
// new ones come with the same pages, and the recorded texts follow.
TEST_F(CBrowsersIntegratorIETest, LanguageSwitchRenamesTheEntries)
{
    {
        MenuExtRegistrar first;
        first.Register();
    }
    SetFixedText(20810, "Mit Orx laden");
    SetFixedText(20816, "Alle Links mit Orx laden");
    SetMenuVisibility("iedownl10FLV_v", 1);
    MenuExtRegistrar second;
    second.Register();
    EXPECT_EQ(std::string(kHeader) + "[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\MenuExt]\r\n\r\n" +
                  MenuEntry("Alle Links mit Orx laden", "IEGetAll.htm") +
                  MenuEntry("Download FLV video content with Orx", "IEGetVL.htm") +
                  MenuEntry("Download FLV videos with Orx from 10 last requested", "IEGetVL2.htm") +
                  MenuEntry("Mit Orx laden", "IEExt.htm"),
              Export(nullptr, "Software\\Microsoft\\Internet Explorer\\MenuExt"));
    DWORD type = 0;
    std::string text;
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, kOrxMenuExtKeyPath, "iedownl1_str", &type, &text));
    EXPECT_EQ(std::string("Mit Orx laden", 14), text);
}

// Entry 4 by its visibility value: missing or 2 hides it (its key goes), anything else shows it.
TEST_F(CBrowsersIntegratorIETest, FourthEntryFollowsItsVisibility)
{
    const char kFourth[] =
        "Software\\Microsoft\\Internet Explorer\\MenuExt\\Download FLV videos with Orx from 10 last requested";
    const struct {
        const char* label;
        DWORD value;  // 0xFFFFFFFF: value deleted
        bool shown;
    } steps[] = {{"shown", 1, true}, {"hidden", 2, false}, {"shown again", 0, true}, {"missing", 0xFFFFFFFF, false}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.label);
        if (s.value == 0xFFFFFFFF) {
            HKEY key = NULL;
            RegOpenKeyExA(HKEY_CURRENT_USER, kOrxMenuExtKeyPath, 0, KEY_ALL_ACCESS, &key);
            RegDeleteValueA(key, "iedownl10FLV_v");
            RegCloseKey(key);
        } else {
            SetMenuVisibility("iedownl10FLV_v", s.value);
        }
        MenuExtRegistrar registrar;
        registrar.Register();
        EXPECT_EQ(s.shown, orxtest::KeyExists(HKEY_CURRENT_USER, kFourth));
        EXPECT_TRUE(orxtest::KeyExists(HKEY_CURRENT_USER,
                                       "Software\\Microsoft\\Internet Explorer\\MenuExt\\Download with Orx"));
    }
}

// A recorded entry text becomes a key name that is deleted: one that is no plain name (a path, a
// number, unterminated, control characters) is not taken, so nothing beside the entries goes.
TEST_F(CBrowsersIntegratorIETest, HostileRecordedTextsDeleteNothingElse)
{
    const char kMenuExt[] = "Software\\Microsoft\\Internet Explorer\\MenuExt\\";
    const struct {
        const char* label;
        DWORD type;
        std::string bytes;
        const char* victim;  // a key that must stay
    } cases[] = {
        {"path", REG_SZ, std::string("Other\\Inner", 12), "Other\\Inner"},
        {"number", REG_DWORD, std::string("\x05\0\0\0", 4), "\x05"},
        {"zero inside", REG_SZ, std::string("Vic\0tim", 8), "Vic"},
        {"control", REG_SZ, std::string("Vic\ttim", 8), "Vic\ttim"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        HKEY key = NULL;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(kMenuExt) + c.victim).c_str(), 0, NULL,
                                                 0, KEY_ALL_ACCESS, NULL, &key, NULL));
        RegCloseKey(key);
        SetMenuSetting("iedownl1_str", c.type, c.bytes);
        MenuExtRegistrar registrar;
        registrar.Register();
        EXPECT_TRUE(orxtest::KeyExists(HKEY_CURRENT_USER, (std::string(kMenuExt) + c.victim).c_str()));
        EXPECT_TRUE(orxtest::KeyExists(HKEY_CURRENT_USER, (std::string(kMenuExt) + "Download with Orx").c_str()));
        SHDeleteKeyA(HKEY_CURRENT_USER, (std::string(kMenuExt) + c.victim).c_str());
        SetMenuSetting("iedownl1_str", REG_SZ, std::string("Download with Orx", 18));
    }
}

// The helper object is registered once: the check fails until it is, and fails again when the key
// says it would load in the Windows Explorer too.
TEST_F(CBrowsersIntegratorIETest, HelperObjectRegistrationAndItsCheck)
{
    CBrowsersIntegrator integrator;
    EXPECT_EQ(0, integrator.CheckIEInt());
    EXPECT_EQ(1, integrator.SetIEIntegration(1, 0));
    EXPECT_EQ(1, integrator.IsIEIntegrated());
    EXPECT_EQ(1, integrator.CheckIEInt());
    EXPECT_EQ(std::string(kHeader) + "[HKEY_CURRENT_USER\\" + kMachine + "\\" + kHelperKey + "]\r\n" +
                  "@=\"Orx Helper\"\r\n\"NoExplorer\"=dword:00000001\r\n\r\n",
              Export(kMachine, kHelperKey));
    EXPECT_TRUE(orxtest::KeyExists(HKEY_CURRENT_USER,
                                   "Software\\Microsoft\\Internet Explorer\\MenuExt\\Download with Orx"));

    HKEY key = NULL;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(machine, kHelperKey, 0, KEY_ALL_ACCESS, &key));
    DWORD two = 2;
    RegSetValueExA(key, "NoExplorer", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&two), sizeof(two));
    RegCloseKey(key);
    EXPECT_EQ(0, integrator.CheckIEInt());
    // Turning the flag off removes nothing.
    integrator.SetIEIntegration(0, 0);
    EXPECT_EQ(0, integrator.IsIEIntegrated());
    EXPECT_TRUE(orxtest::KeyExists(machine, kHelperKey));
}

// Another program's download handler stays while the program does not take Internet Explorer's
// downloads; while it does, it is replaced.  A missing handler is always written; a missing key is
// not created.
TEST_F(CBrowsersIntegratorIETest, DownloadHandlerIsReplacedOnlyWhileTaken)
{
    const char kOurs[] = "{DDF5C74D-731C-4BF2-8146-0317A435E9CD}";
    const struct {
        int taken;
        const char* present;  // null: no value
        const char* expected;
    } cases[] = {
        {1, nullptr, kOurs}, {0, nullptr, kOurs}, {1, "{OTHER}", kOurs}, {0, "{OTHER}", "{OTHER}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.taken << " " << (c.present ? c.present : "none"));
        SHDeleteKeyA(HKEY_CURRENT_USER, kOrxBIKeyPath);
        HKEY key = NULL;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Internet Explorer", 0, NULL, 0,
                                                 KEY_ALL_ACCESS, NULL, &key, NULL));
        RegDeleteValueA(key, "DownloadUI");
        if (c.present)
            RegSetValueExA(key, "DownloadUI", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.present),
                           static_cast<DWORD>(strlen(c.present) + 1));
        RegCloseKey(key);
        CBrowsersIntegrator integrator;
        integrator.BrowserList()[0].integrate = c.taken;  // "IEXPLORE" comes first in a new list
        ASSERT_STREQ("IEXPLORE", integrator.BrowserList()[0].key);
        integrator.SetIEDownloadUI();
        DWORD type = 0;
        std::string text;
        ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\Microsoft\\Internet Explorer", "DownloadUI",
                                          &type, &text));
        EXPECT_EQ(std::string(c.expected) + '\0', text);
        EXPECT_FALSE(orxtest::KeyExists(machine, "Software\\Microsoft\\Internet Explorer"));
    }
}

// Entries of earlier versions go; other handlers stay, and protocol keys that are not there are
// not made.
TEST_F(CBrowsersIntegratorIETest, OldEntriesAreRemovedWithoutCreatingKeys)
{
    CBrowsersIntegrator integrator;
    EXPECT_EQ(0, integrator.RemoveOldIEEntries());
    const std::string handlers = "Software\\Classes\\PROTOCOLS\\Name-Space Handler\\";
    for (const char* sub : {"http\\zzx", "http\\TDA", "http\\keep", "https\\zzx", "https\\TDA"}) {
        HKEY key = NULL;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(machine, (handlers + sub).c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL,
                                                 &key, NULL));
        RegCloseKey(key);
    }
    EXPECT_EQ(1, integrator.RemoveOldIEEntries());
    const struct {
        const char* sub;
        bool stays;
    } cases[] = {{"http\\zzx", false}, {"http\\TDA", false}, {"http\\keep", true},
                 {"https\\zzx", false}, {"https\\TDA", true},  {"ftp", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sub);
        EXPECT_EQ(c.stays, orxtest::KeyExists(machine, (handlers + c.sub).c_str()));
    }
}

std::string StandInAgent()
{
    char self[MAX_PATH];
    GetModuleFileNameA(NULL, self, MAX_PATH);
    std::string path(self);
    path.resize(path.rfind('\\') + 1);
    return path + "integration\\clickagent_fixture\\ClickAgent.exe";
}

// The agent starts from the program folder with its quoted path alone, in that folder, and ends
// when told to close; a window of the same title in another program is left alone.
TEST_F(CBrowsersIntegratorIETest, ClickAgentStartsAndStops)
{
    ASSERT_NO_FATAL_FAILURE(orxtest::OpenProgramSettings(folder.Path()));
    CBrowsersIntegrator integrator;
    EXPECT_EQ(0, integrator.StartClickAgent());  // no agent beside the program
    ASSERT_TRUE(CopyFileA(StandInAgent().c_str(), folder.File("ClickAgent.exe").c_str(), FALSE));
    WriteSettingDword("RunClickAgent", 0);
    EXPECT_EQ(0, integrator.StartClickAgent());

    // A decoy of the same title in this process: closing the agent must not reach it.
    HWND decoy = CreateWindowA("STATIC", kAgentTitle, WS_OVERLAPPED, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    ASSERT_NE(nullptr, decoy);
    WriteSettingDword("RunClickAgent", 1);
    ASSERT_EQ(1, integrator.StartClickAgent());
    const std::string marker = folder.File("agent-ran.txt");
    HWND agent = NULL;
    for (DWORD start = GetTickCount(); GetTickCount() - start < 20000;) {
        agent = NULL;
        for (HWND w = FindWindowExA(NULL, NULL, NULL, kAgentTitle); w; w = FindWindowExA(NULL, w, NULL, kAgentTitle))
            if (w != decoy)
                agent = w;
        if (agent && GetFileAttributesA(marker.c_str()) != INVALID_FILE_ATTRIBUTES)
            break;
        MsgWaitForMultipleObjects(0, NULL, FALSE, 50, QS_ALLINPUT);
    }
    ASSERT_NE(nullptr, agent);
    std::string ran;
    ASSERT_TRUE(orxtest::ReadWholeFile(marker, &ran));
    std::string folderNoSlash = folder.Path().substr(0, folder.Path().size() - 1);
    EXPECT_EQ("\"" + folder.File("ClickAgent.exe") + "\"\n" + folderNoSlash + "\n", ran);

    DWORD processId = 0;
    GetWindowThreadProcessId(agent, &processId);
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
    ASSERT_NE(nullptr, process);
    integrator.StopClickAgent();
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, 20000));
    CloseHandle(process);
    MSG message;
    EXPECT_FALSE(PeekMessageA(&message, decoy, WM_CLOSE, WM_CLOSE, PM_NOREMOVE));
    EXPECT_TRUE(IsWindow(decoy));
    // No agent left: nothing happens.
    integrator.StopClickAgent();
    EXPECT_FALSE(PeekMessageA(&message, decoy, WM_CLOSE, WM_CLOSE, PM_NOREMOVE));
    DestroyWindow(decoy);
}

} // namespace
