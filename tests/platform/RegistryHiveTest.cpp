// tests/platform/RegistryHiveTest.cpp
#include "platform/RegistryHive.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <shlwapi.h>
#include <cstdio>
#include <set>
#include <string>

namespace {

const char kSource[] = "Software\\OrxHiveTest\\Source";
const char kTarget[] = "Software\\OrxHiveTest\\Target";

// Each value as "path|name|type|data" and each subkey as "path", whatever the enumeration order.
void Collect(HKEY key, const std::string& path, std::set<std::string>& lines)
{
    char name[256];
    BYTE data[1024];
    for (DWORD i = 0;; ++i) {
        DWORD nameLength = sizeof(name), size = sizeof(data), type = 0;
        if (RegEnumValueA(key, i, name, &nameLength, NULL, &type, data, &size) != ERROR_SUCCESS)
            break;
        lines.insert(path + "|" + name + "|" + std::to_string(type) + "|" +
                     std::string(reinterpret_cast<char*>(data), size));
    }
    for (DWORD i = 0;; ++i) {
        DWORD nameLength = sizeof(name);
        if (RegEnumKeyExA(key, i, name, &nameLength, NULL, NULL, NULL, NULL) != ERROR_SUCCESS)
            break;
        lines.insert(path + "\\" + name);
        HKEY sub;
        if (RegOpenKeyExA(key, name, 0, KEY_READ, &sub) == ERROR_SUCCESS) {
            Collect(sub, path + "\\" + name, lines);
            RegCloseKey(sub);
        }
    }
}

std::set<std::string> Content(const char* path)
{
    std::set<std::string> lines;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {"<missing>"};
    Collect(key, "", lines);
    RegCloseKey(key);
    return lines;
}

void Put(const char* root, const char* sub, const char* name, DWORD type, const std::string& data)
{
    std::string path = std::string(root) + (sub[0] ? "\\" : "") + sub;
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL));
    if (name)
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                                                static_cast<DWORD>(data.size())));
    RegCloseKey(key);
}

// A name of this process's own: other test programs share the Wine server's HKEY_USERS.
std::string HiveName()
{
    return "orxhivetest" + std::to_string(GetCurrentProcessId());
}

bool HiveStillLoaded(const std::string& name)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_USERS, name.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

class RegistryHiveTest : public testing::Test {
protected:
    void SetUp() override
    {
        EnableProcessPrivilege(SE_BACKUP_NAME);
        EnableProcessPrivilege(SE_RESTORE_NAME);
        SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\OrxHiveTest");
        Put(kSource, "", "orxvers", REG_SZ, std::string("6.05\0", 5));
        Put(kSource, "", "", REG_SZ, std::string("default\0", 8));
        Put(kSource, "", "Odd", REG_NONE, std::string("D\0:", 3));
        Put(kSource, "", "Nothing", REG_BINARY, std::string());
        Put(kSource, "", "Shared", REG_DWORD, std::string("\x07\0\0\0", 4));
        Put(kSource, "MCN\\http://files.example", "number", REG_DWORD, std::string("\x02\0\0\0", 4));
        Put(kSource, "FoldersTree\\Video\\Clips", "Mask", REG_SZ, std::string("avi\0", 4));
        Put(kSource, "menuExt", NULL, 0, std::string());
        m_saved = Content(kSource);
        HKEY source;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, kSource, 0, KEY_READ, &source));
        ASSERT_EQ(ERROR_SUCCESS, RegSaveKeyA(source, File().c_str(), NULL));
        RegCloseKey(source);
    }
    void TearDown() override { SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\OrxHiveTest"); }

    std::string File() const { return m_folder.File("saved.bak"); }
    // The target as a damaged settings key may look: a stale copy of one value and things of its own.
    HKEY MakeTarget()
    {
        Put(kTarget, "", "Shared", REG_DWORD, std::string("\x01\0\0\0", 4));
        Put(kTarget, "", "Own", REG_SZ, std::string("mine\0", 5));
        Put(kTarget, "17\\ChList", "0", REG_NONE, std::string(16, '\x01'));
        HKEY key = NULL;
        RegOpenKeyExA(HKEY_CURRENT_USER, kTarget, 0, KEY_ALL_ACCESS, &key);
        return key;
    }

    orxtest::ScratchFolder m_folder{"rhv"};
    std::set<std::string> m_saved;
};

TEST_F(RegistryHiveTest, SavedTreeComesBackIntoTheKey)
{
    ASSERT_TRUE(m_saved.count("\\FoldersTree\\Video\\Clips|Mask|1|" + std::string("avi\0", 4)));
    struct Case {
        const char* name;
        LONG (*restore)(HKEY, const char*);
    } cases[] = {
        {"restore", [](HKEY key, const char* file) { return RestoreKeyFromFile(key, file); }},
        {"load and copy", [](HKEY key, const char* file) { return LoadHiveAndCopy(key, file, HiveName().c_str()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SHDeleteKeyA(HKEY_CURRENT_USER, kTarget);
        HKEY target = MakeTarget();
        ASSERT_TRUE(target != NULL);
        EXPECT_EQ(ERROR_SUCCESS, c.restore(target, File().c_str()));
        RegCloseKey(target);

        std::set<std::string> expected = m_saved;
        expected.insert("|Own|1|" + std::string("mine\0", 5));
        expected.insert("\\17");
        expected.insert("\\17\\ChList");
        expected.insert("\\17\\ChList|0|0|" + std::string(16, '\x01'));
        EXPECT_EQ(expected, Content(kTarget)) << "the saved values win; what the file lacks stays";
    }
    char ownHive[40];
    std::snprintf(ownHive, sizeof(ownHive), "orxrestore%lu", GetCurrentProcessId());
    EXPECT_FALSE(HiveStillLoaded(ownHive));
    EXPECT_FALSE(HiveStillLoaded(HiveName()));
}

TEST_F(RegistryHiveTest, FileThatIsNoHiveLeavesTheKeyAlone)
{
    ASSERT_TRUE(orxtest::WriteWholeFile(m_folder.File("junk.bak"), "not a hive"));
    struct Case {
        const char* name;
        std::string file;
        bool copy;
    } cases[] = {
        {"restore, missing file", m_folder.File("none.bak"), false},
        {"restore, junk", m_folder.File("junk.bak"), false},
        {"load and copy, missing file", m_folder.File("none.bak"), true},
        {"load and copy, junk", m_folder.File("junk.bak"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SHDeleteKeyA(HKEY_CURRENT_USER, kTarget);
        HKEY target = MakeTarget();
        std::set<std::string> before = Content(kTarget);
        LONG rc = c.copy ? LoadHiveAndCopy(target, c.file.c_str(), HiveName().c_str())
                         : RestoreKeyFromFile(target, c.file.c_str());
        RegCloseKey(target);
        EXPECT_NE(ERROR_SUCCESS, rc) << "a restore that did nothing must not report success";
        EXPECT_EQ(before, Content(kTarget));
        EXPECT_FALSE(HiveStillLoaded(HiveName()));
    }
    // A failed load leaves nothing behind that would block the next one.
    HKEY target = MakeTarget();
    EXPECT_EQ(ERROR_SUCCESS, RestoreKeyFromFile(target, File().c_str()));
    EXPECT_EQ(ERROR_SUCCESS, LoadHiveAndCopy(target, File().c_str(), HiveName().c_str()));
    RegCloseKey(target);
}

TEST_F(RegistryHiveTest, HiveNameInUseIsNeitherCopiedNorUnloaded)
{
    std::string name = HiveName() + "busy";
    ASSERT_EQ(ERROR_SUCCESS, RegLoadKeyA(HKEY_USERS, name.c_str(), File().c_str()));
    SHDeleteKeyA(HKEY_CURRENT_USER, kTarget);
    HKEY target = MakeTarget();
    std::set<std::string> before = Content(kTarget);
    EXPECT_EQ(ERROR_ALREADY_EXISTS, LoadHiveAndCopy(target, File().c_str(), name.c_str()));
    RegCloseKey(target);
    EXPECT_EQ(before, Content(kTarget));
    EXPECT_TRUE(HiveStillLoaded(name));
    RegUnLoadKeyA(HKEY_USERS, name.c_str());
}

} // namespace
