// tests/urlmodel/URLDataDirTest.cpp
#include "urlmodel/URL.h"
#include "urlmodel/QvErrorHandler.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/SettingsKey.h"
#include "platform/MessageBoxSeam.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <direct.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

namespace {

std::string UserName()
{
    char user[64] = "";
    DWORD size = sizeof(user);
    GetUserNameA(user, &size);
    return user;
}

std::string RecordPath(long id)
{
    return "Software\\OrvexData\\" + std::to_string(id);
}

std::string ReadSz(const std::string& key, const char* name)
{
    DWORD type = 0;
    std::string data;
    if (!orxtest::RawReadValue(HKEY_CURRENT_USER, key.c_str(), name, &type, &data) || type != REG_SZ)
        return "<missing>";
    if (!data.empty() && data.back() == 0)
        data.pop_back();
    return data;
}

void WriteSz(const std::string& key, const char* name, const std::string& value)
{
    HKEY h = NULL;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &h, NULL));
    RegSetValueExA(h, name, 0, REG_SZ, (const BYTE*)value.c_str(), (DWORD)value.size() + 1);
    RegCloseKey(h);
}

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class URLDataDirTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenGlobalOrxRegKey());
        WriteSettingString("TempPath", m_root.Path().c_str());
        m_userFolder = m_root.Path() + "DwnlData\\" + UserName() + "\\";
        m_url.log = &m_log;
    }
    void TearDown() override
    {
        RegDeleteValueA(g_orxRegKey, "TempPath");
        if (m_url.regKey) {
            RegCloseKey(m_url.regKey);
            m_url.regKey = NULL;
        }
        for (long id : m_ids)
            RegDeleteTreeA(HKEY_CURRENT_USER, RecordPath(id).c_str());
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\OrvexData\\GrabberSts");
    }
    long NewId()
    {
        static long next = 100;
        m_ids.push_back(++next);
        return next;
    }

    orxtest::ScratchFolder m_root{"dwnl"};
    std::string m_userFolder;
    QvErrorHandler m_log;
    URL m_url;
    std::vector<long> m_ids;
};

struct NameCase {
    std::string fileName;
    std::string namePart;  // "#" stands for the id
    std::string stem;
};

std::string WithId(std::string text, long id)
{
    for (size_t at; (at = text.find('#')) != std::string::npos;)
        text.replace(at, 1, std::to_string(id));
    return text;
}

TEST_F(URLDataDirTest, NamesTheFolderTheFileAndTheLog)
{
    const std::string long45(41, 'L');
    const NameCase cases[] = {
        {"get.php?id=77&name=movie.avi", "movie.avi", "movie"},
        {long45 + ".zip", std::string(30, 'L') + ".zip", std::string(30, 'L')},
        {std::string(40, 'n') + ".longext", std::string(30, 'n'), std::string(30, 'n')},
        // Trailing dots and blanks go before the cut, so the extension kept is the real one.
        {std::string(40, 'L') + ".zip.", std::string(30, 'L') + ".zip", std::string(30, 'L')},
        {std::string(40, 'L') + ".zip . .", std::string(30, 'L') + ".zip", std::string(30, 'L')},
        {std::string(29, 'L') + ". " + std::string(10, 'x'), std::string(29, 'L'), std::string(29, 'L')},
        {"", "#", "#"},
        {"report.final.pdf", "report.final.pdf", "report.final"},
        {"dir/sub?x", "x", "x"},
        {"a/b?c=d/e", "e", "e"},
        {"a:b*c|d<e>f\"g\\h%i.txt", "a-b-c-d-e-f-g-h-i.txt", "a-b-c-d-e-f-g-h-i"},
        // A server-chosen name never makes the temporary or a part file a device or an odd name.
        {"CON", "_CON", "_CON"},
        {"nul.txt", "_nul.txt", "_nul"},
        {"Com1.zip", "_Com1.zip", "_Com1"},
        {"LPT9", "_LPT9", "_LPT9"},
        {"aux .tar.gz", "_aux .tar.gz", "_aux .tar"},
        {"COM", "_COM", "_COM"},  // part files append a number: COM1
        {"lpt", "_lpt", "_lpt"},
        {"COM.zip", "COM.zip", "COM"},
        {"COM0", "COM0", "COM0"},
        // Windows reads the Latin-1 superscripts 1, 2 and 3 as the digits of COM and LPT names.
        {"COM\xB9.txt", "_COM\xB9.txt", "_COM\xB9"},
        {"lpt\xB2", "_lpt\xB2", "_lpt\xB2"},
        {"Com\xB3.tar.gz", "_Com\xB3.tar.gz", "_Com\xB3.tar"},
        {"COM\xB4.txt", "COM\xB4.txt", "COM\xB4"},
        {"CONSOLE.txt", "CONSOLE.txt", "CONSOLE"},
        {"conin$.txt", "_conin$.txt", "_conin$"},  // the console's own devices
        {"CONOUT$", "_CONOUT$", "_CONOUT$"},
        {"file.txt. . ", "file.txt", "file"},
        {"...", "#", "#"},
        {"tab\there\x01.txt", "tab-here-.txt", "tab-here-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        long id = NewId();
        URL url;
        QvErrorHandler log;
        url.log = &log;
        url.set_fileName(c.fileName.c_str());
        ASSERT_EQ(0, url.MakeDataDir(id, 0, 0));
        std::string folder = m_userFolder + WithId(c.stem, id) + "_" + std::to_string(id) + "\\";
        std::string file = folder + WithId(c.namePart, id);
        EXPECT_STREQ(folder.c_str(), url.localPath);
        EXPECT_STREQ(file.c_str(), url.localFileName);
        EXPECT_TRUE(Exists(folder));
        // The log is named by the name part up to its first dot, "log" without one.
        std::string logName = WithId(c.namePart, id);
        size_t dot = logName.find('.');
        logName = dot == std::string::npos || dot == 0 ? "log" : logName.substr(0, dot);
        EXPECT_EQ(folder + logName.substr(0, 30) + "_" + std::to_string(id) + ".log", log.GetLogPath());
        EXPECT_EQ(file, ReadSz(RecordPath(id), "LocalFileName"));
        EXPECT_EQ(folder, ReadSz(RecordPath(id), "LocalPath"));
        EXPECT_EQ(std::string(log.GetLogPath()), ReadSz(RecordPath(id), "LogFileName"));
        std::string text;
        orxtest::ReadWholeFile(log.GetLogPath(), &text);
        EXPECT_EQ("Folder " + folder + " was created.\n", text);
        if (url.regKey) {
            RegCloseKey(url.regKey);
            url.regKey = NULL;
        }
    }
}

TEST_F(URLDataDirTest, EmptyFileNameOfDownloadNine)
{
    m_ids.push_back(9);
    ASSERT_EQ(0, m_url.MakeDataDir(9, 0, 0));
    EXPECT_EQ(m_userFolder + "9_9\\", m_url.localPath);
    EXPECT_EQ(m_userFolder + "9_9\\9", m_url.localFileName);
}

TEST_F(URLDataDirTest, SecondCallReloadsTheStoredNames)
{
    long id = NewId();
    m_url.set_fileName("clip.mp4");
    ASSERT_EQ(0, m_url.MakeDataDir(id, 0, 0));
    std::string logPath = m_log.GetLogPath();

    URL again;
    QvErrorHandler log;
    again.log = &log;
    again.set_fileName("other.bin");
    ASSERT_EQ(0, again.MakeDataDir(id, 0, 0));
    EXPECT_STREQ(m_url.localPath, again.localPath);
    EXPECT_STREQ(m_url.localFileName, again.localFileName);
    EXPECT_EQ(logPath, log.GetLogPath());
    if (again.regKey)
        RegCloseKey(again.regKey);
    again.regKey = NULL;
}

TEST_F(URLDataDirTest, TakenFolderFallsBackToTheId)
{
    long id = NewId();
    std::string taken = m_userFolder + "movie_" + std::to_string(id) + "\\";
    _mkdir((m_root.Path() + "DwnlData").c_str());
    _mkdir(m_userFolder.c_str());
    ASSERT_EQ(0, _mkdir(taken.c_str()));
    m_url.set_fileName("get.php?id=77&name=movie.avi");
    ASSERT_EQ(0, m_url.MakeDataDir(id, 0, 0));
    std::string folder = m_userFolder + std::to_string(id) + "\\";
    EXPECT_EQ(folder, m_url.localPath);
    EXPECT_EQ(folder + std::to_string(id) + ".avi", m_url.localFileName);
    EXPECT_EQ(folder + std::to_string(id) + "_" + std::to_string(id) + ".log", m_log.GetLogPath());

    // Both taken: the id folder is used as it is, silently.
    URL next;
    QvErrorHandler log;
    next.log = &log;
    next.set_fileName("get.php?id=77&name=movie.avi");
    RegDeleteTreeA(HKEY_CURRENT_USER, RecordPath(id).c_str());
    ASSERT_EQ(0, next.MakeDataDir(id, 0, 0));
    EXPECT_EQ(folder, next.localPath);
    if (next.regKey)
        RegCloseKey(next.regKey);
    next.regKey = NULL;
}

TEST_F(URLDataDirTest, MissingTempPathBecomesTheUserDataFolder)
{
    const char* temps[] = {nullptr, "C:\\no\\such\\folder\\"};
    for (const char* temp : temps) {
        SCOPED_TRACE(temp ? temp : "(missing)");
        if (temp)
            WriteSettingString("TempPath", temp);
        else
            RegDeleteValueA(g_orxRegKey, "TempPath");
        long id = NewId();
        URL url;
        url.set_fileName("a.zip");
        ASSERT_EQ(0, url.MakeDataDir(id, 0, 0));
        std::string data = (const char*)g_userDataFolder;
        EXPECT_EQ(data + "DwnlData\\" + UserName() + "\\a_" + std::to_string(id) + "\\", url.localPath);
        EXPECT_EQ(data, (const char*)ReadSettingString("TempPath", ""));
        if (url.regKey)
            RegCloseKey(url.regKey);
        url.regKey = NULL;
    }
}

TEST_F(URLDataDirTest, TempPathWithoutFinalBackslash)
{
    std::string root = m_root.Path();
    root.pop_back();
    WriteSettingString("TempPath", root.c_str());
    long id = NewId();
    m_url.set_fileName("a.zip");
    ASSERT_EQ(0, m_url.MakeDataDir(id, 0, 0));
    EXPECT_EQ(m_userFolder + "a_" + std::to_string(id) + "\\", m_url.localPath);
}

TEST_F(URLDataDirTest, FolderFailureIsReportedAnd30022)
{
    // A file named DwnlData: the folder "exists", nothing can be made inside it.
    orxtest::WriteWholeFile(m_root.File("DwnlData"), "x");
    std::string defaultUser = m_root.Path() + "DwnlData\\default_user\\";
    ASSERT_NE(0, _mkdir(defaultUser.c_str()));
    int expectedError = errno;
    ResetFixedTextsToEnglish();

    std::vector<std::string> boxes;
    UINT flags = 0;
    ScopedMessageBoxHandler handler([&](HWND owner, const char* text, const char* caption, UINT f) {
        EXPECT_EQ(NULL, owner);
        boxes.push_back(std::string(caption) + "|" + text);
        flags = f;
        return IDOK;
    });
    long id = NewId();
    m_url.set_fileName("a.zip");
    EXPECT_EQ(30022, m_url.MakeDataDir(id, 0, 0));
    char text[600];
    std::snprintf(text, sizeof(text), "Cannot create folder %s, error code = %ld\n", defaultUser.c_str(),
                  (long)expectedError);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(std::string("Error|") + text, boxes[0]);
    EXPECT_EQ((UINT)(MB_ICONWARNING | MB_TOPMOST | MB_SETFOREGROUND), flags & ~MB_TYPEMASK);
    std::string globalLog;
    orxtest::ReadWholeFile(std::string((const char*)g_userDataFolder) + "GlobalErrors.log", &globalLog);
    EXPECT_NE(std::string::npos, globalLog.find(text));
    EXPECT_EQ(nullptr, m_url.localPath);
}

TEST_F(URLDataDirTest, GrabberFilesAreNamedByTimeAndCounter)
{
    URL first, second;
    first.set_fileName("page.html");
    second.set_fileName("page.html");
    ASSERT_EQ(0, first.MakeDataDir(0, 3, 7));
    ASSERT_EQ(0, second.MakeDataDir(0, 3, 8));
    std::smatch m1, m2;
    std::string f1 = first.localFileName, f2 = second.localFileName;
    std::regex pattern(std::regex_replace(m_userFolder, std::regex(R"([\\.^$|()\[\]{}*+?])"), R"(\$&)") +
                       R"((\d+)f(\d+)_0\\\d+f\d+)");
    ASSERT_TRUE(std::regex_match(f1, m1, pattern)) << f1;
    ASSERT_TRUE(std::regex_match(f2, m2, pattern)) << f2;
    EXPECT_EQ(std::stol(m1[2]) + 1, std::stol(m2[2]));
    const std::string key = "Software\\OrvexData\\GrabberSts\\Projects\\3\\7\\";
    EXPECT_EQ(f1, ReadSz(key, "LocalFileName"));
    EXPECT_EQ(std::string(first.localPath), ReadSz(key, "LocalPath"));

    URL again;
    ASSERT_EQ(0, again.MakeDataDir(0, 3, 7));
    EXPECT_STREQ(first.localFileName, again.localFileName);
}

TEST_F(URLDataDirTest, LoadLocalNamesNeedsAllThree)
{
    const std::string folder = m_root.Path();
    const struct {
        const char* localPath;
        const char* localFileName;
        const char* logFileName;
        int result;
    } cases[] = {
        {folder.c_str(), "C:\\t\\a.zip", "C:\\t\\a_1.log", 0},
        {nullptr, "C:\\t\\a.zip", "C:\\t\\a_1.log", 1},
        {"C:\\no\\such\\", "C:\\t\\a.zip", "C:\\t\\a_1.log", 1},
        {folder.c_str(), nullptr, "C:\\t\\a_1.log", 1},
        {folder.c_str(), "C:\\t\\a.zip", nullptr, 1},
    };
    for (const auto& c : cases) {
        long id = NewId();
        SCOPED_TRACE(id);
        if (c.localPath)
            WriteSz(RecordPath(id), "LocalPath", c.localPath);
        if (c.localFileName)
            WriteSz(RecordPath(id), "LocalFileName", c.localFileName);
        if (c.logFileName)
            WriteSz(RecordPath(id), "LogFileName", c.logFileName);
        URL url;
        QvErrorHandler log;
        url.log = &log;
        EXPECT_EQ(c.result, url.LoadLocalNamesFromReg(id));
        if (c.result == 0) {
            EXPECT_EQ(folder, url.localPath);
            EXPECT_STREQ("C:\\t\\a.zip", url.localFileName);
            EXPECT_STREQ("C:\\t\\a_1.log", log.GetLogPath());
        }
        if (url.regKey)
            RegCloseKey(url.regKey);
        url.regKey = NULL;
    }
}

struct Record {
    const char* name;
    int id;
    int next;
    DWORD size = 16;  // bytes stored; a chunk record has 16
};

class DeleteFileChunksTest : public URLDataDirTest {
protected:
    // A data folder with the temporary file, part files 1..12 and the given chunk records.
    void Prepare(URL& url, long id, const std::vector<Record>& records)
    {
        url.log = &m_log;
        url.set_fileName("f.bin");
        ASSERT_EQ(0, url.MakeDataDir(id, 0, 0));
        m_temp = url.localFileName;
        orxtest::WriteWholeFile(m_temp, "0123456789");
        for (int n = 1; n <= 12; ++n)
            orxtest::WriteWholeFile(m_temp + std::to_string(n), "x");
        HKEY chList = NULL;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, (RecordPath(id) + "\\ChList").c_str(), 0, NULL, 0,
                                                 KEY_ALL_ACCESS, NULL, &chList, NULL));
        for (const Record& r : records) {
            BYTE data[24] = {};
            std::memcpy(data, &r.id, 4);
            std::memcpy(data + 4, &r.next, 4);
            RegSetValueExA(chList, r.name, 0, REG_NONE, data, r.size);
        }
        RegCloseKey(chList);
    }
    std::string Remaining()
    {
        std::string left;
        for (int n = 1; n <= 12; ++n)
            if (Exists(m_temp + std::to_string(n)))
                left += std::to_string(n) + " ";
        return left;
    }
    std::string LogText()
    {
        std::string text;
        orxtest::ReadWholeFile(m_log.GetLogPath(), &text);
        return text;
    }
    std::string m_temp;
};

TEST_F(DeleteFileChunksTest, FollowsTheChainWithAlternatives)
{
    long id = NewId();
    Prepare(m_url, id, {{"0", 0, 3}, {"3", 3, 5}, {"5", 5, -1}, {"5a", 7, -1}, {"0a", 9, 3}});
    m_url.DeleteFileChunks(id, 0, 0);
    EXPECT_FALSE(Exists(m_temp));
    EXPECT_EQ("1 2 4 6 8 10 11 12 ", Remaining());
    std::string log = LogText();
    EXPECT_NE(std::string::npos, log.find("Deleting temp file " + m_temp + "\n"));
    EXPECT_NE(std::string::npos, log.find("Deleting temp file " + m_temp + "7\n"));
    EXPECT_NE(std::string::npos, log.find("Deleting temp file " + m_temp + "9\n"));
    // The records stay.
    DWORD type = 0;
    std::string data;
    EXPECT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, (RecordPath(id) + "\\ChList").c_str(), "5", &type, &data));
}

TEST_F(DeleteFileChunksTest, DamagedChainsEnd)
{
    const struct {
        const char* what;
        std::vector<Record> records;
        const char* remaining;
        const char* lastLine;
    } cases[] = {
        {"loop", {{"0", 0, 3}, {"3", 3, 5}, {"5", 5, 3}}, "1 2 4 6 7 8 9 10 11 12 ",
         "Chunk records loop at record 3. End deleting.\n"},
        {"back to the head", {{"0", 0, 2}, {"2", 2, 0}}, "1 3 4 5 6 7 8 9 10 11 12 ",
         "Chunk records loop at record 0. End deleting.\n"},
        {"head points at itself", {{"0", 0, 0}}, "1 2 3 4 5 6 7 8 9 10 11 12 ",
         "Chunk records loop at record 0. End deleting.\n"},
        {"missing record", {{"0", 0, 4}}, "1 2 3 4 5 6 7 8 9 10 11 12 ",
         "Error read registry, errCode = 2. End rebuilding.\n"},
        {"record too short", {{"0", 0, 3}, {"3", 3, 5, 12}, {"5", 5, -1}}, "1 2 3 4 5 6 7 8 9 10 11 12 ",
         "Error read registry, errCode = 13. End rebuilding.\n"},
        {"record too long", {{"0", 0, 3}, {"3", 3, 5, 20}, {"5", 5, -1}}, "1 2 3 4 5 6 7 8 9 10 11 12 ",
         "Error read registry, errCode = 13. End rebuilding.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        long id = NewId();
        URL url;
        Prepare(url, id, c.records);
        url.DeleteFileChunks(id, 0, 0);
        if (url.regKey)
            RegCloseKey(url.regKey);
        url.regKey = NULL;
        EXPECT_EQ(c.remaining, Remaining());
        std::string log = LogText();
        ASSERT_GE(log.size(), std::strlen(c.lastLine));
        EXPECT_EQ(c.lastLine, log.substr(log.size() - std::strlen(c.lastLine)));
    }
}

TEST_F(DeleteFileChunksTest, FilesThatCannotBeDeletedAreLogged)
{
    long id = NewId();
    Prepare(m_url, id, {{"0", 0, 3}, {"3", 3, -1}});
    // A folder where part file 3 should be: DeleteFile refuses it.
    ASSERT_TRUE(DeleteFileA((m_temp + "3").c_str()));
    ASSERT_TRUE(CreateDirectoryA((m_temp + "3").c_str(), NULL));
    m_url.DeleteFileChunks(id, 0, 0);
    std::string log = LogText();
    EXPECT_NE(std::string::npos, log.find("Deleting temp file " + m_temp + "\n"));
    EXPECT_NE(std::string::npos, log.find("Could not delete temp file " + m_temp + "3\n"));
    RemoveDirectoryA((m_temp + "3").c_str());
}

TEST_F(DeleteFileChunksTest, WithoutStoredNameOnlyLogs)
{
    long id = NewId();
    m_log.SetLogFileName(m_root.Path().c_str(), "x.y", id);
    m_url.DeleteFileChunks(id, 0, 0);
    std::string text;
    orxtest::ReadWholeFile(m_log.GetLogPath(), &text);
    EXPECT_EQ("Can not find in registry old localFileName.\n", text);
}

TEST_F(DeleteFileChunksTest, WithoutIdDeletesTheTemporaryFileOnly)
{
    std::string file = m_root.File("tmp.bin");
    orxtest::WriteWholeFile(file, "x");
    m_url.set_localFileName(file.c_str());
    m_url.DeleteFileChunks(0, 0, 0);
    EXPECT_FALSE(Exists(file));
    m_url.set_localFileName("C:\\");
    m_url.DeleteFileChunks(0, 0, 0);
    EXPECT_TRUE(Exists("C:\\"));
}

TEST_F(DeleteFileChunksTest, GrabberItem)
{
    URL url;
    url.log = &m_log;
    url.set_fileName("x");
    ASSERT_EQ(0, url.MakeDataDir(0, 4, 2));
    std::string temp = url.localFileName;
    orxtest::WriteWholeFile(temp, "x");
    orxtest::WriteWholeFile(temp + "1", "x");
    // Without ChList only the temporary file goes; the item's ChList key is never created.
    url.DeleteFileChunks(0, 4, 2);
    EXPECT_FALSE(Exists(temp));
    EXPECT_TRUE(Exists(temp + "1"));
    HKEY h = NULL;
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\OrvexData\\GrabberSts\\Projects\\4\\2\\ChList", 0,
                                           KEY_READ, &h));
    // A missing item key: nothing happens.
    url.DeleteFileChunks(0, 4, 99);
}

} // namespace
