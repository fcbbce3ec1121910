// tests/urlmodel/ContentTypeTableTest.cpp
#include "urlmodel/ContentTypeTable.h"
#include "tests/urlmodel/SiteStoreTestSupport.h"
#include <gtest/gtest.h>
#include <shlwapi.h>
#include <string>
#include <thread>

namespace {

const char kScratch[] = "Software\\OrxContentTypes";

// Points HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT of this process at scratch keys, so that the
// table reads lists the test chose and not what the system has.
class ScopedRegistryRoots {
public:
    ScopedRegistryRoots()
    {
        SHDeleteKeyA(HKEY_CURRENT_USER, kScratch);
        m_machine = CreateScratch("Machine");
        m_classes = CreateScratch("Root");
        EXPECT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_LOCAL_MACHINE, m_machine));
        EXPECT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_CLASSES_ROOT, m_classes));
    }
    ~ScopedRegistryRoots()
    {
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, NULL);
        RegOverridePredefKey(HKEY_CLASSES_ROOT, NULL);
        RegCloseKey(m_machine);
        RegCloseKey(m_classes);
        SHDeleteKeyA(HKEY_CURRENT_USER, kScratch);
    }
    ScopedRegistryRoots(const ScopedRegistryRoots&) = delete;
    ScopedRegistryRoots& operator=(const ScopedRegistryRoots&) = delete;

private:
    static HKEY CreateScratch(const char* name)
    {
        HKEY key = NULL;
        RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(kScratch) + "\\" + name).c_str(), 0, NULL, 0, KEY_ALL_ACCESS,
                        NULL, &key, NULL);
        return key;
    }
    HKEY m_machine = NULL;
    HKEY m_classes = NULL;
};

// Without the registry lists, so that the answers do not depend on what the system has.
class BuiltInContentTypesTest : public testing::Test {
protected:
    ScopedRegistryRoots m_roots;
    ContentTypeTable m_table;
};

TEST_F(BuiltInContentTypesTest, HoldsTheBuiltInRows)
{
    EXPECT_EQ(142, m_table.GetBuiltInCount());
}

TEST_F(BuiltInContentTypesTest, MatchesExtensionOfAType)
{
    const struct {
        const char* type;
        const char* extension;
        bool expected;
    } cases[] = {
        {"application/zip", "zip", true},
        {"APPLICATION/ZIP", "Zip", true},
        {"application/zip", "docx", true},
        {"application/zip", "rar", false},
        {"image/jpeg", "jfif", true},
        {"image/jpeg", "png", false},
        {"video/mpeg", "vob", true},
        {"video/x-ms-asf", "wma", true},
        {"application/x-compressed", "a19", true},
        {"application/x-compressed", "a20", false},
        {"application/octet-stream", "anything", true},
        {"text/plain", "avi", true},
        {"text/html", "htm", false},
        {"application/x-unknown", "bin", false},
        {NULL, "zip", true},
        {"application/zip", NULL, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type ? c.type : "(null)") + " / " + (c.extension ? c.extension : "(null)"));
        EXPECT_EQ(c.expected, m_table.MatchesExtension(c.type, c.extension));
        EXPECT_EQ(c.expected, m_table.MatchesExtension(c.type, c.extension, ContentTypeTable::kFromSniffing));
    }
}

// The pseudo type counts only as the sniffing writes it; from a server, or in any other form, it
// is no type: it fits every extension and gives none.
TEST_F(BuiltInContentTypesTest, PseudoTypeOnlyInTheSniffingsOwnForm)
{
    const ContentTypeTable::TypeOrigin sniffed = ContentTypeTable::kFromSniffing;
    const ContentTypeTable::TypeOrigin server = ContentTypeTable::kFromServer;
    const struct {
        const char* type;
        ContentTypeTable::TypeOrigin origin;
        const char* extension;
        bool matches;
        const char* given;  // null: no extension
    } cases[] = {
        {"orxcheckedtype/jpg", sniffed, "jpeg", true, "jpg"},
        {"orxcheckedtype/jpg", sniffed, "JPG", true, "jpg"},
        {"orxcheckedtype/jpg", sniffed, "png", false, "jpg"},
        {"orxcheckedtype/mp4", sniffed, "mp4", true, "mp4"},
        {"orxcheckedtype/zip", sniffed, "epub", true, "zip"},
        {"orxcheckedtype/unknownext", sniffed, "UNKNOWNEXT", true, "unknownext"},
        {"orxcheckedtype/unknownext", sniffed, "zip", false, "unknownext"},
        {"orxcheckedtype/abcdefghijklmnop", sniffed, "zip", false, "abcdefghijklmnop"},
        {"OrxCheckedType/jpg", sniffed, "zip", true, NULL},  // the prefix is compared exactly
        {"orxcheckedtype/..\\..\\start", sniffed, "zip", true, NULL},
        {"orxcheckedtype/x/../../a", sniffed, "zip", true, NULL},
        {"orxcheckedtype/exe ", sniffed, "zip", true, NULL},
        {"orxcheckedtype/abcdefghijklmnopq", sniffed, "zip", true, NULL},
        {"orxcheckedtype/", sniffed, "zip", true, NULL},
        {"orxcheckedtype/jp.g", sniffed, "zip", true, NULL},
        {"orxcheckedtype/exe", server, "zip", true, NULL},
        {"orxcheckedtype/jpg", server, "png", true, NULL},
        {"ORXCHECKEDTYPE/exe", server, "zip", true, NULL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + (c.origin == sniffed ? " sniffed / " : " server / ") + c.extension);
        EXPECT_EQ(c.matches, m_table.MatchesExtension(c.type, c.extension, c.origin));
        CString extension;
        EXPECT_EQ(c.given != NULL, m_table.GetExtension(c.type, extension, c.origin));
        if (c.given) {
            EXPECT_STREQ(c.given, extension);
        }
    }
}

TEST_F(BuiltInContentTypesTest, GivesTheFirstPrimaryExtension)
{
    const struct {
        const char* type;
        bool known;
        const char* extension;
    } cases[] = {
        {"video/mpeg", true, "MPG"},
        {"image/jpeg", true, "jpg"},
        {"application/x-gzip", true, "GZ"},
        {"application/x-msdownload", true, "EXE"},
        {"audio/x-pn-realaudio", true, "RAM"},
        {"text/html", true, "htm"},
        {"application/octet-stream", false, ""},
        {"text/plain", false, ""},
        {"application/zip-compressed", false, ""},  // only rows without a primary one
        {"application/x-unknown", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        CString extension;
        EXPECT_EQ(c.known, m_table.GetExtension(c.type, extension));
        if (c.known) {
            EXPECT_STREQ(c.extension, extension);
        }
    }
}

TEST_F(BuiltInContentTypesTest, RarVolumesAreAddedOnceOnTheFirstVolumeQuestion)
{
    EXPECT_FALSE(m_table.MatchesExtension("application/x-rar-compressed", "r100"));
    EXPECT_FALSE(m_table.MatchesExtension("application/x-rar-compressed", "rar5"));
    EXPECT_EQ(142, m_table.GetBuiltInCount());
    // The rows are there in the same call that asks for the first volume.
    EXPECT_TRUE(m_table.MatchesExtension("application/x-rar-compressed", "r42"));
    EXPECT_EQ(222, m_table.GetBuiltInCount());
    EXPECT_TRUE(m_table.MatchesExtension("application/x-rar-compressed", "R99"));
    EXPECT_TRUE(m_table.MatchesExtension("application/x-rar-compressed", "r19"));
    EXPECT_FALSE(m_table.MatchesExtension("application/x-rar", "r42"));
    EXPECT_EQ(222, m_table.GetBuiltInCount());
}

TEST_F(BuiltInContentTypesTest, LookupsRunWhileTheVolumeRowsAreAdded)
{
    std::thread reader([this] {
        for (int i = 0; i < 2000; ++i) {
            CString extension;
            ASSERT_TRUE(m_table.GetExtension("video/mp4", extension));
            ASSERT_STREQ("MP4", extension);
        }
    });
    for (int i = 0; i < 200; ++i)
        EXPECT_TRUE(m_table.MatchesExtension("application/x-rar-compressed", "r55"));
    reader.join();
    EXPECT_EQ(222, m_table.GetBuiltInCount());
}

// Registry lists seeded under the scratch roots, in the shape of the system's keys.
class RegistryContentTypesTest : public testing::Test {
protected:
    static constexpr const char* kClasses = "Software\\OrxContentTypes\\Machine\\SOFTWARE\\Classes";
    static constexpr const char* kMime = "Software\\OrxContentTypes\\Root\\MIME\\Database\\Content Type";
    void SetUp() override
    {
        Seed(kClasses, ".xyz", "Content Type", "application/x-xyz");
        Seed(kClasses, ".mpeg", "Content Type", "video/mpeg");
        Seed(kClasses, ".onlyclass", "Content Type", "application/x-class-only");
        Seed(kClasses, "xyzfile", "Content Type", "application/x-not-an-extension");
        Seed(kClasses, ".empty", "Other", "x");
        Seed(kMime, "video/mpeg", "Extension", ".mpeg");
        Seed(kMime, "application/x-only-mime", "Extension", ".omx");
        Seed(kMime, "application/x-no-dot", "Extension", "nodot");
        Seed(kMime, "application/x-class-only", "CLSID", "{0}");
        Seed(kMime, "application/x-escape", "Extension", ".x\\..\\..\\start");
        Seed(kMime, "application/x-dots", "Extension", ".a.b");
    }
    static void Seed(const char* root, const char* sub, const char* name, const char* value)
    {
        orxtest::SetStringValue((std::string(root) + "\\" + sub).c_str(), name, value);
    }
    ScopedRegistryRoots m_roots;
};

TEST_F(RegistryContentTypesTest, RegistryListsAddTypesAndTheMimeDatabaseComesFirst)
{
    ContentTypeTable table;
    const struct {
        const char* type;
        bool known;
        const char* extension;
    } extensions[] = {
        {"video/mpeg", true, "mpeg"},
        {"application/x-only-mime", true, "omx"},
        {"application/x-xyz", true, "xyz"},
        {"application/x-class-only", true, "onlyclass"},
        {"application/x-no-dot", false, ""},
        {"application/x-not-an-extension", false, ""},
        {"application/x-escape", false, ""},  // never more than an extension
        {"application/x-dots", false, ""},
        {"image/jpeg", true, "jpg"},
    };
    for (const auto& c : extensions) {
        SCOPED_TRACE(c.type);
        CString extension;
        EXPECT_EQ(c.known, table.GetExtension(c.type, extension));
        if (c.known) {
            EXPECT_STREQ(c.extension, extension);
        }
    }
    EXPECT_TRUE(table.MatchesExtension("application/x-xyz", "XYZ"));
    EXPECT_TRUE(table.MatchesExtension("application/x-only-mime", "omx"));
    EXPECT_FALSE(table.MatchesExtension("application/x-only-mime", "xyz"));
    EXPECT_FALSE(table.MatchesExtension("application/x-not-an-extension", "xyzfile"));
}

TEST_F(RegistryContentTypesTest, MissingKeysLeaveOnlyTheBuiltInRows)
{
    SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\OrxContentTypes\\Machine\\SOFTWARE");
    SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\OrxContentTypes\\Root\\MIME");
    ContentTypeTable table;
    CString extension;
    EXPECT_TRUE(table.GetExtension("video/mpeg", extension));
    EXPECT_STREQ("MPG", extension);
    EXPECT_FALSE(table.GetExtension("application/x-xyz", extension));
}

TEST(SystemContentTypesTest, TheSystemListsNeverOverrideBuiltInMatches)
{
    ContentTypeTable table;
    EXPECT_EQ(142, table.GetBuiltInCount());
    EXPECT_TRUE(table.MatchesExtension("application/zip", "zip"));
    EXPECT_FALSE(table.MatchesExtension("application/zip", "definitely-not-registered"));
    CString extension;
    EXPECT_TRUE(table.GetExtension("text/html", extension));
    EXPECT_STREQ("htm", extension);
}

} // namespace
