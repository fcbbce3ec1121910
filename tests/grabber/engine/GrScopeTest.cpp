// tests/grabber/engine/GrScopeTest.cpp
// Stored items judged again after the settings changed: in or out of scope, pages put back to be
// explored, the file and download counters, and files taken at once with dwnlAO.
#include "grabber/engine/GrItem.h"
#include "tests/grabber/engine/GrTestSupport.h"

namespace {

using grtest::GrFixture;

enum Setting { kDefaults, kMaxOneKb, kIncludeJpg, kAtOnce };

struct ScopeCase {
    const char* name;
    Setting setting;
    const char* url;
    BYTE exploreState;
    BYTE downloadState;
    BYTE checked;
    BYTE isHtml;
    long level;
    long mirrorOf;
    BYTE dlStatus;
    bool tempFile;  // a fetched copy waits in the temporary folder
    BYTE inScope;
    BYTE exploreAfter;
    long ff, fd, fe;  // counters after, fe starting at 5
    BYTE checkedAfter;
};

TEST_F(GrFixture, ItemsAreJudgedAgainAfterTheSettingsChanged)
{
    const ScopeCase cases[] = {
        {"a downloaded file", kDefaults, "http://h/a.zip", 4, 4, 1, 0, 1, 0, 3, false, 1, 4, 1, 1, 5, 1},
        {"past the largest size", kMaxOneKb, "http://h/a.zip", 4, 4, 1, 0, 1, 0, 3, false, 0, 4, 0, 0, 5, 1},
        {"a mirror hidden", kDefaults, "http://h/b/a.zip", 4, 4, 1, 0, 1, 1, 3, false, 0, 4, 0, 0, 5, 1},
        {"a known type the filter refuses", kIncludeJpg, "http://h/a.zip", 4, 4, 1, 0, 1, 0, 3, false, 0, 4, 0, 0, 5, 1},
        {"a page never explored goes back", kDefaults, "http://h/p.html", 0, 0, 0, 1, 1, 0, 0, false, 1, 1, 0, 0, 4, 0},
        {"a page past the levels stays", kDefaults, "http://h/d/p.html", 0, 0, 0, 1, 3, 0, 0, false, 1, 0, 0, 0, 5, 0},
        {"taken at once", kAtOnce, "http://h/c.zip", 4, 2, 0, 0, 1, 0, 3, true, 1, 4, 1, 1, 5, 1},
        {"at once, but its download never ended", kAtOnce, "http://h/c.zip", 4, 2, 0, 0, 1, 0, 0, false, 1, 1, 0, 0, 4,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Gr engine;
        engine.startingPage = "http://h/";
        engine.SetBS();
        const std::string base = folder.File((std::string(c.name) + " grprdb").c_str());
        ASSERT_EQ(0u, engine.itemStore.Open(std::wstring(base.begin(), base.end()).c_str(), false));
        engine.itemStore.Reset();
        GrabberSettings& s = engine.settings;
        s.useMaxSz = c.setting == kMaxOneKb;
        s.maxSzA = 1;
        s.maxSzU = 1;
        s.UpdateSizeLimits();
        if (c.setting == kIncludeJpg) {
            s.includeMask = "*.jpg";
            s.includeInForce = true;
        }
        s.dwnlAO = c.setting == kAtOnce;
        GrItem start;
        start.url = "http://h/";
        start.isHtml = 1;
        start.linksTaken = 1;
        start.downloadState = kItemDownloaded;
        ASSERT_EQ(0, engine.itemStore.AddItem(0, 0, start));
        const std::string saveAs = folder.File("out.zip");
        const std::string temp = folder.File("fetched.bin");
        DeleteFileA(saveAs.c_str());
        GrItem item;
        item.url = c.url;
        item.exploreState = c.exploreState;
        item.downloadState = c.downloadState;
        item.checked = c.checked;
        item.isHtml = c.isHtml;
        item.level = c.level;
        item.mirrorOf = c.mirrorOf;
        item.dlStatus = c.dlStatus;
        item.size = 5000;
        item.savePath = std::wstring(saveAs.begin(), saveAs.end()).c_str();
        if (c.tempFile) {
            ASSERT_TRUE(orxtest::WriteWholeFile(temp, "fetched"));
            item.tempFile = temp.c_str();
        }
        ASSERT_EQ(1, engine.itemStore.AddItem(1, 1, item));
        engine.fe = 5;
        engine.SetIVOCS(1);
        GrItem after;
        ASSERT_TRUE(engine.itemStore.ReadItem(1, after, false));
        EXPECT_EQ(c.inScope, after.inScope);
        EXPECT_EQ(c.exploreAfter, after.exploreState);
        EXPECT_EQ(c.checkedAfter, after.checked);
        EXPECT_EQ(c.ff, engine.ff);
        EXPECT_EQ(c.fd, engine.fd);
        EXPECT_EQ(c.fe, engine.fe);
        if (c.tempFile) {
            std::string content;
            EXPECT_TRUE(orxtest::ReadWholeFile(saveAs, &content));
            EXPECT_EQ("fetched", content);
            EXPECT_EQ(kItemDownloaded, after.downloadState);
            EXPECT_EQ(kItemStatusComplete, after.status);
        }
    }
}

} // namespace
