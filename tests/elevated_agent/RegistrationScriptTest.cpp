// tests/elevated_agent/RegistrationScriptTest.cpp
// Scripts rooted at HKCU, which the test program maps onto its scratch key.
#include "elevated_agent/RegistrationScript.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <shlwapi.h>
#include <string>

namespace {

std::string ReadText(const char* path, const char* name)
{
    DWORD type = 0;
    std::string data;
    if (!orxtest::RawReadValue(HKEY_CURRENT_USER, path, name, &type, &data) || type != REG_SZ)
        return "<none>";
    return std::string(data.c_str());
}

DWORD ReadDword(const char* path, const char* name)
{
    DWORD type = 0;
    std::string data;
    if (!orxtest::RawReadValue(HKEY_CURRENT_USER, path, name, &type, &data) || type != REG_DWORD || data.size() != 4)
        return 0xDEADBEEF;
    return *reinterpret_cast<const DWORD*>(data.data());
}

const char kScript[] =
    "HKCU\n"
    "{\n"
    "    NoRemove RsTest\n"
    "    {\n"
    "        Prog.Id = s 'Some Class'\n"
    "        {\n"
    "            CLSID = s '{0000}'\n"
    "        }\n"
    "        ForceRemove {ABCD} = s 'It''s replaced'\n"
    "        {\n"
    "            val Path = s '@%MODULE%,-100'\n"
    "            val Percent = s '100%%'\n"
    "            Elevation\n"
    "            {\n"
    "                val Enabled = d '1'\n"
    "                val Mask = d '0x10'\n"
    "            }\n"
    "            Programmable\n"
    "            Server32 = s '%MODULE%'\n"
    "            {\n"
    "                val ThreadingModel = s 'Apartment'\n"
    "            }\n"
    "        }\n"
    "        'Quoted Name' = s ''\n"
    "    }\n"
    "}\n";

class RegistrationScriptTest : public ::testing::Test {
protected:
    void TearDown() override { SHDeleteKeyA(HKEY_CURRENT_USER, "RsTest"); }
    RegistrationScript MakeRunner(const wchar_t* module = L"C:\\Program Files\\Orvex\\orxfsa.dll")
    {
        RegistrationScript runner;
        runner.AddReplacement(L"MODULE", module);
        return runner;
    }
};

TEST_F(RegistrationScriptTest, RegisterWritesKeysAndValues)
{
    ASSERT_EQ(S_OK, MakeRunner().Register(kScript));
    EXPECT_EQ("Some Class", ReadText("RsTest\\Prog.Id", NULL));
    EXPECT_EQ("{0000}", ReadText("RsTest\\Prog.Id\\CLSID", NULL));
    EXPECT_EQ("It's replaced", ReadText("RsTest\\{ABCD}", NULL));
    EXPECT_EQ("@C:\\Program Files\\Orvex\\orxfsa.dll,-100", ReadText("RsTest\\{ABCD}", "Path"));
    EXPECT_EQ("100%", ReadText("RsTest\\{ABCD}", "Percent"));
    EXPECT_EQ(1u, ReadDword("RsTest\\{ABCD}\\Elevation", "Enabled"));
    EXPECT_EQ(16u, ReadDword("RsTest\\{ABCD}\\Elevation", "Mask"));
    EXPECT_TRUE(orxtest::KeyExists(HKEY_CURRENT_USER, "RsTest\\{ABCD}\\Programmable"));
    EXPECT_EQ("<none>", ReadText("RsTest\\{ABCD}\\Programmable", NULL));
    EXPECT_EQ("C:\\Program Files\\Orvex\\orxfsa.dll", ReadText("RsTest\\{ABCD}\\Server32", NULL));
    EXPECT_EQ("Apartment", ReadText("RsTest\\{ABCD}\\Server32", "ThreadingModel"));
    EXPECT_EQ("", ReadText("RsTest\\Quoted Name", NULL));
}

TEST_F(RegistrationScriptTest, ForceRemoveReplacesTheKeyWhole)
{
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(HKEY_CURRENT_USER, "RsTest\\{ABCD}\\Stale", &key));
    RegCloseKey(key);
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(HKEY_CURRENT_USER, "RsTest\\Prog.Id\\Kept", &key));
    RegCloseKey(key);
    ASSERT_EQ(S_OK, MakeRunner().Register(kScript));
    EXPECT_FALSE(orxtest::KeyExists(HKEY_CURRENT_USER, "RsTest\\{ABCD}\\Stale"));
    EXPECT_TRUE(orxtest::KeyExists(HKEY_CURRENT_USER, "RsTest\\Prog.Id\\Kept"));
}

TEST_F(RegistrationScriptTest, UnregisterRemovesOnlyWhatTheScriptOwns)
{
    ASSERT_EQ(S_OK, MakeRunner().Register(kScript));
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(HKEY_CURRENT_USER, "RsTest\\Other", &key));
    RegCloseKey(key);
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(HKEY_CURRENT_USER, "RsTest\\Prog.Id\\Foreign", &key));
    RegCloseKey(key);
    ASSERT_EQ(S_OK, MakeRunner().Unregister(kScript));
    EXPECT_TRUE(orxtest::KeyExists(HKEY_CURRENT_USER, "RsTest")) << "NoRemove";
    EXPECT_TRUE(orxtest::KeyExists(HKEY_CURRENT_USER, "RsTest\\Other"));
    EXPECT_FALSE(orxtest::KeyExists(HKEY_CURRENT_USER, "RsTest\\{ABCD}"));
    EXPECT_FALSE(orxtest::KeyExists(HKEY_CURRENT_USER, "RsTest\\Quoted Name"));
    EXPECT_FALSE(orxtest::KeyExists(HKEY_CURRENT_USER, "RsTest\\Prog.Id\\CLSID"));
    EXPECT_TRUE(orxtest::KeyExists(HKEY_CURRENT_USER, "RsTest\\Prog.Id\\Foreign")) << "a key that holds others' subkeys stays";
    // A second run finds nothing left to remove.
    EXPECT_EQ(S_OK, MakeRunner().Unregister(kScript));
}

TEST_F(RegistrationScriptTest, ReplacedTextsCannotChangeTheScript)
{
    ASSERT_EQ(S_OK, MakeRunner(L"C:\\It's '} here\\x.dll").Register(kScript));
    EXPECT_EQ("C:\\It's '} here\\x.dll", ReadText("RsTest\\{ABCD}\\Server32", NULL));
    EXPECT_EQ("Apartment", ReadText("RsTest\\{ABCD}\\Server32", "ThreadingModel"));
}

TEST_F(RegistrationScriptTest, BrokenScriptsChangeNothing)
{
    const char* broken[] = {
        "HKCU { NoRemove RsTest { A = s 'x' }",                  // block not closed
        "HKCU { NoRemove RsTest { A = s 'x } }",                 // text not closed
        "HKCU { NoRemove RsTest { A = s '%UNKNOWN%' } }",        // no such replacement
        "HKCU { NoRemove RsTest { A = q 'x' } }",                // no such type
        "HKCU { NoRemove RsTest { A { val V = d 'ten' } } }",    // not a number
        "HKCU { NoRemove RsTest { A = s x } }",                  // value not quoted
        "HKCU { val V = s 'x' }",                                // value outside a key's block
        "HKCU { NoRemove RsTest { 'A\\B' = s 'x' } }",           // one key name, one key
        "HKXX { RsTest }",                                       // no such root
    };
    for (const char* script : broken) {
        SCOPED_TRACE(script);
        EXPECT_EQ(E_INVALIDARG, MakeRunner().Register(script));
        EXPECT_FALSE(orxtest::KeyExists(HKEY_CURRENT_USER, "RsTest"));
        EXPECT_EQ(E_INVALIDARG, MakeRunner().Unregister(script));
    }
}

} // namespace
