// tests/integration/DriverIntegrationTest.cpp
#include "integration/CBrowsersIntegrator.h"
#include "foundation/AppGlobals.h"
#include "foundation/SettingsKey.h"
#include "foundation/WideString.h"
#include "foundation/WindowsVersion.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <shlwapi.h>
#include <string>

namespace {

const char kTdi[] = "SYSTEM\\CurrentControlSet\\Services\\OrxTDI";
const char kWfp[] = "SYSTEM\\CurrentControlSet\\Services\\OrxWFP";

std::string TestFolder()
{
    char exe[MAX_PATH] = "";
    GetModuleFileNameA(NULL, exe, MAX_PATH);
    PathRemoveFileSpecA(exe);
    return exe;
}

std::string StandIn(const char* variant)
{
    return TestFolder() + "\\integration\\uninstall_fixture_" + variant + "\\Uninstall.exe";
}

void SetDword(HKEY root, const char* subKey, const char* name, DWORD value)
{
    HKEY key;
    RegCreateKeyExA(root, subKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL);
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
}

long ReadDword(HKEY root, const char* subKey, const char* name)
{
    DWORD type = 0;
    std::string data;
    if (!orxtest::RawReadValue(root, subKey, name, &type, &data) || type != REG_DWORD || data.size() != 4)
        return -1;
    return *reinterpret_cast<const long*>(data.data());
}

class DriverIntegrationTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "MachineStandIn", 0, NULL, 0, KEY_ALL_ACCESS, NULL,
                                                 &machine, NULL));
        SetIntegrationMachineRootForTests(machine);
        saved = {g_isNtFamily, g_isVistaOrLater};
        savedFolder = g_programFolder;
        savedFolderW = g_programFolderW.GetText();
        savedKnown = g_programFolderKnown;
        // A folder with a blank in its name: every path handed to a program is quoted.
        program = folder.Path() + "Program Files\\";
        CreateDirectoryA(program.c_str(), NULL);
        g_programFolder = program.c_str();
        g_programFolderW = WideString(std::wstring(program.begin(), program.end()).c_str());
        g_programFolderKnown = true;
    }
    void TearDown() override
    {
        g_isNtFamily = saved.first;
        g_isVistaOrLater = saved.second;
        g_programFolder = savedFolder;
        g_programFolderW = WideString(savedFolderW.c_str());
        g_programFolderKnown = savedKnown;
        SetDriverDeviceForTests(nullptr);
        SetIntegrationMachineRootForTests(NULL);
        RegCloseKey(machine);
    }
    void Platform(bool nt, bool vista)
    {
        g_isNtFamily = nt;
        g_isVistaOrLater = vista;
    }
    void PlaceInstaller(const char* variant, const char* exitCode)
    {
        ASSERT_TRUE(CopyFileA(StandIn(variant).c_str(), (program + "Uninstall.exe").c_str(), FALSE));
        DeleteFileA((program + "switches.txt").c_str());
        ASSERT_TRUE(orxtest::WriteWholeFile(program + "exitcode.txt", exitCode));
    }
    std::string Switches()
    {
        std::string text;
        return orxtest::ReadWholeFile(program + "switches.txt", &text) ? text : "<none>";
    }

    orxtest::ScratchRegistry registry;
    orxtest::ScratchFolder folder{"drv"};
    std::string program;
    HKEY machine = NULL;
    std::pair<bool, bool> saved;
    CString savedFolder;
    std::wstring savedFolderW;
    bool savedKnown = false;
};

struct CheckCase {
    const char* name;
    bool vista;
    bool deviceOpens;
    long start;        // the service key's "Start"; -1 no key, -2 a key without the value
    int result;
    int flag;
};

TEST_F(DriverIntegrationTest, CheckDriverTellsLoadedAndInstalled)
{
    ASSERT_TRUE(orxtest::WriteWholeFile(folder.File("device"), ""));
    const CheckCase cases[] = {
        {"loaded", false, true, -1, 1, 1},
        {"absent", false, false, -1, 0, 0},
        {"present, system start", false, false, 1, 0, 0},
        {"present, automatic start", false, false, 2, 0, 0},
        {"present, on demand", false, false, 3, 0, 1},
        {"present without a start type", false, false, -2, 0, 0},
        {"vista: present, on demand", true, false, 3, 0, 1},
        {"vista: loaded", true, true, -1, 1, 1},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        Platform(true, c.vista);
        RegDeleteTreeA(machine, "SYSTEM");
        SetDriverDeviceForTests(c.deviceOpens ? folder.File("device").c_str() : folder.File("no-device").c_str());
        // The other platform's key never counts.
        SetDword(machine, c.vista ? kTdi : kWfp, "Start", 3);
        if (c.start == -2)
            SetDword(machine, c.vista ? kWfp : kTdi, "Type", 1);
        else if (c.start >= 0)
            SetDword(machine, c.vista ? kWfp : kTdi, "Start", static_cast<DWORD>(c.start));
        CBrowsersIntegrator integrator;
        int flag = -1;
        EXPECT_EQ(c.result, integrator.CheckDriver(&flag));
        EXPECT_EQ(c.flag, flag);
    }
}

TEST_F(DriverIntegrationTest, CheckDriverOffNtIsTheAdvancedFlag)
{
    Platform(false, false);
    CBrowsersIntegrator integrator;
    int flag = -1;
    EXPECT_EQ(integrator.IsAdvancedIntegration(), integrator.CheckDriver(&flag));
    EXPECT_EQ(-1, flag);
}

TEST_F(DriverIntegrationTest, InstallerVersionDecidesWhetherItIsUsed)
{
    struct {
        const char* variant;
        bool ok;
        bool strictOk;
    } const cases[] = {{"current", true, false}, {"old", false, false}, {"dotted", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        EXPECT_EQ(c.ok, CBrowsersIntegrator::IsUninstallerVersionOk(StandIn(c.variant).c_str(), false));
        EXPECT_EQ(c.strictOk, CBrowsersIntegrator::IsUninstallerVersionOk(StandIn(c.variant).c_str(), true));
    }
    // A program without version resources.
    char exe[MAX_PATH] = "";
    GetModuleFileNameA(NULL, exe, MAX_PATH);
    EXPECT_FALSE(CBrowsersIntegrator::IsUninstallerVersionOk(exe, false));
    EXPECT_FALSE(CBrowsersIntegrator::IsUninstallerVersionOk(folder.File("missing.exe").c_str(), false));
}

TEST_F(DriverIntegrationTest, InstallerRunsWithItsSwitchAndItsExitCodeIsTheResult)
{
    struct {
        const char* variant;
        const char* exitCode;
        DWORD result;
        const char* switches;
    } const cases[] = {
        {"current", "1", 1, "-startdriv\n"},
        {"current", "0", 0, "-startdriv\n"},
        {"current", "7", 7, "-startdriv\n"},
        {"old", "1", 0, "<none>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.variant) + " " + c.exitCode);
        PlaceInstaller(c.variant, c.exitCode);
        EXPECT_EQ(c.result, CBrowsersIntegrator::RunDriverInstaller("-startdriv"));
        EXPECT_EQ(c.switches, Switches());
    }
    DeleteFileA((program + "Uninstall.exe").c_str());
    EXPECT_EQ(0u, CBrowsersIntegrator::RunDriverInstaller("-startdriv"));
}

TEST_F(DriverIntegrationTest, StartAndStopOnVistaGoThroughTheInstaller)
{
    Platform(true, true);
    PlaceInstaller("current", "1");
    CBrowsersIntegrator integrator;
    integrator.StartDriver();
    integrator.StopDriver();
    EXPECT_EQ("-startdriv\n-stopdriv\n", Switches());
    PlaceInstaller("old", "1");
    integrator.StartDriver();
    EXPECT_EQ("<none>", Switches());
}

TEST_F(DriverIntegrationTest, StartAndStopBeforeVistaSetTheServiceAndTheSwitch)
{
    Platform(true, false);
    SetDword(machine, kTdi, "Start", 3);
    CBrowsersIntegrator integrator;
    // "net.exe start orxtdi" fails under Wine: the call comes back within its bound.
    DWORD began = GetTickCount();
    integrator.StartDriver();
    EXPECT_LT(GetTickCount() - began, 15000u);
    EXPECT_EQ(1, ReadDword(machine, kTdi, "Start"));
    EXPECT_EQ(1, ReadDword(machine, "SOFTWARE\\Orvex", "AdvIntDriverEnabled2"));
    integrator.StopDriver();
    EXPECT_EQ(3, ReadDword(machine, kTdi, "Start"));
    EXPECT_EQ(0, ReadDword(machine, "SOFTWARE\\Orvex", "AdvIntDriverEnabled2"));
    // Without the service key only the switch is written.
    RegDeleteTreeA(machine, kTdi);
    integrator.StartDriver();
    EXPECT_FALSE(orxtest::KeyExists(machine, kTdi));
    EXPECT_EQ(1, ReadDword(machine, "SOFTWARE\\Orvex", "AdvIntDriverEnabled2"));
}

TEST_F(DriverIntegrationTest, InformationFileIsInstalledBySetupFromTheSystemFolder)
{
    Platform(true, false);
    const std::string key = "SOFTWARE\\OrxDriverInfTest\\" + std::to_string(GetCurrentProcessId());
    const std::string inf = "[Version]\r\nSignature=\"$Windows NT$\"\r\n\r\n[DefaultInstall]\r\nAddReg=Fixture.AddReg\r\n\r\n"
                            "[Fixture.AddReg]\r\nHKLM,\"" + key + "\",\"Installed\",0x10001,1\r\n";
    ASSERT_TRUE(orxtest::WriteWholeFile(program + "orxtdi.inf", inf));
    CBrowsersIntegrator integrator;
    // Without the driver file nothing is run.
    EXPECT_FALSE(integrator.InstallDriver());
    EXPECT_FALSE(orxtest::KeyExists(HKEY_LOCAL_MACHINE, key.c_str()));
    ASSERT_TRUE(orxtest::WriteWholeFile(program + "orxtdi32.sys", "driver"));
    EXPECT_TRUE(integrator.InstallDriver());
    EXPECT_EQ(1, ReadDword(HKEY_LOCAL_MACHINE, key.c_str(), "Installed"));
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\OrxDriverInfTest");
}

} // namespace
