// tests/grabber/engine/GrCrawlKillTest.cpp
// A crawl killed while its files download, then its project loaded: the project as it was saved,
// and every file the store calls downloaded whole at its save name.
#include "foundation/SettingsKey.h"
#include "tests/grabber/engine/GrCrawlTestSupport.h"
#include "tests/support/ChildProcess.h"
#include <sstream>
#include <string>
#include <vector>

namespace {

const char kFilesTaken[] = "Local\\OrxGrCrawlKillTest";

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

// The wizard and site window of the child: the site window's link tree file written empty when the
// project is saved; the files taken counted, and the parent told after the second.
LRESULT CALLBACK ChildWizard(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    static int taken = 0;
    if (message == WM_COMMAND && LOWORD(wParam) == Gr::ID_GR_SAVE_TREE && lParam) {
        const std::string tree = std::string(reinterpret_cast<const char*>(lParam)) + "_tvlda.pdb";
        HANDLE file = CreateFileA(tree.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    }
    if (message == WM_COMMAND && LOWORD(wParam) == Gr::ID_GR_ITEM_PROCESSED && ++taken == 2) {
        HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, kFilesTaken);
        if (event) {
            SetEvent(event);
            CloseHandle(event);
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

// argument: parent's registry | scratch folder | start page | project file | save folder
ORX_TEST_CHILD(KilledCrawl)
{
    const std::vector<std::string> a = Split(orxtest::ChildArgument(), '|');
    if (a.size() != 5 || !orxtest::MapCurrentUserTo(a[0]) || !OpenGlobalOrxRegKey())
        return 2;
    ResetFixedTextsToEnglish();
    g_userDataFolder = (a[1] + "data\\").c_str();
    WNDCLASSA wc = {};
    wc.lpszClassName = "GrKilledCrawlWizard";
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpfnWndProc = &ChildWizard;
    RegisterClassA(&wc);
    HWND wizard = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL);
    Gr* gr = new Gr;  // never deleted: the parent ends this process
    if (gr->CrTmpF() != 0)
        return 3;
    gr->wizardWnd = wizard;
    gr->siteWnd = wizard;
    gr->settings.nLevel = 1;
    gr->settings.nEATSTF = 2;
    gr->settings.dwnlAO = 1;
    gr->settings.saveMode = 2;
    gr->settings.usesubf = 0;
    gr->settings.wsaveto = WideString(std::wstring(a[4].begin(), a[4].end()).c_str());
    gr->startingPage = a[2].c_str();
    gr->SetBS();
    std::string start = a[2];
    if (gr->AddLnk(-1, &start[0], "", "", "", 0, 0) != 0)
        return 4;
    gr->Save(a[3].c_str());
    InterlockedExchange(&gr->exploreQueueActive, 1);
    gr->PostQueueProc();
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0)
        DispatchMessageA(&msg);
    return 0;
}

namespace {

class GrCrawlKillTest : public grtest::GrFixture {};

TEST_F(GrCrawlKillTest, KilledMidCrawlLoadsAsSavedWithWholeFiles)
{
    orxtest::NginxPeer nginx(folder.Path());
    nginx.At("= /slow.zip").Directive("limit_rate 64k;");
    ASSERT_TRUE(nginx.PutFile("index.html", "<a href=\"f1.zip\">1</a><a href=\"f2.zip\">2</a><a href=\"slow.zip\">s</a>"));
    ASSERT_TRUE(nginx.PutFile("f1.zip", std::string(30000, '1')));
    ASSERT_TRUE(nginx.PutFile("f2.zip", std::string(40000, '2')));
    ASSERT_TRUE(nginx.PutFile("slow.zip", std::string(4 << 20, 's')));
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    const std::string site = "http://127.0.0.1:" + std::to_string(nginx.Port()) + "/";
    const std::string project = folder.File("killed.oxk");
    const std::string save = folder.File("out\\");
    CreateDirectoryA(save.c_str(), NULL);

    HANDLE taken = CreateEventA(NULL, TRUE, FALSE, kFilesTaken);
    ASSERT_NE(nullptr, taken);
    HANDLE child = static_cast<HANDLE>(orxtest::StartChild(
        "KilledCrawl", orxtest::CurrentUserRealPath() + "|" + folder.Path() + "|" + site + "index.html|" + project + "|" + save));
    ASSERT_NE(nullptr, child);
    HANDLE waits[2] = {taken, child};
    const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, 60000);
    TerminateProcess(child, 77);
    WaitForSingleObject(child, 10000);
    DWORD code = 0;
    GetExitCodeProcess(child, &code);
    CloseHandle(child);
    CloseHandle(taken);
    ASSERT_EQ(WAIT_OBJECT_0, woke) << "the child ended (" << code << ") before two files were taken";

    Gr loaded;
    loaded.Load(project.c_str());
    ASSERT_EQ(0, loaded.GetLoadResult());
    EXPECT_EQ(site + "index.html", std::string(loaded.startingPage.GetString()));
    EXPECT_EQ(1, loaded.settings.nLevel);
    EXPECT_EQ(1, loaded.settings.dwnlAO);
    EXPECT_EQ(2, loaded.settings.saveMode);
    // What the store calls downloaded is whole at its save name; the file cut off has no save name.
    int downloaded = 0;
    for (long i = 0; i < loaded.itemStore.GetItemCount(); ++i) {
        GrItem item;
        if (!loaded.itemStore.ReadItem(i, item, false) || item.downloadState != kItemDownloaded)
            continue;
        SCOPED_TRACE(item.url.GetString());
        ++downloaded;
        const std::string url = item.url.GetString();
        const std::string name = url.substr(url.rfind('/') + 1);
        EXPECT_EQ(grtest::ReadAll(nginx.Root() + name), grtest::ReadAll(grtest::Narrow(item.savePath)));
    }
    EXPECT_EQ("<missing>", grtest::ReadAll(save + "slow.zip"));
    // The store as the save listed it (the start page alone), its record as the crawl last wrote it:
    // the start page downloaded and whole.
    EXPECT_EQ(1, loaded.itemStore.GetItemCount());
    EXPECT_EQ(1, downloaded);
}

} // namespace
