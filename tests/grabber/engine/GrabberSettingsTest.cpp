// tests/grabber/engine/GrabberSettingsTest.cpp
// GrabberSts: the registry defaults, the two file-type filter lists with their default rows, the
// values that lie, and the lists written back.
#include "tests/grabber/engine/GrTestSupport.h"

namespace {

using grtest::GrFixture;

const char kIncludeKey[] = "Software\\OrvexData\\GrabberSts\\IncludeFilters";
const char kExcludeKey[] = "Software\\OrvexData\\GrabberSts\\ExcludeFilters";

std::string List(const std::vector<GrFilter>& filters)
{
    std::string out;
    for (const GrFilter& f : filters)
        out += std::to_string(f.id) + "|" + f.description.GetString() + "|" + f.mask.GetString() + "|" +
               (f.stored ? "s" : "-") + "\n";
    return out;
}

// The values of a key as "name=data" lines, in the order the registry enumerates them.
std::string Values(const char* path)
{
    std::string out;
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "none";
    for (DWORD i = 0;; ++i) {
        char name[256], data[512];
        DWORD nameLength = sizeof(name), dataLength = sizeof(data), type = 0;
        if (RegEnumValueA(key, i, name, &nameLength, NULL, &type, reinterpret_cast<BYTE*>(data), &dataLength) !=
            ERROR_SUCCESS)
            break;
        out += std::string(name) + "=" + (type == REG_SZ ? data : "?") + "\n";
    }
    RegCloseKey(key);
    return out;
}

TEST_F(GrFixture, EmptyRegistryGivesTheDefaultFilterRows)
{
    GrabberSettings s;
    EXPECT_EQ("1|All Files|*.*|-\n"
              "2|Images Files|*.gif,*.jpg,*.jpeg,*.jpe,*.bmp,*.png,*.tif|s\n"
              "3|Video Files|*.mpg,*.mpeg,*.avi,*mov,*qt,*.wmv|s\n"
              "4|Audio Files|*.mp3,*.wma,*.waw|s\n"
              "5|PDF Document Files|*.pdf|s\n"
              "6|Executable Files|*.exe|s\n"
              "7|Compressed Files|*.zip,*.rar,*.tar,*.gz,*.tgz|s\n"
              "8|Complete start page|<start page>,*.js,*.css,*.gif,*.jpg,*.jpeg,*.jpe,*.bmp,*.png,*.swf|s\n",
              List(s.includeFilters));
    EXPECT_EQ("10|Don't use exclude filter||-\n"
              "11|Images Files|*.gif,*.jpg,*.jpeg,*.jpe,*.bmp,*.png,*.tif|s\n"
              "12|Web content|*.html,*.htm,*.js,*.css,*.gif,*.jpg,*.jpeg,*.jpe,*.bmp,*.png,*.tif|s\n",
              List(s.excludeFilters));
    EXPECT_FALSE(s.includeInForce);
    EXPECT_FALSE(s.excludeInForce);
    EXPECT_EQ(1, s.nLevel);
    EXPECT_EQ(4, s.nEATSTF);

    s.SaveFilters(true);
    s.SaveFilters(false);
    EXPECT_EQ("2 Images Files=*.gif,*.jpg,*.jpeg,*.jpe,*.bmp,*.png,*.tif\n"
              "3 Video Files=*.mpg,*.mpeg,*.avi,*mov,*qt,*.wmv\n"
              "4 Audio Files=*.mp3,*.wma,*.waw\n"
              "5 PDF Document Files=*.pdf\n"
              "6 Executable Files=*.exe\n"
              "7 Compressed Files=*.zip,*.rar,*.tar,*.gz,*.tgz\n"
              "8 Complete start page=<start page>,*.js,*.css,*.gif,*.jpg,*.jpeg,*.jpe,*.bmp,*.png,*.swf\n",
              Values(kIncludeKey));
    EXPECT_EQ("11 Images Files=*.gif,*.jpg,*.jpeg,*.jpe,*.bmp,*.png,*.tif\n"
              "12 Web content=*.html,*.htm,*.js,*.css,*.gif,*.jpg,*.jpeg,*.jpe,*.bmp,*.png,*.tif\n",
              Values(kExcludeKey));
}

TEST_F(GrFixture, FilterValuesThatBreakTheRulesAreSkipped)
{
    const struct {
        const char* name;
        DWORD type;
        const char* data;
    } values[] = {
        {"100 Mine", REG_SZ, "*.iso"},
        {"0 Zero", REG_SZ, "*.a"},      // id 0
        {"101Nothing", REG_SZ, "*.b"},  // no blank after the number
        {"102 ", REG_SZ, "*.c"},        // nothing after the blank
        {"Text 5", REG_SZ, "*.d"},      // no number
        {"103 Binary", REG_BINARY, "*.e"},
        {"-4 Negative", REG_SZ, "*.f"},
    };
    for (const auto& v : values)
        if (v.type == REG_SZ)
            orxtest::SetStringValue(kIncludeKey, v.name, v.data);
    HKEY key = NULL;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_CURRENT_USER, kIncludeKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL));
    RegSetValueExA(key, "103 Binary", 0, REG_BINARY, reinterpret_cast<const BYTE*>("*.e"), 4);
    RegCloseKey(key);
    orxtest::SetDwordValue("Software\\OrvexData\\GrabberSts", "nLevels", 3);
    orxtest::SetDwordValue("Software\\OrvexData\\GrabberSts", "nATSTFiles", 6);
    orxtest::SetDwordValue("Software\\OrvexData\\GrabberSts", "bUseTL", 0);
    orxtest::SetStringValue("Software\\OrvexData\\GrabberSts", "includeFilter", "Mine");
    orxtest::SetStringValue("Software\\OrvexData\\GrabberSts", "excludeFilter", "Web content");

    GrabberSettings s;
    // The stored filters replace the default rows; a negative id is a number other than 0.
    std::string list = List(s.includeFilters);
    EXPECT_NE(std::string::npos, list.find("100|Mine|*.iso|s\n"));
    EXPECT_NE(std::string::npos, list.find("-4|Negative|*.f|s\n"));
    for (const char* skipped : {"Zero", "Nothing", "|*.c|", "|*.d|", "Binary", "Images Files"})
        EXPECT_EQ(std::string::npos, list.find(skipped)) << skipped;
    EXPECT_EQ(3, s.nLevel);
    EXPECT_EQ(6, s.nEATSTF);
    EXPECT_EQ(0, s.useDescr);
    EXPECT_STREQ("*.iso", s.includeMask);
    EXPECT_TRUE(s.includeInForce);
    EXPECT_FALSE(s.excludeInForce);  // an include filter in force leaves no exclude filter
    EXPECT_STREQ("Web content", s.excludeDescription);
}

TEST_F(GrFixture, DefaultFilterDescriptionsThatMatchNothingFallBack)
{
    orxtest::SetStringValue("Software\\OrvexData\\GrabberSts", "includeFilter", "No such filter");
    orxtest::SetStringValue("Software\\OrvexData\\GrabberSts", "excludeFilter", "Images Files");
    GrabberSettings s;
    EXPECT_STREQ("*.*", s.includeMask);
    EXPECT_STREQ("All Files", s.includeDescription);
    EXPECT_FALSE(s.includeInForce);
    EXPECT_STREQ("*.gif,*.jpg,*.jpeg,*.jpe,*.bmp,*.png,*.tif", s.excludeMask);
    EXPECT_TRUE(s.excludeInForce);
    WriteGrabberStsDword("nDwnlATSTFiles", 9);
    GrabberSettings again;
    EXPECT_EQ(9, again.nDATSTF);
}

} // namespace
