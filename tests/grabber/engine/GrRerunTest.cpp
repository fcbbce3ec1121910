// tests/grabber/engine/GrRerunTest.cpp
// The resets of a rerun and of the runs a schedule starts.
#include "grabber/engine/GrItem.h"
#include "grabber/engine/GrabberProjectList.h"
#include "scheduler/GrSchedule.h"
#include "tests/grabber/engine/GrTestSupport.h"
#include <string>

namespace {

class GrRerunTest : public grtest::GrFixture {
protected:
    void SetUp() override
    {
        grtest::GrFixture::SetUp();
        OpenStore();
        // 0: a downloaded file with its stamp, 1: a downloaded one without, 2: a checked file whose
        // download failed, 3: an explored page with a cached copy, 4: an unchecked file not fetched.
        Put("http://h.example/a.zip", kItemDownloaded, 1, "Mon, 01 Jan 2024 00:00:00 GMT");
        Put("http://h.example/b.zip", kItemDownloaded, 1, "");
        Put("http://h.example/c.zip", kItemDownloadFailed, 1, "Tue, 02 Jan 2024 00:00:00 GMT");
        Put("http://h.example/p.html", kItemCopyKept, 0, "Wed, 03 Jan 2024 00:00:00 GMT");
        Put("http://h.example/d.zip", kItemNotDownloaded, 0, "Thu, 04 Jan 2024 00:00:00 GMT");
        gr->fe = gr->fp = gr->sp = gr->helpersStarted = gr->fd = 7;
    }
    void Put(const char* url, BYTE downloadState, BYTE checked, const char* lastModified)
    {
        GrItem item;
        item.url = url;
        item.downloadState = downloadState;
        item.checked = checked;
        item.lastModified = lastModified;
        item.exploreState = kExploreNothing;
        item.status = downloadState == kItemDownloaded ? kItemStatusComplete : kItemStatusError;
        item.dlStatus = 3;
        item.linksTaken = 1;
        item.hasCachedCopy = 1;
        const long index = gr->itemStore.GetItemCount();
        ASSERT_EQ(index, gr->itemStore.AddItem(index, index, item));
    }
    GrItem Item(long index)
    {
        GrItem item;
        EXPECT_TRUE(gr->itemStore.ReadItem(index, item, false));
        return item;
    }
    void Schedule(long action, BYTE oneTime)
    {
        GrSchedule* schedule = new GrSchedule;
        schedule->projectId = gr->projectId;
        schedule->action = action;
        schedule->oneTime = oneTime;
        GetGrabberProjectList().Remove(gr->projectId);
        GetGrabberProjectList().Add(schedule);
    }
    void TearDown() override
    {
        GetGrabberProjectList().Remove(gr->projectId);
        grtest::GrFixture::TearDown();
    }
};

TEST_F(GrRerunTest, ARerunExploresEverythingAgainAndAsksOnlyForChangedCopies)
{
    gr->ResetItemsForRerun();
    EXPECT_EQ(1, gr->checkForChanges);
    EXPECT_EQ(0, gr->fe + gr->fp + gr->sp + gr->helpersStarted);
    EXPECT_EQ(7, gr->fd);
    const char* const stamps[] = {"Mon, 01 Jan 2024 00:00:00 GMT", " ", "", "", ""};
    for (long i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const GrItem item = Item(i);
        EXPECT_STREQ(stamps[i], item.lastModified);
        EXPECT_EQ(i < 2 ? 1 : 0, item.savePathFixed);
        EXPECT_EQ(kItemNotDownloaded, item.downloadState);
        EXPECT_EQ(kItemStatusNone, item.status);
        EXPECT_EQ(kExploreWaiting, item.exploreState);
        EXPECT_EQ(0, item.dlStatus);
        EXPECT_EQ(0, item.linksTaken);
        EXPECT_EQ(0, item.hasCachedCopy);
    }
}

TEST_F(GrRerunTest, ScheduleModesResetWhatTheirRunDoesAgain)
{
    struct Case {
        const char* name;
        long action;
        BYTE oneTime;
        BYTE dwnlAO;
        BYTE checkChanges;
        BYTE redownload;
        long fe;
        long fd;
        BYTE downloadStates[5];
        BYTE exploreStates[5];
    };
    const BYTE kept[5] = {kItemDownloaded, kItemDownloaded, kItemDownloadFailed, kItemCopyKept, kItemNotDownloaded};
    const Case cases[] = {
        {"periodic explore only", 1, 0, 0, 1, 0, 7, 7,
         {kept[0], kept[1], kept[2], kept[3], kept[4]}, {0, 0, 0, 0, 0}},
        {"periodic explore and download", 2, 0, 1, 1, 0, 0, 7, {0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}},
        {"periodic checked files", 3, 0, 0, 1, 1, 7, 0, {0, 0, 0, kept[3], kept[4]}, {0, 0, 0, 0, 0}},
        {"one-time checked files: failed ones again", 3, 1, 0, 0, 1, 7, 7,
         {kept[0], kept[1], kItemNotDownloaded, kept[3], kept[4]}, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        gr->settings.dwnlAO = c.dwnlAO ? 0 : 1;
        Schedule(c.action, c.oneTime);
        gr->ApplySchedule();
        EXPECT_EQ(c.dwnlAO, gr->settings.dwnlAO);
        EXPECT_EQ(c.checkChanges, gr->scheduleCheckChanges);
        EXPECT_EQ(c.redownload, gr->scheduleRedownload);
        EXPECT_EQ(c.fe, gr->fe);
        EXPECT_EQ(c.fd, gr->fd);
        for (long i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(c.downloadStates[i], Item(i).downloadState);
            EXPECT_EQ(c.exploreStates[i], Item(i).exploreState);
        }
    }
}

} // namespace
