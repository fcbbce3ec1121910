// tests/grabber/engine/GrDownloadQueueTest.cpp
// The download queue against nginx on loopback: checked files end downloaded at their save names,
// byte for byte; a missing one fails with its status; one refused on its reply header ends without
// its body; an unchecked one is never asked for.
#include "tests/grabber/engine/GrCrawlTestSupport.h"
#include <functional>
#include <string>

namespace {

using GrDownloadQueueTest = grtest::CrawlFixture;

TEST_F(GrDownloadQueueTest, CheckedFilesEndAtTheirSaveNames)
{
    orxtest::NginxPeer nginx(folder.Path());
    const std::string first(70000, 'z');
    const std::string second(3000, 'y');
    const std::string big(24 << 20, 'b');
    ASSERT_TRUE(nginx.PutFile("a.zip", first));
    ASSERT_TRUE(nginx.PutFile("b.zip", second));
    ASSERT_TRUE(nginx.PutFile("big.zip", big));
    ASSERT_TRUE(nginx.PutFile("c.zip", "unchecked"));
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    const std::string site = "http://127.0.0.1:" + std::to_string(nginx.Port()) + "/";
    gr->settings.usesubf = 0;
    gr->settings.useMaxSz = 1;
    gr->settings.maxSize = 100000;

    struct Row {
        const char* name;
        BYTE checked;
        BYTE downloadState;
        BYTE status;
        BYTE inScope;
        std::string file;  // the save name's bytes
    };
    const Row rows[] = {
        {"a.zip", 1, kItemDownloaded, kItemStatusComplete, 1, first},
        {"missing.zip", 1, kItemDownloadFailed, kItemStatusNotFound, 1, "<missing>"},
        {"b.zip", 1, kItemDownloaded, kItemStatusComplete, 1, second},
        {"big.zip", 1, kItemNoUsableCopy, kItemStatusNone, 0, "<missing>"},
        {"c.zip", 0, kItemNotDownloaded, kItemStatusNone, 1, "<missing>"},
    };
    for (const Row& row : rows)
        PutItem(site + row.name, row.name, row.checked);
    ASSERT_TRUE(RunDownloads());
    for (long i = 0; i < static_cast<long>(sizeof(rows) / sizeof(rows[0])); ++i) {
        SCOPED_TRACE(rows[i].name);
        const GrItem item = Item(i);
        EXPECT_EQ(rows[i].downloadState, item.downloadState) << "result " << item.lastResult;
        EXPECT_EQ(rows[i].status, item.status);
        EXPECT_EQ(rows[i].inScope, item.inScope);
        EXPECT_EQ(rows[i].file, grtest::ReadAll(save + rows[i].name));
    }
    const std::string log = nginx.AccessLog();
    EXPECT_EQ(std::string::npos, log.find("/c.zip")) << log;
    // The refused file's body was not taken: far less than its size went out.
    const size_t bigLine = log.find("GET /big.zip");
    ASSERT_NE(std::string::npos, bigLine) << log;
    const std::string line = log.substr(bigLine, log.find('\n', bigLine) - bigLine);
    std::istringstream words(line);
    std::string method, path, protocol, code, range, sent;
    words >> method >> path >> protocol >> code >> range >> sent;
    EXPECT_LT(std::stoll(sent), static_cast<long long>(big.size()) / 2) << line;
    EXPECT_EQ(2, gr->fd);
    EXPECT_EQ(gr->downloadsStarted, gr->downloadsEnded);
    EXPECT_EQ(4, gr->downloadsStarted);
    EXPECT_TRUE(gr->runningDownloads.empty());
}

class GrStopTest : public grtest::CrawlFixture {
protected:
    // A checked file served slowly, and its download running (its reply header seen).
    void StartSlowDownload()
    {
        nginx.At("= /slow.zip").Directive("limit_rate 64k;");
        ASSERT_TRUE(nginx.PutFile("slow.zip", std::string(4 << 20, 's')));
        ASSERT_TRUE(nginx.PutFile("first.zip", "first"));
        std::string error;
        ASSERT_TRUE(nginx.Start(&error)) << error;
        const std::string site = "http://127.0.0.1:" + std::to_string(nginx.Port()) + "/";
        PutItem(site + "first.zip", "first.zip", 0);
        PutItem(site + "slow.zip", "slow.zip", 1);
        gr->StartDownloadChecked();
        ASSERT_TRUE(driver.WaitFor(Gr::ID_GR_ITEM_CHANGED, 1));
    }

    orxtest::NginxPeer nginx{folder.Path()};
};

TEST_F(GrStopTest, StopEndsTheRunningDownloadWithinASecond)
{
    StartSlowDownload();
    const DWORD start = GetTickCount();
    gr->StopCrawl();
    ASSERT_TRUE(driver.WaitFor(Gr::ID_GR_ITEM_STATE, 1, 5000));
    EXPECT_LT(GetTickCount() - start, 1000u);
    const GrItem item = Item(1);
    EXPECT_EQ(kItemStoppedByUser, item.downloadState);
    EXPECT_EQ(1, item.inScope);
    EXPECT_EQ("<missing>", grtest::ReadAll(save + "slow.zip"));
    // Nothing starts again on its own.
    EXPECT_EQ(0, gr->downloadQueueActive);
    EXPECT_EQ(gr->downloadsStarted, gr->downloadsEnded);
}

TEST_F(GrStopTest, ClearStopsWhatRunsAndLeavesAnEmptyProject)
{
    StartSlowDownload();
    const std::string temporary = gr->tmpFolder.GetString();
    gr->Clear();
    EXPECT_TRUE(gr->runningDownloads.empty());
    EXPECT_EQ(0, gr->itemStore.GetItemCount());
    EXPECT_EQ(0, gr->downloadQueueActive);
    // The project's temporary folder keeps only the emptied store's own files.
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((temporary + "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            if (name != "." && name != "..")
                EXPECT_EQ(0u, name.find("grprdb")) << name;
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    // The stopped download's end reaches a project that no longer has it: nothing is written.
    const size_t requests = nginx.AccessLog().size();
    ASSERT_EQ(0, gr->CrTmpF());
    const int idle = driver.seen[Gr::ID_GR_DOWNLOAD_IDLE];
    gr->StartDownloadChecked();
    ASSERT_TRUE(driver.WaitFor(Gr::ID_GR_DOWNLOAD_IDLE, idle + 1));
    EXPECT_EQ(0, gr->itemStore.GetItemCount());
    EXPECT_EQ(requests, nginx.AccessLog().size());
    EXPECT_EQ("<missing>", grtest::ReadAll(save + "slow.zip"));
}

TEST_F(GrStopTest, AStoppedPageWaitsToBeFetchedAgain)
{
    nginx.At("= /slow.html").Directive("limit_rate 64k;");
    ASSERT_TRUE(nginx.PutFile("slow.html", "<html>" + std::string(4 << 20, ' ') + "</html>"));
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    gr->settings.nLevel = 1;
    const std::string start = "http://127.0.0.1:" + std::to_string(nginx.Port()) + "/slow.html";
    gr->startingPage = start.c_str();
    gr->SetBS();
    std::string address = start;
    ASSERT_EQ(0, gr->AddLnk(-1, &address[0], "", "", "", 0, 0));
    InterlockedExchange(&gr->exploreQueueActive, 1);
    gr->PostQueueProc();
    ASSERT_TRUE(driver.WaitFor(Gr::ID_GR_ITEM_CHANGED, 1));
    gr->StopCrawl();
    ASSERT_TRUE(driver.WaitFor(Gr::ID_GR_ITEM_STATE, 1, 5000));
    const GrItem page = Item(0);
    EXPECT_EQ(kExploreWaiting, page.exploreState);
    EXPECT_EQ(0, page.linksTaken);
    EXPECT_EQ(kItemStatusNone, page.status);
    EXPECT_TRUE(gr->runningDownloads.empty());
    EXPECT_TRUE(boxes.empty());
}

// While a pass asks the main window for an item's download, the store is free: the main window's
// thread may be waiting for it (a Clear) and would otherwise never answer.  A project cleared
// meanwhile starts nothing.
TEST_F(GrDownloadQueueTest, TheStoreIsFreeWhileTheMainWindowIsAskedForADownload)
{
    bool storeFree = false;
    // The main window in the test's place, on the test's thread.
    grtest::CrawlDriver main;
    main.on[Gr::GRM_FIND_DOWNLOAD] = [&] {
        storeFree = TryEnterCriticalSection(&gr->storeLock.m_sect) != FALSE;
        if (!storeFree)
            return;
        LeaveCriticalSection(&gr->storeLock.m_sect);
        gr->Clear();
    };
    gr->mainWnd = main.window;
    PutItem("http://127.0.0.1:9/a.zip", "a.zip", 1);
    GrItem item = Item(0);
    item.downloadId = 7;
    ASSERT_TRUE(gr->itemStore.WriteItem(0, item));
    gr->StartDownloadChecked();
    ASSERT_TRUE(main.WaitFor(Gr::GRM_FIND_DOWNLOAD, 1, 10000));
    EndRun();
    EXPECT_TRUE(storeFree);
    EXPECT_TRUE(gr->runningDownloads.empty());
    EXPECT_EQ(0, gr->downloadsStarted);
    gr->mainWnd = NULL;
}

// The shell's answer in the test's place: a type name and an icon by the extension.
long TypeByExtension(const char* name, CString* typeName)
{
    const std::string key(name);
    const long icon = key == ".zip" ? 7 : key == ".txt" ? 9 : 3;
    *typeName = (key + " type").c_str();
    return icon;
}

// Each downloaded file gets its type from the project's cache by its save name's extension: one
// id per extension, whatever its case, with the type's name.
TEST_F(GrDownloadQueueTest, FilesGetTheirTypesByTheirExtensions)
{
    struct LookupInPlace {
        FileTypeLookup saved = SetFileTypeLookup(&TypeByExtension);
        ~LookupInPlace() { SetFileTypeLookup(saved); }
    } lookup;
    orxtest::NginxPeer nginx(folder.Path());
    for (const char* name : {"a.zip", "B.ZIP", "c.txt"})
        ASSERT_TRUE(nginx.PutFile(name, name));
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    const std::string site = "http://127.0.0.1:" + std::to_string(nginx.Port()) + "/";
    gr->settings.usesubf = 0;
    for (const char* name : {"a.zip", "B.ZIP", "c.txt"})
        PutItem(site + name, name, 1);
    ASSERT_TRUE(RunDownloads());
    const struct {
        long index;
        const char* typeName;
    } rows[] = {{0, ".zip type"}, {1, ".zip type"}, {2, ".txt type"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.index);
        const GrItem item = Item(row.index);
        EXPECT_EQ(kItemDownloaded, item.downloadState);
        EXPECT_EQ(row.typeName, std::string(item.typeName));
        CString cached;
        EXPECT_TRUE(gr->itemStore.fileTypes.GetTypeName(item.fileTypeId, cached));
        EXPECT_EQ(row.typeName, std::string(cached));
    }
    EXPECT_EQ(Item(0).fileTypeId, Item(1).fileTypeId);
    EXPECT_NE(Item(0).fileTypeId, Item(2).fileTypeId);
}

} // namespace
