// tests/app/DownloaderCmdLineTest.cpp
#include "app/DownloaderCmdLine.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

DownloaderCmdLine Parse(std::vector<std::string> args)
{
    args.insert(args.begin(), "OrxApp.exe");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    DownloaderCmdLine cmdLine;
    CWinApp::ParseArguments(cmdLine, static_cast<int>(argv.size()), argv.data());
    return cmdLine;
}

struct Expected {
    const char* url;
    const char* folder;
    const char* localName;
    int urlGiven, startQueue, quiet, hangUp, addOnly, exitWhenDone;
};

TEST(DownloaderCmdLineTest, SwitchesAndTheirArguments)
{
    const struct {
        std::vector<std::string> args;
        Expected expected;
    } cases[] = {
        {{"/d", "http://a.example/f.zip"}, {"http://a.example/f.zip", "", "", 1, 0, 0, 0, 0, 0}},
        // Switch and prefix are both compared without case.
        {{"/D", "HTTP://A.EXAMPLE/F.ZIP"}, {"HTTP://A.EXAMPLE/F.ZIP", "", "", 1, 0, 0, 0, 0, 0}},
        {{"-d", "https://a.example/"}, {"https://a.example/", "", "", 1, 0, 0, 0, 0, 0}},
        {{"/d", "ftp://a.example/x"}, {"ftp://a.example/x", "", "", 1, 0, 0, 0, 0, 0}},
        {{"/d", "mms://a.example/x"}, {"mms://a.example/x", "", "", 1, 0, 0, 0, 0, 0}},
        {{"/d", "rtmp://a.example/live"}, {"rtmp://a.example/live", "", "", 1, 0, 0, 0, 0, 0}},
        // Another scheme is dropped, but /d was seen.
        {{"/d", "file://c:/x"}, {"", "", "", 1, 0, 0, 0, 0, 0}},
        // A switch in place of the argument cancels it and is itself ignored.
        {{"/d", "/s"}, {"", "", "", 1, 0, 0, 0, 0, 0}},
        {{"/d", "/s", "http://a.example/"}, {"", "", "", 1, 0, 0, 0, 0, 0}},
        {{"/p", "C:\\Down loads", "/f", "name.zip", "/d", "http://a.example/"},
         {"http://a.example/", "C:\\Down loads", "name.zip", 1, 0, 0, 0, 0, 0}},
        {{"/s", "/n", "/h", "/a", "/q"}, {"", "", "", 0, 1, 1, 1, 1, 1}},
        {{"/d", "http://a.example/", "/s"}, {"http://a.example/", "", "", 1, 1, 0, 0, 0, 0}},
        // A plain parameter with nothing pending, and unknown switches, change nothing.
        {{"http://a.example/", "/x", "/dd"}, {"", "", "", 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        std::string trace;
        for (const std::string& a : c.args)
            trace += a + " ";
        SCOPED_TRACE(trace);
        DownloaderCmdLine cmd = Parse(c.args);
        EXPECT_STREQ(c.expected.url, cmd.url);
        EXPECT_STREQ(c.expected.folder, cmd.folder);
        EXPECT_STREQ(c.expected.localName, cmd.localName);
        EXPECT_EQ(c.expected.urlGiven, cmd.urlGiven);
        EXPECT_EQ(c.expected.startQueue, cmd.startQueue);
        EXPECT_EQ(c.expected.quiet, cmd.quiet);
        EXPECT_EQ(c.expected.hangUp, cmd.hangUpWhenDone);
        EXPECT_EQ(c.expected.addOnly, cmd.addOnly);
        EXPECT_EQ(c.expected.exitWhenDone, cmd.exitWhenDone);
        EXPECT_EQ(0, cmd.pendingArgument);
    }
}

TEST(DownloaderCmdLineTest, AnArgumentStillPendingAtTheEndFillsNothing)
{
    DownloaderCmdLine cmd = Parse({"/s", "/p"});
    EXPECT_EQ(2, cmd.pendingArgument);
    EXPECT_STREQ("", cmd.folder);
    EXPECT_EQ(1, cmd.startQueue);
}

TEST(DownloaderCmdLineTest, InstallerAndStartFlags)
{
    const struct {
        const char* name;
        BYTE DownloaderCmdLine::*flag;
    } flags[] = {
        {"/download", &DownloaderCmdLine::download},   {"/ONBOOT", &DownloaderCmdLine::onBoot},
        {"/rtr", &DownloaderCmdLine::installerRun},    {"/forcerbt", &DownloaderCmdLine::forceReboot},
        {"/rbmsg", &DownloaderCmdLine::rebootPrompt},  {"/isupdt", &DownloaderCmdLine::installedIsUpdate},
        {"-Embedding", &DownloaderCmdLine::embedding},
    };
    for (const auto& f : flags) {
        SCOPED_TRACE(f.name);
        DownloaderCmdLine cmd = Parse({f.name});
        EXPECT_EQ(1, cmd.*(f.flag));
        EXPECT_EQ(0, cmd.urlGiven);
    }
}

} // namespace

namespace {

// The folder and the name as they were given, wide; the folder made absolute against the current
// folder, so that it means the same to the instance it is handed to.
TEST(DownloaderCmdLineTest, WideFolderAndNameTheFolderMadeAbsolute)
{
    wchar_t current[MAX_PATH] = L"";
    GetCurrentDirectoryW(MAX_PATH, current);
    std::wstring here(current);
    if (here.back() != L'\\')
        here += L'\\';
    const std::wstring cyrillic = L"\x041F\x0440\x043E\x0433";
    const struct {
        std::vector<std::wstring> args;
        std::wstring folder, name;
    } cases[] = {
        {{L"/d", L"http://a.example/f.zip", L"/p", L"sub\\dir", L"/f", cyrillic + L".zip"}, here + L"sub\\dir",
         cyrillic + L".zip"},
        {{L"/p", L"C:\\" + cyrillic}, L"C:\\" + cyrillic, L""},
        {{L"/P", L"..\\up"}, std::wstring(), L""},  // filled below: the parent of the current folder
        // A switch in place of the argument cancels it, as in the narrow parse.
        {{L"/p", L"/n", L"stray", L"-f", L"name.bin"}, L"", L"name.bin"},
        // One character is no folder to hand over.
        {{L"/p", L"X"}, L"X", L""},
    };
    for (const auto& c : cases) {
        std::vector<const wchar_t*> argv = {L"OrxApp.exe"};
        for (const std::wstring& a : c.args)
            argv.push_back(a.c_str());
        DownloaderCmdLine cmdLine;
        cmdLine.TakeWideArguments(static_cast<int>(argv.size()), argv.data());
        std::wstring folder = c.folder;
        if (c.args[1] == L"..\\up") {
            wchar_t full[MAX_PATH] = L"";
            GetFullPathNameW(L"..\\up", MAX_PATH, full, NULL);
            folder = full;
        }
        EXPECT_TRUE(folder == cmdLine.folderW.GetText()) << c.args.size();
        EXPECT_TRUE(c.name == cmdLine.localNameW.GetText()) << c.args.size();
    }
}

} // namespace
