// tests/integration/CBrowsersIntegratorTest.cpp
#include "integration/CBrowsersIntegrator.h"
#include <gtest/gtest.h>
#include <string>

namespace {

const char kLayers[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers";

// Compatibility entries that would make the system run the program as an older Windows or
// elevated go; other layers, and other programs' entries, stay.  The program folder may lie
// outside the ANSI code page.
TEST(CBrowsersIntegratorTest, ClearsOnlyTheCompatibilityModesOfItsOwnFiles)
{
    for (const std::wstring folder : {L"C:\\Program Files\\Orvex\\", L"C:\\\x041F\x0440\x043E\x0433\\"}) {
        const std::wstring exe = folder + L"OrxApp.exe";
        const struct {
            std::wstring name;
            const wchar_t* layers;
            bool kept;
        } cases[] = {
            {exe, L"~ WIN7RTM", false},
            {exe, L"RunAsAdmin", false},
            {exe, L"vistasp2", false},
            {exe, L"HIGHDPIAWARE", true},
            {folder + L"Uninstall.exe", L"WINXPSP3", false},
            {folder + L"Uninstall.exe", L"RUNASADMIN", true},  // only a version for these
            {folder + L"OrxGrHlp.exe", L"WIN98", false},
            {L"C:\\Program Files\\Other\\Other.exe", L"WIN7RTM", true},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " " << c.layers);
            HKEY key;
            ASSERT_EQ(ERROR_SUCCESS,
                      RegCreateKeyExA(HKEY_CURRENT_USER, kLayers, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL));
            RegSetValueExW(key, c.name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(c.layers),
                           static_cast<DWORD>((wcslen(c.layers) + 1) * sizeof(wchar_t)));
            CBrowsersIntegrator::ClearCompatibilityFlags(HKEY_CURRENT_USER, exe.c_str(), folder.c_str());
            bool present = RegQueryValueExW(key, c.name.c_str(), NULL, NULL, NULL, NULL) == ERROR_SUCCESS;
            EXPECT_EQ(c.kept, present);
            RegDeleteValueW(key, c.name.c_str());
            RegCloseKey(key);
        }
    }
}

} // namespace
