// tests/foundation/SettingsBackupTest.cpp
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include "foundation/DesktopHelpers.h"
#include "foundation/GlobalErrorLog.h"
#include "foundation/WindowsVersion.h"
#include "platform/MessageBoxSeam.h"
#include "platform/RegistryHive.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

const char kPlainText[] =
    "Orvex detected that its registry keys had been damaged since the last run. It's possible that you run a flaky "
    "spyware remover program which corrupted system registry. Orvex will try to restore all damaged data, but some "
    "data may remain corrupted.";
const char kSpyhunterText[] =
    "Orvex detected that its registry keys had been damaged since the last run. It's possible that you run a flaky "
    "spyware remover program like Spyhunter which corrupted system registry. Orvex will try to restore all damaged "
    "data, but some data may remain corrupted.\r\nWould you like to see additional information about this problem?";
const char kSpyhunterFolder[] = "C:\\Program Files\\Spyhunter";

// Every value and subkey below a key, one line each, in the registry's enumeration order.
void DumpKey(HKEY key, const std::string& path, std::string& out)
{
    char name[256];
    BYTE data[2048];
    for (DWORD i = 0;; ++i) {
        DWORD nameLength = sizeof(name), size = sizeof(data), type = 0;
        if (RegEnumValueA(key, i, name, &nameLength, NULL, &type, data, &size) != ERROR_SUCCESS)
            break;
        char head[300];
        std::snprintf(head, sizeof(head), "%s|%s|%lu|", path.c_str(), name, type);
        out += head + std::string(reinterpret_cast<char*>(data), size) + "\n";
    }
    for (DWORD i = 0;; ++i) {
        DWORD nameLength = sizeof(name);
        if (RegEnumKeyExA(key, i, name, &nameLength, NULL, NULL, NULL, NULL) != ERROR_SUCCESS)
            break;
        out += path + "\\" + name + "\n";
        HKEY sub;
        if (RegOpenKeyExA(key, name, 0, KEY_READ, &sub) == ERROR_SUCCESS) {
            DumpKey(sub, path + "\\" + name, out);
            RegCloseKey(sub);
        }
    }
}

std::string DumpPath(HKEY root, const char* path)
{
    HKEY key;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "<missing>";
    std::string out;
    DumpKey(key, "", out);
    RegCloseKey(key);
    return out;
}

// The content of a saved file, read by loading it as a hive of its own.
std::string DumpSavedFile(const std::string& file)
{
    char hive[40];
    std::snprintf(hive, sizeof(hive), "orxtestcheck%lu", GetCurrentProcessId());
    if (RegLoadKeyA(HKEY_USERS, hive, file.c_str()) != ERROR_SUCCESS)
        return "<not loadable>";
    std::string out = DumpPath(HKEY_USERS, hive);
    RegUnLoadKeyA(HKEY_USERS, hive);
    return out;
}

void SetValue(const char* keyPath, const char* name, DWORD type, const std::string& data)
{
    HKEY key;
    std::string full = std::string(kOrxSettingsKeyPath) + (keyPath[0] ? "\\" : "") + keyPath;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_CURRENT_USER, full.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                                            static_cast<DWORD>(data.size())));
    RegCloseKey(key);
}

struct Box {
    HWND owner;
    std::string text, caption;
    UINT flags;
};

// Settings as a user's key holds them: root values, kept subkeys, and download records that the
// backup leaves out.
class SettingsBackupTest : public testing::Test {
protected:
    void SetUp() override
    {
        EnsureWindowsVersionFlags();
        m_ntFamily = g_isNtFamily;
        EnableProcessPrivilege(SE_RESTORE_NAME);
        // Tests of this file in other processes must not see the Spyhunter folder of another.
        m_spyhunterGuard = CreateMutexA(NULL, FALSE, "OrvexTestSpyhunterFolder");
        WaitForSingleObject(m_spyhunterGuard, 60000);
        CloseGlobalOrxRegKeyForTests();
        SHDeleteKeyA(HKEY_CURRENT_USER, kOrxSettingsKeyPath);
        SetSettingsCacheFolderForTests(m_cache.Path().c_str());
        SetMessageBoxHandler([this](HWND owner, const char* text, const char* caption, UINT flags) {
            m_boxes.push_back({owner, text ? text : "", caption ? caption : "", flags});
            return m_answer;
        });
        SetBrowserShellFunctionsForTests(
            [](const char*, char* exe) {
                exe[0] = 0;
                return reinterpret_cast<HINSTANCE>(2);
            },
            [this](HWND, const char*, const char* file, const char*) {
                m_opened.push_back(file);
                return reinterpret_cast<HINSTANCE>(33);
            });
        ASSERT_TRUE(OpenGlobalOrxRegKey());
        m_boxes.clear();
        FillSettings();
    }
    void TearDown() override
    {
        g_isNtFamily = m_ntFamily;
        RemoveDirectoryA(kSpyhunterFolder);
        ReleaseMutex(m_spyhunterGuard);
        CloseHandle(m_spyhunterGuard);
        CloseGlobalOrxRegKeyForTests();
        SetSettingsCacheFolderForTests("");
        SetMessageBoxHandler(nullptr);
        SetBrowserShellFunctionsForTests(nullptr, nullptr);
    }
    void FillSettings()
    {
        SetValue("", "orxvers", REG_SZ, std::string("v 6.05b8\0", 9));
        SetValue("", "MaxConnectionsNumber", REG_DWORD, std::string("\x08\0\0\0", 4));
        SetValue("", "LocalPathW", REG_NONE, std::string("D\0:\0\\\0\0\0", 8));
        SetValue("MCN\\http://files.example", "number", REG_DWORD, std::string("\x02\0\0\0", 4));
        SetValue("Passwords\\http://site.example/", "User", REG_NONE, std::string("me\0", 3));
        SetValue("menuExt", "ffdownl1_str", REG_SZ, std::string("Download with Orvex\0", 20));
        SetValue("FoldersTree\\Video", "Mask", REG_SZ, std::string("avi mpg\0", 8));
        SetValue("17", "Url0", REG_SZ, std::string("http://a.example/f.zip\0", 23));
        SetValue("17\\ChList", "0", REG_NONE, std::string(16, '\x01'));
        SetValue("Queues", "count", REG_DWORD, std::string("\x01\0\0\0", 4));
    }
    // What the backup must hold: the key without the download record and the queue key.
    std::string ExpectedBackup()
    {
        SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\OrvexExpected");
        HKEY from, to;
        RegOpenKeyExA(HKEY_CURRENT_USER, kOrxSettingsKeyPath, 0, KEY_READ, &from);
        RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\OrvexExpected", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &to, NULL);
        SHCopyKeyA(from, NULL, to, 0);
        RegCloseKey(from);
        RegCloseKey(to);
        SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\OrvexExpected\\17");
        SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\OrvexExpected\\Queues");
        std::string dump = DumpPath(HKEY_CURRENT_USER, "Software\\OrvexExpected");
        SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\OrvexExpected");
        return dump;
    }
    std::string BackupFile() { return m_cache.File("settings.bak"); }

    orxtest::ScratchFolder m_cache{"sbc"};
    HANDLE m_spyhunterGuard = NULL;
    std::vector<Box> m_boxes;
    std::vector<std::string> m_opened;
    int m_answer = IDOK;
    bool m_ntFamily = true;
};

TEST_F(SettingsBackupTest, BackupHoldsRootValuesAndTheKeptSubkeysOnly)
{
    std::string expected = ExpectedBackup();
    ASSERT_NE(std::string::npos, expected.find("\\MCN\\http://files.example|number|4|"));
    ASSERT_EQ(std::string::npos, expected.find("ChList"));

    BackupSettings();
    EXPECT_EQ(expected, DumpSavedFile(BackupFile()));
    EXPECT_EQ("<missing>", DumpPath(HKEY_CURRENT_USER, "Software\\Backup_Orx")) << "the backup key is removed";
    EXPECT_NE(std::string::npos, DumpPath(HKEY_CURRENT_USER, kOrxSettingsKeyPath).find("ChList"))
        << "the settings key itself is untouched";
}

// One line per value ("\path|name|type|data") and per subkey ("\path"), as DumpKey writes them.
std::set<std::string> Lines(const std::string& dump)
{
    std::set<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = dump.find('\n', start)) != std::string::npos; start = end + 1)
        lines.insert(dump.substr(start, end - start));
    return lines;
}

struct Entry {
    const char* path;  // below the settings key; "" for the key itself
    const char* name;  // null: only the key
    DWORD type;
    std::string data;
    bool kept;
};

TEST_F(SettingsBackupTest, BackupKeyContentCases)
{
    const std::string binary("\x00\x01\x00\xff", 4);
    const std::string multi("a\0bc\0\0", 6);
    struct Case {
        const char* name;
        std::vector<Entry> entries;
    } cases[] = {
        {"root values of every type",
         {{"", "orxvers", REG_SZ, std::string("6.05\0", 5), true},
          {"", "", REG_SZ, std::string("default\0", 8), true},
          {"", "LIDwa", REG_DWORD, std::string("\x09\0\0\0", 4), true},
          {"", "LocalPathW", REG_NONE, std::string("D\0:", 3), true},
          {"", "Blob", REG_BINARY, binary, true},
          {"", "NoBytes", REG_BINARY, std::string(), true},
          {"", "Expand", REG_EXPAND_SZ, std::string("%TEMP%\0", 7), true},
          {"", "Multi", REG_MULTI_SZ, multi, true},
          {"", "EmptyText", REG_SZ, std::string("\0", 1), true}}},
        {"every kept subkey with its whole tree",
         {{"", "orxvers", REG_SZ, std::string("6.05\0", 5), true},
          {"DwnlPanel", "v", REG_DWORD, std::string("\x01\0\0\0", 4), true},
          {"DwnlSelPanel", "v", REG_DWORD, std::string("\x02\0\0\0", 4), true},
          {"FoldersTree\\Video", "Mask", REG_SZ, std::string("avi\0", 4), true},
          {"FoldersTree\\Video\\Clips", "Folder", REG_SZ, std::string("C:\\V\0", 5), true},
          {"OrxBI", "ie", REG_DWORD, std::string("\x01\0\0\0", 4), true},
          {"MCN\\http://files.example", "number", REG_DWORD, std::string("\x02\0\0\0", 4), true},
          {"Passwords\\http://site.example/", "User", REG_NONE, std::string("me\0", 3), true},
          {"SpecialKeys", "k", REG_DWORD, std::string("\x03\0\0\0", 4), true},
          {"menuExt", "ffdownl1_str", REG_SZ, std::string("Download\0", 9), true},
          {"ListSettings", "cols", REG_BINARY, binary, true},
          {"maxID", "id", REG_DWORD, std::string("\x11\0\0\0", 4), true},
          {"GetAllDlgLS", "w", REG_DWORD, std::string("\x04\0\0\0", 4), true}}},
        {"download, queue and other subkeys are left out",
         {{"", "orxvers", REG_SZ, std::string("6.05\0", 5), true},
          {"DwnlPanel", "v", REG_DWORD, std::string("\x01\0\0\0", 4), true},
          {"17", "Url0", REG_SZ, std::string("http://a.example/f\0", 19), false},
          {"17\\ChList", "0", REG_NONE, std::string(16, '\x01'), false},
          {"Queues\\1", "count", REG_DWORD, std::string("\x01\0\0\0", 4), false},
          {"GrabberSts\\Projects", "n", REG_DWORD, std::string("\x01\0\0\0", 4), false},
          {"DwnlPanelX", "v", REG_DWORD, std::string("\x05\0\0\0", 4), false},
          {"ListSettings2", "v", REG_DWORD, std::string("\x06\0\0\0", 4), false}}},
        {"missing kept subkeys are passed over, empty ones kept",
         {{"", "orxvers", REG_SZ, std::string("6.05\0", 5), true},
          {"menuExt", NULL, 0, std::string(), true},
          {"GetAllDlgLS", "w", REG_DWORD, std::string("\x04\0\0\0", 4), true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloseGlobalOrxRegKeyForTests();
        SHDeleteKeyA(HKEY_CURRENT_USER, kOrxSettingsKeyPath);
        DeleteFileA(BackupFile().c_str());
        ASSERT_TRUE(OpenGlobalOrxRegKey());
        std::set<std::string> expected;
        for (const Entry& e : c.entries) {
            std::string path = std::string(kOrxSettingsKeyPath) + (e.path[0] ? "\\" : "") + e.path;
            HKEY key;
            ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, NULL, 0, KEY_ALL_ACCESS,
                                                     NULL, &key, NULL));
            if (e.name)
                ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, e.name, 0, e.type,
                                                        reinterpret_cast<const BYTE*>(e.data.data()),
                                                        static_cast<DWORD>(e.data.size())));
            RegCloseKey(key);
            if (!e.kept)
                continue;
            std::string shown = e.path[0] ? std::string("\\") + e.path : std::string();
            for (size_t at = 1; e.path[0] && (at = shown.find('\\', at)) != std::string::npos; ++at)
                expected.insert(shown.substr(0, at));
            if (e.path[0])
                expected.insert(shown);
            if (e.name)
                expected.insert(shown + "|" + e.name + "|" + std::to_string(e.type) + "|" + e.data);
        }
        BackupSettings();
        EXPECT_EQ(expected, Lines(DumpSavedFile(BackupFile())));
        EXPECT_EQ("<missing>", DumpPath(HKEY_CURRENT_USER, "Software\\Backup_Orx"));
    }
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(SettingsBackupTest, BackupReplacesAReadOnlyOldFile)
{
    ASSERT_TRUE(orxtest::WriteWholeFile(BackupFile(), "not a hive"));
    SetFileAttributesA(BackupFile().c_str(), FILE_ATTRIBUTE_READONLY);
    std::string expected = ExpectedBackup();
    BackupSettings();
    EXPECT_EQ(expected, DumpSavedFile(BackupFile()));
}

TEST_F(SettingsBackupTest, DamagedOrMissingKeyIsRestoredAndTheUserTold)
{
    std::string expected = ExpectedBackup();
    BackupSettings();
    struct Case {
        const char* name;
        bool deleteWholeKey;
        bool ntFamily;
    } cases[] = {{"key missing", true, true}, {"orxvers missing", false, true}, {"key missing on 9x", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_isNtFamily = c.ntFamily;
        CloseGlobalOrxRegKeyForTests();
        SHDeleteKeyA(HKEY_CURRENT_USER, kOrxSettingsKeyPath);
        if (!c.deleteWholeKey)
            SetValue("", "MaxConnectionsNumber", REG_DWORD, std::string("\x03\0\0\0", 4));
        m_boxes.clear();
        ASSERT_TRUE(OpenGlobalOrxRegKey());
        EXPECT_EQ(expected, DumpPath(HKEY_CURRENT_USER, kOrxSettingsKeyPath));
        ASSERT_EQ(1u, m_boxes.size());
        EXPECT_EQ(kPlainText, m_boxes[0].text);
        EXPECT_EQ("Orvex", m_boxes[0].caption);
        EXPECT_EQ(static_cast<UINT>(MB_OK | MB_SETFOREGROUND), m_boxes[0].flags);
        EXPECT_EQ(NULL, m_boxes[0].owner);
    }
    EXPECT_TRUE(m_opened.empty());
}

TEST_F(SettingsBackupTest, UnusableBackupStillTellsTheUser)
{
    ASSERT_TRUE(orxtest::WriteWholeFile(BackupFile(), "not a hive at all"));
    for (bool ntFamily : {true, false}) {
        SCOPED_TRACE(ntFamily ? "NT" : "9x");
        g_isNtFamily = ntFamily;
        m_boxes.clear();
        CloseGlobalOrxRegKeyForTests();
        SHDeleteKeyA(HKEY_CURRENT_USER, kOrxSettingsKeyPath);
        ASSERT_TRUE(OpenGlobalOrxRegKey());
        EXPECT_EQ("", DumpPath(HKEY_CURRENT_USER, kOrxSettingsKeyPath));
        ASSERT_EQ(1u, m_boxes.size());
        EXPECT_EQ(kPlainText, m_boxes[0].text);
    }
}

TEST_F(SettingsBackupTest, RestoreKeepsWhatTheFileDoesNotHold)
{
    BackupSettings();
    CloseGlobalOrxRegKeyForTests();
    HKEY key;
    RegOpenKeyExA(HKEY_CURRENT_USER, kOrxSettingsKeyPath, 0, KEY_ALL_ACCESS, &key);
    RegDeleteValueA(key, "orxvers");
    RegCloseKey(key);
    ASSERT_TRUE(OpenGlobalOrxRegKey());
    std::string dump = DumpPath(HKEY_CURRENT_USER, kOrxSettingsKeyPath);
    EXPECT_NE(std::string::npos, dump.find("|orxvers|1|v 6.05b8"));
    EXPECT_NE(std::string::npos, dump.find("\\17\\ChList|0|"));
}

// Names and texts outside the ANSI code page: a value, a text and a whole subkey of a kept subkey
// come back as they were.
TEST_F(SettingsBackupTest, NonAnsiNamesAndTextsSurviveBackupAndRestore)
{
    const wchar_t kName[] = L"\x0418\x043C\x044F";             // Cyrillic value name
    const wchar_t kText[] = L"C:\\\x0417\x0430\x0433\x0440\\";  // Cyrillic folder
    const std::wstring kSubkey = std::wstring(L"Software\\OrvexData\\FoldersTree\\") + L"\x0412\x0438\x0434\x0435\x043E";
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\OrvexData", 0, NULL, 0, KEY_ALL_ACCESS,
                                             NULL, &key, NULL));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, kName, 0, REG_SZ, reinterpret_cast<const BYTE*>(kText),
                                            sizeof(kText)));
    RegCloseKey(key);
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, (kSubkey + L"\\Deeper").c_str(), 0, NULL, 0,
                                             KEY_ALL_ACCESS, NULL, &key, NULL));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"Mask", 0, REG_SZ, reinterpret_cast<const BYTE*>(kText),
                                            sizeof(kText)));
    RegCloseKey(key);

    BackupSettings();
    CloseGlobalOrxRegKeyForTests();
    SHDeleteKeyA(HKEY_CURRENT_USER, kOrxSettingsKeyPath);
    ASSERT_TRUE(OpenGlobalOrxRegKey());

    struct Read {
        std::wstring path;
        const wchar_t* name;
    } reads[] = {{L"Software\\OrvexData", kName}, {kSubkey + L"\\Deeper", L"Mask"}};
    for (const Read& r : reads) {
        SCOPED_TRACE(testing::Message() << r.name);
        wchar_t data[64] = L"";
        DWORD size = sizeof(data), type = 0;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, r.path.c_str(), 0, KEY_READ, &key));
        EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, r.name, NULL, &type, reinterpret_cast<BYTE*>(data), &size));
        RegCloseKey(key);
        EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
        EXPECT_EQ(std::wstring(kText), std::wstring(data));
    }
}

// A start with /n or /q waits on no box: the recovery is restored the same and told in the log.
TEST_F(SettingsBackupTest, AnUnattendedStartTellsTheRecoveryInTheLog)
{
    std::string expected = ExpectedBackup();
    BackupSettings();
    const std::string log = GlobalErrorLog().GetPath();
    std::string before;
    orxtest::ReadWholeFile(log, &before);
    CloseGlobalOrxRegKeyForTests();
    SHDeleteKeyA(HKEY_CURRENT_USER, kOrxSettingsKeyPath);
    SetUnattendedStart(true);
    const bool opened = OpenGlobalOrxRegKey();
    SetUnattendedStart(false);
    ASSERT_TRUE(opened);
    EXPECT_EQ(expected, DumpPath(HKEY_CURRENT_USER, kOrxSettingsKeyPath));
    EXPECT_TRUE(m_boxes.empty());
    std::string after;
    ASSERT_TRUE(orxtest::ReadWholeFile(log, &after));
    ASSERT_GT(after.size(), before.size());
    EXPECT_NE(std::string::npos, after.find(kPlainText, before.size()));
}

TEST_F(SettingsBackupTest, WithoutABackupFileNothingIsShown)
{
    CloseGlobalOrxRegKeyForTests();
    SHDeleteKeyA(HKEY_CURRENT_USER, kOrxSettingsKeyPath);
    ASSERT_TRUE(OpenGlobalOrxRegKey());
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ("", DumpPath(HKEY_CURRENT_USER, kOrxSettingsKeyPath));
}

TEST_F(SettingsBackupTest, SpyhunterQuestionOpensTheHelpPageOnYes)
{
    BackupSettings();
    ASSERT_TRUE(CreateDirectoryA(kSpyhunterFolder, NULL) || GetLastError() == ERROR_ALREADY_EXISTS);
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        m_answer = answer;
        m_boxes.clear();
        m_opened.clear();
        CloseGlobalOrxRegKeyForTests();
        SHDeleteKeyA(HKEY_CURRENT_USER, kOrxSettingsKeyPath);
        ASSERT_TRUE(OpenGlobalOrxRegKey());
        ASSERT_EQ(1u, m_boxes.size());
        EXPECT_EQ(kSpyhunterText, m_boxes[0].text);
        EXPECT_EQ("Orvex", m_boxes[0].caption);
        EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_SETFOREGROUND), m_boxes[0].flags);
        if (answer == IDYES) {
            ASSERT_EQ(1u, m_opened.size());
            EXPECT_EQ(0u, m_opened[0].find("https://"));
        } else {
            EXPECT_TRUE(m_opened.empty());
        }
    }
}

TEST_F(SettingsBackupTest, CacheFolderIsQvCacheInTheApplicationData)
{
    SetSettingsCacheFolderForTests("");
    char appData[MAX_PATH] = "";
    ASSERT_EQ(S_OK, SHGetFolderPathA(NULL, CSIDL_APPDATA, NULL, 0, appData));
    PathAddBackslashA(appData);
    EXPECT_EQ(CString(appData) + "QvCache\\", GetSettingsCacheFolder());
}

TEST_F(SettingsBackupTest, CacheFolderOnOlderSystemsIsQvCacheInTheWindowsFolder)
{
    SetSettingsCacheFolderForTests("");
    g_isNtFamily = false;
    char windows[MAX_PATH] = "";
    ASSERT_NE(0u, GetWindowsDirectoryA(windows, MAX_PATH));
    PathAddBackslashA(windows);
    EXPECT_EQ(CString(windows) + "QvCache\\", GetSettingsCacheFolder());
}

} // namespace
