// tests/grabber/ui/GrFolderViewTest.cpp
#include "grabber/ui/GrFolderView.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

GrSiteFolder Folder(long parent, const char* path, BYTE shown = 0, BYTE inTree = 0)
{
    GrSiteFolder folder = {};
    folder.parent = parent;
    folder.path = path;
    folder.shown = shown;
    folder.inTree = inTree;
    return folder;
}

TEST(GrFolderViewTest, NodeTextIsTheLastFolderOfThePath)
{
    struct Case {
        const char* path;
        const char* text;
    };
    const Case cases[] = {
        {"site.com/a/b", "b"}, {"site.com", "site.com"}, {"site.com/a/", "site.com/a/"}, {"", ""}, {"/", "/"},
        {"site.com//x", "x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, GrFolderNodeText(c.path)) << c.path;
    EXPECT_EQ("", GrFolderNodeText(nullptr));
}

TEST(GrFolderViewTest, AHiddenFolderShowsWithItsHiddenAncestorsFirst)
{
    const std::vector<GrSiteFolder> table = {
        Folder(Gr::kStartSiteRoot, "site.com", 1, 1),  // 0: shown
        Folder(0, "site.com/a"),                       // 1
        Folder(1, "site.com/a/b"),                     // 2
        Folder(4, "site.com/x"),                       // 3: 3 and 4 name each other
        Folder(3, "site.com/y"),                       // 4
        Folder(99, "other.com/z"),                     // 5: parent outside the table
        Folder(6, "self"),                             // 6: its own parent
        Folder(Gr::kOtherSiteRoot, "other.org", 0, 1), // 7: already in the tree
        Folder(7, "other.org/p"),                      // 8
    };
    struct Case {
        long folder;
        std::vector<long> show;
    };
    const Case cases[] = {
        {2, {1, 2}}, {1, {1}}, {0, {}}, {3, {4, 3}}, {4, {3, 4}}, {5, {5}}, {6, {6}}, {8, {8}},
        {-1, {}},    {9, {}},  {0x7FFFFFFF, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.show, GrFoldersToShow(table, c.folder)) << c.folder;
    EXPECT_EQ((std::vector<long>{1}), GrChildFolders(table, 0));
    EXPECT_EQ((std::vector<long>{0}), GrChildFolders(table, Gr::kStartSiteRoot));
    EXPECT_EQ((std::vector<long>{}), GrChildFolders(table, 6)) << "a folder is never its own child";
}

} // namespace
