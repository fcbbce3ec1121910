// tests/grabber_helper/GrabberHlpCmdLineTest.cpp
#include "grabber_helper/GrabberHlpCmdLine.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Splits the way the C run-time does for the helper's own command line (quotes removed), then
// hands each parameter over as CWinApp does.
GrabberHlpCmdLine Parse(std::vector<std::string> args)
{
    GrabberHlpCmdLine line;
    std::vector<char*> argv;
    std::string program = "OrxGrHlp.exe";
    argv.push_back(&program[0]);
    for (std::string& arg : args)
        argv.push_back(&arg[0]);
    CWinApp::ParseArguments(line, static_cast<int>(argv.size()), argv.data());
    return line;
}

TEST(GrabberHlpCmdLine, TheEngineLinesAndTheRulesFillTheFields)
{
    struct Case {
        const char* why;
        std::vector<std::string> args;
        int a;
        long w, fl, i;
        const char *u, *fn, *ct, *cp, *ok;
    } cases[] = {
        {"hidden processing as the engine writes it",
         {"/a", "2", "/w", "1234", "/fl", "3", "/i", "17", "/fn", "C:\\t\\p 1.htm", "/ct", "text/html", "/u",
          "http://h/x"},
         2, 1234, 3, 17, "http://h/x", "C:\\t\\p 1.htm", "text/html", "", ""},
        {"the login page with the language texts",
         {"/a", "1", "/w", "9", "/i", "2000000000", "/fn", "f", "/ct", "t", "/u", "http://h/", "/cp", "Cap", "/lb",
          "Lab", "/ok", "Yes", "/cb", "No"},
         1, 9, 0, 2000000000, "http://h/", "f", "t", "Cap", "Yes"},
        {"any case, '-' as well as '/'", {"-A", "1", "/FL", "2", "-Fn", "F", "/U", "http://a/b"},
         1, 0, 2, 0, "http://a/b", "F", "", "", ""},
        {"an option after an option leaves both unfilled", {"/a", "/w", "5", "/i", "7"}, 2, 0, 0, 7, "", "", "", "",
         ""},
        {"a value with no option before it, and an unknown option, are ignored",
         {"stray", "/x", "8", "/u", "http://h/p"}, 2, 0, 0, 0, "http://h/p", "", "", "", ""},
        {"no number gives 0; leading digits count", {"/w", "abc", "/i", "12abc", "/fl", "+2"}, 2, 0, 2, 12, "", "",
         "", "", ""},
        {"a number past 32 bits gives 0", {"/w", "4294967296", "/i", "99999999999999999999999"}, 2, 0, 0, 0, "", "",
         "", "", ""},
        {"the last option without a value stays unfilled", {"/u", "http://h/q", "/fn"}, 2, 0, 0, 0, "http://h/q", "",
         "", "", ""},
        {"a value that begins with '-' is an option", {"/fl", "-2", "/i", "3"}, 2, 0, 0, 3, "", "", "", "", ""},
        {"a later value replaces an earlier one", {"/a", "1", "/a", "2"}, 2, 0, 0, 0, "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        GrabberHlpCmdLine line = Parse(c.args);
        EXPECT_EQ(c.a, line.a);
        EXPECT_EQ(c.w, line.w);
        EXPECT_EQ(c.fl, line.fl);
        EXPECT_EQ(c.i, line.i);
        EXPECT_STREQ(c.u, line.u);
        EXPECT_STREQ(c.fn, line.fn);
        EXPECT_STREQ(c.ct, line.ct);
        EXPECT_STREQ(c.cp, line.cp);
        EXPECT_STREQ(c.ok, line.ok);
    }
}

} // namespace
