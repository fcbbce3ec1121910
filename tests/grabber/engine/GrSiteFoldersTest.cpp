// tests/grabber/engine/GrSiteFoldersTest.cpp
// The site tree's folder table: folders found by address and added with their parents, what the site
// window is told, and the table file "<base>_fda.pdb" byte for byte, with lines that lie.
#include "tests/grabber/engine/GrTestSupport.h"

namespace {

using grtest::GrFixture;

class GrSiteFoldersTest : public GrFixture {
protected:
    void SetUp() override
    {
        GrFixture::SetUp();
        site = CreateWindowA("STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL);
        ASSERT_NE(nullptr, site);
        gr->siteWnd = site;
    }
    void TearDown() override
    {
        DestroyWindow(site);
        GrFixture::TearDown();
    }
    // The WM_COMMAND messages posted to the site window so far, as "id:value" words.
    std::string Posted()
    {
        std::string out;
        MSG msg;
        while (PeekMessageA(&msg, site, WM_COMMAND, WM_COMMAND, PM_REMOVE))
            out += std::to_string(msg.wParam) + ":" + std::to_string(static_cast<long>(msg.lParam)) + " ";
        return out;
    }
    std::string Fda(Gr& engine, const char* tag)
    {
        const std::string base = folder.File(tag);
        engine.SaveFda(base.c_str());
        std::string bytes;
        orxtest::ReadWholeFile(base + "_fda.pdb", &bytes);
        return bytes;
    }
    HWND site = NULL;
};

const char kTable[] = "0 -2 0 1 0 1 ph\n"
                      "1 0 0 1 0 1 ph/a\n"
                      "2 1 0 0 0 1 ph/a/b\n"
                      "3 -3 0 1 1 0 po.net\n"
                      "4 3 0 0 1 0 po.net/d\n";

TEST_F(GrSiteFoldersTest, FoldersAreFoundByAddressAndAddedWithTheirParents)
{
    gr->settings.goTSF = 1;  // folders of other sites are not shown
    EXPECT_EQ(2, gr->FindFolder("http://h/a/b/c.html?x=/y/z#f", 0));
    EXPECT_EQ("5119:0 5170:-2 5119:1 5119:2 ", Posted());
    const struct {
        const char* address;
        BYTE otherSite;
        long index;
    } cases[] = {
        {"http://H/A/x.html", 0, 1},   // paths compare without case
        {"https://h/a/b/", 0, 2},
        {"http://h/a'b/c", 0, 2},      // apostrophes are '/'
        {"http://o.net/d/f.zip", 1, 4},
        {"http://o.net/d/g.zip", 1, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(c.index, gr->FindFolder(c.address, c.otherSite));
    }
    EXPECT_EQ("5170:-3 ", Posted());  // the unshown folders are not announced, their root is
    EXPECT_EQ(kTable, Fda(*gr, "saved"));
}

TEST_F(GrSiteFoldersTest, ExpandedParentIsToldOfItsFirstSubfolder)
{
    EXPECT_EQ(0, gr->AddFolder("h", 0));
    gr->folderTable[0].expanded = 1;
    Posted();
    EXPECT_EQ(1, gr->AddFolder("h/x", 0));
    EXPECT_EQ(2, gr->AddFolder("h/y", 0));
    EXPECT_EQ("5119:1 5170:0 5119:2 ", Posted());
}

TEST_F(GrSiteFoldersTest, TableFileRoundTrips)
{
    const std::string base = folder.File("loaded");
    ASSERT_TRUE(orxtest::WriteWholeFile(base + "_fda.pdb", kTable));
    ASSERT_EQ(1, gr->LoadFda(base.c_str()));
    EXPECT_EQ(1, gr->mainRootShown);
    EXPECT_EQ(1, gr->otherRootShown);
    EXPECT_EQ(kTable, Fda(*gr, "again"));
    EXPECT_EQ(4, gr->FindFolder("http://o.net/d/x", 1));  // found again after loading
    EXPECT_EQ("", Posted());
}

TEST_F(GrSiteFoldersTest, LinesThatLieAreSkippedOrTheirParentsMadeRoots)
{
    const struct {
        const char* name;
        std::string file;
        std::string table;  // as saved afterwards
    } cases[] = {
        {"a parent after its child", "0 -2 0 0 0 1 ph\n1 5 0 0 0 1 ph/x\n",
         "0 -2 0 0 0 1 ph\n1 -2 0 0 0 1 ph/x\n"},
        {"a folder its own parent", "0 0 0 0 1 1 po\n", "0 -3 0 0 1 1 po\n"},
        {"a parent below the roots", "0 -9 0 0 0 1 ph\n", "0 -2 0 0 0 1 ph\n"},
        {"an index past the table", "0 -2 0 0 0 1 ph\n7 0 0 0 0 1 ph/x\n", "0 -2 0 0 0 1 ph\n"},
        {"a negative index", "-1 -2 0 0 0 1 ph\n", ""},
        {"too few numbers", "0 -2 0 0 ph\n", ""},
        {"no path marker", "0 -2 0 0 0 1\n", ""},
        {"an inserted line", "0 -2 0 0 0 1 pa\n0 -2 0 0 0 1 pb\n", "0 -2 0 0 0 1 pb\n1 -2 0 0 0 1 pa\n"},
        {"a line over 4096 bytes", "0 -2 0 0 0 1 p" + std::string(5000, 'x') + "\n",
         "0 -2 0 0 0 1 p" + std::string(4096 - 14, 'x') + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = folder.File("lie");
        ASSERT_TRUE(orxtest::WriteWholeFile(base + "_fda.pdb", c.file));
        Gr engine;
        ASSERT_EQ(1, engine.LoadFda(base.c_str()));
        EXPECT_EQ(c.table, Fda(engine, "lie-saved"));
    }
    EXPECT_EQ(0, gr->LoadFda(folder.File("missing").c_str()));
    ASSERT_EQ(1u, boxes.size());
    const std::string box = boxes[0].substr(0, boxes[0].find("\r\n"));
    EXPECT_EQ("Loading grabber project|Cannot open the file \"" + folder.File("missing") + "_fda.pdb\"", box);
}

} // namespace
