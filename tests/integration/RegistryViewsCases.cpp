// tests/integration/RegistryViewsCases.cpp
// The integration's registry work seen through the system's registry tool in each view: run in a
// 64-bit prefix (the program under WoW64, both views real) and in a 32-bit one (one view).  In the
// 64-bit prefix, which is this program's own, the machine keys are the prefix's real ones; in the
// shared 32-bit prefix they go below a scratch key, as in the other integration tests.
#include "integration/BrowserRecords.h"
#include "integration/CBrowsersIntegrator.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include "foundation/WideString.h"
#include "tests/support/RegExport.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

namespace {

const char kStandIn[] = "MachineStandIn";
const char kHelperKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\"
    "{EDB8C8CE-387D-4935-B6C6-21BE2F03578E}";
const char kIEKey[] = "Software\\Microsoft\\Internet Explorer";
const char kPolicyKey[] =
    "Software\\Microsoft\\Internet Explorer\\Low Rights\\ElevationPolicy\\{D285AABD-678F-4E59-8679-0A1DE37C051E}";
const char kTdiKey[] = "SYSTEM\\CurrentControlSet\\Services\\OrxTDI";
const char kOrvexKey[] = "SOFTWARE\\Orvex";
const char kLayersKey[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers";
const char kSessionManager[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const char kFirefoxKey[] = "Software\\Mozilla\\Mozilla Firefox";
const char kOurs[] = "{DDF5C74D-731C-4BF2-8146-0317A435E9CD}";
const char kOther[] = "{00000000-0000-0000-0000-0000000000AA}";
// The machine keys of our own that a case writes, for the clean-up in both views; in the system's
// keys only the values written go.
const char* const kOwnMachineKeys[] = {kHelperKey, kTdiKey, kOrvexKey, kFirefoxKey};
const char kExe[] = "C:\\Orx\\OrxApp.exe";

// A value's entry in a ".reg" text ("@=..." for the default one), continuation lines and all;
// empty when the value or its key is missing.
std::string ExportedValue(const std::string& text, const std::string& name)
{
    const std::string start = name.empty() ? "\r\n@=" : "\r\n\"" + name + "\"=";
    size_t at = text.find(start);
    if (at == std::string::npos)
        return std::string();
    at += 2;
    size_t end = at;
    while ((end = text.find("\r\n", end)) != std::string::npos && end > 0 && text[end - 1] == '\\')
        end += 2;
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::string Dword(const char* name, const char* hex)
{
    return std::string("\"") + name + "\"=dword:" + hex;
}

std::string Text(const char* name, const std::string& text)
{
    return (*name ? std::string("\"") + name + "\"" : std::string("@")) + "=\"" + text + "\"";
}

// What one value should read: in the 64-bit prefix in its 64-bit and 32-bit views, and in the
// 32-bit prefix; empty for a missing value.
struct ViewedValue {
    bool machine;
    const char* key;
    const char* name;  // as the export writes it, backslashes doubled
    std::string on64View64, on64View32, on32;
};

class RegistryViewsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        wow64 = IsWow64();
        savedFolder = g_programFolder;
        savedExe = g_exePath;
        savedKnown = g_programFolderKnown;
        g_programFolder = folder.Path().c_str();
        g_exePath = (folder.Path() + "OrxApp.exe").c_str();
        savedFolderW = g_programFolderW.GetText();
        g_programFolderW = WideString(std::wstring(folder.Path().begin(), folder.Path().end()).c_str());
        g_programFolderKnown = true;
        ASSERT_TRUE(OpenGlobalOrxRegKey());
        if (!wow64) {
            ASSERT_EQ(ERROR_SUCCESS,
                      RegCreateKeyExA(HKEY_CURRENT_USER, kStandIn, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &machine, NULL));
            SetIntegrationMachineRootForTests(machine);
        }
        CleanMachineKeys();
    }
    void TearDown() override
    {
        CleanMachineKeys();
        if (!wow64) {
            SetIntegrationMachineRootForTests(NULL);
            RegCloseKey(machine);
        }
        CloseGlobalOrxRegKeyForTests();
        g_programFolder = savedFolder;
        g_exePath = savedExe;
        g_programFolderW = WideString(savedFolderW.c_str());
        g_programFolderKnown = savedKnown;
    }
    void CleanMachineKeys()
    {
        for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
            for (const char* path : kOwnMachineKeys) {
                HKEY key = NULL;
                if (RegOpenKeyExA(machine, path, 0, KEY_ALL_ACCESS | view, &key) == ERROR_SUCCESS) {
                    RegDeleteTreeA(key, NULL);
                    RegCloseKey(key);
                }
                RegDeleteKeyExA(machine, path, view, 0);
            }
            PutMachine(kSessionManager, "PendingFileRenameOperations", REG_NONE, std::string(), view);
            PutMachine(kIEKey, "DownloadUI", REG_NONE, std::string(), view);
            PutMachine(kLayersKey, kExe, REG_NONE, std::string(), view);
        }
    }
    // A machine value in one view (the only one on 32-bit Windows); type REG_NONE deletes it.
    void PutMachine(const char* path, const char* name, DWORD type, const std::string& bytes, REGSAM view)
    {
        HKEY key = NULL;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExA(machine, path, 0, NULL, 0, KEY_ALL_ACCESS | view, NULL, &key, NULL));
        if (type == REG_NONE)
            RegDeleteValueA(key, name);
        else
            RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                           static_cast<DWORD>(bytes.size()));
        RegCloseKey(key);
    }
    void PutUser(const char* path, const char* name, const std::string& text)
    {
        HKEY key = NULL;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL));
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>(text.size() + 1));
        RegCloseKey(key);
    }
    // The key as the registry tool exports it from a view ("/reg:64", "/reg:32"; none on 32-bit
    // Windows).
    std::string Export(bool machineKey, const std::string& path, const char* viewSwitch)
    {
        const std::string file = folder.File("view.reg");
        if (!machineKey)
            return orxtest::ExportRegistryKey("HKEY_CURRENT_USER", path, file, viewSwitch);
        if (wow64)
            return orxtest::ExportRegistryKey("HKEY_LOCAL_MACHINE", path, file, viewSwitch);
        return orxtest::ExportRegistryKey("HKEY_CURRENT_USER", std::string(kStandIn) + "\\" + path, file);
    }
    void ExpectViews(const std::vector<ViewedValue>& values)
    {
        for (const ViewedValue& v : values) {
            SCOPED_TRACE(std::string(v.key) + " " + v.name);
            if (wow64) {
                EXPECT_EQ(v.on64View64, ExportedValue(Export(v.machine, v.key, "/reg:64"), v.name)) << "64-bit view";
                EXPECT_EQ(v.on64View32, ExportedValue(Export(v.machine, v.key, "/reg:32"), v.name)) << "32-bit view";
            } else {
                EXPECT_EQ(v.on32, ExportedValue(Export(v.machine, v.key, ""), v.name));
            }
        }
    }
    std::string Escaped(const std::string& text) const
    {
        std::string out;
        for (char c : text)
            out += c == '\\' ? std::string("\\\\") : std::string(1, c);
        return out;
    }
    std::string FolderWithoutSlash() const { return folder.Path().substr(0, folder.Path().size() - 1); }

    orxtest::ScratchRegistry registry;
    orxtest::ScratchFolder folder{"views"};
    bool wow64 = false;
    HKEY machine = HKEY_LOCAL_MACHINE;
    CString savedFolder, savedExe;
    std::wstring savedFolderW;
    bool savedKnown = false;
};

// Under WoW64 the program runs in the 64-bit prefix: the tests below would otherwise try one view.
TEST_F(RegistryViewsTest, PrefixGivesTheViewsAsked)
{
    const char* asked = getenv("ORX_EXPECT_WOW64");
    ASSERT_TRUE(asked != nullptr);
    EXPECT_EQ(*asked == '1', wow64);
}

// What each operation writes, view by view.  The helper object goes to both views of a 64-bit
// system; the download handler's machine value and the advanced integration's switch to the
// program's own; the user's keys and the system's service and session keys are one key in both.
TEST_F(RegistryViewsTest, EachOperationWritesItsViews)
{
    const std::string helper = Text("", "Orx Helper"), noExplorer = Dword("NoExplorer", "00000001");
    const std::string ours = Text("DownloadUI", kOurs), other = Text("DownloadUI", kOther);
    const std::string appPath = Text("AppPath", Escaped(FolderWithoutSlash()));
    const std::string exeName = Escaped(kExe);
    const std::string pending = "\"PendingFileRenameOperations\"=hex(7):"
                                "5c,00,3f,00,3f,00,5c,00,43,00,3a,00,5c,00,\\\r\n"
                                "  4f,00,72,00,78,00,5c,00,61,00,00,00,5c,00,3f,00,3f,00,5c,00,43,00,3a,00,5c,\\\r\n"
                                "  00,4f,00,72,00,78,00,5c,00,62,00,00,00,00,00";
    const struct {
        const char* what;
        std::function<void()> arrange, act;
        std::vector<ViewedValue> values;
    } cases[] = {
        {"helper object",
         [] {},
         [] { CBrowsersIntegrator().IntIE(); },
         {{true, kHelperKey, "", helper, helper, helper},
          {true, kHelperKey, "NoExplorer", noExplorer, noExplorer, noExplorer},
          {false, "Software\\Microsoft\\Internet Explorer\\MenuExt\\Download with Orx", "contexts",
           Dword("contexts", "000000f3"), Dword("contexts", "000000f3"), Dword("contexts", "000000f3")}}},
        {"download handler",
         [&] {
             for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY})
                 PutMachine(kIEKey, "DownloadUI", REG_SZ, std::string(kOther) + '\0', view);
             PutUser(kIEKey, "DownloadUI", kOther);
         },
         [] { CBrowsersIntegrator().SetIEDownloadUI(); },
         {{true, kIEKey, "DownloadUI", other, ours, ours}, {false, kIEKey, "DownloadUI", ours, ours, ours}}},
        {"protected-mode policies",
         [] {},
         [] { CBrowsersIntegrator().AddDAM2(); },
         {{false, kPolicyKey, "AppName", Text("AppName", "OrxApp.exe"), Text("AppName", "OrxApp.exe"),
           Text("AppName", "OrxApp.exe")},
          {false, kPolicyKey, "AppPath", appPath, appPath, appPath}}},
        {"driver service and switch",
         [&] { PutMachine(kTdiKey, "Start", REG_DWORD, std::string("\3\0\0\0", 4), KEY_WOW64_64KEY); },
         [] { CBrowsersIntegrator().EnableDriverService(); },
         {{true, kTdiKey, "Start", Dword("Start", "00000001"), Dword("Start", "00000001"), Dword("Start", "00000001")},
          {true, kOrvexKey, "AdvIntDriverEnabled2", "", Dword("AdvIntDriverEnabled2", "00000001"),
           Dword("AdvIntDriverEnabled2", "00000001")}}},
        {"compatibility flags",
         [&] {
             for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY})
                 PutMachine(kLayersKey, kExe, REG_SZ, std::string("WIN98") + '\0', view);
         },
         [&] { CBrowsersIntegrator::ClearCompatibilityFlags(machine, L"C:\\Orx\\OrxApp.exe", L"C:\\Orx\\"); },
         {{true, kLayersKey, exeName.c_str(), "", Text(exeName.c_str(), "WIN98"), ""}}},
        {"pending deletes",
         [&] {
             // A delete of the file, then its rename: the delete goes, the rename stays.
             const char list[] = "\\??\\C:\\Orx\\a\0\0\\??\\C:\\Orx\\a\0\\??\\C:\\Orx\\b\0";
             PutMachine(kSessionManager, "PendingFileRenameOperations", REG_MULTI_SZ, std::string(list, sizeof(list)),
                        KEY_WOW64_64KEY);
         },
         [] { CBrowsersIntegrator::CancelPendingDelete("C:\\Orx\\a"); },
         {{true, kSessionManager, "PendingFileRenameOperations", pending, pending, pending}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        c.act();
        ExpectViews(c.values);
        CleanMachineKeys();
    }
}

// The helper object counts as registered on a 64-bit system only when both views hold it.
TEST_F(RegistryViewsTest, HelperCheckReadsEveryViewOfTheSystem)
{
    const struct {
        const char* what;
        DWORD in64, in32;  // "NoExplorer" in each view; 0 = the key is missing
        int on64, on32;
    } cases[] = {
        {"both views", 1, 1, 1, 1},
        {"the program's view only", 0, 1, 0, 1},
        {"the 64-bit view only", 1, 0, 0, 1},
        {"the 64-bit view's object loads in the Explorer", 2, 1, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // On a 32-bit system both writes go to its one view, the second last.
        if (c.in64)
            PutMachine(kHelperKey, "NoExplorer", REG_DWORD, std::string(reinterpret_cast<const char*>(&c.in64), 4),
                       KEY_WOW64_64KEY);
        if (c.in32)
            PutMachine(kHelperKey, "NoExplorer", REG_DWORD, std::string(reinterpret_cast<const char*>(&c.in32), 4),
                       KEY_WOW64_32KEY);
        EXPECT_EQ(wow64 ? c.on64 : c.on32, CBrowsersIntegrator().CheckIEInt());
        CleanMachineKeys();
    }
}

// Detection reads the program's own view: a browser registered in the 64-bit view alone is a
// 64-bit program, which cannot load the 32-bit extension, and is not taken.
TEST_F(RegistryViewsTest, DetectionReadsTheProgramsView)
{
    const struct {
        const char* what;
        REGSAM view;
        bool on64, on32;
    } cases[] = {
        {"32-bit view", KEY_WOW64_32KEY, true, true},
        {"64-bit view", KEY_WOW64_64KEY, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PutMachine(kFirefoxKey, "CurrentVersion", REG_SZ, std::string("3.0 (en-US)") + '\0', c.view);
        PutMachine("Software\\Mozilla\\Mozilla Firefox\\3.0 (en-US)\\Main", "PathToExe", REG_SZ,
                   std::string("C:\\FF3\\firefox.exe") + '\0', c.view);
        CBrowsersIntegrator integrator;
        integrator.BuildBrowserList();
        integrator.DetectBrowsers();
        const DetectedBrowser* firefox = integrator.FindRecord(kBrowserFirefox);
        ASSERT_TRUE(firefox != nullptr);
        std::vector<std::string> found;
        for (INT_PTR i = 0; i < firefox->installs.GetSize(); ++i)
            found.push_back(static_cast<const char*>(firefox->installs[i].exePath));
        EXPECT_EQ((wow64 ? c.on64 : c.on32) ? std::vector<std::string>{"C:\\FF3\\firefox.exe"}
                                           : std::vector<std::string>(),
                  found);
        CleanMachineKeys();
    }
}

// The driver goes in through the 64-bit integrator on a 64-bit system, when it is there; a 32-bit
// system never starts it.
TEST_F(RegistryViewsTest, DriverGoesInThroughThe64BitIntegrator)
{
    char self[MAX_PATH] = "";
    GetModuleFileNameA(NULL, self, MAX_PATH);
    std::string standIn(self);
    standIn.resize(standIn.rfind('\\') + 1);
    standIn += "integration\\uninstall_fixture_current\\Uninstall.exe";
    ASSERT_TRUE(CopyFileA(standIn.c_str(), folder.File("OrxIntegrator64.exe").c_str(), FALSE));
    ASSERT_TRUE(orxtest::WriteWholeFile(folder.File("exitcode.txt"), "1"));
    CBrowsersIntegrator integrator;
    // Without the information file and the driver file a 32-bit system has nothing to install.
    EXPECT_EQ(wow64, integrator.InstallDriver());
    std::string switches;
    EXPECT_EQ(wow64 ? "-installdriver\n" : "<none>",
              orxtest::ReadWholeFile(folder.File("switches.txt"), &switches) ? switches : "<none>");
}

} // namespace
