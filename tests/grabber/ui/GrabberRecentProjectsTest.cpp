// tests/grabber/ui/GrabberRecentProjectsTest.cpp
#include "grabber/ui/GrabberRecentProjects.h"
#include "grabber/engine/GrabberProjectCatalog.h"
#include "tests/support/ScratchRegistry.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const char kRecentKey[] = "Software\\OrvexData\\GrabberSts\\RecentProjects";

void WriteDword(const char* name, DWORD value)
{
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kRecentKey, 0, NULL, 0, KEY_WRITE, NULL, &key, NULL));
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

// Every value of the key as "name=type:data", in the key's order.
std::vector<std::string> StoredValues()
{
    std::vector<std::string> values;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kRecentKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return values;
    for (DWORD i = 0;; ++i) {
        char name[64];
        DWORD nameSize = sizeof name, type = 0;
        BYTE data[64];
        DWORD dataSize = sizeof data;
        if (RegEnumValueA(key, i, name, &nameSize, NULL, &type, data, &dataSize) != ERROR_SUCCESS)
            break;
        std::string value = std::string(name) + "=" + std::to_string(type) + ":";
        for (DWORD b = 0; b < dataSize; ++b)
            value += std::to_string(data[b]) + (b + 1 < dataSize ? "," : "");
        values.push_back(value);
    }
    RegCloseKey(key);
    return values;
}

std::vector<long> Ids(const GrabberRecentProjects& recent)
{
    std::vector<long> ids;
    for (int i = 0; i < recent.GetCount(); ++i)
        ids.push_back(recent.GetAt(i));
    return ids;
}

struct MenuItem {
    UINT id;
    std::string text;
    bool grayed;
    bool operator==(const MenuItem& o) const { return id == o.id && text == o.text && grayed == o.grayed; }
};

std::ostream& operator<<(std::ostream& out, const MenuItem& item)
{
    return out << item.id << " \"" << item.text << "\"" << (item.grayed ? " grayed" : "");
}

std::vector<MenuItem> Items(HMENU menu)
{
    std::vector<MenuItem> items;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char text[128] = "";
        GetMenuStringA(menu, i, text, sizeof text, MF_BYPOSITION);
        UINT state = GetMenuState(menu, i, MF_BYPOSITION);
        items.push_back({GetMenuItemID(menu, i), text, (state & MF_GRAYED) != 0});
    }
    return items;
}

class GrabberRecentProjectsTest : public testing::Test {
protected:
    void SetUp() override
    {
        catalog.Append(11, "site.prj", "C:\\p\\11.prj");
        catalog.Append(12, "docs.v2.prj", "C:\\p\\12.prj");
        catalog.Append(13, "noext", "C:\\p\\13.prj");
        catalog.Append(14, "four", "C:\\p\\14.prj");
        catalog.Append(15, "five", "C:\\p\\15.prj");
    }
    orxtest::ScratchRegistry registry;
    GrabberProjectCatalog catalog;
};

TEST_F(GrabberRecentProjectsTest, LoadKeepsTheStoredOrderAndSkipsWhatTheCatalogLost)
{
    WriteDword("1", 14);
    WriteDword("2", 99);  // no longer in the catalog
    WriteDword("3", 11);
    WriteDword("4", 12);
    GrabberRecentProjects recent(catalog);
    EXPECT_EQ((std::vector<long>{14, 11, 12}), Ids(recent));
}

TEST_F(GrabberRecentProjectsTest, AValueThatIsNoDwordIsSkipped)
{
    WriteDword("1", 11);
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, kRecentKey, 0, KEY_WRITE, &key));
    RegSetValueExA(key, "2", 0, REG_SZ, reinterpret_cast<const BYTE*>("12"), 3);
    const BYTE shortValue[2] = {13, 0};
    RegSetValueExA(key, "3", 0, REG_BINARY, shortValue, sizeof shortValue);
    RegCloseKey(key);
    GrabberRecentProjects recent(catalog);
    EXPECT_EQ((std::vector<long>{11}), Ids(recent));
}

TEST_F(GrabberRecentProjectsTest, AddMovesToTheFrontAndAFifthDropsTheOldest)
{
    struct Step {
        long added;
        std::vector<long> after;
    };
    const Step steps[] = {
        {11, {11}}, {12, {12, 11}}, {13, {13, 12, 11}}, {14, {14, 13, 12, 11}},
        {15, {15, 14, 13, 12}},  // the oldest goes
        {13, {13, 15, 14, 12}},  // listed: moves up, nothing lost
        {13, {13, 15, 14, 12}},
        {12, {12, 13, 15, 14}},
    };
    GrabberRecentProjects recent(catalog);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.added);
        recent.Add(step.added);
        EXPECT_EQ(step.after, Ids(recent));
    }
    for (int index : {4, 5, -1, 1000}) {
        recent.Remove(index);
        EXPECT_EQ((std::vector<long>{12, 13, 15, 14}), Ids(recent)) << index;
    }
    recent.Remove(1);
    EXPECT_EQ((std::vector<long>{12, 15, 14}), Ids(recent));
    recent.Remove(2);
    EXPECT_EQ((std::vector<long>{12, 15}), Ids(recent));
}

TEST_F(GrabberRecentProjectsTest, SavedAsDwordsOneToCountInAFreshKey)
{
    WriteDword("1", 11);
    WriteDword("2", 12);
    WriteDword("3", 13);
    WriteDword("4", 14);
    {
        GrabberRecentProjects recent(catalog);
        recent.Remove(3);
        recent.Remove(0);
        recent.Add(15);
    }
    EXPECT_EQ((std::vector<std::string>{"1=4:15,0,0,0", "2=4:12,0,0,0", "3=4:13,0,0,0"}), StoredValues());
    {
        GrabberRecentProjects recent(catalog);
        EXPECT_EQ((std::vector<long>{15, 12, 13}), Ids(recent));
        while (recent.GetCount())
            recent.Remove(0);
    }
    EXPECT_TRUE(StoredValues().empty());
    EXPECT_TRUE(orxtest::KeyExists(HKEY_CURRENT_USER, kRecentKey));
}

TEST_F(GrabberRecentProjectsTest, FillMenuRebuildsTheNestedRecentSubmenu)
{
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    HMENU recentMenu = CreatePopupMenu();
    AppendMenuA(recentMenu, MF_STRING, ID_GR_RECENT_FIRST, "old first");
    AppendMenuA(recentMenu, MF_STRING, ID_GR_RECENT_FIRST + 1, "old second");
    AppendMenuA(recentMenu, MF_STRING, ID_GR_RECENT_FIRST + 3, "old fourth");
    AppendMenuA(file, MF_STRING, 100, "&Load...");
    AppendMenuA(file, MF_POPUP, (UINT_PTR)recentMenu, "Recent Projects");
    AppendMenuA(bar, MF_POPUP, (UINT_PTR)file, "&Project");

    GrabberRecentProjects recent(catalog);
    recent.FillMenu(bar);
    EXPECT_EQ((std::vector<MenuItem>{{ID_GR_RECENT_FIRST, "Recent...", true}}), Items(recentMenu));

    recent.Add(13);
    recent.Add(99);  // the catalog holds no such project
    recent.Add(12);
    recent.Add(11);
    recent.FillMenu(bar);
    EXPECT_EQ((std::vector<MenuItem>{{ID_GR_RECENT_FIRST, "1 site", false},
                                     {ID_GR_RECENT_FIRST + 1, "2 docs.v2", false},
                                     {ID_GR_RECENT_FIRST + 3, "4 noext", false}}),
              Items(recentMenu));
    EXPECT_EQ(2, GetMenuItemCount(file)) << "the menus above keep their items";

    catalog.Remove(11);
    recent.FillMenu(bar);
    EXPECT_EQ((std::vector<MenuItem>{{ID_GR_RECENT_FIRST, "Recent...", true},
                                     {ID_GR_RECENT_FIRST + 1, "2 docs.v2", false},
                                     {ID_GR_RECENT_FIRST + 3, "4 noext", false}}),
              Items(recentMenu));
    DestroyMenu(bar);
}

} // namespace
