// tests/grabber/engine/GrProjectIdTest.cpp
// Project ids above every id in use, what an old project of the new id left, the project file's name,
// and settings templates.
#include "tests/grabber/engine/GrTestSupport.h"

namespace {

using grtest::GrFixture;

const char kSts[] = "Software\\OrvexData\\GrabberSts";

class GrProjectIdTest : public GrFixture {
protected:
    void TearDown() override
    {
        SetLastProjectIdForTests(0);
        GrFixture::TearDown();
    }
};

TEST_F(GrProjectIdTest, NewIdsLieAboveEveryIdInUse)
{
    const struct {
        const char* name;
        long maxProjectID;  // -1: no value
        long lastHandedOut;
        std::vector<long> catalog;
        long expected;
    } cases[] = {
        {"nothing known", -1, 0, {}, 1},
        {"the registry's highest", 10, 0, {}, 11},
        {"a project made since the start", 10, 12, {}, 13},
        {"a catalog newer than the registry", 10, 0, {3, 15}, 16},
        {"a catalog without a registry value", -1, 0, {4}, 5},
        {"the registry above the catalog", 20, 0, {4}, 21},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RegDeleteTreeA(HKEY_CURRENT_USER, kSts);
        if (c.maxProjectID >= 0)
            orxtest::SetDwordValue(kSts, "maxProjectID", static_cast<DWORD>(c.maxProjectID));
        DeleteFileA((folder.Path() + "data\\Grabber\\projects.dat").c_str());
        GetGrabberProjectCatalog() = GrabberProjectCatalog();
        ASSERT_EQ(0, GetGrabberProjectCatalog().Load());
        for (long id : c.catalog) {
            GetGrabberProjectCatalog().Append(id, "p", "C:\\p.oxk");
            // A listed project's partial downloads, which a new project must never delete.
            orxtest::SetDwordValue((std::string(kSts) + "\\Projects\\" + std::to_string(id) + "\\1").c_str(), "x", 1);
        }
        SetLastProjectIdForTests(c.lastHandedOut);
        gr->SetPID();
        EXPECT_EQ(c.expected, gr->projectId);
        for (long id : c.catalog)
            EXPECT_TRUE(orxtest::KeyExists(HKEY_CURRENT_USER,
                                           (std::string(kSts) + "\\Projects\\" + std::to_string(id)).c_str()));
    }
}

TEST_F(GrProjectIdTest, AnOldProjectsTracesOfTheNewIdGo)
{
    orxtest::SetDwordValue(kSts, "maxProjectID", 7);
    orxtest::SetDwordValue((std::string(kSts) + "\\Projects\\8\\3").c_str(), "x", 1);
    orxtest::SetDwordValue((std::string(kSts) + "\\Projects\\9\\3").c_str(), "x", 1);
    SetLastProjectIdForTests(0);
    gr->SetPID();
    EXPECT_EQ(8, gr->projectId);
    EXPECT_FALSE(orxtest::KeyExists(HKEY_CURRENT_USER, (std::string(kSts) + "\\Projects\\8").c_str()));
    EXPECT_TRUE(orxtest::KeyExists(HKEY_CURRENT_USER, (std::string(kSts) + "\\Projects\\9").c_str()));
    // Saving raises the registry's highest id, never lowers it.
    DWORD type = 0;
    std::string data;
    gr->StoreMaxPID();
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, kSts, "maxProjectID", &type, &data));
    EXPECT_EQ(std::string("\x08\0\0\0", 4), data);
    orxtest::SetDwordValue(kSts, "maxProjectID", 30);
    gr->StoreMaxPID();
    ASSERT_TRUE(orxtest::RawReadValue(HKEY_CURRENT_USER, kSts, "maxProjectID", &type, &data));
    EXPECT_EQ(std::string("\x1E\0\0\0", 4), data);
}

TEST_F(GrProjectIdTest, ProjectFileNamesTakeANumberWhenTaken)
{
    gr->projectId = 7;
    const std::string projects = folder.Path() + "data\\Grabber\\Projects\\";
    const struct {
        const char* taken;
        const char* expected;
    } cases[] = {
        {nullptr, "project7.oxk"},
        {"project7.oxk", "project7_2.oxk"},
        {"project7_2.oxk", "project7_3.oxk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        if (c.taken) {
            ASSERT_TRUE(orxtest::WriteWholeFile(projects + c.taken, "x"));
        }
        EXPECT_EQ(0, gr->CrPrFPath());
        EXPECT_EQ(projects + c.expected, gr->projectPath.GetString());
    }
}

TEST_F(GrProjectIdTest, TemplatesByteForByteAndListed)
{
    gr->settings.nLevel = 3;
    gr->settings.saveMode = 2;
    gr->settings.wsaveto = std::wstring(130, L'w').c_str();  // twice 130: ml 260
    gr->SaveCTmpl("My rules");
    const std::string path = folder.Path() + "data\\Grabber\\template1.dat";
    std::string bytes;
    ASSERT_TRUE(orxtest::ReadWholeFile(path, &bytes));
    EXPECT_EQ("version=1\r\nml=260\r\nname=My rules\r\nnEATSTF=4\r\nnDATSTF=4\r\nwholeSite=0\r\nnLevel=3\r\n",
              bytes.substr(0, bytes.find("nLevelOS")));
    EXPECT_NE(std::string::npos, bytes.find("\r\nsaveMode=2\r\nwsaveto=" + std::string(130, 'w') + "\r\nusesubf=0\r\n"));
    EXPECT_EQ(std::string::npos, bytes.find("<settings>"));

    // Saving under a listed name (of any case) writes that template's file again.
    gr->SaveCTmpl("MY RULES");
    ASSERT_EQ(2u, gr->templates.entries.size());
    EXPECT_STREQ(path.c_str(), gr->templates.entries[1].path);

    const struct {
        const char* file;
        std::string content;
    } others[] = {
        {"template5.dat", "version=2\r\nml=256\r\nname=Newer\r\n"},
        {"template6.dat", "version=1\r\nml=256\r\nnom=No name\r\n"},
        {"template7.dat", "version=1\r\nml=256\r\nname=Second\r\nnLevel=5\r\n"},
        {"other.dat", "version=1\r\nml=256\r\nname=Not a template\r\n"},
    };
    for (const auto& o : others)
        ASSERT_TRUE(orxtest::WriteWholeFile(folder.Path() + "data\\Grabber\\" + o.file, o.content));
    TemplateStore store;
    std::string names;
    for (const auto& e : store.entries)
        names += std::string(e.name) + ";";
    EXPECT_EQ("MY RULES;Second;", names);  // the file written last holds the name saved last

    Gr other;
    ASSERT_EQ(2u, other.templates.entries.size());
    other.LoadCTmpl(1);
    EXPECT_EQ(5, other.settings.nLevel);
    other.LoadCTmpl(0);
    EXPECT_EQ(3, other.settings.nLevel);
    EXPECT_STREQ(std::wstring(130, L'w').c_str(), other.settings.wsaveto.GetText());
    other.LoadCTmpl(2);  // outside the list: nothing
    EXPECT_EQ(3, other.settings.nLevel);
    EXPECT_TRUE(boxes.empty());

    ASSERT_TRUE(orxtest::WriteWholeFile(path, "version=1\r\nmx=256\r\nname=My rules\r\nnLevel=8\r\n"));
    other.LoadCTmpl(0);
    EXPECT_EQ(3, other.settings.nLevel);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Orx Grabber|Cannot load the template.\r\nThe file of template information is corrupt or its version is "
              "not acceptable.",
              boxes[0]);
}

} // namespace
