// tests/integration/AdvancedIntegrationSwitchCases.cpp
// The switch over the platforms, each run in a program to which Wine gives that Windows version.
#include "tests/support/ChildProcess.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include "tests/integration/VersionedRunner.h"
#include <gtest/gtest.h>
#include <shlwapi.h>
#include <string>

namespace {

const char kTdi[] = "MachineStandIn\\SYSTEM\\CurrentControlSet\\Services\\OrxTDI";
const char kWfp[] = "MachineStandIn\\SYSTEM\\CurrentControlSet\\Services\\OrxWFP";
const char kSettings[] = "Software\\OrvexData";

void SetDword(const char* subKey, const char* name, DWORD value)
{
    HKEY key;
    RegCreateKeyExA(HKEY_CURRENT_USER, subKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL);
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
}

std::string Value(const char* subKey, const char* name)
{
    DWORD type = 0;
    std::string data;
    if (!orxtest::RawReadValue(HKEY_CURRENT_USER, subKey, name, &type, &data))
        return "-";
    if (type == REG_DWORD && data.size() == 4)
        return std::to_string(*reinterpret_cast<const DWORD*>(data.data()));
    while (!data.empty() && data.back() == '\0')
        data.pop_back();
    return data;
}

struct SwitchCase {
    const char* name;
    const char* version;    // Wine's name of the Windows version
    bool on;
    const char* installer;  // "current", "old" or "" for none
    const char* exitCode;
    long serviceStart;      // the driver's service key with this "Start", or -1 for none
    const char* answer;     // to the question of the report
    const char* record;     // what the run recorded
    const char* waits;      // the closes of the wait window
    const char* switches;   // what the installer was given
    const char* settings;   // EnableDriver/AdvancedIntegration lastintres NeedSnRpAfRb netApps
    bool winsockStandIn = false;  // the run loads the Winsock stand-in, whose catalog takes the provider
};

const SwitchCase kCases[] = {
    {"vista+ installs through the installer", "win7", true, "current", "1", -1, "no", "result 1\n", "closed\n", "-instdriv\n",
     "1 1 - -"},
    {"vista+ starts an installed driver", "win7", true, "current", "1", 3, "no", "result 1\n", "closed\n", "-startdriv\n", "1 1 - -"},
    {"vista+ installer fails", "win7", true, "current", "0", -1, "no", "result 0\n", "closed\n", "-instdriv\n", "0 0 - -"},
    {"vista+ installer too old", "win7", true, "old", "1", -1, "no", "box Orx browser integration\nresult 0\n", "closed\nclosed\n", "-",
     "0 0 - -"},
    {"vista+ off asks for the report", "win7", false, "current", "1", -1, "no", "box Turning off advanced browser integration\nresult 1\n",
     "closed\n", "-stopdriv\n", "0 - - turn_off"},
    {"vista+ off, installer fails", "win7", false, "current", "0", -1, "no", "result 0\n", "closed\n", "-stopdriv\n", "0 - - -"},
    {"xp starts an installed driver", "winxp", true, "", "", 3, "no", "result 1\n", "closed\n", "-", "1 1 - -"},
    {"xp without the driver files", "winxp", true, "", "", -1, "no", "result 0\n", "closed\n", "-", "0 0 - -"},
    {"xp off: no reboot", "winxp", false, "", "", 1, "yes", "box Turning off advanced browser integration\nresult 1\n", "closed\n", "-",
     "0 - - turn_off"},
    {"2000 off: report after the reboot", "win2k", false, "", "", 1, "yes",
     "box Turning off advanced browser integration\nbox Orvex Network Integration\nrestart\nresult 1\n", "closed\n", "-", "0 - 1 turn_off"},
    {"2000 off without the report still reboots", "win2k", false, "", "", 1, "no",
     "box Turning off advanced browser integration\nbox Orvex Network Integration\nrestart\nresult 1\n", "closed\n", "-", "0 - - turn_off"},
    {"98: no provider enters Wine's catalog", "win98", true, "", "", -1, "no", "result 0\n", "closed\n", "-", "0 0 - -"},
    {"98: the provider installed, then the reboot", "win98", true, "", "", -1, "no",
     "box Orvex Network Integration\nrestart\nresult 1\n", "closed\n", "-", "1 1 - -", true},
    {"98 off: report after the reboot", "win98", false, "", "", -1, "yes",
     "box Turning off advanced browser integration\nbox Orvex Network Integration\nrestart\nresult 1\n", "closed\n", "-",
     "0 - 1 turn_off", true},
};

class AdvancedIntegrationSwitchTest : public testing::Test {
protected:
    orxtest::ScratchRegistry registry;
    orxtest::ScratchFolder folder{"switch"};
};

TEST_F(AdvancedIntegrationSwitchTest, SwitchOverPlatformsAndInstallerResults)
{
    const std::string parent = orxtest::CurrentUserRealPath();
    ASSERT_FALSE(parent.empty());
    for (const SwitchCase& c : kCases) {
        SCOPED_TRACE(c.name);
        SHDeleteKeyA(HKEY_CURRENT_USER, "MachineStandIn");
        SHDeleteKeyA(HKEY_CURRENT_USER, kSettings);
        SetDword(kSettings, "orxvers", 1);
        const std::string name = std::string("switch_") + c.version + (c.winsockStandIn ? "ws" : "") + ".exe";
        const std::string runner = folder.Path() + name;
        ASSERT_TRUE(CopyFileA((orxtest::IntegrationFixtureFolder() + "switch_fixture\\SwitchRunner.exe").c_str(), runner.c_str(), FALSE));
        const std::string appKey = "\"HKCU\\Software\\Wine\\AppDefaults\\" + name;
        ASSERT_EQ(0, orxtest::RunToEnd("reg add " + appKey + "\" /v Version /d " + c.version + " /f"));
        SHDeleteKeyA(HKEY_CURRENT_USER, "Ws2StandIn");
        if (c.winsockStandIn) {
            char system[MAX_PATH] = "";
            GetSystemDirectoryA(system, MAX_PATH);
            ASSERT_TRUE(CopyFileA((orxtest::IntegrationFixtureFolder() + "ws2_fixture_full\\ws2_32.dll").c_str(),
                                  (std::string(system) + "\\ws2_32.dll").c_str(), FALSE));
            ASSERT_EQ(0, orxtest::RunToEnd("reg add " + appKey + "\\DllOverrides\" /v ws2_32 /d native /f"));
            ASSERT_TRUE(orxtest::WriteWholeFile(folder.File("orxmbc.dll"), "provider"));
        }
        DeleteFileA(folder.File("Uninstall.exe").c_str());
        DeleteFileA(folder.File("switches.txt").c_str());
        DeleteFileA(folder.File("record.txt").c_str());
        DeleteFileA(folder.File("waits.txt").c_str());
        if (*c.installer) {
            ASSERT_TRUE(CopyFileA((orxtest::IntegrationFixtureFolder() + "uninstall_fixture_" + c.installer + "\\Uninstall.exe").c_str(),
                                  folder.File("Uninstall.exe").c_str(), FALSE));
            ASSERT_TRUE(orxtest::WriteWholeFile(folder.File("exitcode.txt"), c.exitCode));
        }
        if (c.serviceStart >= 0) {
            SetDword(kTdi, "Start", static_cast<DWORD>(c.serviceStart));
            SetDword(kWfp, "Start", static_cast<DWORD>(c.serviceStart));
        }
        ASSERT_EQ(0, orxtest::RunToEnd("\"" + runner + "\" " + parent + " " + (c.on ? "1" : "0") + " " + c.answer));
        std::string record, switches;
        orxtest::ReadWholeFile(folder.File("record.txt"), &record);
        EXPECT_EQ(c.record, record);
        std::string waits;
        orxtest::ReadWholeFile(folder.File("waits.txt"), &waits);
        EXPECT_EQ(c.waits, waits);
        EXPECT_EQ(c.switches, orxtest::ReadWholeFile(folder.File("switches.txt"), &switches) ? switches : "-");
        const bool nt = std::string(c.version) != "win98";
        std::string settings = Value(kSettings, nt ? "EnableDriver" : "AdvancedIntegration") + " " + Value(kSettings, "lastintres") +
                               " " + Value(kSettings, "NeedSnRpAfRb") + " " + Value("Software\\OrvexData\\netApps", "00002action");
        EXPECT_EQ(c.settings, settings);
    }
}

} // namespace
