// tests/integration/CBrowsersIntegratorTest.cpp
#include "integration/CBrowsersIntegrator.h"
#include <gtest/gtest.h>
#include <string>

namespace {

const char kLayers[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers";
const char kExe[] = "C:\\Program Files\\Orvex\\OrxApp.exe";
const char kFolder[] = "C:\\Program Files\\Orvex\\";

// Compatibility entries that would make the system run the program as an older Windows or
// elevated go; other layers, and other programs' entries, stay.
TEST(CBrowsersIntegratorTest, ClearsOnlyTheCompatibilityModesOfItsOwnFiles)
{
    const struct {
        const char* name;
        const char* layers;
        bool kept;
    } cases[] = {
        {kExe, "~ WIN7RTM", false},
        {kExe, "RunAsAdmin", false},
        {kExe, "vistasp2", false},
        {kExe, "HIGHDPIAWARE", true},
        {"C:\\Program Files\\Orvex\\Uninstall.exe", "WINXPSP3", false},
        {"C:\\Program Files\\Orvex\\Uninstall.exe", "RUNASADMIN", true},  // only a version for these
        {"C:\\Program Files\\Orvex\\OrxGrHlp.exe", "WIN98", false},
        {"C:\\Program Files\\Other\\Other.exe", "WIN7RTM", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.layers);
        HKEY key;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kLayers, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL));
        RegSetValueExA(key, c.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(c.layers),
                       static_cast<DWORD>(strlen(c.layers) + 1));
        CBrowsersIntegrator::ClearCompatibilityFlags(HKEY_CURRENT_USER, kExe, kFolder);
        bool present = RegQueryValueExA(key, c.name, NULL, NULL, NULL, NULL) == ERROR_SUCCESS;
        EXPECT_EQ(c.kept, present);
        RegDeleteValueA(key, c.name);
        RegCloseKey(key);
    }
}

} // namespace
