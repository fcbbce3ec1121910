// tests/app/FirstRunDefaultsTest.cpp
// The first-run defaults and the link receiver's registration, compared byte for byte with what
// Wine's own reg.exe exports for the same values written by the test.
#include "app/CDownloaderApp.h"
#include "foundation/AppGlobals.h"
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include "foundation/WindowsVersion.h"
#include "options/FirstRunSettingsCheck.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <ctime>
#include <string>
#include <vector>

namespace {

struct Value {
    const char* name;  // null: the key's default value
    DWORD type;
    std::string data;
};

std::string Sz(const std::string& text)
{
    return text + std::string(1, '\0');
}

std::string Dword(DWORD value)
{
    return std::string(reinterpret_cast<const char*>(&value), 4);
}

std::string Wide(const std::wstring& text)
{
    return std::string(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * 2);
}

// Runs Wine's reg.exe (from the system folder) and gives its export of the key below the real
// HKEY_CURRENT_USER, with that path cut out of the key lines.
std::string Export(const std::string& realPath, const std::string& scratchFile)
{
    char system[MAX_PATH];
    GetSystemDirectoryA(system, MAX_PATH);
    std::string command = "\"" + std::string(system) + "\\reg.exe\" export \"HKEY_CURRENT_USER\\" + realPath +
                          "\" \"" + scratchFile + "\" /y";
    HANDLE log = CreateFileA((scratchFile + ".log").c_str(), GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS, 0, NULL);
    SetHandleInformation(log, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    STARTUPINFOA startup = {sizeof(startup)};
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = log;
    startup.hStdError = log;
    PROCESS_INFORMATION process = {};
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    if (!CreateProcessA(NULL, line.data(), NULL, NULL, TRUE, CREATE_NO_WINDOW, NULL, system, &startup, &process)) {
        CloseHandle(log);
        return "reg.exe did not start";
    }
    CloseHandle(log);
    WaitForSingleObject(process.hProcess, 60000);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    std::string bytes;
    if (!orxtest::ReadWholeFile(scratchFile, &bytes))
    {
        std::string why;
        orxtest::ReadWholeFile(scratchFile + ".log", &why);
        return "no export (" + std::to_string(code) + ": " + why + ") of " + command;
    }
    std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
    if (text.find(L"Windows Registry Editor Version 5.00") == std::wstring::npos)
        return "not an export";
    std::wstring prefix = L"[HKEY_CURRENT_USER\\" + std::wstring(realPath.begin(), realPath.end());
    for (size_t at = text.find(prefix); at != std::wstring::npos; at = text.find(prefix, at))
        text.replace(at, prefix.size(), L"[");
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

class FirstRunDefaultsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_registry.IsActive());
        m_realPath = orxtest::CurrentUserRealPath();
        ASSERT_FALSE(m_realPath.empty());
        CloseGlobalOrxRegKeyForTests();
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Actual\\Classes", 0, NULL, 0, KEY_ALL_ACCESS, NULL,
                                                 &m_classes, NULL));
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Actual\\Machine", 0, NULL, 0, KEY_ALL_ACCESS, NULL,
                                                 &m_machine, NULL));
        ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_CLASSES_ROOT, m_classes));
        ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_LOCAL_MACHINE, m_machine));
        m_savedDataFolder = g_userDataFolder;
        g_userDataFolder = "C:\\users\\tester\\Orx\\";
        m_wasVista = g_isVistaOrLater;
        // The download folder the defaults copy, and a settings key that needs no recovery.
        Write(HKEY_CURRENT_USER, "Software\\OrvexData", {{"LocalPath", REG_SZ, Sz("D:\\Downloads\\")},
                                                         {"orxvers", REG_SZ, Sz("old")}});
        InitProgramFolder();
    }
    void TearDown() override
    {
        RegOverridePredefKey(HKEY_CLASSES_ROOT, NULL);
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, NULL);
        RegCloseKey(m_classes);
        RegCloseKey(m_machine);
        CloseGlobalOrxRegKeyForTests();
        g_userDataFolder = m_savedDataFolder;
        g_isVistaOrLater = m_wasVista;
    }

    static void Write(HKEY root, const std::string& path, const std::vector<Value>& values)
    {
        HKEY key;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(root, path.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL));
        for (const Value& v : values)
            RegSetValueExA(key, v.name, 0, v.type, reinterpret_cast<const BYTE*>(v.data.data()),
                           static_cast<DWORD>(v.data.size()));
        RegCloseKey(key);
    }
    // The export of the key below the scratch key, next to the export of the expected values
    // written under "Expected".
    void ExpectSameExport(const std::string& path)
    {
        std::string actual = Export(m_realPath + "\\Actual\\" + path, m_folder.File("actual.reg"));
        std::string expected = Export(m_realPath + "\\Expected\\" + path, m_folder.File("expected.reg"));
        EXPECT_GT(expected.size(), 100u);
        EXPECT_EQ(expected, actual) << path;
    }
    static std::string Today()
    {
        std::time_t now = std::time(nullptr);
        char date[16];
        std::strftime(date, sizeof(date), "%m/%d/%y", std::localtime(&now));
        return std::string(date, 8);
    }
    std::vector<Value> DefaultValues() const
    {
        const char* extensions =
            "3GP 7Z AAC ACE AIF ARJ ASF AVI BIN BZ2 EXE GZ GZIP IMG ISO LZH M4A M4V MKV MOV MP3 MP4 MPA MPE MPEG MPG "
            "MSI MSU OGG OGV PDF PLJ PPS PPT QT R0* R1* RA RAR RM SEA SIT SITX TAR TIF TIFF WAV WMA WMV Z ZIP";
        return {
            {"LocalPath", REG_SZ, Sz("D:\\Downloads\\")},
            {"orxvers", REG_SZ, Sz("d6.05u8 Full")},
            {"Extensions", REG_SZ, Sz(extensions)},
            {"LocalPathW", REG_NONE, Wide(L"D:\\Downloads\\")},
            {"TempPath", REG_SZ, Sz("C:\\users\\tester\\Orx\\")},
            {"FindApps", REG_DWORD, Dword(0)},
            {"ExePath", REG_SZ, Sz(std::string(g_exePath))},
            {"LastCheck", REG_SZ, Today()},
            {"ConnectionType", REG_DWORD, Dword(0)},
            {"ConnectionSpeed", REG_DWORD, Dword(0)},
            {"LaunchOnStart", REG_DWORD, Dword(1)},
            {"RememberLastSave", REG_DWORD, Dword(1)},
            {"MonitorUrlClipboard", REG_DWORD, Dword(0)},
            {"UseHttpProxy", REG_DWORD, Dword(0)},
            {"UseFtpProxy", REG_DWORD, Dword(0)},
            {"FtpPasive", REG_DWORD, Dword(0)},
            {"IntegrateNN", REG_DWORD, Dword(1)},
        };
    }
    std::string RunValue() const { return "\"" + std::string(g_exePath) + "\" /onboot"; }

    orxtest::ScratchRegistry m_registry;
    std::string m_realPath;
    orxtest::ScratchFolder m_folder{"frd"};
    HKEY m_classes = NULL;
    HKEY m_machine = NULL;
    CString m_savedDataFolder;
    bool m_wasVista = false;
};

TEST_F(FirstRunDefaultsTest, AFirstStartWritesEveryDefault)
{
    ASSERT_TRUE(CDownloaderApp::FR());
    Write(HKEY_CURRENT_USER, "Expected\\Software\\OrvexData", DefaultValues());
    Write(HKEY_CURRENT_USER, "Expected\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
          {{"OrxApp", REG_SZ, Sz(RunValue())}});
    std::string actual = Export(m_realPath + "\\Software\\OrvexData", m_folder.File("a.reg"));
    std::string expected = Export(m_realPath + "\\Expected\\Software\\OrvexData", m_folder.File("e.reg"));
    EXPECT_GT(expected.size(), 100u);
    EXPECT_EQ(expected, actual);
    actual = Export(m_realPath + "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", m_folder.File("a.reg"));
    expected = Export(m_realPath + "\\Expected\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                      m_folder.File("e.reg"));
    EXPECT_EQ(expected, actual);
}

TEST_F(FirstRunDefaultsTest, ValuesThatExistStayExceptThoseWrittenAtEveryStart)
{
    Write(HKEY_CURRENT_USER, "Software\\OrvexData",
          {{"LastCheck", REG_SZ, "01/02/03"}, {"Extensions", REG_SZ, Sz("ZIP")}, {"LaunchOnStart", REG_DWORD, Dword(0)},
           {"ExePath", REG_SZ, Sz("C:\\old\\OrxApp.exe")}, {"FtpPasive", REG_DWORD, Dword(1)}});
    Write(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
          {{"OrxApp", REG_SZ, Sz("C:\\old\\OrxApp.exe /onboot")}});
    ASSERT_TRUE(CDownloaderApp::FR());
    const struct {
        const char* key;
        const char* name;
        std::string data;
    } cases[] = {
        {"Software\\OrvexData", "LastCheck", Sz("01/02/03")},
        {"Software\\OrvexData", "Extensions", Sz("ZIP")},
        {"Software\\OrvexData", "FtpPasive", Dword(1)},
        {"Software\\OrvexData", "ExePath", Sz(std::string(g_exePath))},
        // LaunchOnStart 0 leaves the Run value as it was.
        {"Software\\Microsoft\\Windows\\CurrentVersion\\Run", "OrxApp", Sz("C:\\old\\OrxApp.exe /onboot")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string data;
        DWORD type = 0;
        ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, c.key, c.name, &type, &data));
        EXPECT_EQ(c.data, data);
    }
}

// An unquoted Run value of an older version is replaced by the quoted one.
TEST_F(FirstRunDefaultsTest, TheRunValueIsQuoted)
{
    Write(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
          {{"OrxApp", REG_SZ, Sz(std::string(g_exePath) + " /onboot")}});
    ASSERT_TRUE(CDownloaderApp::FR());
    std::string data;
    DWORD type = 0;
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "OrxApp",
                                      &type, &data));
    EXPECT_EQ(Sz(RunValue()), data);
}

TEST_F(FirstRunDefaultsTest, ATempPathInsideProgramFilesIsReset)
{
    char shortForm[MAX_PATH] = "";
    ASSERT_GT(GetShortPathNameA("C:\\Program Files", shortForm, MAX_PATH), 0u);
    ASSERT_STRNE("C:\\Program Files", shortForm);
    const struct {
        const char* programFiles;
        const char* tempPath;
        bool reset;
    } cases[] = {
        {"C:\\Program Files", "C:\\Program Files\\Orvex\\temp\\", true},
        {"C:\\Program Files", "c:\\program files", true},
        // The short form of the folder is compared in its long form.
        {shortForm, "C:\\Program Files\\Orvex\\", true},
        {"C:\\Program Files", "C:\\Program Files2\\temp\\", false},
        {"C:\\Program Files", "D:\\temp\\", false},
        {"", "D:\\temp\\", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.programFiles) + " / " + c.tempPath);
        Write(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
              {{"ProgramFilesDir", REG_SZ, Sz(c.programFiles)}});
        Write(HKEY_CURRENT_USER, "Software\\OrvexData", {{"TempPath", REG_SZ, Sz(c.tempPath)}});
        ASSERT_TRUE(CDownloaderApp::FR());
        std::string data;
        DWORD type = 0;
        ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, "Software\\OrvexData", "TempPath", &type, &data));
        EXPECT_EQ(Sz(c.reset ? "C:\\users\\tester\\Orx\\" : c.tempPath), data);
    }
}

TEST_F(FirstRunDefaultsTest, TheLinkReceiverIsRegisteredAsAQuotedLocalServer)
{
    g_isVistaOrLater = true;
    ASSERT_TRUE(CDownloaderApp::RegisterServer());
    const std::string clsid = "{81F8E301-27A9-404C-B967-2F6AA571C681}";
    Write(HKEY_CURRENT_USER, "Expected\\Classes\\OrxApp.COrxLinkTransmitter\\CLSID", {{NULL, REG_SZ, Sz(clsid)}});
    Write(HKEY_CURRENT_USER, "Expected\\Classes\\CLSID\\" + clsid,
          {{NULL, REG_SZ, Sz("OrxApp.COrxLinkTransmitter")}, {"AppID", REG_SZ, Sz(clsid)}});
    Write(HKEY_CURRENT_USER, "Expected\\Classes\\CLSID\\" + clsid + "\\LocalServer32",
          {{NULL, REG_SZ, Sz("\"" + std::string(g_exePath) + "\"")}});
    const std::vector<Value> appId = {
        {NULL, REG_SZ, Sz("OrxApp")}, {"RunAs", REG_SZ, Sz("Interactive User")}, {"ROTFlags", REG_DWORD, Dword(1)}};
    Write(HKEY_CURRENT_USER, "Expected\\Classes\\AppID\\" + clsid, appId);
    Write(HKEY_CURRENT_USER, "Expected\\Machine\\SOFTWARE\\Classes\\AppID\\" + clsid, appId);
    ExpectSameExport("Classes");
    ExpectSameExport("Machine");
}

TEST_F(FirstRunDefaultsTest, BeforeVistaTheAppIdsAreRemoved)
{
    g_isVistaOrLater = true;
    ASSERT_TRUE(CDownloaderApp::RegisterServer());
    g_isVistaOrLater = false;
    ASSERT_TRUE(CDownloaderApp::RegisterServer());
    const std::string clsid = "{81F8E301-27A9-404C-B967-2F6AA571C681}";
    EXPECT_FALSE(orxtest::KeyExists(HKEY_CLASSES_ROOT, ("AppID\\" + clsid).c_str()));
    EXPECT_FALSE(orxtest::KeyExists(HKEY_LOCAL_MACHINE, ("SOFTWARE\\Classes\\AppID\\" + clsid).c_str()));
    std::string data;
    DWORD type = 0;
    EXPECT_FALSE(orxtest::RawReadValue(HKEY_CLASSES_ROOT, ("CLSID\\" + clsid).c_str(), "AppID", &type, &data));
    EXPECT_TRUE(orxtest::RawReadValue(HKEY_CLASSES_ROOT, ("CLSID\\" + clsid + "\\LocalServer32").c_str(), NULL, &type,
                                      &data));
}

} // namespace

namespace {

// The stored version text decides whether this start is the first of a new version; a value of
// another type or length is no version text.
TEST_F(FirstRunDefaultsTest, ANewVersionIsNotedFromTheStoredVersionText)
{
    struct Case {
        const char* what;
        DWORD type;
        std::string data;  // empty: missing
        int changed;
    } cases[] = {
        {"missing", REG_SZ, "", 1},
        {"this version", REG_SZ, Sz("d6.05u8 Full"), 0},
        {"without its terminator", REG_SZ, "d6.05u8 Full", 0},
        {"an older version", REG_SZ, Sz("d6.05u7 Full"), 1},
        {"this version and more", REG_SZ, Sz("d6.05u8 Full and more"), 1},
        {"as bytes", REG_BINARY, Sz("d6.05u8 Full"), 1},
        {"too long", REG_SZ, Sz(std::string(300, 'd')), 1},
    };
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\OrvexData", 0, NULL, 0, KEY_ALL_ACCESS,
                                             NULL, &g_orxRegKey, NULL));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegDeleteValueA(g_orxRegKey, "orxvers");
        if (!c.data.empty())
            RegSetValueExA(g_orxRegKey, "orxvers", 0, c.type, reinterpret_cast<const BYTE*>(c.data.data()),
                           static_cast<DWORD>(c.data.size()));
        ProgramVersionChanged = 7;
        CDownloaderApp::NoteProgramVersion();
        EXPECT_EQ(c.changed, ProgramVersionChanged);
    }
    // The defaults then store this version: the next start is no new version.
    ASSERT_TRUE(CDownloaderApp::FR());
    CDownloaderApp::NoteProgramVersion();
    EXPECT_EQ(0, ProgramVersionChanged);
    CloseGlobalOrxRegKeyForTests();
}

} // namespace
