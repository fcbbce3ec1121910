// tests/foundation/SettingsFoldersTest.cpp
#include "foundation/SettingsKey.h"
#include "foundation/TestHooks.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/LanguageManager.h"
#include "foundation/ShellFolders.h"
#include "foundation/WideString.h"
#include "foundation/WindowsVersion.h"
#include "platform/MessageBoxSeam.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <string>
#include <vector>

namespace {

const char kShellFoldersKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char kUserShellFoldersKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

struct Box {
    HWND owner;
    std::string text;
    std::string caption;
    UINT flags;
};

std::string Narrow(const wchar_t* text)
{
    char buffer[1024] = "";
    WideCharToMultiByte(CP_ACP, 0, text, -1, buffer, sizeof(buffer), NULL, NULL);
    return buffer;
}

void SetShellFolder(const char* name, const char* value)
{
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kShellFoldersKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL,
                                             &key, NULL));
    if (value)
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), lstrlenA(value) + 1);
    else
        RegDeleteValueA(key, name);
    RegCloseKey(key);
}

std::string g_testUserName;
BOOL WINAPI FakeUserName(LPSTR buffer, LPDWORD size)
{
    if (g_testUserName.size() + 1 > *size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    lstrcpyA(buffer, g_testUserName.c_str());
    *size = static_cast<DWORD>(g_testUserName.size() + 1);
    return TRUE;
}

class SettingsFoldersTest : public testing::Test {
protected:
    void SetUp() override
    {
        EnsureWindowsVersionFlags();
        m_nt = g_isNtFamily;
        m_vista = g_isVistaOrLater;
        CloseGlobalOrxRegKeyForTests();
        SHDeleteKeyA(HKEY_CURRENT_USER, kOrxSettingsKeyPath);
        SetSettingsCacheFolderForTests(m_cache.Path().c_str());
        SetMessageBoxHandler([this](HWND owner, const char* text, const char* caption, UINT flags) {
            m_boxes.push_back({owner, text ? text : "", caption ? caption : "", flags});
            return IDOK;
        });
        ASSERT_TRUE(OpenGlobalOrxRegKey());
    }
    void TearDown() override
    {
        g_isNtFamily = m_nt;
        g_isVistaOrLater = m_vista;
        SetUserNameFunctionForTests(NULL);
        CloseGlobalOrxRegKeyForTests();
        SetSettingsCacheFolderForTests("");
        SetMessageBoxHandler(nullptr);
        g_userDataFolder.Empty();
    }
    void SetLocalPathW(DWORD type, const void* data, DWORD size)
    {
        ASSERT_EQ(ERROR_SUCCESS,
                  RegSetValueExA(g_orxRegKey, "LocalPathW", 0, type, static_cast<const BYTE*>(data), size));
    }

    bool m_nt = true, m_vista = false;
    orxtest::ScratchFolder m_cache{"sfc"};
    orxtest::ScratchFolder m_folder{"sff"};
    std::vector<Box> m_boxes;
};

TEST_F(SettingsFoldersTest, ProgramFolderIsTheExecutablesFolder)
{
    ASSERT_EQ(1, InitProgramFolder());
    char path[MAX_PATH] = "";
    GetModuleFileNameA(NULL, path, MAX_PATH);
    EXPECT_TRUE(g_programFolderKnown);
    EXPECT_EQ(0, lstrcmpiA(path, g_exePath));
    std::string exe = path;
    EXPECT_STREQ(exe.substr(0, exe.rfind('\\') + 1).c_str(), g_programFolder);
    EXPECT_EQ(1, InitProgramFolder());
}

TEST_F(SettingsFoldersTest, StoredDataFolderIsKeptWhileItExists)
{
    std::string withoutBackslash = m_folder.Path().substr(0, m_folder.Path().size() - 1);
    for (const std::string& stored : {m_folder.Path(), withoutBackslash}) {
        SCOPED_TRACE(stored);
        ASSERT_TRUE(WriteSettingString("AppDataOrxFolder", stored.c_str()));
        EXPECT_EQ(1, InitUserDataFolder());
        EXPECT_STREQ(m_folder.Path().c_str(), g_userDataFolder) << "always with its final backslash";
    }
}

TEST_F(SettingsFoldersTest, DeletedDataFolderIsReplacedAndRemembered)
{
    std::string gone = m_folder.Path() + "gone\\";
    ASSERT_TRUE(WriteSettingString("AppDataOrxFolder", gone.c_str()));
    g_isNtFamily = true;
    ASSERT_EQ(1, InitUserDataFolder());
    CString appData;
    ASSERT_TRUE(GetShellFolderPath(CSIDL_APPDATA, appData));
    AddFinalBackslash(appData);
    EXPECT_EQ(appData + "Orx\\", g_userDataFolder);
    EXPECT_EQ(g_userDataFolder, ReadSettingString("AppDataOrxFolder", ""));
}

// A stored relative folder names whatever the current directory is: it is replaced like a
// deleted one.
TEST_F(SettingsFoldersTest, RelativeStoredDataFolderIsReplaced)
{
    CreateDirectoryA((m_folder.Path() + "Rel").c_str(), NULL);
    char saved[MAX_PATH] = "";
    ASSERT_NE(0u, GetCurrentDirectoryA(MAX_PATH, saved));
    ASSERT_TRUE(SetCurrentDirectoryA(m_folder.Path().c_str()));
    ASSERT_TRUE(WriteSettingString("AppDataOrxFolder", "Rel\\"));
    g_isNtFamily = true;
    int result = InitUserDataFolder();
    SetCurrentDirectoryA(saved);
    ASSERT_EQ(1, result);
    CString appData;
    ASSERT_TRUE(GetShellFolderPath(CSIDL_APPDATA, appData));
    AddFinalBackslash(appData);
    EXPECT_EQ(appData + "Orx\\", g_userDataFolder);
}

TEST_F(SettingsFoldersTest, WithoutApplicationDataTheUserNameIsCutTo31Characters)
{
    char pid[16];
    wsprintfA(pid, "%08lu", GetCurrentProcessId());
    g_testUserName = std::string("u") + pid + std::string(31, 'n');  // 40 characters
    ASSERT_EQ(40u, g_testUserName.size());
    SetUserNameFunctionForTests(FakeUserName);
    g_isNtFamily = false;
    ASSERT_EQ(1, InitUserDataFolder());
    CString expected = GetWindowsFolder();
    AddFinalBackslash(expected);
    expected += "Orx\\";
    expected += g_testUserName.substr(0, 31).c_str();
    expected += "\\";
    EXPECT_EQ(expected, g_userDataFolder);
    RemoveDirectoryA(expected);
}

TEST_F(SettingsFoldersTest, DefaultFolderFromLocalPathWIsReadSafely)
{
    ASSERT_TRUE(WriteSettingString("LocalPath", "C:\\Older\\"));
    std::wstring longText(260, L'A');  // 520 bytes, no terminator
    struct Case {
        const char* name;
        DWORD type;
        std::wstring bytes;  // stored as is
        DWORD size;
        std::wstring expected;
    } cases[] = {
        {"terminated", REG_NONE, std::wstring(L"D:\\Downloads\\\0", 14), 28, L"D:\\Downloads\\"},
        {"unterminated 520 bytes", REG_NONE, longText, 520, longText},
        {"odd length", REG_NONE, L"D:\\x\\", 7, L"C:\\Older\\"},
        {"over 520 bytes", REG_NONE, std::wstring(261, L'B'), 522, L"C:\\Older\\"},
        {"wrong type", REG_SZ, std::wstring(L"D:\\y\\\0", 6), 12, L"C:\\Older\\"},
        {"empty text", REG_NONE, std::wstring(L"\0", 1), 2, L"C:\\Older\\"},
        {"nothing stored", REG_NONE, L"", 0, L"C:\\Older\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLocalPathW(c.type, c.bytes.data(), c.size);
        WideString folder;
        ASSERT_TRUE(GetDefaultDownloadFolder(folder));
        EXPECT_EQ(c.expected, std::wstring(folder.GetText()));
    }
}

TEST_F(SettingsFoldersTest, DefaultFolderSourcesInTheirOrder)
{
    enum Documents { kNoDocuments, kScratchDocuments, kUnreachableDocuments };
    enum Expect { kLiteral, kShellDownloads, kScratchDownloads, kNone };
    const char ansiFolder[] = "C:\\Caf\xe9\\";
    wchar_t ansiConverted[32] = L"";
    MultiByteToWideChar(CP_ACP, 0, ansiFolder, -1, ansiConverted, 32);
    struct Case {
        const char* name;
        const wchar_t* localPathW;  // null: not stored
        const char* localPath;      // null: not stored
        bool vista;
        Documents documents;
        Expect expect;
        std::wstring literal;
    } cases[] = {
        {"LocalPathW first", L"D:\\W\\", "C:\\A\\", true, kScratchDocuments, kLiteral, L"D:\\W\\"},
        {"then LocalPath, in the ANSI code page", NULL, ansiFolder, true, kScratchDocuments, kLiteral,
         ansiConverted},
        {"LocalPath also before Vista", NULL, "C:\\A\\", false, kNoDocuments, kLiteral, L"C:\\A\\"},
        {"then the shell's Downloads on Vista", NULL, NULL, true, kScratchDocuments, kShellDownloads, L""},
        {"Vista needs no documents folder", NULL, NULL, true, kNoDocuments, kShellDownloads, L""},
        {"empty stored folders are passed over", L"", "", true, kNoDocuments, kShellDownloads, L""},
        {"before Vista Downloads in the documents", NULL, NULL, false, kScratchDocuments, kScratchDownloads, L""},
        {"or the documents folder itself", NULL, NULL, false, kUnreachableDocuments, kLiteral,
         L"Q:\\no such drive\\Documents\\"},
        {"nothing at all", NULL, NULL, false, kNoDocuments, kNone, L""},
    };
    WideString shellDownloads;
    ASSERT_TRUE(GetKnownFolderPath(kFolderIdDownloads, shellDownloads));
    AddFinalBackslashW(shellDownloads);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegDeleteValueA(g_orxRegKey, "LocalPathW");
        RegDeleteValueA(g_orxRegKey, "LocalPath");
        if (c.localPathW)
            SetLocalPathW(REG_NONE, c.localPathW, static_cast<DWORD>((wcslen(c.localPathW) + 1) * 2));
        if (c.localPath)
            ASSERT_TRUE(WriteSettingString("LocalPath", c.localPath));
        g_isVistaOrLater = c.vista;
        std::string scratchDocuments = m_folder.Path() + "Docs";
        CreateDirectoryA(scratchDocuments.c_str(), NULL);
        SetShellFolder("Personal", c.documents == kScratchDocuments     ? scratchDocuments.c_str()
                                   : c.documents == kUnreachableDocuments ? "Q:\\no such drive\\Documents"
                                                                          : NULL);
        WideString folder;
        bool ok = GetDefaultDownloadFolder(folder);
        EXPECT_EQ(c.expect != kNone, ok);
        if (c.expect == kLiteral)
            EXPECT_EQ(c.literal, std::wstring(folder.GetText()));
        else if (c.expect == kShellDownloads)
            EXPECT_EQ(std::wstring(shellDownloads.GetText()), std::wstring(folder.GetText()));
        else if (c.expect == kScratchDownloads)
            EXPECT_EQ(scratchDocuments + "\\Downloads\\", Narrow(folder.GetText()));
    }
}

TEST_F(SettingsFoldersTest, DefaultFolderOnVistaIsTheShellsDownloadsFolder)
{
    g_isVistaOrLater = true;
    WideString expected;
    ASSERT_TRUE(GetKnownFolderPath(kFolderIdDownloads, expected));
    AddFinalBackslashW(expected);
    WideString folder;
    ASSERT_TRUE(GetDefaultDownloadFolder(folder));
    EXPECT_EQ(std::wstring(expected.GetText()), std::wstring(folder.GetText()));
    EXPECT_EQ(L'\\', folder.GetText()[folder.GetLength() - 1]);
}

TEST_F(SettingsFoldersTest, DefaultFolderBeforeVistaIsDownloadsInTheDocuments)
{
    g_isVistaOrLater = false;
    std::string documents = m_folder.Path().substr(0, m_folder.Path().size() - 1);  // no final backslash
    SetShellFolder("Personal", documents.c_str());
    WideString folder;
    ASSERT_TRUE(GetDefaultDownloadFolder(folder));
    EXPECT_EQ(m_folder.Path() + "Downloads\\", Narrow(folder.GetText()));
    EXPECT_TRUE(FolderExists((m_folder.Path() + "Downloads").c_str()));

    // Where Downloads cannot be made, the documents folder itself.
    SetShellFolder("Personal", "Q:\\no such drive\\Documents");
    ASSERT_TRUE(GetDefaultDownloadFolder(folder));
    EXPECT_EQ("Q:\\no such drive\\Documents\\", Narrow(folder.GetText()));

    SetShellFolder("Personal", NULL);
    EXPECT_FALSE(GetDefaultDownloadFolder(folder));
}

TEST_F(SettingsFoldersTest, StartingFromTheDesktopIsRefused)
{
    g_languageManager.SetEnglishTexts();  // as the start-up has done before this check
    g_isVistaOrLater = false;
    std::string desktop = m_folder.Path().substr(0, m_folder.Path().size() - 1);
    SetShellFolder("Desktop", desktop.c_str());
    struct Case {
        std::string path;
        bool passes;
    } cases[] = {
        {m_folder.Path() + "orvex.exe", false},
        {CharUpperA(&std::string(m_folder.Path() + "orvex.exe")[0]), false},
        {m_folder.Path() + "sub\\orvex.exe", true},
        {"C:\\Program Files\\Orvex\\orvex.exe", true},
        {"orvex.exe", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        m_boxes.clear();
        EXPECT_EQ(c.passes, CheckNotOnDesktop(Wide(c.path).c_str()));
        if (c.passes) {
            EXPECT_TRUE(m_boxes.empty());
        } else {
            ASSERT_EQ(1u, m_boxes.size());
            EXPECT_EQ(GetDesktopWindow(), m_boxes[0].owner);
            EXPECT_EQ(GetFixedText(20922), m_boxes[0].text);
            EXPECT_EQ(GetFixedText(20923), m_boxes[0].caption);
            EXPECT_EQ("Orx executable is on desktop", m_boxes[0].caption) << "the English text by default";
            EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONWARNING | MB_SYSTEMMODAL), m_boxes[0].flags);
        }
    }
    EXPECT_TRUE(CheckNotOnDesktop(NULL));
    SetShellFolder("Desktop", NULL);
    EXPECT_TRUE(CheckNotOnDesktop(Wide(m_folder.Path() + "orvex.exe").c_str())) << "no desktop folder known";
}

TEST_F(SettingsFoldersTest, DesktopOnVistaIsTheShellsKnownFolder)
{
    g_isVistaOrLater = true;
    WideString desktop;
    ASSERT_TRUE(GetKnownFolderPath(kFolderIdDesktop, desktop));
    AddFinalBackslashW(desktop);
    EXPECT_FALSE(CheckNotOnDesktop((std::wstring(desktop.GetText()) + L"orvex.exe").c_str()));
    EXPECT_EQ(1u, m_boxes.size());
}

// A desktop outside the ANSI code page: the program on it is seen there, and one in a folder whose
// name reads alike in narrow text is not.
TEST_F(SettingsFoldersTest, ADesktopOutsideTheCodePageIsToldApart)
{
    g_isVistaOrLater = true;
    const std::wstring base = Wide(m_folder.Path());
    const std::wstring desktop = base + L"\x0421\x0442\x043E\x043B", alike = base + L"\x0422\x0435\x0441\x0442";
    ASSERT_TRUE(CreateDirectoryW(desktop.c_str(), NULL));
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kUserShellFoldersKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL,
                                             &key, NULL));
    wchar_t old[MAX_PATH] = L"";
    DWORD oldSize = sizeof(old) - sizeof(wchar_t), oldType = 0;
    const bool hadOld = RegQueryValueExW(key, L"Desktop", NULL, &oldType, reinterpret_cast<BYTE*>(old), &oldSize) ==
                        ERROR_SUCCESS;
    RegSetValueExW(key, L"Desktop", 0, REG_SZ, reinterpret_cast<const BYTE*>(desktop.c_str()),
                   static_cast<DWORD>((desktop.size() + 1) * sizeof(wchar_t)));
    WideString known;
    const bool followed = GetKnownFolderPath(kFolderIdDesktop, known) && _wcsicmp(known.GetText(), desktop.c_str()) == 0;
    EXPECT_TRUE(followed) << "the shell's desktop is the one set here";
    if (followed) {
        EXPECT_FALSE(CheckNotOnDesktop((desktop + L"\\orvex.exe").c_str()));
        EXPECT_EQ(1u, m_boxes.size());
        EXPECT_TRUE(CheckNotOnDesktop((alike + L"\\orvex.exe").c_str()));
        EXPECT_EQ(1u, m_boxes.size());
    }
    if (hadOld)
        RegSetValueExW(key, L"Desktop", 0, oldType, reinterpret_cast<const BYTE*>(old), oldSize);
    else
        RegDeleteValueW(key, L"Desktop");
    RegCloseKey(key);
}

TEST_F(SettingsFoldersTest, Wow64AnswerIsTheKernels)
{
    BOOL wow64 = FALSE;
    IsWow64Process(GetCurrentProcess(), &wow64);
    EXPECT_EQ(wow64 != FALSE, IsWow64());
}

} // namespace
