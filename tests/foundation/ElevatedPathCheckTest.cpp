// tests/foundation/ElevatedPathCheckTest.cpp
#include "foundation/ElevatedPathCheck.h"
#include <gtest/gtest.h>
#include <string>

namespace {

struct PathCase {
    const wchar_t* path;
    bool accepted;
    const char* why;
};

const PathCase kCases[] = {
    {L"C:\\Program Files\\Orvex\\file.zip", true, "plain drive path"},
    {L"c:\\Program Files\\Orvex\\", true, "one final backslash"},
    {L"D:\\", true, "drive root"},
    {L"C:\\Program Files\\ leading blank ok", true, "leading blank is a real name"},
    {L"C:\\a\\file.name.with.dots", true, "dots inside a name"},
    {L"C:\\a\\...x", true, "dots that begin a name"},
    {L"C:\\Program Files\\\x4E2D\x6587.txt", true, "non-ANSI characters"},
    {L"\\\\server\\share\\folder\\file.bin", true, "network share"},
    {L"\\\\server\\share", true, "share itself"},
    {L"C:\\a\\console.txt", true, "CON only as a whole stem"},
    {L"C:\\a\\COM10", true, "COM10 is no device"},
    {L"C:\\a\\nul_file", true, "NUL only as a whole stem"},

    {L"", false, "empty"},
    {L"file.zip", false, "relative"},
    {L"Program Files\\x", false, "relative folder"},
    {L"\\Program Files\\x", false, "rooted without drive"},
    {L"C:Program Files\\x", false, "drive-relative"},
    {L"C:\\Program Files\\..\\Windows\\x.dll", false, "parent component"},
    {L"C:\\Program Files\\Orvex\\..", false, "parent at the end"},
    {L"C:\\Program Files\\.\\x", false, "current-folder component"},
    {L"C:\\Program Files\\\\x", false, "empty component"},
    {L"C:\\Program Files\\x\\\\", false, "two final backslashes"},
    {L"C:\\Program Files/x", false, "forward slash"},
    {L"C:/Program Files/x", false, "forward slashes only"},
    {L"\\\\?\\C:\\Windows\\x", false, "long-path prefix"},
    {L"\\\\?\\UNC\\server\\share\\x", false, "long UNC prefix"},
    {L"\\\\.\\PhysicalDrive0", false, "device namespace"},
    {L"\\\\.\\C:\\x", false, "device namespace drive"},
    {L"\\??\\C:\\x", false, "object manager prefix"},
    {L"C:\\a\\file.txt:stream", false, "alternate stream"},
    {L"C:\\a\\file.txt::$DATA", false, "default stream syntax"},
    {L"C:\\a\\NUL", false, "device name"},
    {L"C:\\a\\con.txt", false, "device name with extension"},
    {L"C:\\a\\Aux .log", false, "device name with blank before the dot"},
    {L"C:\\a\\COM1", false, "COM port"},
    {L"C:\\a\\lpt9.zip", false, "LPT port"},
    {L"C:\\a\\COM\x00B9", false, "COM port with superscript digit"},
    {L"C:\\a\\CONOUT$", false, "console output"},
    {L"C:\\a\\b.", false, "trailing dot"},
    {L"C:\\a\\b \\c", false, "trailing blank"},
    {L"C:\\a\\*.txt", false, "wildcard"},
    {L"C:\\a\\b?c", false, "question mark"},
    {L"C:\\a\\b\"c", false, "quote"},
    {L"C:\\a\\b<c>", false, "angle brackets"},
    {L"C:\\a\\b|c", false, "pipe"},
    {L"C:\\a\\b\tc", false, "control character"},
    {L"\\\\server", false, "server without share"},
    {L"\\\\server\\", false, "server with empty share"},
    {L"\\\\\\share\\x", false, "empty server"},
    {L"\\\\..\\share\\x", false, "parent as server"},
};

TEST(ElevatedPathCheckTest, AcceptsOnlyAbsoluteCanonicalPaths)
{
    for (const PathCase& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(c.accepted, IsAcceptableElevatedPath(c.path));
    }
    EXPECT_FALSE(IsAcceptableElevatedPath(NULL));
}

TEST(ElevatedPathCheckTest, RefusesPathsBeyondTheLongestSystemPath)
{
    std::wstring longPath = L"C:\\";
    while (longPath.size() < 32767)
        longPath += L"abcdefgh\\";
    longPath += L"x";
    EXPECT_FALSE(IsAcceptableElevatedPath(longPath.c_str()));
    EXPECT_TRUE(IsAcceptableElevatedPath(longPath.substr(0, 30000).c_str()));
}

} // namespace
