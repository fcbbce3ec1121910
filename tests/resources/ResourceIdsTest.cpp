// tests/resources/ResourceIdsTest.cpp
// Dialog and string ids are unique within each deliverable's resources.
#include <windows.h>
#include <gtest/gtest.h>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

// The source tree, through the drive that Wine maps to the root of the build machine.
std::string ResourcesFolder()
{
    std::string file = __FILE__;
    for (char& c : file)
        if (c == '/')
            c = '\\';
    if (!file.empty() && file[0] == '\\')
        file = "Z:" + file;
    size_t cut = file.rfind("\\tests\\resources\\");
    return cut == std::string::npos ? std::string() : file.substr(0, cut) + "\\resources\\";
}

std::vector<std::string> Names(const std::string& pattern, bool folders)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (isFolder == folders && found.cFileName[0] != '.')
            names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

TEST(ResourceIdsTest, DialogAndStringIdsAreUniquePerDeliverable)
{
    const std::string root = ResourcesFolder();
    ASSERT_FALSE(root.empty());
    std::vector<std::string> deliverables = Names(root + "*", true);
    ASSERT_FALSE(deliverables.empty()) << root;
    const std::regex define("^\\s*#define\\s+(ID[DS]_\\w+)\\s+(\\d+)");
    for (const std::string& deliverable : deliverables) {
        SCOPED_TRACE(deliverable);
        std::map<std::string, std::string> owners;  // "IDD 309" -> "IDD_X in file"
        for (const std::string& header : Names(root + deliverable + "\\*Res.h", false)) {
            std::ifstream in(root + deliverable + "\\" + header);
            ASSERT_TRUE(in.good()) << header;
            std::string line;
            std::smatch m;
            while (std::getline(in, line)) {
                if (!std::regex_search(line, m, define))
                    continue;
                std::string key = m[1].str().substr(0, 3) + " " + m[2].str();
                std::string owner = m[1].str() + " in " + header;
                auto inserted = owners.insert(std::make_pair(key, owner));
                EXPECT_TRUE(inserted.second) << key << ": " << owner << " and " << inserted.first->second;
                auto named = owners.insert(std::make_pair(m[1].str(), owner));
                EXPECT_TRUE(named.second) << m[1].str() << " defined twice";
            }
        }
        EXPECT_FALSE(owners.empty());
    }
}

} // namespace
