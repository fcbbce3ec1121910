// tests/urlmodel/QvErrorHandlerTest.cpp
#include "urlmodel/QvErrorHandler.h"
#include "foundation/AppGlobals.h"
#include "platform/mfc/CException.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>
#include <string>

namespace {

class QvErrorHandlerTest : public testing::Test {
protected:
    std::string Read(const std::string& path)
    {
        std::string data;
        orxtest::ReadWholeFile(path, &data);
        return data;
    }
    orxtest::ScratchFolder m_folder{"qvlog"};
};

TEST_F(QvErrorHandlerTest, LogFileNameFromFileNameAndId)
{
    const struct {
        std::string fileName;
        long id;
        std::string expected;
    } cases[] = {
        {"report.final.pdf", 12, "report_12.log"},
        {"README", 7, "log_7.log"},
        {".htaccess", 3, "log_3.log"},
        {"", 4, "log_4.log"},
        {"a.zip", 2147483647L, "a_2147483647.log"},
        {std::string(40, 'n') + ".zip", 8, std::string(30, 'n') + "_8.log"},
        {std::string(30, 'k') + ".zip", 9, std::string(30, 'k') + "_9.log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        QvErrorHandler log;
        log.SetLogFileName(m_folder.Path().c_str(), c.fileName.c_str(), c.id);
        EXPECT_EQ(m_folder.Path() + c.expected, log.GetLogPath());
    }
}

TEST_F(QvErrorHandlerTest, NullFileNameIsNamedLog)
{
    QvErrorHandler log;
    log.SetLogFileName(m_folder.Path().c_str(), nullptr, 5);
    EXPECT_EQ(m_folder.Path() + "log_5.log", log.GetLogPath());
}

TEST_F(QvErrorHandlerTest, PathThatDoesNotFitTurnsLoggingOff)
{
    QvErrorHandler log;
    std::string folder = "C:\\" + std::string(510, 'f') + "\\";
    log.SetLogFileName(folder.c_str(), "a.zip", 1);
    EXPECT_STREQ("", log.GetLogPath());
    EXPECT_EQ(0, log.Write("x"));
}

TEST_F(QvErrorHandlerTest, WritesAppendBytesUnchanged)
{
    QvErrorHandler log;
    log.SetLogFileName(m_folder.Path().c_str(), "file.bin", 1);
    EXPECT_EQ(1, log.Write("GET / HTTP/1.1\r\n"));
    EXPECT_EQ(1, log.Write("C2:line\n"));
    log.WriteLoginLine("bob");
    EXPECT_EQ("GET / HTTP/1.1\r\nC2:line\n\nUser : bob, password : xxx\n", Read(m_folder.File("file_1.log")));
}

TEST_F(QvErrorHandlerTest, NothingHappensWithoutPathOrFile)
{
    QvErrorHandler log;
    EXPECT_EQ(0, log.Write("dropped\n"));
    log.DeleteLogFile();
    // A folder that does not exist drops the text too.
    log.SetLogFileName((m_folder.Path() + "missing\\").c_str(), "a.b", 1);
    EXPECT_EQ(0, log.Write("dropped\n"));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(log.GetLogPath()));
}

TEST_F(QvErrorHandlerTest, DeleteLogFileRemovesIt)
{
    QvErrorHandler log;
    log.SetLogFileName(m_folder.Path().c_str(), "x.y", 3);
    log.Write("a\n");
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(log.GetLogPath()));
    log.DeleteLogFile();
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(log.GetLogPath()));
}

TEST_F(QvErrorHandlerTest, StoredPathIsTakenAsItIs)
{
    QvErrorHandler log;
    std::string path = m_folder.File("kept_5.log");
    log.SetLogPath(path.c_str());
    log.Write("z");
    EXPECT_EQ("z", Read(path));
    log.SetLogPath(nullptr);
    EXPECT_STREQ("", log.GetLogPath());
}

TEST_F(QvErrorHandlerTest, LogMessageWritesTheExceptionTextAndDeletesIt)
{
    QvErrorHandler log;
    log.SetLogFileName(m_folder.Path().c_str(), "e.txt", 1);
    log.LogMessage(new CMemoryException, "Session::getFile()");
    char message[256] = "";
    CMemoryException probe(FALSE);
    probe.GetErrorMessage(message, sizeof(message));
    EXPECT_EQ(std::string("Exception during call to Session::getFile():\n") + message + "\n",
              Read(m_folder.File("e_1.log")));
}

TEST_F(QvErrorHandlerTest, LogMessageWithoutPathStillDeletesTheException)
{
    // A stack object survives Delete(); a heap one must not leak or crash.
    QvErrorHandler log;
    log.LogMessage(new CMemoryException, "f()");
    log.LogMessage(nullptr, "f()");
    SUCCEED();
}

TEST_F(QvErrorHandlerTest, ExitMessageIsACopy)
{
    QvErrorHandler log;
    char text[] = "Download complete";
    EXPECT_EQ((int)sizeof(text), log.SetExitMessage(text));
    text[0] = 'X';
    EXPECT_STREQ("Download complete", log.GetExitMessage());
    EXPECT_EQ(2, log.SetExitMessage("b"));
    EXPECT_STREQ("b", log.GetExitMessage());
    log.FreeExitMessage();
    EXPECT_EQ(nullptr, log.GetExitMessage());
    EXPECT_EQ(0, log.SetExitMessage(nullptr));
    EXPECT_EQ(nullptr, log.GetExitMessage());
}

} // namespace

namespace {

// A transfer holds the log open: each text is in the file as soon as the call returns, a new path
// takes the next text, a delete goes through, and two holds end only with the second release.
TEST_F(QvErrorHandlerTest, AHeldLogIsWholeAfterEveryWriteAndFollowsItsPath)
{
    QvErrorHandler log;
    const std::string first = m_folder.File("held_1.log"), second = m_folder.File("held_2.log");
    log.SetLogPath(first.c_str());
    {
        LogHold outer(&log);
        LogHold inner(&log);
        EXPECT_EQ(1, log.Write("one\n"));
        EXPECT_EQ("one\n", Read(first));
        EXPECT_EQ(1, log.Write("two\n"));
        EXPECT_EQ("one\ntwo\n", Read(first));
        log.SetLogPath(second.c_str());
        EXPECT_EQ(1, log.Write("three\n"));
        EXPECT_EQ("one\ntwo\n", Read(first));
        EXPECT_EQ("three\n", Read(second));
        log.DeleteLogFile();
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(second.c_str()));
        EXPECT_EQ(1, log.Write("four\n"));
        EXPECT_EQ("four\n", Read(second));
    }
    // Released: the file is closed, so it can be replaced and removed as any file.
    EXPECT_TRUE(DeleteFileA(second.c_str()));
    EXPECT_TRUE(MoveFileA(first.c_str(), second.c_str()));
    EXPECT_EQ(1, log.Write("five\n"));
    EXPECT_EQ("one\ntwo\nfive\n", Read(second));
    LogHold none(nullptr);
}

} // namespace
