// tests/integration/StartPassCases.cpp
// The integration's start-up pass over the platforms and the stored states, one start or several
// in a row, each run in a program to which Wine gives that Windows version.
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include "tests/integration/VersionedRunner.h"
#include <gtest/gtest.h>
#include <shlwapi.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char kSettings[] = "Software\\OrvexData";

// "name=N" a DWORD, "name=sN" a text, "name=bN" the DWORD's four bytes as binary; blank-separated.
void Preset(const std::string& values)
{
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kSettings, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL));
    std::istringstream words(values);
    std::string word;
    while (words >> word) {
        size_t equals = word.find('=');
        std::string name = word.substr(0, equals), value = word.substr(equals + 1);
        if (value[0] == 's') {
            RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str() + 1), value.size());
        } else if (value[0] == 'b') {
            DWORD number = static_cast<DWORD>(std::stol(value.substr(1)));
            RegSetValueExA(key, name.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(&number), sizeof(number));
        } else {
            DWORD number = static_cast<DWORD>(std::stol(value));
            RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number));
        }
    }
    RegCloseKey(key);
}

std::string Value(const char* name)
{
    DWORD type = 0;
    std::string data;
    if (!orxtest::RawReadValue(HKEY_CURRENT_USER, kSettings, name, &type, &data))
        return "-";
    if (type == REG_DWORD && data.size() == 4)
        return std::to_string(static_cast<long>(*reinterpret_cast<const LONG*>(data.data())));
    return "?";
}

struct Start {
    const char* answer;  // to the questions
    bool quiet;
    const char* record;  // what the start recorded
};

struct PassCase {
    const char* name;
    const char* version;    // Wine's name of the Windows version
    const char* installer;  // "current" or "" for none
    const char* exitCode;
    const char* preset;     // stored before the first start
    const char* checks;     // the connection checks' results, in turn
    std::vector<Start> starts;
    const char* switches;   // what the installer was given over all starts
    const char* settings;   // lastintres lastintasked NeedChAfRb NeedSnRpAfRb AdvancedIntegration ClChOrxRes
};

const std::vector<PassCase>& Cases()
{
    static const std::vector<PassCase> cases = {
        // Two starts in a row, and a third after the question.
        {"vista+: a missing installer is no attempt", "win7", "", "", "", "", {{"no", false, "welcome\n"}, {"no", false, ""}}, "-",
         "- - - - - -"},
        {"vista+: a failing installer is offered again once, then left", "win7", "current", "0", "", "",
         {{"no", false, "welcome\n"}, {"no", false, "box Orvex Network Integration: This version of Orvex ha\n"}, {"no", false, ""}},
         "-instdriv\n", "0 1 - - - -"},
        {"vista+: after a failure Yes runs the installer once more", "win7", "current", "0", "", "",
         {{"no", false, "welcome\n"}, {"yes", false, "box Orvex Network Integration: This version of Orvex ha\n"}},
         "-instdriv\n-instdriv\n", "0 - - - - -"},
        {"vista+: a working installer and no provider: no reboot", "win7", "current", "1", "", "", {{"no", false, "welcome\n"}},
         "-instdriv\n", "1 - - - - -"},
        {"xp: the driver cannot be installed: asked once, no reboot", "winxp", "", "", "", "",
         {{"no", false, "welcome\n"}, {"no", false, "box Orvex Network Integration: This version of Orvex ha\n"}, {"no", false, ""}}, "-",
         "0 1 - - - -"},
        {"2000: a quiet start asks nothing; its failed installation is asked about once", "win2k", "", "", "", "",
         {{"no", true, ""}, {"no", false, "box Orvex Network Integration: This version of Orvex ha\nwelcome\n"}, {"no", false, ""}}, "-",
         "0 1 - - - -"},
        // Windows 95/98/Me: the first-run question, the provider that Wine's catalog never takes.
        {"98: first start, No: basic integration", "win98", "", "", "", "",
         {{"no", false, "box First run of Orvex: This version of Orvex ha\nwelcome\n"}, {"no", false, ""}}, "-", "- - - - 0 -"},
        {"98: first start, Yes: the check, then a failed installation asked again once", "win98", "", "", "", "1 0",
         {{"yes", false, "box First run of Orvex: This version of Orvex ha\ncheck 1\n"},
          {"no", false, "box Orvex Network Integration: This version of Orvex ha\n"}, {"no", false, ""}}, "-", "0 1 - - - 1"},
        {"98: a quiet first start asks nothing and keeps the choice", "win98", "", "", "", "", {{"no", true, ""}}, "-",
         "- - - - - -"},
        {"98: a lost provider after a good installation asks to restore", "win98", "", "", "FSSettingsChecked=1 lastintres=1", "",
         {{"no", false, "check 1\nbox Orvex Network Integration: Orvex detected that its \n"}}, "-", "1 - - - - 0"},
        {"98: lastintres of another type counts as missing", "win98", "", "", "FSSettingsChecked=1 lastintres=b1", "",
         {{"no", false, "check 1\n"}}, "-", "0 - - - - 0"},
        // The check after a reboot (the switch off, so that no provider check runs first).
        {"98: the check after a reboot succeeds", "win98", "", "", "AdvancedIntegration=0 NeedChAfRb=1 ClChOrxRes=1", "1 0",
         {{"no", false, "check 0\nbox First run of Orvex: Advanced Browser Integra\n"}}, "-", "- - - - 1 1"},
        {"98: stored results showing nothing run no check", "win98", "", "",
         "AdvancedIntegration=0 NeedChAfRb=1 ClChOrxRes=-1 ClChIERes=0", "", {{"no", false, ""}}, "-", "- - - - 0 -1"},
        {"98: results of another type count as missing", "win98", "", "",
         "AdvancedIntegration=0 NeedChAfRb=1 ClChOrxRes=b1 ClChIERes=2", "", {{"no", false, ""}}, "-", "- - - - 0 ?"},
        {"98: NeedChAfRb of another type or range counts as missing", "win98", "", "",
         "AdvancedIntegration=0 NeedChAfRb=5 ClChOrxRes=1", "", {{"no", false, ""}}, "-", "- - - - 0 1"},
        {"98: a failed check removes the provider; the report after the reboot", "win98", "", "",
         "AdvancedIntegration=0 NeedChAfRb=1 ClChOrxRes=1", "-1 0 -1 0",
         {{"no", false, "check 0\nbox First run of Orvex: Cannot download the test\ncheck 0\nbox First run of Orvex: You need to reboot your \nrestart\n"},
          {"no", false, "report\n"}, {"no", false, ""}},
         "-", "- - - - 0 1"},
        {"98: a failed check that the second check passes reports now", "win98", "", "",
         "AdvancedIntegration=0 NeedChAfRb=1 ClChOrxRes=1", "-1 0 1 0",
         {{"no", false, "check 0\nbox First run of Orvex: Cannot download the test\ncheck 0\nreport\n"}}, "-", "- - - - 0 1"},
        {"98: a quiet start leaves the check to the next start", "win98", "", "", "AdvancedIntegration=0 NeedChAfRb=1 ClChOrxRes=1",
         "1 0", {{"no", true, ""}, {"no", false, "check 0\nbox First run of Orvex: Advanced Browser Integra\n"}}, "-", "- - - - 1 1"},
        {"98: NeedSnRpAfRb of another type shows no report", "win98", "", "", "AdvancedIntegration=0 NeedSnRpAfRb=b1", "",
         {{"no", false, ""}}, "-", "- - - - 0 -"},
    };
    return cases;
}

class StartPassTest : public testing::Test {
protected:
    orxtest::ScratchRegistry registry;
    orxtest::ScratchFolder folder{"startpass"};
};

TEST_F(StartPassTest, PassOverPlatformsStatesAndStartsInARow)
{
    const std::string parent = orxtest::CurrentUserRealPath();
    ASSERT_FALSE(parent.empty());
    for (const PassCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        SHDeleteKeyA(HKEY_CURRENT_USER, "MachineStandIn");
        SHDeleteKeyA(HKEY_CURRENT_USER, kSettings);
        Preset(std::string("orxvers=1 intAOFRWE=1 ") + c.preset);
        const std::string name = std::string("startpass_") + c.version + ".exe";
        const std::string runner = folder.Path() + name;
        ASSERT_TRUE(CopyFileA((orxtest::IntegrationFixtureFolder() + "startpass_fixture\\StartPassRunner.exe").c_str(), runner.c_str(), FALSE));
        ASSERT_EQ(0, orxtest::RunToEnd("reg add \"HKCU\\Software\\Wine\\AppDefaults\\" + name + "\" /v Version /d " + c.version + " /f"));
        for (const char* file : {"Uninstall.exe", "switches.txt", "record.txt"})
            DeleteFileA(folder.File(file).c_str());
        ASSERT_TRUE(orxtest::WriteWholeFile(folder.File("checks.txt"), c.checks));
        if (*c.installer) {
            ASSERT_TRUE(CopyFileA((orxtest::IntegrationFixtureFolder() + "uninstall_fixture_" + c.installer + "\\Uninstall.exe").c_str(),
                                  folder.File("Uninstall.exe").c_str(), FALSE));
            ASSERT_TRUE(orxtest::WriteWholeFile(folder.File("exitcode.txt"), c.exitCode));
        }
        for (size_t i = 0; i < c.starts.size(); ++i) {
            SCOPED_TRACE("start " + std::to_string(i + 1));
            DeleteFileA(folder.File("record.txt").c_str());
            ASSERT_EQ(0, orxtest::RunToEnd("\"" + runner + "\" " + parent + " " + c.starts[i].answer + " " + (c.starts[i].quiet ? "1" : "0")));
            std::string record;
            orxtest::ReadWholeFile(folder.File("record.txt"), &record);
            EXPECT_EQ(c.starts[i].record, record);
        }
        std::string switches;
        EXPECT_EQ(c.switches, orxtest::ReadWholeFile(folder.File("switches.txt"), &switches) ? switches : "-");
        std::string settings;
        for (const char* value : {"lastintres", "lastintasked", "NeedChAfRb", "NeedSnRpAfRb", "AdvancedIntegration", "ClChOrxRes"})
            settings += (settings.empty() ? "" : " ") + Value(value);
        EXPECT_EQ(c.settings, settings);
    }
}

} // namespace
