// tests/urlmodel/QvErrorHandlerTest.cpp
#include "urlmodel/QvErrorHandler.h"
#include "foundation/AppGlobals.h"
#include "platform/mfc/CException.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>
#include <string>
#include <vector>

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

namespace {

// A line that comes again and again is written three more times, then counted; the count goes out
// when another line comes or the last hold ends.  Pieces of one line count as that line.
TEST_F(QvErrorHandlerTest, ARepeatedLineIsWrittenOnceWithItsCount)
{
    const std::string x = "C0:Unknown chunk stream\n";
    const struct {
        const char* name;
        std::vector<std::string> writes;
        std::string expected;
    } cases[] = {
        {"four in a row, all written", {x, x, x, x}, x + x + x + x},
        {"seven, then another line", {x, x, x, x, x, x, x, "end\n"},
         x + x + x + x + "... (repeated 3 more times)\nend\n"},
        {"in two pieces each", {"C0:Unknown ", "chunk stream\n", "C0:Unknown ", "chunk stream\n", "C0:Unknown ",
                                "chunk stream\n", "C0:Unknown ", "chunk stream\n", "C0:Unknown ", "chunk stream\n",
                                "other\n"},
         x + x + x + x + "... (repeated 1 more times)\nother\n"},
        {"one text of several lines", {x + x + x + x + x + x + "last\n"}, x + x + x + x + "... (repeated 2 more times)\nlast\n"},
        {"a line that starts as the repeated one", {x, x, x, x, x, "C0:Unknown type\n"},
         x + x + x + x + "... (repeated 1 more times)\nC0:Unknown type\n"},
        {"blank lines are all written", {"\r\n", "\r\n", "\r\n", "\r\n", "\r\n", "\r\n", "z\n"},
         "\r\n\r\n\r\n\r\n\r\n\r\nz\n"},
        {"a repeat after another line counts again", {x, x, x, x, x, "b\n", x, x},
         x + x + x + x + "... (repeated 1 more times)\nb\n" + x + x},
        {"a line without its end is written at once", {"partial"}, "partial"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QvErrorHandler log;
        const std::string path = m_folder.File(("rep_" + std::to_string(++n) + ".log").c_str());
        log.SetLogPath(path.c_str());
        for (const std::string& w : c.writes)
            EXPECT_EQ(1, log.Write(w.c_str()));
        EXPECT_EQ(c.expected, Read(path));
    }
}

// A peer that makes one line come for every byte it sends: two hundred thousand lines stay a few
// lines, and the count is written when the run lets go of the log.
TEST_F(QvErrorHandlerTest, AFloodOfOneLineStaysSmall)
{
    const std::string x = "C3:A chunk on a stream that never had a header.\n";
    QvErrorHandler log;
    const std::string path = m_folder.File("flood.log");
    log.SetLogPath(path.c_str());
    {
        LogHold hold(&log);
        log.Write("header\n");
        for (int i = 0; i < 200000; ++i)
            log.Write(x.c_str());
        EXPECT_EQ("header\n" + x + x + x + x, Read(path));
    }
    EXPECT_EQ("header\n" + x + x + x + x + "... (repeated 199996 more times)\n", Read(path));
}

// A long line is no repeat (it is never compared), and a deleted log forgets what it counted.
TEST_F(QvErrorHandlerTest, LongLinesAndADeletedLogAreNotCounted)
{
    QvErrorHandler log;
    const std::string path = m_folder.File("long.log");
    log.SetLogPath(path.c_str());
    const std::string longLine = std::string(QvErrorHandler::kLongestRepeated + 1, 'L') + "\n";
    for (int i = 0; i < 6; ++i)
        log.Write(longLine.c_str());
    EXPECT_EQ(6 * longLine.size(), Read(path).size());
    for (int i = 0; i < 6; ++i)
        log.Write("same\n");
    log.DeleteLogFile();
    log.Write("fresh\n");
    EXPECT_EQ("fresh\n", Read(path));
}

// While held, every write of a run goes through the one open file.
TEST_F(QvErrorHandlerTest, AHeldLogIsOpenedOnce)
{
    QvErrorHandler log;
    log.SetLogPath(m_folder.File("once.log").c_str());
    const LONG before = QvErrorHandler::OpensForTests();
    {
        LogHold hold(&log);
        for (int i = 0; i < 50; ++i)
            log.Write(("line " + std::to_string(i) + "\n").c_str());
    }
    EXPECT_EQ(1, QvErrorHandler::OpensForTests() - before);
    log.Write("after\n");
    EXPECT_EQ(2, QvErrorHandler::OpensForTests() - before);
}

} // namespace
