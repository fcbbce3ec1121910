// tests/foundation/GlobalErrorLogTest.cpp
#include "foundation/GlobalErrorLog.h"
#include "foundation/TestHooks.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// 2026-12-20 13:10:08 UTC, 7 ms.
void FixedClock(time_t* seconds, unsigned short* millis)
{
    *seconds = 1797772208;
    *millis = 7;
}

ORX_TEST_CHILD(CrashWithLogger)
{
    SetErrorLogClock(FixedClock);
    _putenv("TZ=UTC0");
    _tzset();
    g_userDataFolder = orxtest::ChildArgument().c_str();
    InstallCrashLogger();
    RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, NULL);
    return 0;
}

std::string ExeFolder()
{
    char path[MAX_PATH];
    GetModuleFileNameA(NULL, path, MAX_PATH);
    std::string s = path;
    return s.substr(0, s.rfind('\\') + 1);
}

class GlobalErrorLogTest : public testing::Test {
protected:
    void SetUp() override
    {
        _putenv("TZ=UTC0");
        _tzset();
        SetErrorLogClock(FixedClock);
        m_savedDataFolder = g_userDataFolder;
        g_userDataFolder = m_folder.Path().c_str();
    }
    void TearDown() override
    {
        SetErrorLogClock(nullptr);
        g_userDataFolder = m_savedDataFolder;
    }
    std::string LogText()
    {
        std::string data;
        orxtest::ReadWholeFile(m_folder.File("GlobalErrors.log"), &data);
        return data;
    }
    orxtest::ScratchFolder m_folder{"gel"};
    CString m_savedDataFolder;
};

TEST_F(GlobalErrorLogTest, HeaderIsExactAndMessagesAppend)
{
    GlobalErrorLog log;
    EXPECT_EQ(std::string(log.GetPath()), m_folder.File("GlobalErrors.log"));
    log.Write("Unknown error during CDownloaderDlg::OnPaint()\n", 1);
    log.Write("second", 0);
    log.Write(" third\r\n", 0);
    GlobalErrorLog().Write("CreateMutex() failed, errCode = 5\n", 1);

    EXPECT_EQ(LogText(),
              "\nv 6.05b8, Time: Dec 20 13:10:08.7 2026\n"
              "Unknown error during CDownloaderDlg::OnPaint()\n"
              "second third\r\n"
              "\nv 6.05b8, Time: Dec 20 13:10:08.7 2026\n"
              "CreateMutex() failed, errCode = 5\n");
}

TEST_F(GlobalErrorLogTest, MillisecondsHaveNoLeadingZeros)
{
    SetErrorLogClock([](time_t* s, unsigned short* ms) { *s = 1797772208; *ms = 120; });
    GlobalErrorLog().Write("x", 1);
    EXPECT_EQ(LogText(), "\nv 6.05b8, Time: Dec 20 13:10:08.120 2026\nx");
}

TEST_F(GlobalErrorLogTest, UnknownDataFolderFallsBackToTheProgramFolder)
{
    g_userDataFolder.Empty();
    GlobalErrorLog log;
    EXPECT_EQ(std::string(log.GetPath()), ExeFolder() + "GlobalErrors.log");
}

TEST_F(GlobalErrorLogTest, UnwritableFolderDropsTheMessageQuietly)
{
    g_userDataFolder = "Z:\\no\\such\\folder\\";
    GlobalErrorLog log;
    EXPECT_EQ(log.Write("lost", 1), 0);
}

// A data folder so long that "GlobalErrors.log" no longer fits in the path: nothing is written,
// neither to a file with a cut name nor anywhere else.
TEST_F(GlobalErrorLogTest, NameThatDoesNotFitWritesNothing)
{
    std::string folder = m_folder.Path();
    while (folder.size() < 246)
        folder += "d";
    folder += "\\";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), NULL));
    ASSERT_GT(folder.size() + std::strlen("GlobalErrors.log"), 259u);
    g_userDataFolder = folder.c_str();
    GlobalErrorLog log;
    EXPECT_STREQ("", log.GetPath());
    EXPECT_EQ(0, log.Write("lost", 1));
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    ASSERT_NE(INVALID_HANDLE_VALUE, search);
    int files = 0;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            ++files;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    EXPECT_EQ(0, files);
}

TEST_F(GlobalErrorLogTest, UnknownErrorGoesToTheProgramFolderInTextMode)
{
    std::string path = ExeFolder() + "GlobalErrors.log";
    std::string before;
    orxtest::ReadWholeFile(path, &before);
    LogUnknownError("CAboutDlg::OnCancel()");
    std::string after;
    ASSERT_TRUE(orxtest::ReadWholeFile(path, &after));
    ASSERT_GE(after.size(), before.size());
    std::string added = after.substr(before.size());
    EXPECT_EQ(added, std::string("Time: Dec 20 13:10:08.7 2026\r\n ") + GetFixedText(20354) +
                         " CAboutDlg::OnCancel().\r\n\r\n");
    EXPECT_EQ(LogText(), "");  // the data folder's log is untouched
}

TEST_F(GlobalErrorLogTest, CrashLeavesOneLineInTheLog)
{
    long code = orxtest::RunChild("CrashWithLogger", m_folder.Path());
    EXPECT_EQ(code, static_cast<long>(EXCEPTION_ACCESS_VIOLATION));
    std::string text = LogText();
    EXPECT_EQ(text.find("\nv 6.05b8, Time: Dec 20 13:10:08.7 2026\nUnhandled exception 0xC0000005 at 0x"), 0u)
        << text;
    EXPECT_NE(text.find(", the program ends\r\n"), std::string::npos) << text;
}

} // namespace
