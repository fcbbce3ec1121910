// tests/grabber/engine/GrDownloadQueueTest.cpp
// The download queue against nginx on loopback: checked files end downloaded at their save names,
// byte for byte; a missing one fails with its status; one refused on its reply header ends without
// its body; an unchecked one is never asked for.
#include "tests/grabber/engine/GrCrawlTestSupport.h"
#include <string>

namespace {

class GrDownloadQueueTest : public grtest::CrawlFixture {
protected:
    void Put(const std::string& url, const char* name, BYTE checked)
    {
        GrItem item;
        item.url = url.c_str();
        item.parentIndex = -1;
        item.inScope = 1;
        item.checked = checked;
        item.exploreState = kExploreNothing;
        const std::string path = save + name;
        item.savePath = WideString(std::wstring(path.begin(), path.end()).c_str());
        const long index = gr->itemStore.GetItemCount();
        ASSERT_EQ(index, gr->itemStore.AddItem(index, index, item));
    }
};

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
        Put(site + row.name, row.name, row.checked);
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

} // namespace
