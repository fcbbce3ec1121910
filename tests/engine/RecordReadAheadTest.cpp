// tests/engine/RecordReadAheadTest.cpp
#include "engine/RecordReadAhead.h"
#include "engine/SessionManager.h"
#include "foundation/RegValueSnapshot.h"
#include "foundation/SettingsKey.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

class RecordReadAheadTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.IsActive());
        ASSERT_TRUE(OpenGlobalOrxRegKey());
    }
    void TearDown() override
    {
        if (programKey)
            RegCloseKey(programKey);
    }
    void Record(const char* name, const char* file)
    {
        HKEY key = NULL;
        std::string path = std::string(kOrxSettingsKeyPath) + "\\" + name;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL,
                                                 &key, NULL));
        RegSetValueExA(key, "Host", 0, REG_SZ, (const BYTE*)"files.example", 14);
        RegSetValueExA(key, "FileName", 0, REG_SZ, (const BYTE*)file, (DWORD)std::strlen(file) + 1);
        RegSetValueExA(key, "Description", 0, REG_SZ, (const BYTE*)"kept", 5);
        RegCloseKey(key);
    }
    DWORD OpenProgramKey()
    {
        EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, kOrxSettingsKeyPath, 0, KEY_READ, &programKey));
        DWORD subkeys = 0;
        RegQueryInfoKeyA(programKey, NULL, NULL, NULL, &subkeys, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
        return subkeys;
    }

    orxtest::ScratchRegistry scratch;
    HKEY programKey = NULL;
};

// Every download's record is there for the loop at its index; a subkey that is not a download's,
// or a name the loop did not find there, has none; and a download loads from it as from its key.
TEST_F(RecordReadAheadTest, RecordsAreTakenAtTheirIndexAndLoadAsFromTheirKey)
{
    for (int id = 1; id <= 300; ++id)
        Record(std::to_string(id).c_str(), ("file" + std::to_string(id) + ".zip").c_str());
    Record("012", "leading-zero.zip");
    Record("abc", "named.zip");
    DWORD subkeys = OpenProgramKey();
    ASSERT_GE(subkeys, 302u);

    RecordReadAhead readAhead(programKey, subkeys);
    int taken = 0;
    for (DWORD index = 0;; ++index) {
        char name[32];
        DWORD length = sizeof(name);
        if (RegEnumKeyExA(programKey, index, name, &length, NULL, NULL, NULL, NULL) != ERROR_SUCCESS)
            break;
        long id = std::atol(name);
        bool download = name[0] >= '1' && name[0] <= '9';
        if (index == 5) {  // another name than the one read at that index
            EXPECT_EQ(nullptr, readAhead.Take(index, "999999", 999999));
            continue;
        }
        std::unique_ptr<RegValueSnapshot> record = readAhead.Take(index, name, id);
        EXPECT_EQ(download, record != nullptr) << name;
        if (!record)
            continue;
        if (++taken % 50)
            continue;
        SessionManager ahead, direct;
        ASSERT_EQ(0, ahead.LoadUrlFromReg(id, NULL, std::move(record))) << name;
        ASSERT_EQ(0, direct.LoadUrlFromReg(id, NULL)) << name;
        EXPECT_STREQ(direct.url.fileName, ahead.url.fileName) << name;
        EXPECT_STREQ(("file" + std::string(name) + ".zip").c_str(), ahead.url.fileName);
        EXPECT_STREQ(direct.url.serverName, ahead.url.serverName);
        EXPECT_STREQ("kept", ahead.url.description);
        EXPECT_EQ(NULL, ahead.url.regKey);
    }
    EXPECT_EQ(299, taken);
}

// A loop that ends before the records do does not wait for the rest: the threads stop and the
// records read but not taken are let go.  The reader keeps a program key handle of its own.
TEST_F(RecordReadAheadTest, ALoopThatStopsEarlyEndsTheThreads)
{
    for (int id = 1; id <= 300; ++id)
        Record(std::to_string(id).c_str(), "a.zip");
    DWORD subkeys = OpenProgramKey();
    HKEY callers = NULL;  // closed by its owner while the records are still being read
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(programKey, NULL, 0, KEY_READ, &callers));
    RecordReadAhead readAhead(callers, subkeys);
    RegCloseKey(callers);
    char name[32];
    DWORD length = sizeof(name);
    ASSERT_EQ(ERROR_SUCCESS, RegEnumKeyExA(programKey, 0, name, &length, NULL, NULL, NULL, NULL));
    EXPECT_NE(nullptr, readAhead.Take(0, name, std::atol(name)));
    length = sizeof(name);
    ASSERT_EQ(ERROR_SUCCESS, RegEnumKeyExA(programKey, 280, name, &length, NULL, NULL, NULL, NULL));
    EXPECT_NE(nullptr, readAhead.Take(280, name, std::atol(name)));
    EXPECT_EQ(nullptr, readAhead.Take(subkeys, "301", 301));  // past the records counted
}

} // namespace
