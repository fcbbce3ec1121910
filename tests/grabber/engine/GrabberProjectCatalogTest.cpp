// tests/grabber/engine/GrabberProjectCatalogTest.cpp
// The project catalog "projects.dat": read until a line breaks its rules, appended two lines a
// project, rewritten whole beside the old file, and its folder made level by level.
#include "grabber/engine/GrabberProjectCatalog.h"
#include "foundation/AppGlobals.h"
#include "foundation/FixedText.h"
#include "platform/MessageBoxSeam.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <windows.h>

namespace {

class GrabberProjectCatalogTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFixedTextsToEnglish();
        m_saved = g_userDataFolder;
        g_userDataFolder = (m_folder.Path() + "data\\").c_str();
    }
    void TearDown() override { g_userDataFolder = m_saved; }
    std::string CatalogPath() const { return m_folder.Path() + "data\\Grabber\\projects.dat"; }
    std::string CatalogBytes() const
    {
        std::string data;
        orxtest::ReadWholeFile(CatalogPath(), &data);
        return data;
    }
    // The entries as "<id> <name>|<path>" lines.
    static std::string Entries(const GrabberProjectCatalog& catalog)
    {
        std::string out;
        for (int i = 0; i < catalog.GetCount(); ++i)
            out += std::to_string(catalog.GetAt(i).id) + " " + catalog.GetAt(i).name.GetString() + "|" +
                   catalog.GetAt(i).path.GetString() + "\n";
        return out;
    }
    orxtest::ScratchFolder m_folder{"catalog"};
    CString m_saved;
};

TEST_F(GrabberProjectCatalogTest, ReadingEndsAtTheFirstLineThatBreaksTheRules)
{
    const std::string first = "12 First project\r\nC:\\p\\project12.oxk\r\n";
    const struct {
        const char* name;
        std::string file;
        const char* entries;
    } cases[] = {
        {"two projects", first + "7 Second\r\nC:\\p\\project7.oxk\r\n",
         "12 First project|C:\\p\\project12.oxk\n7 Second|C:\\p\\project7.oxk\n"},
        {"line feeds alone", "12 A\nC:\\a\n3 B b\nC:\\b", "12 A|C:\\a\n3 B b|C:\\b\n"},
        {"a line without a number", first + "x B\r\nC:\\b\r\n", "12 First project|C:\\p\\project12.oxk\n"},
        {"a number without a blank", first + "13\r\nC:\\b\r\n", "12 First project|C:\\p\\project12.oxk\n"},
        {"nothing after the blank", first + "13 \r\nC:\\b\r\n", "12 First project|C:\\p\\project12.oxk\n"},
        {"the second line missing", first + "13 B\r\n", "12 First project|C:\\p\\project12.oxk\n"},
        {"the second line empty", first + "13 B\r\n\r\n14 C\r\nC:\\c\r\n", "12 First project|C:\\p\\project12.oxk\n"},
        {"a line longer than 520 bytes", first + "13 " + std::string(600, 'x') + "\r\nC:\\b\r\n",
         "12 First project|C:\\p\\project12.oxk\n"},
        {"an id twice: the first entry stays", first + "12 Again\r\nC:\\again\r\n",
         "12 First project|C:\\p\\project12.oxk\n"},
        {"an empty file", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(CreateFolderLevels((m_folder.Path() + "data\\Grabber\\").c_str()));
        ASSERT_TRUE(orxtest::WriteWholeFile(CatalogPath(), c.file));
        GrabberProjectCatalog catalog;
        EXPECT_EQ(0, catalog.Load());
        EXPECT_EQ(c.entries, Entries(catalog));
        EXPECT_EQ(c.file, CatalogBytes());  // reading writes nothing
    }
}

TEST_F(GrabberProjectCatalogTest, AppendedProjectsAreTwoLinesEachAndNeverTwice)
{
    GrabberProjectCatalog catalog;
    ASSERT_EQ(0, catalog.Load());  // no folder, no file: both are made or left for later
    EXPECT_EQ(CatalogPath(), catalog.filePath.GetString());
    EXPECT_EQ(0, catalog.Append(5, "Five", "C:\\p\\project5.oxk"));
    EXPECT_EQ(1, catalog.Append(9, "Nine\r\nlines", "C:\\p\\project9.oxk"));
    EXPECT_EQ(0, catalog.Append(5, "Other", "C:\\other"));
    EXPECT_EQ("5 Five\r\nC:\\p\\project5.oxk\r\n9 Nine  lines\r\nC:\\p\\project9.oxk\r\n", CatalogBytes());
    GrabberProjectCatalog again;
    ASSERT_EQ(0, again.Load());
    EXPECT_EQ("5 Five|C:\\p\\project5.oxk\n9 Nine  lines|C:\\p\\project9.oxk\n", Entries(again));

    again.Remove(5);
    again.Remove(77);
    EXPECT_EQ("9 Nine  lines\r\nC:\\p\\project9.oxk\r\n", CatalogBytes());
    // A rewrite that cannot be made beside the file leaves the file as it was.
    ASSERT_TRUE(CreateDirectoryA((CatalogPath() + ".new").c_str(), NULL));
    again.Append(3, "Three", "C:\\3");
    EXPECT_FALSE(again.Rewrite());
    EXPECT_EQ("9 Nine  lines\r\nC:\\p\\project9.oxk\r\n3 Three\r\nC:\\3\r\n", CatalogBytes());
    EXPECT_EQ(9, again.GetAt(0).id);
}

TEST_F(GrabberProjectCatalogTest, AFolderThatCannotBeMadeIsTold)
{
    ASSERT_TRUE(orxtest::WriteWholeFile(m_folder.File("file"), "in the way"));
    g_userDataFolder = (m_folder.Path() + "file\\").c_str();
    std::vector<std::string> boxes;
    ScopedMessageBoxHandler handler([&](HWND, const char* text, const char* caption, UINT) {
        boxes.push_back(std::string(caption) + "|" + text);
        return IDOK;
    });
    GrabberProjectCatalog catalog;
    EXPECT_EQ(GrabberProjectCatalog::kFolderNotCreated, catalog.Load());
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(0u, boxes[0].find(m_folder.Path() + "file\\Grabber\\|Cannot create the folder!\r\n")) << boxes[0];
    EXPECT_TRUE(catalog.filePath.IsEmpty());
    EXPECT_EQ(0, catalog.Append(1, "One", "C:\\1"));  // kept in memory only
}

} // namespace
