// tests/options/HelpViewerTest.cpp
// Which help file opens, by its full path, and what is offered when it is missing.
#include "options/HelpViewer.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "foundation/LanguageManager.h"
#include "platform/MessageBoxSeam.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <psapi.h>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> g_events;
bool g_downloadSucceeds = false;

void RecordOpen(HWND owner, const char* path, bool oldStyle, DWORD context)
{
    EXPECT_EQ(GetDesktopWindow(), owner);
    g_events.push_back(std::string(oldStyle ? "winhelp " + std::to_string(context) + " " : "open ") + path);
}

bool RecordDownload(HWND, const char* question, const char* serverFolder, const char* fileName, const char* localPath)
{
    std::string id = question;
    for (int text : {20233, 20234, 20622, 20782})
        if (question == std::string(GetFixedText(text)))
            id = std::to_string(text);
    g_events.push_back(std::string("ask ") + id +
                       " " + serverFolder + fileName + " > " + localPath);
    if (g_downloadSucceeds)
        orxtest::WriteWholeFile(localPath, "chm");
    return g_downloadSucceeds;
}

class HelpViewerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        previousFolder = g_programFolder;
        previousKnown = g_programFolderKnown;
        previousInUse = g_languageManager.languageFileInUse;
        previousHelp = g_languageManager.helpFile;
        g_programFolder = program.Path().c_str();
        g_programFolderKnown = true;
        HelpViewer::SetOpenerForTests(&RecordOpen);
        HelpViewer::SetHelpFileDownloader(&RecordDownload);
        g_events.clear();
    }
    void TearDown() override
    {
        HelpViewer::SetOpenerForTests(nullptr);
        HelpViewer::SetHelpFileDownloader(nullptr);
        g_programFolder = previousFolder;
        g_programFolderKnown = previousKnown;
        g_languageManager.languageFileInUse = previousInUse;
        g_languageManager.helpFile = previousHelp;
    }

    orxtest::ScratchFolder program{"helpprogram"};
    orxtest::ScratchFolder language{"helplanguage"};
    CString previousFolder, previousHelp;
    bool previousKnown = false;
    BOOL previousInUse = FALSE;
};

TEST_F(HelpViewerTest, MainHelpFileByTopicContextOrDownload)
{
    const std::string p = program.Path();
    // A language file names its help file; it is taken by its bare name in the Languages folder.
    const std::string named = language.File("deutsch.chm");
    const std::string own = p + "Languages\\deutsch.chm";
    CreateDirectoryA((p + "Languages").c_str(), NULL);
    const struct {
        const char* why;
        bool chm, hlp, languageInUse, ownExists;
        std::string languageFile;
        bool downloadSucceeds;
        DWORD context;
        const char* topic;
        std::vector<std::string> events;
    } cases[] = {
        {"topic of the program's file", true, false, false, false, "", false, 10, "AboutD.htm",
         {"open " + p + "orxapp.chm::/AboutD.htm"}},
        {"start page", true, false, false, false, "", false, 1, nullptr, {"open " + p + "orxapp.chm"}},
        {"old-style file by context", false, true, false, false, "", false, 12, "Update.htm",
         {"winhelp 12 " + p + "orxapp.hlp"}},
        {"missing: offered, declined", false, false, false, false, "", false, 1, nullptr,
         {"ask 20234 /data/v4/orxapp.chm > " + p + "orxapp.chm"}},
        {"missing: downloaded and opened", false, false, false, false, "", true, 9, "Options.htm",
         {"ask 20234 /data/v4/orxapp.chm > " + p + "orxapp.chm", "open " + p + "orxapp.chm::/Options.htm"}},
        {"the language's own file", true, false, true, true, named, false, 1, "x.htm", {"open " + own + "::/x.htm"}},
        {"the language's file missing, declined: the program's", true, false, true, false, named, false, 1, nullptr,
         {"ask 20234 /languages/deutsch.chm > " + own, "open " + p + "orxapp.chm"}},
        {"the language's file missing, downloaded", true, false, true, false, named, true, 1, nullptr,
         {"ask 20234 /languages/deutsch.chm > " + own, "open " + own}},
        {"a bare name goes to the Languages folder too", true, false, true, false, "deutsch.chm", false, 1, nullptr,
         {"ask 20234 /languages/deutsch.chm > " + own, "open " + p + "orxapp.chm"}},
        {"a name that is no plain file name is none", true, false, true, false, "C:\\x\\de utsch.chm", false, 1,
         nullptr, {"open " + p + "orxapp.chm"}},
        {"a language file named but not in use", true, false, false, true, named, false, 1, nullptr,
         {"open " + p + "orxapp.chm"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        DeleteFileA((p + "orxapp.chm").c_str());
        DeleteFileA((p + "orxapp.hlp").c_str());
        DeleteFileA(own.c_str());
        if (c.chm)
            orxtest::WriteWholeFile(p + "orxapp.chm", "chm");
        if (c.hlp)
            orxtest::WriteWholeFile(p + "orxapp.hlp", "hlp");
        if (c.ownExists)
            orxtest::WriteWholeFile(own, "chm");
        // Files at the named path and of the bare name in the current folder must never be taken.
        orxtest::WriteWholeFile(named, "planted");
        orxtest::WriteWholeFile("deutsch.chm", "planted");
        g_languageManager.languageFileInUse = c.languageInUse;
        g_languageManager.helpFile = c.languageFile.c_str();
        g_downloadSucceeds = c.downloadSucceeds;
        g_events.clear();
        HelpViewer(NULL).ShowTopic(c.context, c.topic);
        EXPECT_EQ(c.events, g_events);
        DeleteFileA("deutsch.chm");
        DeleteFileA(named.c_str());
    }
}

// The four help files: which default, which old-style file, which question.
TEST_F(HelpViewerTest, EachHelpFileHasItsDefaultOldStyleFileAndQuestion)
{
    const std::string p = program.Path();
    const struct {
        const char* why;
        void (*show)();
        const char* existing;
        std::vector<std::string> events;
    } cases[] = {
        {"grabber topic", [] { HelpViewer(NULL).ShowGrabberTopic("action.html"); }, "grabber.chm",
         {"open " + p + "grabber.chm::/action.html"}},
        {"grabber help missing: no old-style file, offered", [] { HelpViewer(NULL).ShowGrabberTopic("action.html"); },
         "grabber.hlp", {"ask 20622 /data/v4/grabber.chm > " + p + "grabber.chm"}},
        {"tutorial", [] { HelpViewer(NULL).ShowTutorials(); }, "tutor.chm", {"open " + p + "tutor.chm"}},
        {"tutorial: the old-style file by context 1", [] { HelpViewer(NULL).ShowTutorials(); }, "tutor.hlp",
         {"winhelp 1 " + p + "tutor.hlp"}},
        {"tutorial missing: offered", [] { HelpViewer(NULL).ShowTutorials(); }, nullptr,
         {"ask 20233 /data/v4/tutor.chm > " + p + "tutor.chm"}},
        {"main help missing while only the grabber's is there", [] { HelpViewer(NULL).ShowTopic(12, "Update.htm"); },
         "grabber.chm", {"ask 20234 /data/v4/orxapp.chm > " + p + "orxapp.chm"}},
    };
    g_languageManager.languageFileInUse = FALSE;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        for (const char* name : {"grabber.chm", "grabber.hlp", "tutor.chm", "tutor.hlp", "orxapp.chm"})
            DeleteFileA((p + name).c_str());
        if (c.existing)
            orxtest::WriteWholeFile(p + c.existing, "help");
        g_downloadSucceeds = false;
        g_events.clear();
        c.show();
        EXPECT_EQ(c.events, g_events);
    }
}

TEST_F(HelpViewerTest, SchedulerTopicHasNoOldStyleFile)
{
    const std::string p = program.Path();
    orxtest::WriteWholeFile(p + "scheduler.hlp", "hlp");
    HelpViewer(NULL).ShowSchedulerTopic("scheduler.htm");
    EXPECT_EQ(std::vector<std::string>{"ask 20782 /data/v4/scheduler.chm > " + p + "scheduler.chm"}, g_events);
    g_events.clear();
    orxtest::WriteWholeFile(p + "scheduler.chm", "chm");
    HelpViewer(NULL).ShowSchedulerTopic("Orx_queues.htm");
    EXPECT_EQ(std::vector<std::string>{"open " + p + "scheduler.chm::/Orx_queues.htm"}, g_events);
}

// Until the component download is installed, the offer is the question alone.
TEST_F(HelpViewerTest, WithoutTheComponentDownloadTheOfferIsAskedAndNothingOpens)
{
    HelpViewer::SetHelpFileDownloader(nullptr);
    std::vector<std::string> asked;
    ScopedMessageBoxHandler answer([&](HWND, const char* text, const char*, UINT flags) {
        asked.push_back(text);
        EXPECT_EQ((UINT)(MB_YESNO | MB_ICONQUESTION), flags);
        return IDYES;
    });
    HelpViewer(NULL).ShowTopic(1, nullptr);
    EXPECT_EQ(std::vector<std::string>{GetFixedText(20234)}, asked);
    EXPECT_TRUE(g_events.empty());
}

// The help files built beside this test (tests/options/CMakeLists.txt).
std::string HelpFixture(const char* kind)
{
    char self[MAX_PATH];
    GetModuleFileNameA(NULL, self, MAX_PATH);
    std::string path(self);
    path.resize(path.rfind('\\') + 1);
    return path + "options\\help_fixtures\\" + kind + "\\orxapp.chm";
}

struct ViewerSearch {
    const char* title;
    HWND found;
};

BOOL CALLBACK TakeViewer(HWND w, LPARAM p)
{
    ViewerSearch* s = reinterpret_cast<ViewerSearch*>(p);
    DWORD process = 0;
    char title[128] = "";
    GetWindowThreadProcessId(w, &process);
    GetWindowTextA(w, title, sizeof(title));
    if (process == GetCurrentProcessId() && std::string(title) == s->title) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

HWND FindViewer(const char* title)
{
    ViewerSearch search = {title, NULL};
    EnumWindows(&TakeViewer, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The real viewer: HTML Help from the system folder shows the program folder's file, never the
// file of the same name in the current folder.
TEST_F(HelpViewerTest, TheSystemsViewerShowsTheProgramFoldersFile)
{
    if (GetFileAttributesA(HelpFixture("program").c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "no CHM compiler (chmcmd) at build time";
    HelpViewer::SetOpenerForTests(nullptr);
    ASSERT_TRUE(CopyFileA(HelpFixture("program").c_str(), program.File("orxapp.chm").c_str(), FALSE));
    char previousCurrent[MAX_PATH] = "";
    GetCurrentDirectoryA(MAX_PATH, previousCurrent);
    ASSERT_TRUE(CopyFileA(HelpFixture("planted").c_str(), language.File("orxapp.chm").c_str(), FALSE));
    ASSERT_TRUE(SetCurrentDirectoryA(language.Path().c_str()));
    g_languageManager.languageFileInUse = FALSE;

    HelpViewer(NULL).ShowTopic(1, nullptr);
    SetCurrentDirectoryA(previousCurrent);

    HWND viewer = FindViewer("program help");
    EXPECT_TRUE(viewer != NULL);
    EXPECT_TRUE(FindViewer("planted help") == NULL);
    HMODULE library = GetModuleHandleA("hhctrl.ocx");
    ASSERT_TRUE(library != NULL);
    char loaded[MAX_PATH] = "", system[MAX_PATH] = "";
    GetModuleFileNameA(library, loaded, MAX_PATH);
    GetSystemDirectoryA(system, MAX_PATH);
    EXPECT_EQ(0, lstrcmpiA(loaded, (std::string(system) + "\\hhctrl.ocx").c_str()));
    if (viewer)
        DestroyWindow(viewer);
}

std::string ProcessImage(DWORD processId)
{
    char image[MAX_PATH] = "";
    DWORD size = MAX_PATH;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (process) {
        QueryFullProcessImageNameA(process, 0, image, &size);
        CloseHandle(process);
    }
    return image;
}

// The old-style file goes to the WinHelp viewer of the Windows folder, never to a program of that
// name in the current folder.  The viewer cannot read this file and would keep the request open
// with its complaint: a thread notes the viewer's program and ends it.
TEST_F(HelpViewerTest, TheOldStyleViewerRunsFromTheWindowsFolder)
{
    ASSERT_TRUE(FindWindowA("MS_WINHELP", NULL) == NULL) << "a viewer left by another run";
    HelpViewer::SetOpenerForTests(nullptr);
    orxtest::WriteWholeFile(program.File("orxapp.hlp"), "hlp");
    char system[MAX_PATH] = "", windows[MAX_PATH] = "", previousCurrent[MAX_PATH] = "";
    GetSystemDirectoryA(system, MAX_PATH);
    GetWindowsDirectoryA(windows, MAX_PATH);
    GetCurrentDirectoryA(MAX_PATH, previousCurrent);
    // Any program planted under the viewer's name.
    ASSERT_TRUE(CopyFileA((std::string(system) + "\\cmd.exe").c_str(), language.File("winhlp32.exe").c_str(), FALSE));
    ASSERT_TRUE(SetCurrentDirectoryA(language.Path().c_str()));
    g_languageManager.languageFileInUse = FALSE;

    std::string image;
    HANDLE stop = CreateEventA(NULL, TRUE, FALSE, NULL);
    std::thread ender([&] {
        for (DWORD start = GetTickCount();
             GetTickCount() - start < 30000 && WaitForSingleObject(stop, 20) == WAIT_TIMEOUT;) {
            HWND viewer = FindWindowA("MS_WINHELP", NULL);
            DWORD processId = 0;
            if (!viewer || !GetWindowThreadProcessId(viewer, &processId))
                continue;
            image = ProcessImage(processId);
            HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, processId);
            if (process) {
                TerminateProcess(process, 0);
                WaitForSingleObject(process, 10000);
                CloseHandle(process);
            }
            return;
        }
    });
    HelpViewer(NULL).ShowTopic(12, "Update.htm");
    SetEvent(stop);
    ender.join();
    CloseHandle(stop);
    SetCurrentDirectoryA(previousCurrent);
    EXPECT_EQ(0, lstrcmpiA((std::string(windows) + "\\winhlp32.exe").c_str(), image.c_str()));
}

} // namespace
